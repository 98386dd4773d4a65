// Start and finish eyes: the timer format in use, each trip of a timer that reports them paired
// with its car, the cars on course with their running time, the operator's drops of false
// trips and the car that went off course, and what the timer tells of itself.
#include "timing/frmTiming.h"

#include "shell/dialogs.h"
#include "shell/field_box.h"
#include "shell/settings.h"
#include "store/journal.h"
#include "store/text_rules.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPalette>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace timing {

namespace {

QString tripCaption()
{
    return QStringLiteral("Start and Finish");
}

} // namespace

// Has to run before buildOnCourse and before the first trip: both use receiver_ without a null
// check, and a start reads onCourseClock_. A format that cannot be made falls back to the default
// one, and the fault is kept in timerSetupFault_.
void frmTiming::chooseTimerFormat()
{
    const QString name = shell::timerFormatInUse();
    receiver_ = serial::makeTimerFormat(name);
    if (!receiver_) {
        timerSetupFault_ = shell::timerFormatFault(name) +
                           QStringLiteral(" The timer is read as \"%1\": choose its format in "
                                          "the configuration.")
                               .arg(serial::kDefaultTimerFormat);
        receiver_ = serial::makeTimerFormat(serial::kDefaultTimerFormat);
    }
    const QString minimum = shell::Settings().minRunTime();
    if (const QString fault = shell::minRunTimeFault(minimum); !fault.isEmpty()) {
        // The format and the minimum can both be at fault, so this text is joined to the first.
        // pairing_ keeps the minimum it already had, and the text names that value.
        timerSetupFault_ += (timerSetupFault_.isEmpty() ? QString() : QStringLiteral(" ")) + fault +
                            QStringLiteral(" %1 s is used.").arg(pairing_.minimumRun().format3());
    } else {
        pairing_.setMinimumRun(store::RunTime::fromText(minimum));
    }
    onCourseClock_.start();
}

// Only the trip row is hidden when the timer reports no trips. The notice label sits outside it,
// because status messages and withdrawn times are shown there for either kind of timer.
QWidget* frmTiming::buildOnCourse()
{
    auto* holder = new QWidget(this);
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);

    fraOnCourse = new QWidget(holder);
    fraOnCourse->setObjectName(QStringLiteral("fraOnCourse"));
    auto* row = new QHBoxLayout(fraOnCourse);
    row->setContentsMargins(0, 0, 0, 0);
    auto* onCourse = new QLabel(QStringLiteral("On course"), fraOnCourse);
    lstOnCourse = new QListWidget(fraOnCourse);
    lstOnCourse->setObjectName(QStringLiteral("lstOnCourse"));
    // Without focus the list cannot take the keyboard from the box being typed in when it is
    // clicked.
    lstOnCourse->setFocusPolicy(Qt::NoFocus);
    // Fixed pitch, so that the start times and running times line up.
    lstOnCourse->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    // Three cars show at once; more scroll.
    lstOnCourse->setFixedHeight(lstOnCourse->fontMetrics().height() * 3 + 8);
    const auto tripButton = [this](const char* name, const QString& caption, const QString& tip) {
        auto* b = new QPushButton(caption, fraOnCourse);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(true);
        b->setToolTip(tip);
        return b;
    };
    cmdDropLastStart = tripButton("cmdDropLastStart", QStringLiteral("Drop last start"),
                                  QStringLiteral("The last start was a false trip: the car that "
                                                 "started last leaves the course"));
    cmdDropLastFinish = tripButton("cmdDropLastFinish", QStringLiteral("Drop last finish"),
                                   QStringLiteral("The last finish was a false trip: its car is "
                                                  "back on course, first, and its time is void"));
    cmdOffCourse = tripButton("cmdOffCourse", QStringLiteral("Off course"),
                              QStringLiteral("The oldest running car went off course: a DNF"));
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(2);
    buttons->addWidget(cmdDropLastStart);
    buttons->addWidget(cmdDropLastFinish);
    buttons->addWidget(cmdOffCourse);
    row->addWidget(onCourse, 0, Qt::AlignTop);
    row->addWidget(lstOnCourse, 1);
    row->addLayout(buttons);
    fraOnCourse->setVisible(receiver_->reportsTrips());
    column->addWidget(fraOnCourse);

    lblTimerNotice = new QLabel(holder);
    lblTimerNotice->setObjectName(QStringLiteral("lblTimerNotice"));
    lblTimerNotice->setWordWrap(true);
    lblTimerNotice->setVisible(false);
    column->addWidget(lblTimerNotice);

    // Left stopped here: showOnCourse starts it once there is a line to show and stops it when
    // there is none. The interval of 100 ms suits running times shown to one decimal.
    onCourseTicker_ = new QTimer(this);
    onCourseTicker_->setInterval(100);
    connect(onCourseTicker_, &QTimer::timeout, this, &frmTiming::showOnCourse);
    return holder;
}

