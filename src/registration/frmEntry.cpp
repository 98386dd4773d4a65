/*
 * Binds the boxes of the entry screen to form_, an EntryForm that holds the record and decides
 * what may be stored. A command runs the exit step of the box still being typed in where it
 * matters, copies the boxes into form_ (takeForm), lets form_ do the work, then shows the result
 * (showForm) or tells the refusal (tell). Commands that change the event file reload the list they
 * touched through the shared cursors store::rsEntries and store::rsHistory. Clicks, double-clicks
 * and exit steps go through shell::runCommand. While entryListDeferred_ is set, the copying
 * between boxes and form and the reload of the entry list are suspended, and form_ alone is the
 * record.
 */
#include "registration/frmEntry.h"

#include "registration/entry_import.h"
#include "serial/link.h"
#include "serial/link_factory.h"
#include "shell/command_guard.h"
#include "shell/delete_no_shows.h"
#include "shell/dialogs.h"
#include "shell/display_clock.h"
#include "shell/event_backup.h"
#include "shell/settings.h"
#include "shell/status_line.h"
#include "store/db_error.h"
#include "store/event_handles.h"
#include "store/journal.h"
#include "store/recordset.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace registration {

namespace {

using Answer = shell::Dialogs::Answer;

// An & in the caption marks the next letter as the button's shortcut: "E&xit" is pressed with x.
// The parent owns the button.
QPushButton* button(const char* name, const QString& caption, const QString& tip, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    // Enter on a focused button presses it; Enter anywhere else presses Add.
    b->setAutoDefault(true);
    b->setObjectName(QLatin1String(name));
    if (!tip.isEmpty())
        b->setToolTip(tip);
    return b;
}

// `name` may be null, and the label then gets no object name.
QLabel* label(const char* name, const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    if (name)
        l->setObjectName(QLatin1String(name));
    return l;
}

QListWidget* entryList(const char* name, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setObjectName(QLatin1String(name));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // The lines are built for fixed columns.
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    list->setFont(fixed);
    // In a fixed font each character is as wide as an M, so this is room for a full line of
    // kListLineWidth characters and four more.
    list->setMinimumWidth(QFontMetrics(fixed).horizontalAdvance(QString(kListLineWidth + 4, 'M')));
    return list;
}

// A shared cursor; throws store::DbError before an event file is open.
store::Recordset& table(store::Recordset* rs)
{
    if (!rs)
        throw store::DbError(QStringLiteral("No event file is open."));
    return *rs;
}

// The picture under the entry form: a chequered flag, stretched to the room it gets.
QPixmap chequeredFlag()
{
    constexpr int squares = 8;
    constexpr int side = 16;
    // Eight squares by four, 16 pixels each: 128 by 64. The division comes first, 8 / 2 * 16.
    QPixmap flag(squares * side, squares / 2 * side);
    flag.fill(Qt::white);
    QPainter p(&flag);
    for (int row = 0; row < squares / 2; ++row) {
        for (int col = 0; col < squares; ++col) {
            // Row 0 blackens columns 0, 2, 4 and 6, row 1 columns 1, 3, 5 and 7; the rest stays
            // white from the fill.
            if ((row + col) % 2 == 0)
                p.fillRect(col * side, row * side, side, side, Qt::black);
        }
    }
    return flag;
}

} // namespace

// buildScreen comes first because connectHandlers and setFocusOrder use the controls it creates.
// Nothing is read from the event file here: load fills the lists once a file is open.
frmEntry::frmEntry(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmEntry"));
    setWindowTitle(QStringLiteral("Entry"));
    buildScreen();
    connectHandlers();
    setFocusOrder();
    comDisplay = serial::createLink(this, QStringLiteral("comDisplay"));
}

frmEntry::~frmEntry() = default;

// ---- layout ---------------------------------------------------------------------------------

