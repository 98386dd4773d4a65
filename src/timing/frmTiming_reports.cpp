// The "Reports" frame: the printed standings, the result files and the fastest-times window.
#include "timing/frmTiming.h"

#include "results/print_destination.h"
#include "results/print_failures.h"
#include "results/printer.h"
#include "results/reports.h"
#include "results/result_files.h"
#include "shell/clock.h"
#include "shell/dialogs.h"
#include "shell/field_box.h"
#include "shell/settings.h"
#include "shell/status_line.h"
#include "shell/work_area.h"
#include "timing/frmFTD.h"

#include <QPushButton>

namespace timing {

void frmTiming::printStandings(results::Report report, const QString& caption)
{
    const results::ReportHeader header{shell::EventName, shell::EventLocation,
                                       shell::currentDateTime()};
    const results::ReportDocument document = results::buildReport(report, header);
    showClassCountFaults(document.classesNotFound);
    const results::PrintDestinations printed(results::printer());
    // A printer that fails loses the steps it refuses and the rest goes on; it is told at the end.
    results::tellPrintFailures(caption, results::printReport(results::printer(), document));
    printed.tell(*statusLine);
    SetTimerFocus();
}

void frmTiming::cmdPrintByClass_Click()
{
    printStandings(results::Report::ByClass, cmdPrintByClass->text());
}

void frmTiming::cmdPrintOverall_Click()
{
    printStandings(results::Report::Overall, cmdPrintOverall->text());
}

void frmTiming::cmdPrintPaxOverall_Click()
{
    printStandings(results::Report::PaxOverall, cmdPrintPaxOverall->text());
}

void frmTiming::cmdPrintRawTimes_Click()
{
    printStandings(results::Report::RawTimes, cmdPrintRawTimes->text());
}

void frmTiming::cmdQuickResults_Click()
{
    printStandings(results::Report::QuickStats, cmdQuickResults->text());
}

void frmTiming::cmdViewClass_Click()
{
    // A window of the screen's own: it goes when the screen goes.
    if (!ftd_) {
        ftd_ = new frmFTD(txtCurrentBump, this);
        ftd_->setAttribute(Qt::WA_DeleteOnClose);
        // Wholly on the timing screen's screen, whatever the window manager would do with it.
        shell::centreInWorkArea(ftd_, screen());
    }
    if (ftd_->isMinimized())
        ftd_->showNormal();
    ftd_->show();
    ftd_->raise();
    ftd_->activateWindow();
}

frmFTD* frmTiming::fastestTimesWindow() const
{
    return ftd_;
}

void frmTiming::cmdWriteToFile_Click()
{
    // A failure to make the default folder shows as the first file that cannot be written.
    shell::Settings::makeDefaultFolder(shell::Settings::Key::ExtDrive, shell::ExtDrive);
    const results::ResultFilesOutcome outcome = results::writeResultFiles(
        shell::ExtDrive, {shell::EventName, shell::EventLocation, shell::currentDateTime()});
    showClassCountFaults(outcome.classesNotFound);
    if (!outcome.error.isEmpty())
        shell::msgBox(outcome.error, QStringLiteral("Write to File"));
    else if (outcome.written)
        statusLine->say(QStringLiteral("%1 files written to %2")
                            .arg(outcome.files)
                            .arg(shell::shownPath(shell::ExtDrive)),
                        shell::ExtDrive);
    else
        statusLine->say(QStringLiteral("No files written: the event has no entries."));
    SetTimerFocus();
}

void frmTiming::cmdAuditResults_Click()
{
    emit auditResultsRequested();
}

} // namespace timing