void frmTiming::showTimerNotice(const QString& text, bool fault)
{
    lblTimerNotice->setText(text);
    lblTimerNotice->setToolTip(text);
    // A fresh palette each time takes back the dark red of an earlier fault.
    QPalette palette;
    if (fault)
        palette.setColor(QPalette::WindowText, Qt::darkRed);
    lblTimerNotice->setPalette(palette);
    lblTimerNotice->setVisible(true);
}

// Number and class joined by one blank, such as "7 ES", or empty when no car is current.
// nextCarToStart and offerWaitingFinish compare cars by this exact text, so its form must match
// the one built from the staged list.
QString frmTiming::currentCarName() const
{
    if (!carIsCurrent())
        return {};
    return store::trimBlanks(txtCurrentNumber->text()) + QLatin1Char(' ') +
           store::trimBlanks(txtCurrentClass->text());
}

// Takes the line as the current car followed by the staged cars, and returns the first that is not
// already accounted for. When none is left, the empty result goes to the pairing as the name of
// the car.
QString frmTiming::nextCarToStart() const
{
    // Each car on course or waiting with its time stands for one of the cars in line; a car
    // staged twice (a rerun) runs twice.
    QStringList inLine;
    for (const StartFinishPairing::OnCourse& car : pairing_.onCourse())
        inLine << car.car;
    for (const WaitingFinish& finish : waitingFinishes_)
        inLine << finish.car;
    QStringList candidates;
    if (carIsCurrent())
        candidates << currentCarName();
    for (int i = 0; i < lstStagedCars->count(); ++i) {
        const QString item = lstStagedCars->item(i)->text();
        candidates << GetCarNumber(item) + QLatin1Char(' ') + GetCarClass(item);
    }
    // removeOne strikes out one entry per match, so duplicates count. With "7 ES" on course and "7
    // ES", "7 ES", "12 ST" in line, the first "7 ES" uses up the entry and the second is returned
    // as the rerun.
    for (const QString& car : candidates)
        if (!inLine.removeOne(car))
            return car;
    return {};
}

// Puts the oldest waiting time in the time box, and returns true only if it did. The box must be
// blank, so that a typed time is not overwritten, and a finish with a named car needs that car to
// be current. Only the front is tried: a later finish waits behind it even if its own car is
// current.
bool frmTiming::offerWaitingFinish()
{
    if (waitingInBox_ || waitingFinishes_.empty() ||
        !store::trimBlanks(txtInputTime->text()).isEmpty())
        return false;
    const WaitingFinish& finish = waitingFinishes_.front();
    if (!finish.car.isEmpty() && finish.car != currentCarName())
        return false;
    takeTimerTime(finish.time, finish.digits);
    // The finish stays at the front of waitingFinishes_ while the box holds its time. The flag
    // keeps it from being offered twice, and lets showOnCourse leave it out of the list.
    waitingInBox_ = true;
    showTimerNotice(QStringLiteral("The time of %1, %2, is in the time box.")
                        .arg(carName(finish.car), finish.time),
                    false);
    return true;
}