QGroupBox* frmEntry::buildEntryForm()
{
    frameEntryForm = new QGroupBox(QStringLiteral("Entry Form"), this);
    frameEntryForm->setObjectName(QStringLiteral("frameEntryForm"));
    QWidget* f = frameEntryForm;
    for (EntryField field : kEntryFields) {
        const EntryFieldInfo& info = fieldInfo(field);
        auto* b = new QLineEdit(f);
        b->setObjectName(QLatin1String(info.control));
        // The limit holds for setText as well as for typing, so a longer text put into the box is
        // cut, and takeForm would bring the cut text back into the form.
        b->setMaxLength(info.maxLength);
        // Tests the first character: an empty tip means none. The pointer itself must not be null.
        if (*info.toolTip)
            b->setToolTip(QLatin1String(info.toolTip));
        // The filter is how focus changes of a box reach field_GotFocus and field_LostFocus;
        // without it no exit step would run when the operator tabs on.
        b->installEventFilter(this);
        // Indexed by the value of the enum, so boxes_ needs a slot for each field in kEntryFields.
        boxes_[std::size_t(field)] = b;
    }
    // Taken after the loop, which creates the boxes.
    txtInpCar = box(EntryField::Car);
    txtInpClass = box(EntryField::Class);
    txtInpDriver = box(EntryField::Driver);
    txtInpCarDesc = box(EntryField::CarDesc);
    txtInpBump = box(EntryField::Bump);
    txtInpPaxClass = box(EntryField::PaxClass);
    txtInpGroup = box(EntryField::Group);
    // The short codes get the width of six Ms at most; driver and car description have no such cap
    // and span three columns of the grid.
    const int shortWidth = fontMetrics().horizontalAdvance(QStringLiteral("MMMMMM"));
    for (QLineEdit* b : {txtInpCar, txtInpClass, txtInpBump, txtInpPaxClass, txtInpGroup})
        b->setMaximumWidth(shortWidth);

    const auto fieldLabel = [f](EntryField field) {
        return new QLabel(QLatin1String(fieldInfo(field).label), f);
    };
    auto* grid = new QGridLayout(f);
    grid->addWidget(fieldLabel(EntryField::Car), 0, 0);
    grid->addWidget(txtInpCar, 0, 1);
    grid->addWidget(fieldLabel(EntryField::Class), 0, 2);
    grid->addWidget(txtInpClass, 0, 3);
    grid->addWidget(fieldLabel(EntryField::Driver), 1, 0);
    grid->addWidget(txtInpDriver, 1, 1, 1, 3);
    grid->addWidget(fieldLabel(EntryField::CarDesc), 2, 0);
    grid->addWidget(txtInpCarDesc, 2, 1, 1, 3);
    grid->addWidget(fieldLabel(EntryField::Bump), 3, 0);
    grid->addWidget(txtInpBump, 3, 1);
    grid->addWidget(fieldLabel(EntryField::PaxClass), 3, 2);
    grid->addWidget(txtInpPaxClass, 3, 3);
    grid->addWidget(fieldLabel(EntryField::Group), 4, 0);
    grid->addWidget(txtInpGroup, 4, 1);

    cmdPermUpdate = button("cmdPermUpdate", QStringLiteral("&Perm"),
                           QStringLiteral("Adds current entry to permanent number list"), f);
    cmdAddEntry = button("cmdAddEntry", QStringLiteral("&Add"),
                         QStringLiteral("Add current entry to the event database"), f);
    // Qt presses a default button on Enter by itself only in a QDialog. This screen is a plain
    // widget, so keyPressEvent does the pressing.
    cmdAddEntry->setDefault(true);
    cmdClearEntry =
        button("cmdClearEntry", QStringLiteral("&New"), QStringLiteral("Clear all fields"), f);
    cmdUpdateEntry =
        button("cmdUpdateEntry", QStringLiteral("&Update"),
               QStringLiteral("Update the current entry with the data now displayed"), f);
    auto* buttons = new QHBoxLayout;
    for (QPushButton* b : {cmdPermUpdate, cmdAddEntry, cmdClearEntry, cmdUpdateEntry})
        buttons->addWidget(b);
    grid->addLayout(buttons, 5, 0, 1, 4);
    grid->setColumnStretch(3, 1);
    return frameEntryForm;
}

