// The log printer's run block and top ten, and the clock on the big display.
#include "timing/frmTiming.h"
#include "timing/shown_box.h"

#include "shell/display_clock.h"
#include "shell/field_box.h"
#include "timing/log_printer.h"

#include <QCheckBox>

namespace timing {

// The car's details, best times and position are read from the current car's boxes, so this has to
// run before a roll changes the car. A serial fault is returned for the caller to tell, not shown
// here.
std::optional<serial::SerialError> frmTiming::PrintLog(int RunNumber, const QString& time,
                                                       const QString& cones)
{
    const RunBlockText run{txtCurrentNumber->text(),
                           txtCurrentClass->text(),
                           txtCurrentDriver->text(),
                           txtCurrentCar->text(),
                           time,
                           cones,
                           txtCurrentBest->text(),
                           txtCurrentBestPax->text(),
                           txtCurrentPosition->text()};
    return printBlock(runBlockLines(run, RunNumber));
}

void frmTiming::cmdLogTopTen_Click()
{
    if (!chkPrinterLogging->isChecked())
        return;
    const QStringList lines = topTenLines(entries());
    // An empty block would pass through printBlock without a fault and so mark a silent printer as
    // answering again.
    if (lines.isEmpty())
        return;
    const auto fault = printBlock(lines);
    SetTimerFocus();
    if (fault)
        tellLogPrinterFault(*fault, LogBlock::TopTen);
}

// The clock goes out on the timer's port, which the big display shares, so the printer logging box
// has no say here.
void frmTiming::cmdTimeOfDay_Click()
{
    shell::sendClock(*comTimer);
}

} // namespace timing
