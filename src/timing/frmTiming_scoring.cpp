// Runs and best times of the current car.
#include "timing/frmTiming.h"

#include "scoring/run_scoring.h"
#include "shell/dialogs.h"
#include "shell/field_box.h"
#include "store/event_handles.h"
#include "store/text_rules.h"

#include <array>

namespace timing {

using store::RunTime;

// Fills the first free run and gives its number counted from 1, or 0 when no run is free. Only the
// time box decides whether a run is free, not the pylon box. With the first two runs filled, i
// stops at 2 and the result is 3.
int frmTiming::AddNewTime(const QString& strTime, const QString& strPylon)
{
    for (std::size_t i = 0; i < txtCurrentTime.size(); ++i) {
        if (scoring::isFreeRun(txtCurrentTime[i]->text())) {
            txtCurrentTime[i]->setText(store::trimBlanks(strTime));
            txtCurrentPylon[i]->setText(store::trimBlanks(strPylon));
            return int(i) + 1;
        }
    }
    return 0;
}

void frmTiming::CalcBestTime()
{
    std::array<scoring::RunText, store::kRunCount> runs;
    for (std::size_t i = 0; i < runs.size(); ++i)
        runs[i] = {txtCurrentTime[i]->text(), txtCurrentPylon[i]->text()};
    const RunTime best = scoring::bestTime(runs);
    txtCurrentBest->setText(best.format3());

    // The factor is looked up (and its absence reported) on every call, also without a time.
    RunTime factor = RunTime::fromTicks(RunTime::kScale);
    // Stays false for a missing table, for a failed read and for a class that is not in it, so all
    // three end in the same message and leave the factor at its starting value.
    bool found = false;
    try {
        if (!store::rsPax)
            throw store::DbError(QStringLiteral("no event file"));
        store::rsPax->Index(QStringLiteral("class"));
        store::rsPax->Seek(QStringLiteral("="), store::trimBlanks(txtCurrentPaxClass->text()));
        if (!store::rsPax->NoMatch()) {
            factor = store::rsPax->Fields("pax").time();
            found = true;
        }
    } catch (const store::DbError&) {
    }
    if (!found)
        shell::msgBox(QStringLiteral("Pax class not found in table"));

    // The text 999.999 means no time, so it is passed on as it is and the factor is not applied to
    // it.
    if (txtCurrentBest->text() == QLatin1String("999.999"))
        txtCurrentBestPax->setText(QStringLiteral("999.999"));
    else
        txtCurrentBestPax->setText(scoring::bestPaxTime(best, factor).format3());
}

void frmTiming::runBox_GotFocus(QLineEdit* box, int selectLength)
{
    if (box->text().isEmpty())
        box->setText(QStringLiteral("0"));
    // The selection is held to the length of the text: a box just set to 0 has one character
    // selected even when selectLength is 3.
    box->setSelection(0, std::min(selectLength, int(box->text().size())));
}

} // namespace timing
