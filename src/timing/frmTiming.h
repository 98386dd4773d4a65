#pragma once

#include "serial/serial_error.h"
#include "store/journal.h"
#include "store/schema.h"
#include "timing/shown_box.h"
#include "timing/timer_link.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace serial {
class Link;
class LineKeeper;
} // namespace serial
namespace store {
class Recordset;
}
namespace results {
enum class Report;
}
namespace shell {
class FieldBox;
class StatusLine;
} // namespace shell

namespace timing {

class frmAnn;
class frmFTD;
class LiveResults;

// The timing screen: the operator's place for the whole event day. It owns the timer line
// (port 1, which also drives the big display) and the log printer line (port 2), keeps the run
// order (staged list, current car, the last three cars) and files each accepted time on the
// current car.
//
// The handler steps and routines carry the names the timing crew's procedures use; tests and
// other screens call them as the events would. One class over several files: frmTiming.cpp
// (layout, load, exit), frmTiming_scoring.cpp (runs and best times), frmTiming_runorder.cpp
// (current car, rolls, cone corrections), frmTiming_staging.cpp (stage box, staged list,
// driver list), frmTiming_timer.cpp (timer line, accept, cone keys, display and log lines),
// frmTiming_lines.cpp (the two lines kept open, their state shown, a failed log printer block
// told), frmTiming_reports.cpp (printed standings, result files and "View Class"),
// frmTiming_log.cpp (the run block, the top ten on the log printer and the clock on the big
// display), frmTiming_announce.cpp (the announcer window).
class frmTiming : public QWidget
{
    Q_OBJECT

public:
    explicit frmTiming(QWidget* parent = nullptr);
    ~frmTiming() override;

    // Opens the event file and the two lines and empties the panels. False (after telling the
    // operator why) when the event file cannot be opened; the screen is then not to be shown.
    bool load();
    void Form_Activate();

    // Run scoring.
    int AddNewTime(const QString& strTime, const QString& strPylon);
    void CalcBestTime();

    // Current car and run order.
    // False (and nothing changed) when the car is not registered.
    bool LoadCurrentDriver(const QString& strCarNumb, const QString& strClass);
    // True when the row was written; false after a message (invalid class, key not found,
    // duplicate key, a write the file refused, a box changed here and on another workstation).
    bool SaveCurrentDriver(bool Modified);
    void ClearCurrentDriver();
    // False when the current car's save was refused: nothing rolled, the car stays current.
    bool RollForward();
    bool RollBack();
    // The car number and class of a staged-list item (see stagedItem below).
    static QString GetCarNumber(const QString& InputString);
    static QString GetCarClass(const QString& InputString);
    void FixConeCount(int Cones);
    bool carIsCurrent() const;

    // Standings.
    int DisplayCurrentStanding();
    // The FTD and FPD boxes from the stored rows: at the load and after every saved change of
    // a run (Accept, Save Chgs, the cone corrections, Back).
    void ShowFastestOfDay();

    // Staging and the driver list.
    void LoadDriverList();
    void StagingFocusRule();

    // Timer link and acceptance.
    int HandleKeyPress(int AsciiKeyPress);
    void SetTimerFocus();
    void ResetCommPort();
    void comTimer_OnComm();
    const TimerReceiver& timerReceiver() const { return receiver_; }
    // Records a message of the timer line, kept or dropped, in the journal.
    void journalTimerMessage(const TimerMessage& m);
    // Timer messages the event did not take into its journal (a server that cannot be reached,
    // a full disk), in the order they came, each with the time it came: written before the next
    // message, so the journal keeps every message the line delivered.
    std::vector<store::JournalEntry> unjournaled_;
    void writeUnjournaled();