// Each trip is journaled with its raw line, scored or not. Where trips are paired, the pairing
// comes first, because the record carries the car, the time and the reason for a refusal.
void frmTiming::timerTrip(const TimerMessage& m)
{
    const bool isStart = m.kind == TimerMessage::Kind::Start;
    const QString when = serial::timeOfDayText(m.timeOfDay);
    QJsonObject after{
        {QStringLiteral("Trip"), isStart ? QStringLiteral("start") : QStringLiteral("finish")},
        {QStringLiteral("TimeOfDay"), when},
        {QStringLiteral("Channel"), m.channel}};
    if (!m.number.isEmpty())
        after.insert(QStringLiteral("Number"), m.number);
    if (!receiver_->reportsTrips()) {
        // The timer's own run times give the times: its trips are only kept.
        journalTimerLine(store::journal::kTimer, {}, m.raw.toLatin1(), after, {});
        return;
    }
    using Outcome = StartFinishPairing::Outcome;
    // A start also takes a reading of the program's own clock, from which showOnCourse counts the
    // running time. nextCarToStart is evaluated before the pairing changes, so the new car is not
    // yet counted as on course.
    const StartFinishPairing::Trip trip =
        isStart ? pairing_.start(m.timeOfDay, nextCarToStart(), onCourseClock_.elapsed())
                : pairing_.finish(m.timeOfDay);
    if (!trip.car.isEmpty())
        after.insert(QStringLiteral("Car"), trip.car);
    // A false finish has an elapsed time too: it is journaled, but not queued for the time box
    // below.
    if (trip.outcome == Outcome::Finished || trip.outcome == Outcome::FalseFinish)
        after.insert(QStringLiteral("Time"), trip.elapsed.format3());
    const bool taken = trip.outcome == Outcome::Started || trip.outcome == Outcome::Finished;
    journalTimerLine(store::journal::kTimer, trip.car, m.raw.toLatin1(), after,
                     taken ? QString() : QStringLiteral("not scored: ") + trip.message);
    if (trip.outcome != Outcome::Finished) {
        showTimerNotice(trip.message, !taken);
    } else {
        waitingFinishes_.push_back(
            {trip.car, trip.elapsed.format3(), serial::markerDigits(trip.elapsed)});
        // The finish is queued before this call, since the offer looks at the queue alone. The
        // notice set by the offer is then replaced by the message of the trip.
        if (offerWaitingFinish())
            showTimerNotice(trip.message, false);
        else
            showTimerNotice(trip.message + QStringLiteral(": its time waits until %1 is the "
                                                          "current car and the time box is empty.")
                                               .arg(carName(trip.car)),
                            false);
    }
    showOnCourse();
}

void frmTiming::timerStatus(const TimerMessage& m)
{
    if (m.kind == TimerMessage::Kind::Cancel) {
        // The timer withdraws its last time: gone from the time box, unless already accepted.
        const bool inBox = !lastTimerTime_.isEmpty() && txtInputTime->text() == lastTimerTime_;
        journalTimerLine(store::journal::kTimer, {}, m.raw.toLatin1(), std::nullopt,
                         QStringLiteral("the timer withdrew its last time %1").arg(lastTimerTime_));
        // The match was made on the text, so a time the operator has edited, say from 47.001 to
        // 47.010, stays in the box.
        if (inBox)
            txtInputTime->clear();
        showTimerNotice(
            inBox ? QStringLiteral("The timer withdrew its last time, %1.").arg(lastTimerTime_)
                  : QStringLiteral("The timer withdrew its last time; the time box "
                                   "no longer holds it."),
            true);
        // Cleared last, because the journal line and the notice quote it. Once it is empty, a
        // second withdrawal leaves the time box alone.
        lastTimerTime_.clear();
        return;
    }
    journalTimerLine(store::journal::kTimer, {}, m.raw.toLatin1(), std::nullopt,
                     QStringLiteral("timer status: %1").arg(m.status));
    showTimerNotice(QStringLiteral("Timer: %1").arg(m.status), true);
}

// A finish waiting outside the time box makes a line of its own, which keeps the ticker running.
// The offer is therefore retried about ten times a second until the car is current and the box is
// blank.
void frmTiming::showOnCourse()
{
    // A car made current (Top to Current, Next) may have its time waiting.
    offerWaitingFinish();
    const auto& cars = pairing_.onCourse();
    const std::int64_t now = onCourseClock_.elapsed();
    QStringList lines;
    // The padding does not cut: a name of more than 14 characters pushes its line out of the
    // columns. A running time of 41.3 gets two blanks before it to fill six places.
    for (const StartFinishPairing::OnCourse& car : cars)
        // "7 ES            started 12:00:20.0000   41.3 s"
        lines << QStringLiteral("%1  started %2  %3 s")
                     .arg(carName(car.car).leftJustified(14), serial::timeOfDayText(car.startOfDay),
                          StartFinishPairing::runningTime(car, now).toFixed(1).rightJustified(6));
    // Then the finishes whose times wait, but the one the time box holds.
    for (std::size_t i = waitingInBox_ ? 1 : 0; i < waitingFinishes_.size(); ++i)
        // "7 ES            finished 47.001, its time waits"
        lines << QStringLiteral("%1  finished %2, its time waits")
                     .arg(carName(waitingFinishes_[i].car).leftJustified(14),
                          waitingFinishes_[i].time);
    // Rows are reused rather than cleared and refilled at each tick. takeItem hands the item over
    // to the caller, so it has to be deleted here.
    while (lstOnCourse->count() > int(lines.size()))
        delete lstOnCourse->takeItem(lstOnCourse->count() - 1);
    for (int i = 0; i < int(lines.size()); ++i) {
        if (i < lstOnCourse->count())
            lstOnCourse->item(i)->setText(lines[i]);
        else
            lstOnCourse->addItem(lines[i]);
    }
    if (lines.empty())
        onCourseTicker_->stop();
    else if (!onCourseTicker_->isActive())
        onCourseTicker_->start();
}

