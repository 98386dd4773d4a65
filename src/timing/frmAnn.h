#pragma once

#include "timing/shown_box.h"
#include <QList>
#include <QWidget>
#include <array>

class QGroupBox;

namespace timing {

// The announcer's window: the car that has just run, the car on course and the car waiting at
// the start, each with its runs, best times, places and gaps, the fastest times of the day above
// them and the last time received below. It holds only frames, labels and boxes; the timing
// screen fills it (frmTiming::UpdateAnnounce, the timer line and the cone keys). Every box has
// its given name as objectName. Made to be read from a few metres away: large type, shown
// without taking the keyboard from the timing screen.
class frmAnn : public QWidget
{
    Q_OBJECT

public:
    explicit frmAnn(QWidget* parent = nullptr);

    // The boxes of one car panel.
    struct Panel
    {
        QGroupBox* frame = nullptr;
        ShownBox* carNumb = nullptr;
        ShownBox* carClass = nullptr;
        ShownBox* driver = nullptr;
        ShownBox* car = nullptr;
        std::array<ShownBox*, 6> runs{};   // "Time" of runs 1 to 6
        std::array<ShownBox*, 6> pylons{}; // "Pylons" of runs 1 to 6
        ShownBox* best = nullptr;
        ShownBox* pax = nullptr;
        ShownBox* paxPos = nullptr;
        ShownBox* ovrPos = nullptr;
        ShownBox* classPos = nullptr;
        ShownBox* delta1st = nullptr;
        ShownBox* deltaPax = nullptr;
        ShownBox* deltaFTD = nullptr;
        ShownBox* deltaBest = nullptr; // hidden, never filled
        ShownBox* deltaLast = nullptr; // hidden, never filled
    };

    // One row of the "Overall" frame.
    struct Fastest
    {
        ShownBox* numb = nullptr;
        ShownBox* cls = nullptr;
        ShownBox* driver = nullptr;
        ShownBox* car = nullptr;
        ShownBox* time = nullptr;
    };

    Panel previous; // fraPrevious, "Previous Driver"
    Panel current;  // fraCurrent, "Current Driver"
    Panel next;     // Frame1, "Next Driver"
    QGroupBox* frmOverallStandings = nullptr;
    Fastest ftd; // "Fastest Time of Day"
    Fastest fpd; // "Fastest Pax of Day"
    QGroupBox* frmCurrentTime = nullptr;
    ShownBox* txtTimerDisplay = nullptr;
    ShownBox* txtPylonCount = nullptr;

    // Every text box of the window, the hidden ones and the two "Last Run Info" boxes included.
    const QList<ShownBox*>& textBoxes() const { return boxes_; }

private:
    QGroupBox* buildPanel(Panel& p, const char* frameName, const QString& caption,
                          const char* const* names);
    QGroupBox* buildOverall();
    QGroupBox* buildLastRun();
    ShownBox* box(const QString& name, QWidget* parent);

    QList<ShownBox*> boxes_;
};

} // namespace timing
