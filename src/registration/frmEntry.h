#pragma once

#include "registration/entry_form.h"
#include "registration/worker_lists.h"

#include <QString>
#include <QWidget>
#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace serial {
class Link;
}
namespace shell {
class StatusLine;
}
namespace store {
class Recordset;
}

namespace registration {

// The registration screen: the entry form, the event's entry list and the permanent numbers.
// The rules of the form live in EntryForm; the screen binds its seven boxes to one and shows
// what the commands tell.
//
// The handler steps carry the names of the screen's controls and events; tests and the import
// call them as the events would (to press a button from code is to run its handler).
class frmEntry : public QWidget
{
    Q_OBJECT

public:
    explicit frmEntry(QWidget* parent = nullptr);
    ~frmEntry() override;

    // Opens the event file (a backup first, as every screen that changes it does) and fills both
    // lists. False (after telling the operator why) when the event file cannot be opened; the
    // screen is then not to be shown.
    bool load();

    void LoadEntryList();
    void LoadHistoryList();
    // While deferred, LoadEntryList only notes that the list is out of date, and
    // catchUpEntryList() reloads it then; the boxes too show the form only then (and the form
    // does not take them back). The import defers both for its run and catches up before every
    // message box and at the end: nothing repaints the screen between two records, so the
    // operator sees the same, without a reload of thousands of lines after every Add.
    void deferEntryList(bool defer);
    void catchUpEntryList();

    // The form behind the boxes. After changing it, call showForm(); after typing into the
    // boxes from code, the next handler takes their text.
    EntryForm& form() { return form_; }
    void showForm();
    // The box of a field.
    QLineEdit* box(EntryField field) const { return boxes_[std::size_t(field)]; }

    // Focus steps of the seven boxes: the gain-focus selection and the exit step.
    void field_GotFocus(EntryField field);
    void field_LostFocus(EntryField field);

    // Button handlers.
    void cmdAddEntry_Click();
    void cmdUpdateEntry_Click();
    void cmdClearEntry_Click();
    void cmdPermUpdate_Click();
    void cmdEditEntry_Click();
    void cmdDeleteEntry_Click();
    void CmdAddPast_Click();
    void cmdDeletePermNumber_Click();
    void cmdDeleteEntries_Click();
    void cmdNoShows_Click();
    void cmdDisplayClock_Click();
    void cmdImport_Click();
    void cmdExit_Click();
    // The three printed lists of entries (frmEntry_print.cpp).
    void cmdPrintWorkerList_Click();
    void cmdWorkerByClass_Click();
    void cmdPrintAuditSheet_Click();

    // Add, as cmdAddEntry_Click; true when the entry was stored. A refusal's message starts
    // with `about` when given (the import names its record: "Line 12 (car 42 XYZ): ...").
    bool AddEntry(const QString& about = QString());

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void buildScreen();
    QGroupBox* buildEntryForm();
    void connectHandlers();
    void setFocusOrder();

    // The boxes' text into the form, before a command reads it.
    void takeForm();
    // Shows what a command refused (after `about` when given), and moves the focus to the
    // field at fault.
    void tell(const Refusal& refusal, const QString& about = QString());
    // The exit step of a box, as leaving it runs it.
    void leaveField(EntryField field);
    // The exit step of the box that has the focus. Add, Update and Perm run it first: Enter and
    // their Alt keys press them without leaving the box typed in, and a class corrected there
    // must derive its bump class, PAX class and group before the check, as Tab or a click on the
    // button would have made it.
    void leaveFocusedField();
    // Delete of the selected line of a list: "Entry Check" when it names no row, else the
    // question; true when the answer was Yes and the row is gone.
    bool deleteSelected(store::Recordset& rs, const QListWidget* list, const QString& notFound,
                        const QString& fromWhat);
    // The selected line of a list, or the empty text when none is selected.
    static QString selectedLine(const QListWidget* list);
    // Prints one list of entries; a printer failure is told once, naming the list by the
    // caption of `button`.
    void printEntryList(EntryList list, const QPushButton* button);

    EntryForm form_;
    std::array<QLineEdit*, 7> boxes_{};
    bool entryListDeferred_ = false;
    bool entryListOutOfDate_ = false;

public:
    // Controls, under their given names (also their objectNames).
    QGroupBox* frameEntryForm = nullptr;
    QLineEdit* txtInpCar = nullptr;
    QLineEdit* txtInpClass = nullptr;
    QLineEdit* txtInpDriver = nullptr;
    QLineEdit* txtInpCarDesc = nullptr;
    QLineEdit* txtInpBump = nullptr;
    QLineEdit* txtInpPaxClass = nullptr;
    QLineEdit* txtInpGroup = nullptr;
    QPushButton* cmdPermUpdate = nullptr;
    QPushButton* cmdAddEntry = nullptr;
    QPushButton* cmdClearEntry = nullptr;
    QPushButton* cmdUpdateEntry = nullptr;
    QLabel* Image1 = nullptr;

    QPushButton* cmdWorkerByClass = nullptr;
    QPushButton* cmdPrintAuditSheet = nullptr;
    QPushButton* cmdImport = nullptr;
    QPushButton* cmdPrintWorkerList = nullptr;
    QPushButton* cmdDeleteEntries = nullptr;
    QPushButton* cmdExit = nullptr;
    // Where the last printed list went.
    shell::StatusLine* statusLine = nullptr;
    QPushButton* cmdDisplayClock = nullptr;

    QLabel* Label7 = nullptr;
    QListWidget* lstCurrentEntries = nullptr;
    QPushButton* cmdEditEntry = nullptr;
    QPushButton* cmdDeleteEntry = nullptr;
    QLabel* lblEntryCount = nullptr;
    QLineEdit* txtEntryCount = nullptr;
    QPushButton* cmdNoShows = nullptr;

    QLabel* Label8 = nullptr;
    QListWidget* lstPastEntries = nullptr;
    QPushButton* CmdAddPast = nullptr;
    QPushButton* cmdDeletePermNumber = nullptr;

    serial::Link* comDisplay = nullptr;
};

} // namespace registration