void frmTiming::cmdDropLastStart_Click()
{
    const auto car = pairing_.dropLastStart();
    if (!car) {
        shell::msgBox(QStringLiteral("There is no car on course."), tripCaption());
        return;
    }
    journalTimerLine(QStringLiteral("Drop last start"), car->car, {}, std::nullopt,
                     QStringLiteral("the start of %1 at %2 was a false trip")
                         .arg(carName(car->car), serial::timeOfDayText(car->startOfDay)));
    showTimerNotice(QStringLiteral("Dropped the start of %1 at %2.")
                        .arg(carName(car->car), serial::timeOfDayText(car->startOfDay)),
                    false);
    showOnCourse();
    SetTimerFocus();
}

// Undoes the newest finish in two places: the pairing puts the car back on course, and its time,
// if still waiting, leaves the queue. Without the second step the void time could still be offered
// to the car.
void frmTiming::cmdDropLastFinish_Click()
{
    const auto car = pairing_.dropLastFinish();
    if (!car) {
        shell::msgBox(QStringLiteral("There is no finish to drop: none came since the last drop, "
                                     "or its time has been accepted (correct it in the car's "
                                     "boxes)."),
                      tripCaption());
        return;
    }
    // The finish dropped is the newest one waiting, unless its time was rejected already.
    QString time = lastTimerTime_;
    if (!waitingFinishes_.empty() && waitingFinishes_.back().car == car->car) {
        time = waitingFinishes_.back().time;
        // The box holds the front of the queue and the drop takes the back, so they are the same
        // entry only when one finish waits. With 7 ES in the box and 12 ST behind it, dropping 12
        // ST leaves the box as it is.
        if (waitingInBox_ && waitingFinishes_.size() == 1) {
            txtInputTime->clear();
            waitingInBox_ = false;
        }
        waitingFinishes_.pop_back();
    }
    journalTimerLine(QStringLiteral("Drop last finish"), car->car, {},
                     QJsonObject{{QStringLiteral("Time"), time}},
                     QStringLiteral("the finish of %1 was a false trip; back on course from %2")
                         .arg(carName(car->car), serial::timeOfDayText(car->startOfDay)));
    showTimerNotice(
        QStringLiteral("Dropped the finish of %1: it is back on course.").arg(carName(car->car)),
        false);
    showOnCourse();
    SetTimerFocus();
}

void frmTiming::cmdOffCourse_Click()
{
    if (!waitingFinishes_.empty()) {
        // The oldest car on course is not the current one: the current car has its time.
        shell::msgBox(QStringLiteral("Accept or reject the time in the time box first: it "
                                     "belongs to the current car, and the car off course is "
                                     "the next."),
                      tripCaption());
        return;
    }
    const auto car = pairing_.offCourse();
    if (!car) {
        shell::msgBox(QStringLiteral("There is no car on course."), tripCaption());
        return;
    }
    journalTimerLine(QStringLiteral("Off course"), car->car, {}, std::nullopt,
                     QStringLiteral("%1, started at %2, off course: DNF")
                         .arg(carName(car->car), serial::timeOfDayText(car->startOfDay)));
    showTimerNotice(QStringLiteral("%1 went off course: DNF.").arg(carName(car->car)), false);
    // No finish waits at this point, so the offer made in here cannot put a time in the box ahead
    // of the DNF.
    showOnCourse();
    // The oldest car on course is the current car: it takes the DNF as the button gives it.
    if (carIsCurrent())
        cmdDNF_Click();
}

} // namespace timing