void frmEntry::buildScreen()
{
    auto* left = new QVBoxLayout;
    left->addWidget(buildEntryForm());
    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    // The flag is drawn once at 128 by 64, and the label scales it to its own size. The minimum of
    // 1 by 1 replaces the pixmap's size as the smallest the label accepts; otherwise the picture
    // would keep the window from shrinking further.
    Image1->setPixmap(chequeredFlag());
    Image1->setScaledContents(true);
    Image1->setMinimumSize(1, 1);
    left->addWidget(Image1, 1);

    cmdWorkerByClass = button("cmdWorkerByClass", QStringLiteral("Workers by Class"),
                              QStringLiteral("Print worker list, sorted by class"), this);
    cmdPrintAuditSheet =
        button("cmdPrintAuditSheet", QStringLiteral("Dbl Spaced List of Entries"),
               QStringLiteral("Print list of entries with extra space to use for backup"), this);
    cmdImport = button("cmdImport", QStringLiteral("Import  Entries"),
                       QStringLiteral("Import entries downloaded in AMB ChronX format"), this);
    cmdPrintWorkerList = button("cmdPrintWorkerList", QStringLiteral("&Workers by Car #"),
                                QStringLiteral("Print worker list, sorted by car number"), this);
    cmdDeleteEntries = button("cmdDeleteEntries", QStringLiteral("Clear Entry Database"),
                              QStringLiteral("Danger - Clears the entry database"), this);
    cmdExit =
        button("cmdExit", QStringLiteral("E&xit"), QStringLiteral("Return to the main menu"), this);
    cmdDisplayClock = button("cmdDisplayClock", QStringLiteral("Show Clock"),
                             QStringLiteral("Show current time on large display"), this);
    auto* commands = new QGridLayout;
    commands->addWidget(cmdWorkerByClass, 0, 0);
    commands->addWidget(cmdPrintAuditSheet, 0, 1);
    commands->addWidget(cmdImport, 0, 2);
    commands->addWidget(cmdPrintWorkerList, 1, 0);
    commands->addWidget(cmdDeleteEntries, 1, 1);
    commands->addWidget(cmdExit, 1, 2);
    commands->addWidget(cmdDisplayClock, 2, 0);
    left->addLayout(commands);

    auto* middle = new QVBoxLayout;
    Label7 = label("Label7", QStringLiteral("Entries"), this);
    lstCurrentEntries = entryList("lstCurrentEntries", this);
    cmdEditEntry = button("cmdEditEntry", QStringLiteral("&Edit"),
                          QStringLiteral("Edit the selected entry"), this);
    cmdDeleteEntry = button("cmdDeleteEntry", QStringLiteral("Delete"),
                            QStringLiteral("Delete the selected driver out of the database"), this);
    lblEntryCount = label("lblEntryCount", QStringLiteral("Entries:"), this);
    txtEntryCount = new QLineEdit(QStringLiteral("0"), this);
    txtEntryCount->setObjectName(QStringLiteral("txtEntryCount"));
    txtEntryCount->setToolTip(QStringLiteral("Current entry count"));
    // Read-only alone would still let the box take the focus by Tab or click, so the focus policy
    // is switched off too.
    txtEntryCount->setReadOnly(true);
    txtEntryCount->setFocusPolicy(Qt::NoFocus);
    txtEntryCount->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    txtEntryCount->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("MMMMMMMM")));
    cmdNoShows = button("cmdNoShows", QStringLiteral("Delete No Shows"),
                        QStringLiteral("Delete all entries that has no valid times"), this);
    middle->addWidget(Label7);
    middle->addWidget(lstCurrentEntries, 1);
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(cmdEditEntry);
    listButtons->addWidget(cmdDeleteEntry);
    middle->addLayout(listButtons);
    auto* count = new QHBoxLayout;
    count->addWidget(lblEntryCount);
    count->addWidget(txtEntryCount);
    count->addStretch(1);
    middle->addLayout(count);
    middle->addWidget(cmdNoShows);

    auto* right = new QVBoxLayout;
    Label8 = label("Label8", QStringLiteral("Perm Numbers"), this);
    lstPastEntries = entryList("lstPastEntries", this);
    CmdAddPast = button("CmdAddPast", QStringLiteral("Copy to &Form"),
                        QStringLiteral("Copy the selected entry to the entry form"), this);
    cmdDeletePermNumber =
        button("cmdDeletePermNumber", QStringLiteral("Delete"),
               QStringLiteral("Delete the selected driver out of the database"), this);
    right->addWidget(Label8);
    right->addWidget(lstPastEntries, 1);
    auto* permButtons = new QHBoxLayout;
    permButtons->addWidget(CmdAddPast);
    permButtons->addWidget(cmdDeletePermNumber);
    right->addLayout(permButtons);

    auto* columns = new QHBoxLayout;
    // Stretch 0 keeps the form column at its own width; the two lists share the width left over
    // equally.
    columns->addLayout(left, 0);
    columns->addLayout(middle, 1);
    columns->addLayout(right, 1);
    statusLine = new shell::StatusLine(this);
    auto* main = new QVBoxLayout(this);
    main->addLayout(columns, 1);
    main->addWidget(statusLine);
}

