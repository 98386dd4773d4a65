// The Qt message boxes as the operator sees them.
#include "shell/dialogs.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Shows a message through the Qt dialogs and returns the box's width once it is up; the box is
// then closed with its OK button.
int shownWidth(const QString& text, const QString& title)
{
    shell::Dialogs* previous = shell::setDialogs(nullptr);
    int width = -1;
    QElapsedTimer waited;
    waited.start();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box && box->isVisible()) {
            width = box->width();
            box->button(QMessageBox::Ok)->click();
        } else if (waited.elapsed() > 10000 && box) {
            box->reject();
        }
    });
    poll.start(10);
    shell::msgBox(text, title);
    shell::setDialogs(previous);
    return width;
}

// The window manager draws the title in the box's width beside the frame's buttons: a box with a
// short text stays wide enough for its title in bold and the buttons beside it.
TEST(MessageBoxes, AShortMessageLeavesRoomForTheWholeTitle)
{
    QFont bold = QApplication::font();
    bold.setBold(true);
    const QFontMetrics metrics(bold);
    for (const QString& title :
         {shell::Dialogs::applicationTitle(), QStringLiteral("Duplicate"),
          QStringLiteral("Import Check for a file of entries from the club's registration")}) {
        SCOPED_TRACE(title.toStdString());
        const int width = shownWidth(QStringLiteral("5 entries added"), title);
        EXPECT_GE(width, metrics.horizontalAdvance(title) + 4 * metrics.height());
    }
}

} // namespace