    // Log printer and big display lines.
    // Sends one log printer line; throws serial::SerialError when it cannot go. The block it
    // belongs to tells the operator once (printBlock).
    void SerialPrint(const QString& PrintLine);
    void BigDisplayPrint(const QString& PrintLine);
    void ResetSerialPrinter();
    // The run block of run `RunNumber` with its time and cones as they were accepted. Returns
    // why it could not be printed, for the Accept to tell once the car has rolled on.
    std::optional<serial::SerialError> PrintLog(int RunNumber, const QString& time,
                                                const QString& cones);
    // The announcer window is rebuilt from the screen after each roll (frmTiming_announce.cpp).
    void UpdateAnnounce();

    // Button handlers.
    void cmdPrintByClass_Click();
    void cmdPrintOverall_Click();
    void cmdPrintPaxOverall_Click();
    void cmdPrintRawTimes_Click();
    void cmdQuickResults_Click();
    void cmdWriteToFile_Click();
    void cmdUpdateAnnounce_Click();
    void cmdLogTopTen_Click();
    void cmdTimeOfDay_Click();
    void cmdViewClass_Click();
    // The fastest-times window while it is open, else null.
    frmFTD* fastestTimesWindow() const;
    void cmdAuditResults_Click();
    void cmdAcceptTime_Click();
    void cmdDNF_Click();
    void cmdRejectTime_Click();
    void cmdResetTimer_Click();
    void chkPrinterLogging_Click();
    void cmdExit_Click();
    void cmdNextCar_Click();
    void cmdTopCarToCurrent_Click();
    void cmdRollBack_Click();
    void cmdUpdateCurrent_Click();
    void cmdChangeCarClass_Click();
    void cmdAddCone_Click();
    void cmdSubCone_Click();
    void cmdMoveStagedCarToList_Click();
    void cmdStageCar_Click();
    void cmdNextStaged_Click();
    void cmdMovePrevious_Click();
    void cmdStageToCurrent_Click();
    void cmdDeleteStaged_Click();
    void cmdClearStagedList_Click();
    void cmdStageFromList_Click();
    void cmdCurrentFromList_Click();
    void cmdReloadDriverList_Click();
    void cmdAddDriver_Click();

signals:
    // "Add Driver" was pressed: the main menu, which opens the screens, shows the registration
    // screen modally, so the signal returns when it has been closed.
    void addDriverRequested();

public:
    // Key and focus steps of the boxes.
    void txtStagedCarnumb_Enter();
    void txtStagedClass_Enter();
    void txtStagedClass_LostFocus();
    void currentBox_LostFocus(QLineEdit* box);
    void runBox_GotFocus(QLineEdit* box, int selectLength);

    // The key of the row the current panel was loaded from (or last saved as).
    const QString& oldCarNumber() const { return txtOldCarNumber; }
    const QString& oldCarClass() const { return txtOldCarClass; }

signals:
    // "Audit Results" was pressed: the main menu, which opens the screens, shows the audit.
    void auditResultsRequested();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    struct LastSlot
    {
        ShownBox* number = nullptr;
        ShownBox* cls = nullptr;
        ShownBox* time = nullptr;
        ShownBox* pylons = nullptr;
        ShownBox* driver = nullptr;
        ShownBox* car = nullptr;
    };

    // Layout (frmTiming.cpp).
    void buildScreen();
    QGroupBox* buildLastCar();
    QGroupBox* buildCurrentCar();
    QGroupBox* buildTimer();
    QGroupBox* buildReports();
    QWidget* buildStaging();
    void connectHandlers();

    // Runs one command from an event: a failure of the file or a line is told to the operator
    // and ends the command, never the program.
    void runGuarded(const std::function<void()>& command);
    // The shared Entries cursor; throws store::DbError before an event file is open.
    static store::Recordset& entries();

    // Prints one standings report on the printer of the run (frmTiming_reports.cpp).
    // Prints one report; a printer failure is told once, naming `caption`'s document.
    void printStandings(results::Report report, const QString& caption);