void frmEntry::connectHandlers()
{
    // Binds a button to a handler, wrapped in shell::runCommand. Handlers can throw, as table()
    // does before an event file is open, and Qt does not support an exception leaving a slot, so a
    // new button should be connected through here as well.
    const auto on = [this](QPushButton* b, void (frmEntry::*handler)()) {
        connect(b, &QPushButton::clicked, this,
                [this, handler] { shell::runCommand([this, handler] { (this->*handler)(); }); });
    };
    on(cmdAddEntry, &frmEntry::cmdAddEntry_Click);
    on(cmdUpdateEntry, &frmEntry::cmdUpdateEntry_Click);
    on(cmdClearEntry, &frmEntry::cmdClearEntry_Click);
    on(cmdPermUpdate, &frmEntry::cmdPermUpdate_Click);
    on(cmdEditEntry, &frmEntry::cmdEditEntry_Click);
    on(cmdDeleteEntry, &frmEntry::cmdDeleteEntry_Click);
    on(CmdAddPast, &frmEntry::CmdAddPast_Click);
    on(cmdDeletePermNumber, &frmEntry::cmdDeletePermNumber_Click);
    on(cmdDeleteEntries, &frmEntry::cmdDeleteEntries_Click);
    on(cmdNoShows, &frmEntry::cmdNoShows_Click);
    on(cmdDisplayClock, &frmEntry::cmdDisplayClock_Click);
    on(cmdImport, &frmEntry::cmdImport_Click);
    on(cmdExit, &frmEntry::cmdExit_Click);
    on(cmdPrintWorkerList, &frmEntry::cmdPrintWorkerList_Click);
    on(cmdWorkerByClass, &frmEntry::cmdWorkerByClass_Click);
    on(cmdPrintAuditSheet, &frmEntry::cmdPrintAuditSheet_Click);
    // A double-click makes its line the current, selected one first, so the handler finds it
    // through selectedLine just as the Edit button does.
    connect(lstCurrentEntries, &QListWidget::itemDoubleClicked, this,
            [this] { shell::runCommand([this] { cmdEditEntry_Click(); }); });
    connect(lstPastEntries, &QListWidget::itemDoubleClicked, this,
            [this] { shell::runCommand([this] { CmdAddPast_Click(); }); });
}

void frmEntry::setFocusOrder()
{
    // The usual entry is four fields and Enter or Add; the derived fields come after, and
    // Update, the group and Perm at the end.
    const QList<QWidget*> order = {txtInpCar,          txtInpClass,        txtInpDriver,
                                   txtInpCarDesc,      cmdAddEntry,        txtInpBump,
                                   txtInpPaxClass,     cmdClearEntry,      lstCurrentEntries,
                                   cmdEditEntry,       cmdDeleteEntry,     cmdNoShows,
                                   lstPastEntries,     CmdAddPast,         cmdDeletePermNumber,
                                   cmdWorkerByClass,   cmdPrintAuditSheet, cmdImport,
                                   cmdPrintWorkerList, cmdDeleteEntries,   cmdExit,
                                   cmdDisplayClock,    cmdUpdateEntry,     txtInpGroup,
                                   cmdPermUpdate};
    // Each call places one control right after the one before it, so the pairs must run from front
    // to back. The 25 controls make 24 pairs.
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
}

