#include "shell/dialogs.h"

#include <QApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QMessageBox>
#include <QPushButton>

namespace shell {

namespace {

// The switch has no default, so a compiler can warn when a new icon is not handled; the last
// return covers values outside the enum.
QMessageBox::Icon qtIcon(Dialogs::Icon icon)
{
    switch (icon) {
    case Dialogs::Icon::None:
        return QMessageBox::NoIcon;
    case Dialogs::Icon::Information:
        return QMessageBox::Information;
    case Dialogs::Icon::Warning:
        return QMessageBox::Warning;
    case Dialogs::Icon::Critical:
        return QMessageBox::Critical;
    case Dialogs::Icon::Question:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

// A box is as wide as its text, and the window manager draws the title in that width beside
// the frame's buttons, in a font of its own: a short message such as "error opening file -
// msg#5" had its title cut to "Va... g". Qt leaves room for the title in a small font only, so
// the box is kept wide enough for the title in bold with room for the frame's buttons.
void fitTitle(QMessageBox& box)
{
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QFont font = QApplication::font();
    font.setBold(true);
    const QFontMetrics metrics(font);
    const int width = metrics.horizontalAdvance(box.windowTitle()) + 8 * metrics.height();
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
}

// The only place in the program that shows QMessageBox and QFileDialog.
class QtDialogs final : public Dialogs
{
public:
    Answer message(const QString& text, const QString& title, Buttons buttons, Icon icon,
                   Answer defaultAnswer) override
    {
        const QString shownTitle = title.isEmpty() ? applicationTitle() : title;
        QMessageBox box(qtIcon(icon), shownTitle, text, QMessageBox::NoButton, parentWidget());
        fitTitle(box);
        if (buttons == Buttons::Ok) {
            box.setStandardButtons(QMessageBox::Ok);
            box.setDefaultButton(QMessageBox::Ok);
            box.setEscapeButton(QMessageBox::Ok);
            box.exec();
            return Answer::Ok;
        }
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(defaultAnswer == Answer::No ? QMessageBox::No : QMessageBox::Yes);
        // A question has no Cancel: Escape or closing the box answers No.
        box.setEscapeButton(QMessageBox::No);
        box.exec();
        return box.clickedButton() == box.button(QMessageBox::Yes) ? Answer::Yes : Answer::No;
    }

    std::optional<QString> openFile(const QString& caption, const QStringList& filters,
                                    const QString& startFolder) override
    {
        // Qt reads this to preselect a filter and writes the operator's choice back into it; that
        // choice is not used.
        QString selected = filters.isEmpty() ? QString() : filters.first();
        const QString path = QFileDialog::getOpenFileName(
            parentWidget(), caption, startFolder, filters.join(QStringLiteral(";;")), &selected);
        if (path.isEmpty())
            return std::nullopt;
        return path;
    }

    std::optional<QString> openOrNewFile(const QString& caption, const QStringList& filters,
                                         const QString& startFolder,
                                         const QString& defaultSuffix) override
    {
        // A save dialog is the one that takes a new name on every platform.
        QFileDialog dialog(parentWidget(), caption, startFolder);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
        dialog.setNameFilters(filters);
        dialog.setDefaultSuffix(defaultSuffix);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    }

private:
    QWidget* parentWidget() const
    {
        // Without a parent of its own, a box centres over the screen the operator works in.
        return parent_ ? parent_ : QApplication::activeWindow();
    }
};

QtDialogs& qtDialogs()
{
    // Made on first use and kept until the program ends, so a parent set on it survives while
    // another implementation is installed. The parent belongs to each instance and is not carried
    // over by setDialogs.
    static QtDialogs instance;
    return instance;
}

Dialogs*& current()
{
    static Dialogs* installed = nullptr;
    return installed;
}

} // namespace

Dialogs& dialogs()
{
    Dialogs* d = current();
    return d ? *d : qtDialogs();
}

// The result is nullptr when the Qt dialogs were in use; passing it back in restores the earlier
// state either way. An installed object must stay alive until it is replaced.
Dialogs* setDialogs(Dialogs* d)
{
    Dialogs* previous = current();
    current() = d;
    return previous;
}

} // namespace shell