    // Helpers shared by the parts.
    // Files the current car into slot 1 of the last-car panel (the panel keeps its boxes).
    void putCurrentCarAway();
    int lastRunOfCurrent() const;
    void copySlot(const LastSlot& from, const LastSlot& to);
    void clearSlot(const LastSlot& slot);
    // The stage box: filled from the current Entries row, emptied, stepped through the index.
    void fillStageBox();
    void clearStageBox();
    void stepStagedCar(bool forward);
    void showClassCountFaults(const QStringList& missing);
    // Shows the announcer window without taking the keyboard: maximised on a second screen where
    // there is one, else wholly on the timing screen's, at the left edge of its work area.
    void showAnnouncer();

    // The current car on an event other workstations change too (frmTiming_runorder.cpp).
    // Fills the current car's boxes from the current Entries row, which they now show as read.
    void fillCurrent(store::Recordset& rs);
    // Writes the current car back. A box left as it was read takes the value stored now (and
    // shows it); one changed here is written. A box changed here and, to something else, on
    // another workstation refuses the save, and the boxes show the stored row. `accepting`: an
    // Accept is storing unsavedRun_, and only a clash in that run's time or cones refuses; the
    // other boxes then take the stored values. A run filed here and not stored yet stays in the
    // boxes whatever happens.
    bool saveCurrent(bool modified, bool accepting);
    // After a refused save has shown the stored row: the runs (time, cones) filed here and not
    // stored yet into the first free runs of the boxes, the last of them unsavedRun_; one with
    // no free run left into the time boxes. The words that tell it.
    QString keepNewRuns(const QList<std::pair<QString, QString>>& runs);

    // The two lines kept open, their state beside the boxes that use them, the log printer's
    // blocks (frmTiming_lines.cpp).
    enum class LogBlock { Run, TimeIn, TopTen };
    void keepLinesOpen();
    void showLineStates();
    void journalLine(const QString& action, const QString& line, const QString& reason);
    // Sends the lines of one block; stops at the first line the printer does not take and
    // returns why.
    std::optional<serial::SerialError> printBlock(const QStringList& lines);
    // One message for a block that could not be printed, naming the printer's device.
    void tellLogPrinterFault(const serial::SerialError& e, LogBlock block);
    serial::LineKeeper* timerLine_ = nullptr;
    serial::LineKeeper* printerLine_ = nullptr;
    // False after a block the open printer line refused, until one goes through or it reopens.
    bool printerAnswering_ = true;

    QJsonObject inputValues() const;
    TimerReceiver receiver_;
    QString txtOldCarNumber;
    QString txtOldCarClass;
    // The run (1 to 6) an Accept filed in the current car's boxes that the event refused to
    // store; 0 when there is none. The next Accept with no new time stores it.
    int unsavedRun_ = 0;
    // The current car's boxes but its number and class, as read from the stored row or last
    // written (frmTiming_runorder.cpp); empty while no car was read.
    std::vector<QString> carAsRead_;
    QPointer<frmFTD> ftd_;

public:
    // Controls, under their given names (also their objectNames).
    QGroupBox* fraLastCar = nullptr;
    std::array<LastSlot, 3> lastSlots;
    ShownBox* txtLastCarnumb = nullptr;
    ShownBox* txtLastClass = nullptr;
    ShownBox* txtLastTime = nullptr;
    ShownBox* txtLastPylons = nullptr;
    ShownBox* txtLastDriver = nullptr;
    ShownBox* txtLastCar = nullptr;
    QPushButton* cmdAddCone = nullptr;
    QPushButton* cmdSubCone = nullptr;

    QGroupBox* fraCurrentCar = nullptr;
    shell::FieldBox* txtCurrentNumber = nullptr;
    shell::FieldBox* txtCurrentClass = nullptr;
    shell::FieldBox* txtCurrentDriver = nullptr;
    shell::FieldBox* txtCurrentCar = nullptr;
    shell::FieldBox* txtCurrentBump = nullptr;
    shell::FieldBox* txtCurrentPaxClass = nullptr;
    shell::FieldBox* txtCurrentClassGroup = nullptr;
    shell::FieldBox* txtCurrentBest = nullptr;
    shell::FieldBox* txtCurrentBestPax = nullptr;
    std::array<shell::FieldBox*, store::kRunCount> txtCurrentTime{};
    std::array<shell::FieldBox*, store::kRunCount> txtCurrentPylon{};
    QPushButton* cmdChangeCarClass = nullptr;
    QPushButton* cmdNextCar = nullptr;
    QPushButton* cmdRollBack = nullptr;
    QPushButton* cmdUpdateCurrent = nullptr;