// ---- load, lists, guard ---------------------------------------------------------------------

bool frmEntry::load()
{
    if (!shell::openEventForScreen())
        return false;
    bool listed = false;
    // `listed` becomes true only after both lists are filled. An exception from either one leaves
    // it false, and the caller learns that the screen has nothing reliable to show.
    shell::runCommand([this, &listed] {
        LoadEntryList();
        LoadHistoryList();
        listed = true;
    });
    return listed;
}

void frmEntry::LoadEntryList()
{
    // AddEntry calls this after each stored record. With the flag set, 300 added records only mark
    // the list out of date 300 times and do not rebuild it once.
    if (entryListDeferred_) {
        entryListOutOfDate_ = true;
        return;
    }
    // Emptied, and the count set to 0, before the cursor is touched: if table() or the reading
    // throws, the screen shows no entries rather than those of an earlier state.
    lstCurrentEntries->clear();
    txtEntryCount->setText(entryCountText(0));
    const QStringList lines = listLines(table(store::rsEntries));
    lstCurrentEntries->addItems(lines);
    // The count is that of the lines just listed, not a second question to the database, so list
    // and count agree.
    txtEntryCount->setText(entryCountText(int(lines.size())));
}

void frmEntry::LoadHistoryList()
{
    // Cleared first for the same reason as the entry list: a failed read leaves it empty, not
    // stale.
    lstPastEntries->clear();
    lstPastEntries->addItems(listLines(table(store::rsHistory)));
}

// The text of the selected line, which is also the key that seekListLine and the form use to find
// the record. Empty when nothing is selected: a list can have a current item that is not selected,
// so both are checked.
QString frmEntry::selectedLine(const QListWidget* list)
{
    const QListWidgetItem* item = list->currentItem();
    return item && item->isSelected() ? item->text() : QString();
}

// ---- the form -------------------------------------------------------------------------------

void frmEntry::takeForm()
{
    // While an import runs the form is the record and the boxes show it only before a message
    // box: nobody types between two records.
    if (entryListDeferred_)
        return;
    // form_ learns of typing only here, so a handler that is about to use what the boxes hold must
    // call this first.
    for (EntryField f : kEntryFields)
        form_.setText(f, box(f)->text());
}

void frmEntry::showForm()
{
    if (entryListDeferred_)
        return;
    // Only boxes whose text differs are set. setText moves the cursor to the end and drops the
    // selection and the undo history, which an unchanged box should keep.
    for (EntryField f : kEntryFields) {
        if (box(f)->text() != form_.text(f))
            box(f)->setText(form_.text(f));
    }
}

void frmEntry::tell(const Refusal& refusal, const QString& about)
{
    showForm();
    shell::msgBox(about.isEmpty() ? refusal.text : aboutRecord(about, refusal.text), refusal.title);
    // Done after the message box has closed. If the focus moves from another entry box, that box
    // gets an ordinary FocusOut, and its exit step runs.
    if (refusal.focus)
        box(*refusal.focus)->setFocus();
}

void frmEntry::field_GotFocus(EntryField field)
{
    // No box holds more than maxLength characters, so this selects the whole text and the first
    // key typed replaces it, including the single blank that New leaves.
    box(field)->setSelection(0, fieldInfo(field).maxLength);
}

// Called from the event filter, outside any command, so it brings its own runCommand. leaveField
// has none because commands call it from inside theirs.
void frmEntry::field_LostFocus(EntryField field)
{
    shell::runCommand([this, field] { leaveField(field); });
}

// The form must have the typed text before its exit step works on it. All boxes are refreshed
// afterwards, not just this one, since the step may fill in other fields.
void frmEntry::leaveField(EntryField field)
{
    takeForm();
    form_.leave(field);
    showForm();
}

// Enter and shortcut keys press a button without moving the focus, so the box typed in has had no
// FocusOut and its exit step is still due. When a mouse click has already moved the focus to the
// button, no box has it and nothing happens here.
void frmEntry::leaveFocusedField()
{
    for (EntryField f : kEntryFields) {
        if (box(f)->hasFocus()) {
            leaveField(f);
            return;
        }
    }
}

