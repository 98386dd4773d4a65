// The "Reports" frame: the printed standings, the result files and the fastest-times window.
#include "timing/frmTiming.h"

#include "results/printer.h"
#include "results/reports.h"
#include "results/result_files.h"
#include "shell/clock.h"
#include "shell/dialogs.h"
#include "shell/field_box.h"
#include "shell/settings.h"
#include "timing/frmFTD.h"

namespace timing {

void frmTiming::printStandings(results::Report report)
{
    const results::ReportHeader header{shell::EventName, shell::EventLocation,
                                       shell::currentDateTime()};
    const results::ReportDocument document = results::buildReport(report, header);
    showClassCountFaults(document.classesNotFound);
    // A printer that fails loses the steps it refuses; the run goes on without a word.
    results::printReport(results::printer(), document);
    SetTimerFocus();
}

void frmTiming::cmdPrintByClass_Click()
{
    printStandings(results::Report::ByClass);
}

void frmTiming::cmdPrintOverall_Click()
{
    printStandings(results::Report::Overall);
}

void frmTiming::cmdPrintPaxOverall_Click()
{
    printStandings(results::Report::PaxOverall);
}

void frmTiming::cmdPrintRawTimes_Click()
{
    printStandings(results::Report::RawTimes);
}

void frmTiming::cmdQuickResults_Click()
{
    printStandings(results::Report::QuickStats);
}

void frmTiming::cmdViewClass_Click()
{
    // A window of the screen's own: it goes when the screen goes.
    if (!ftd_) {
        ftd_ = new frmFTD(txtCurrentBump, this);
        ftd_->setAttribute(Qt::WA_DeleteOnClose);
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
    SetTimerFocus();
}

void frmTiming::cmdAuditResults_Click()
{
    emit auditResultsRequested();
}

} // namespace timing
