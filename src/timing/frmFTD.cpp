/*
 * Shows the standing of one bump class and the day's two fastest times in a window of its own.
 * Every refresh ends in LoadCurrentClassList, which reads the class box and leaves the reading of
 * the rows to readFastestTimes. Activating the window first copies the current car's bump class
 * into that box and then presses Refresh; a focus change or the user's click refreshes without the
 * copy. The constructor builds and connects the controls, and the event filter it puts on the
 * parent closes this window along with the timing screen.
 */
#include "timing/frmFTD.h"

#include "results/printer_font.h"
#include "shell/field_box.h"
#include "store/event_database.h"
#include "store/text_rules.h"
#include "timing/fastest_times.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace timing {

namespace {

// The list lines up its columns by character cells: a fixed-pitch face whatever the system has.
QFont listFont()
{
    return results::resolvePrinterFont(QStringLiteral("Courier New"), 10, false).font;
}

QLineEdit* shownBox(const char* name, QWidget* parent)
{
    auto* b = new QLineEdit(parent);
    b->setObjectName(QLatin1String(name));
    b->setReadOnly(true);
    b->setFont(listFont());
    // Show the start of a long name or car, not its end.
    QObject::connect(b, &QLineEdit::textChanged, b, [b] { b->setCursorPosition(0); });
    return b;
}

} // namespace

frmFTD::frmFTD(QLineEdit* currentBump, QWidget* parent)
    : QWidget(parent, Qt::Window), currentBump_(currentBump)
{
    setObjectName(QStringLiteral("frmFTD"));
    setWindowTitle(QStringLiteral("Fastest Times"));

    lstCurrentClass = new QListWidget(this);
    lstCurrentClass->setObjectName(QStringLiteral("lstCurrentClass"));
    lstCurrentClass->setFont(listFont());
    lstCurrentClass->setSelectionMode(QAbstractItemView::SingleSelection);
    // Room for a whole 70-character line and a dozen cars before the list scrolls.
    const QFontMetrics cells(lstCurrentClass->font());
    // 72 cells leave two to spare beside a 70-character line, and 13 line heights leave one beside
    // twelve cars. The scroll bar and both frame edges are added because they take their room from
    // the same width. The list's font must be set before it is measured.
    lstCurrentClass->setMinimumSize(cells.horizontalAdvance(QString(72, QLatin1Char('0'))) +
                                        lstCurrentClass->verticalScrollBar()->sizeHint().width() +
                                        2 * lstCurrentClass->frameWidth(),
                                    cells.lineSpacing() * 13);

    txtFTD = shownBox("txtFTD", this);
    txtFPD = shownBox("txtFPD", this);
    txtDisplayClass = new shell::FieldBox(this);
    txtDisplayClass->setObjectName(QStringLiteral("txtDisplayClass"));
    txtDisplayClass->setText(QStringLiteral("ES"));
    txtDisplayClass->setMaximumWidth(cells.horizontalAdvance(QString(8, QLatin1Char('W'))));
    cmdRefresh = new QPushButton(QStringLiteral("&Refresh"), this);
    cmdRefresh->setObjectName(QStringLiteral("cmdRefresh"));
    cmdCloseWindow = new QPushButton(QStringLiteral("E&xit"), this);
    cmdCloseWindow->setObjectName(QStringLiteral("cmdCloseWindow"));
    // With autoDefault on, Enter presses whichever of the two has the focus, though this is no
    // dialog.
    for (QPushButton* b : {cmdRefresh, cmdCloseWindow})
        b->setAutoDefault(true);

    auto* boxes = new QGridLayout;
    const auto labelFor = [this](const QString& text, QWidget* buddy) {
        auto* l = new QLabel(text, this);
        l->setBuddy(buddy);
        return l;
    };
    boxes->addWidget(labelFor(QStringLiteral("FTD"), txtFTD), 0, 0);
    boxes->addWidget(txtFTD, 0, 1, 1, 3);
    boxes->addWidget(labelFor(QStringLiteral("FPD"), txtFPD), 1, 0);
    boxes->addWidget(txtFPD, 1, 1, 1, 3);
    boxes->addWidget(labelFor(QStringLiteral("Class"), txtDisplayClass), 2, 0);
    boxes->addWidget(txtDisplayClass, 2, 1);
    boxes->setColumnStretch(2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(cmdRefresh);
    buttons->addWidget(cmdCloseWindow);
    boxes->addLayout(buttons, 2, 3);

    auto* main = new QVBoxLayout(this);
    main->addWidget(lstCurrentClass, 1);
    main->addLayout(boxes);

    connect(cmdRefresh, &QPushButton::clicked, this, &frmFTD::cmdRefresh_Click);
    connect(cmdCloseWindow, &QPushButton::clicked, this, &frmFTD::cmdCloseWindow_Click);
    connect(txtDisplayClass, &shell::FieldBox::lostFocus, this, &frmFTD::txtDisplayClass_LostFocus);
    if (parent)
        parent->installEventFilter(this);
}

bool frmFTD::eventFilter(QObject* watched, QEvent* e)
{
    // A window of its own stays up when its parent is hidden; this one goes with the screen.
    // Minimising the screen is a hide by the window system and leaves the window alone.
    if (watched == parent() && e->type() == QEvent::Hide && !e->spontaneous())
        close();
    // The base class does not hold the event back, so the parent still gets its own hide.
    return QWidget::eventFilter(watched, e);
}

bool frmFTD::event(QEvent* e)
{
    // The base class goes first, so its part of the activation is over before the refresh starts.
    const bool handled = QWidget::event(e);
    if (e->type() == QEvent::WindowActivate)
        Form_Activate();
    return handled;
}

void frmFTD::focusInEvent(QFocusEvent* e)
{
    QWidget::focusInEvent(e);
    // Reached only when the window itself takes the focus, not one of its boxes.
    Form_GotFocus();
}

void frmFTD::Form_Activate()
{
    // currentBump_ is a QPointer, so it turns null when its box is destroyed. The text must be in
    // place before the click, which reads it.
    txtDisplayClass->setText(currentBump_ ? store::trimBlanks(currentBump_->text()) : QString());
    cmdRefresh->click();
}

void frmFTD::Form_GotFocus()
{
    cmdRefresh->click();
}

void frmFTD::cmdRefresh_Click()
{
    LoadCurrentClassList();
}

void frmFTD::cmdCloseWindow_Click()
{
    close();
}

void frmFTD::txtDisplayClass_LostFocus()
{
    txtDisplayClass->setText(txtDisplayClass->text().toUpper());
}

void frmFTD::LoadCurrentClassList()
{
    // One command: the file is asked once whether another program has written.
    const store::CommandScope oneCommand;
    // Cleared before the read: with no rows in Entries the list stays empty while the FTD and FPD
    // boxes keep their texts.
    lstCurrentClass->clear();
    const FastestTimesView view = readFastestTimes(txtDisplayClass->text());
    if (!view.hasRows)
        return;
    lstCurrentClass->addItems(view.classLines);
    // Each box changes only when its own read gave a row; otherwise it keeps what it showed
    // before.
    if (view.ftd)
        txtFTD->setText(*view.ftd);
    if (view.fpd)
        txtFPD->setText(*view.fpd);
}

} // namespace timing