bool frmEntry::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::FocusIn || e->type() == QEvent::FocusOut) {
        for (EntryField f : kEntryFields) {
            if (watched != box(f))
                continue;
            // The cast relies on the type test above: FocusIn and FocusOut events are
            // QFocusEvents.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
            if (e->type() == QEvent::FocusIn) {
                field_GotFocus(f);
                // A click places the cursor after the focus arrives; select again after it.
                if (reason == Qt::MouseFocusReason)
                    QTimer::singleShot(0, box(f), [this, f] { field_GotFocus(f); });
            } else if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason) {
                // A message box or another window taking the focus is no leaving of the field.
                field_LostFocus(f);
            }
            break;
        }
    }
    // The event is passed on, not swallowed: the line edit needs it for its own cursor and
    // selection handling.
    return QWidget::eventFilter(watched, e);
}

void frmEntry::keyPressEvent(QKeyEvent* e)
{
    // Add is the screen's default button: Enter that no control took presses it, without
    // moving the focus (Add runs the exit step of the box typed in itself).
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        // QLineEdit leaves Enter unaccepted, so it climbs through the parents to this widget.
        // Accepting it here stops it from going on to the window around the screen. Key_Enter is
        // the one on the keypad.
        e->accept();
        cmdAddEntry->click();
        return;
    }
    QWidget::keyPressEvent(e);
}

// ---- entry commands -------------------------------------------------------------------------

void frmEntry::cmdAddEntry_Click()
{
    // Must come before AddEntry, or the last field typed would be stored without its exit step.
    leaveFocusedField();
    AddEntry();
}

// The part of Add that needs no focused box, returning true only when the entry is stored. On a
// refusal the form keeps its contents for correction; on success the list is reloaded and the form
// emptied for the next entry.
bool frmEntry::AddEntry(const QString& about)
{
    // A named object, so that it lasts to the end of the function and the write in form_.Add falls
    // within it.
    const store::JournalAction journal(QStringLiteral("Add"));
    // Needed even after leaveFocusedField, which copies nothing when no entry box has the focus.
    takeForm();
    if (const std::optional<Refusal> refused = form_.Add()) {
        tell(*refused, about);
        return false;
    }
    LoadEntryList();
    cmdClearEntry_Click();
    return true;
}

void frmEntry::cmdUpdateEntry_Click()
{
    const store::JournalAction journal(QStringLiteral("Update"));
    leaveFocusedField();
    takeForm();
    // A refusal returns before the form is cleared, so the operator corrects the text instead of
    // typing it again.
    if (const std::optional<Refusal> refused = form_.Update()) {
        tell(*refused);
        return;
    }
    LoadEntryList();
    cmdClearEntry_Click();
}

// No takeForm here, as New overwrites what was typed. The form is emptied and shown before the
// focus moves: if setFocus sets off the exit step of another box, that step sees the blank form
// and not the old entry.
void frmEntry::cmdClearEntry_Click()
{
    form_.New();
    showForm();
    txtInpCar->setFocus();
}

void frmEntry::cmdPermUpdate_Click()
{
    const store::JournalAction journal(QStringLiteral("Perm"));
    leaveFocusedField();
    takeForm();
    if (const std::optional<Refusal> refused = form_.Perm()) {
        tell(*refused);
        return;
    }
    // Unlike Add and Update, Perm leaves the entry on the form, so it can still be added to the
    // event. Only the list of permanent numbers has changed and is reloaded.
    showForm();
    LoadHistoryList();
}

void frmEntry::cmdEditEntry_Click()
{
    takeForm();
    // When the form takes no entry from the selected line, the boxes and the focus stay as they
    // are.
    if (!form_.Edit(selectedLine(lstCurrentEntries)))
        return;
    showForm();
    txtInpCar->setFocus();
}

void frmEntry::CmdAddPast_Click()
{
    takeForm();
    // Same path as Edit, but from the permanent numbers.
    if (!form_.CopyToForm(selectedLine(lstPastEntries)))
        return;
    showForm();
    txtInpCar->setFocus();
}