    QGroupBox* fraTimer = nullptr;
    shell::FieldBox* txtInputTime = nullptr;
    shell::FieldBox* txtInputPylons = nullptr;
    QPushButton* cmdAcceptTime = nullptr;
    QPushButton* cmdRejectTime = nullptr;
    QPushButton* cmdDNF = nullptr;
    QPushButton* cmdResetTimer = nullptr;
    QCheckBox* chkFunRunMode = nullptr;
    QCheckBox* chkPrinterLogging = nullptr;
    // Whether port 1 and port 2 are open ("Timer: /dev/ttyUSB0 open", "... gone, retrying"),
    // beside "Reset Timer" and the log printer switch.
    QLabel* lblTimerLine = nullptr;
    QLabel* lblLogPrinterLine = nullptr;
    // "Live results": the live results server for this event file while checked (off when the
    // screen opens); it stops with the screen.
    QCheckBox* chkLiveResults = nullptr;
    LiveResults* liveResults = nullptr;
    void chkLiveResults_Click();

    QGroupBox* fraReports = nullptr;
    ShownBox* txtCurrentPosition = nullptr;
    ShownBox* txtFTD = nullptr;
    ShownBox* txtFPD = nullptr;
    // Where the last print or Write to File went.
    shell::StatusLine* statusLine = nullptr;
    QPushButton* cmdPrintByClass = nullptr;
    QPushButton* cmdPrintOverall = nullptr;
    QPushButton* cmdPrintPaxOverall = nullptr;
    QPushButton* cmdPrintRawTimes = nullptr;
    QPushButton* cmdQuickResults = nullptr;
    QPushButton* cmdWriteToFile = nullptr;
    QPushButton* cmdUpdateAnnounce = nullptr;
    QPushButton* cmdLogTopTen = nullptr;
    QPushButton* cmdTimeOfDay = nullptr;
    QPushButton* cmdViewClass = nullptr;
    QPushButton* cmdAuditResults = nullptr;
    QPushButton* cmdExit = nullptr;

    QListWidget* lstStagedCars = nullptr;
    QPushButton* cmdTopCarToCurrent = nullptr;
    QPushButton* cmdClearStagedList = nullptr;
    QPushButton* cmdDeleteStaged = nullptr;
    QGroupBox* fraStageCar = nullptr;
    shell::FieldBox* txtStagedCarnumb = nullptr;
    shell::FieldBox* txtStagedClass = nullptr;
    shell::FieldBox* txtStagedDriver = nullptr;
    shell::FieldBox* txtStagedCar = nullptr;
    QPushButton* cmdMoveStagedCarToList = nullptr;
    QPushButton* cmdStageCar = nullptr;
    QPushButton* cmdStageToCurrent = nullptr;
    QPushButton* cmdNextStaged = nullptr;
    QPushButton* cmdMovePrevious = nullptr;
    QListWidget* lstDrivers = nullptr;
    QPushButton* cmdStageFromList = nullptr;
    QPushButton* cmdCurrentFromList = nullptr;
    QPushButton* cmdReloadDriverList = nullptr;
    QPushButton* cmdAddDriver = nullptr;

    serial::Link* comTimer = nullptr;
    serial::Link* comLogging = nullptr;

    // The announcer window, from the screen's load to its Exit.
    frmAnn* announcer = nullptr;
};

// An item of the staged list: car number, class, driver and car, each trimmed, one blank
// between them. frmTiming::GetCarNumber and GetCarClass read the number and class back.
QString stagedItem(const QString& number, const QString& cls, const QString& driver,
                   const QString& car);

} // namespace timing
