#pragma once

#include <QList>
#include <QWidget>
#include <array>

class QGroupBox;
class QLineEdit;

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
        QLineEdit* carNumb = nullptr;
        QLineEdit* carClass = nullptr;
        QLineEdit* driver = nullptr;
        QLineEdit* car = nullptr;
        std::array<QLineEdit*, 6> runs{};   // "Time" of runs 1 to 6
        std::array<QLineEdit*, 6> pylons{}; // "Pylons" of runs 1 to 6
        QLineEdit* best = nullptr;
        QLineEdit* pax = nullptr;
        QLineEdit* paxPos = nullptr;
        QLineEdit* ovrPos = nullptr;
        QLineEdit* classPos = nullptr;
        QLineEdit* delta1st = nullptr;
        QLineEdit* deltaPax = nullptr;
        QLineEdit* deltaFTD = nullptr;
        QLineEdit* deltaBest = nullptr; // hidden, never filled
        QLineEdit* deltaLast = nullptr; // hidden, never filled
    };

    // One row of the "Overall" frame.
    struct Fastest
    {
        QLineEdit* numb = nullptr;
        QLineEdit* cls = nullptr;
        QLineEdit* driver = nullptr;
        QLineEdit* car = nullptr;
        QLineEdit* time = nullptr;
    };

    Panel previous; // fraPrevious, "Previous Driver"
    Panel current;  // fraCurrent, "Current Driver"
    Panel next;     // Frame1, "Next Driver"
    QGroupBox* frmOverallStandings = nullptr;
    Fastest ftd; // "Fastest Time of Day"
    Fastest fpd; // "Fastest Pax of Day"
    QGroupBox* frmCurrentTime = nullptr;
    QLineEdit* txtTimerDisplay = nullptr;
    QLineEdit* txtPylonCount = nullptr;

    // Every text box of the window, the hidden ones and the two "Last Run Info" boxes included.
    const QList<QLineEdit*>& textBoxes() const { return boxes_; }

private:
    QGroupBox* buildPanel(Panel& p, const char* frameName, const QString& caption,
                          const char* const* names);
    QGroupBox* buildOverall();
    QGroupBox* buildLastRun();
    QLineEdit* box(const QString& name, QWidget* parent);

    QList<QLineEdit*> boxes_;
};

} // namespace timing