// Asks about the selected line of `list` and deletes its record from `rs`. True means the operator
// said Yes, not that a record was removed: if the line was gone by then, nothing is deleted, but
// the caller still reloads the list, which then shows what is really there.
bool frmEntry::deleteSelected(store::Recordset& rs, const QListWidget* list,
                              const QString& notFound, const QString& fromWhat)
{
    if (rs.RecordCount() == 0)
        return false;
    // Read once, before the question, so that both searches look for the same line even if the
    // selection changes meanwhile.
    const QString line = selectedLine(list);
    if (!seekListLine(rs, line)) {
        shell::msgBox(notFound, QStringLiteral("Entry Check"));
        return false;
    }
    // The search has just put the cursor on the record, so the driver named in the question is the
    // one that would be deleted.
    const QString question = QStringLiteral("Do you want to delete ") + rs.Fields("Driver").text() +
                             QStringLiteral(" from ") + fromWhat + QLatin1Char('?');
    if (shell::dialogs().message(question, QStringLiteral("Verify Delete"),
                                 shell::Dialogs::Buttons::YesNo, shell::Dialogs::Icon::None,
                                 Answer::Yes) != Answer::Yes)
        return false;
    // Found again: while the question was open, other screens may have moved the cursor.
    if (seekListLine(rs, line))
        rs.Delete();
    return true;
}

void frmEntry::cmdDeleteEntry_Click()
{
    const store::JournalAction journal(QStringLiteral("Delete"));
    // The list is reloaded only after a Yes; on an empty table, a line not found or a No it keeps
    // its selection.
    if (deleteSelected(table(store::rsEntries), lstCurrentEntries,
                       QStringLiteral("Entry not found in entrant database"),
                       QStringLiteral("the event")))
        LoadEntryList();
}

void frmEntry::cmdDeletePermNumber_Click()
{
    const store::JournalAction journal(QStringLiteral("Delete"));
    if (!deleteSelected(table(store::rsHistory), lstPastEntries,
                        QStringLiteral("Entry not found in permanent number database"),
                        QStringLiteral("the permanent number database")))
        return;
    LoadHistoryList();
    txtInpCar->setFocus();
}

void frmEntry::cmdDeleteEntries_Click()
{
    store::Recordset& rs = table(store::rsEntries);
    // With no entries there is nothing to ask about or back up.
    if (rs.RecordCount() == 0)
        return;
    const auto ask = [](const QString& text, const QString& title) {
        return shell::dialogs().message(text, title, shell::Dialogs::Buttons::YesNo,
                                        shell::Dialogs::Icon::None, Answer::No) == Answer::Yes;
    };
    // Both questions must be answered Yes; any other answer to either one ends the command before
    // the file is touched.
    if (!ask(QStringLiteral("Delete the Entrant Database?"), QStringLiteral("Clear Entries")))
        return;
    if (!ask(QStringLiteral("This can't be undone.  Are you damn sure?"),
             QStringLiteral("Double Check")))
        return;
    // The backup comes before the clearing so that it still holds the entries. An exception here
    // also keeps ClearEntries from being reached.
    shell::backupEventFile();
    ClearEntries(rs);
    // The table has just been emptied, so list and count are set directly instead of being read
    // again.
    lstCurrentEntries->clear();
    txtEntryCount->setText(entryCountText(0));
}

void frmEntry::cmdNoShows_Click()
{
    // The one routine of this screen and the results audit; it backs the file up first.
    if (shell::DeleteNoShows())
        LoadEntryList();
}

void frmEntry::cmdDisplayClock_Click()
{
    // Port 1 for this one send; when the timing screen holds it, nothing opens and nothing is
    // said.
    serial::setUpPort(*comDisplay, 1, QStringLiteral("9600,N,8,2"));
    // A port that could not be opened shows only here, as still closed, and the send is skipped.
    if (comDisplay->portOpen())
        shell::sendClock(*comDisplay);
    // The port is given back after the one send, so that the timing screen can open it. An error
    // on closing is dropped, since by then the send is over or was never begun.
    try {
        comDisplay->setPortOpen(false);
    } catch (const serial::SerialError&) {
    }
}

void frmEntry::cmdExit_Click()
{
    close();
}

} // namespace registration
