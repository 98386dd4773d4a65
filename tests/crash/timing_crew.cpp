/*
 * Plays a timing crew at the timing screen through key presses, button clicks and bytes fed to a
 * port. runDay sets up the application and hands control to a day function, which can build a
 * TimingCrew over the open entries. Cars move from queue_ to staged_ as they are typed in, leave
 * staged_ when they run, and go back to queue_ while they have runs left. Each accept is compared
 * with what plannedRun gives for the seed, car and run, then printed. Any mismatch ends the
 * process through giveUp.
 */
#include "crash/timing_crew.h"

#include "crash/run_plan.h"
#include "scoring/run_scoring.h"
#include "shell/field_box.h"
#include "shell/settings.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/schema.h"
#include "store/text_rules.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace crashkit {

namespace {

// The cars with a free run, the fewest runs made first, then in car number order.
std::deque<Car> carsToRun()
{
    store::Recordset& rs = *store::rsEntries;
    std::vector<std::pair<int, Car>> cars;
    rs.Index(QStringLiteral("CarClass"));
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        int made = 0;
        // Stops at the first free run, so a car with times in runs 1 and 3 but none in 2 counts as
        // one made.
        while (made < store::kRunCount &&
               !scoring::isFreeRun(rs.Fields(store::kTimeColumns[std::size_t(made)]).time()))
            ++made;
        if (made < store::kRunCount)
            cars.push_back({made,
                            {store::trimBlanks(rs.Fields("CarNumb").text()),
                             store::trimBlanks(rs.Fields("Class").text())}});
    }
    // The stable sort keeps the index order among cars with equal counts.
    std::stable_sort(cars.begin(), cars.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::deque<Car> out;
    for (auto& c : cars)
        out.push_back(c.second);
    return out;
}

// Number, Enter (the stage box shows the car), Enter (the focused "Move Car to Staged List");
// the class and Enter in between when the car number shows another class first.
void stageByKeys(timing::frmTiming& t, const Car& car)
{
    if (QApplication::focusWidget() != t.txtStagedCarnumb)
        t.SetTimerFocus();
    QTest::keyClicks(t.txtStagedCarnumb, car.number);
    QTest::keyClick(t.txtStagedCarnumb, Qt::Key_Return);
    // A number that runs in more than one class: the class box picks the other one.
    if (store::trimBlanks(t.txtStagedClass->text()) != car.cls) {
        t.txtStagedClass->setFocus();
        t.txtStagedClass->clear();
        QTest::keyClicks(t.txtStagedClass, car.cls);
        QTest::keyClick(t.txtStagedClass, Qt::Key_Return);
    }
    // The Enter below goes to whatever has the focus, so the button must hold it and both boxes
    // must show this car first.
    if (store::trimBlanks(t.txtStagedClass->text()) != car.cls ||
        QApplication::focusWidget() != t.cmdMoveStagedCarToList ||
        store::trimBlanks(t.txtStagedCarnumb->text()) != car.number)
        giveUp(QStringLiteral("car %1 did not come up in the stage box").arg(car.number));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
}

// Gives the run number from 1, as plannedRun expects it, or 0 when every run is taken.
int firstFreeRun(const timing::frmTiming& t)
{
    for (std::size_t i = 0; i < t.txtCurrentTime.size(); ++i)
        if (scoring::isFreeRun(t.txtCurrentTime[i]->text()))
            return int(i) + 1;
    return 0;
}

// The timer's message for a time: byte 128, the thousandths least significant digit first.
QByteArray timerMessage(int thousandths)
{
    // Padding keeps six digits: 45678 becomes 045678 and is sent as 876540.
    QByteArray digits = QByteArray::number(thousandths).rightJustified(6, '0');
    std::reverse(digits.begin(), digits.end());
    return QByteArray("\x80") + digits + "\r\n";
}

Arguments readArguments()
{
    const QStringList args = QCoreApplication::arguments();
    Arguments out;
    for (qsizetype i = 1; i < args.size(); ++i) {
        // Takes the value along with its option, so the value is not read as the event file. A
        // seed that is not a number becomes 0.
        if (args[i] == QLatin1String("--seed") && i + 1 < args.size())
            out.seed = args[++i].toULongLong();
        else if (args[i] == QLatin1String("--results") && i + 1 < args.size())
            out.results = args[++i] + QLatin1Char('/');
        else
            out.path = args[i];
    }
    if (out.path.isEmpty())
        giveUp(QStringLiteral("usage: %1 EVENT_FILE --seed S [--results FOLDER]")
                   .arg(QCoreApplication::applicationName()));
    return out;
}

} // namespace

int runDay(int argc, char** argv,
           const std::function<int(const Arguments&, testkit::ScreenHarness&)>& day)
{
    // Must come before the QApplication, which picks its platform when constructed. A platform
    // already set is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Arguments args = readArguments();
    testkit::ScreenHarness h;
    h.useEventFile(args.path);
    if (!args.results.isEmpty())
        shell::ExtDrive = args.results;
    return day(args, h);
}

QString told(const testkit::ScriptedDialogs& dialogs)
{
    return dialogs.texts().join(QStringLiteral(" | "));
}

// Does not return, so callers carry on without a return of their own. Exits with status 2 without
// unwinding the stack, so local objects are not destroyed.
void giveUp(const QString& why)
{
    std::fprintf(stderr, "%s: %s\n", QCoreApplication::applicationName().toLocal8Bit().constData(),
                 why.toLocal8Bit().constData());
    std::fflush(stderr);
    std::exit(2);
}

void say(const QString& line)
{
    std::fputs((line + QLatin1Char('\n')).toLatin1().constData(), stdout);
    // Output to a pipe is buffered, and a killed process would lose lines it had already printed.
    std::fflush(stdout);
}

void checkNoMessage(const testkit::ScriptedDialogs& dialogs, const char* during)
{
    if (!dialogs.messages().isEmpty())
        giveUp(QStringLiteral("a message box during %1: %2")
                   .arg(QLatin1String(during), told(dialogs)));
}

// The queue is read from the entries here, so rsEntries must be open before a crew is made.
TimingCrew::TimingCrew(testkit::ScreenHarness& harness, timing::frmTiming& screen,
                       std::uint64_t seed)
    : h_(harness), t_(screen), seed_(seed), queue_(carsToRun())
{
}

void TimingCrew::stageNext()
{
    if (queue_.empty())
        return;
    stageByKeys(t_, queue_.front());
    // Recorded in the order typed, since acceptNext expects the screen to call cars up in that
    // order.
    staged_.push_back(queue_.front());
    queue_.pop_front();
}

// Files one run and returns true, or returns false when no car is current, staged or queued.
bool TimingCrew::acceptNext()
{
    // The keys go to the timing screen, whichever window the crew used last.
    if (QApplication::activeWindow() != &t_)
        QApplication::setActiveWindow(&t_);
    // A car may already be current from the previous call; it is then still at the front of
    // staged_. With a single car left nothing waits behind it, so it is staged again here and
    // called up.
    if (!t_.carIsCurrent()) {
        if (staged_.empty())
            stageNext();
        if (staged_.empty())
            return false;
        t_.cmdNextCar->click();
    }
    if (staged_.empty())
        giveUp(QStringLiteral("no car came up"));
    const Car car = staged_.front();
    staged_.pop_front();
    if (store::trimBlanks(t_.txtCurrentNumber->text()) != car.number)
        giveUp(QStringLiteral("car %1 is current instead of %2")
                   .arg(t_.txtCurrentNumber->text(), car.number));
    // The next car waits at the start line while this one runs.
    stageNext();

    // Read before the accept, which fills this slot and would move the answer on by one.
    const int run = firstFreeRun(t_);
    if (run == 0)
        giveUp(QStringLiteral("car %1 has no free run").arg(car.number));
    const PlannedRun plan = plannedRun(seed_, car.number, run);
    h_.port1()->feed(timerMessage(plan.thousandths));
    // A tick is a tenth of a thousandth: 45678 thousandths are 456780 ticks.
    const QString time = store::RunTime::fromTicks(std::int64_t(plan.thousandths) * 10).format3();
    if (t_.txtInputTime->text() != time)
        giveUp(QStringLiteral("the timer's %1 shows as \"%2\"").arg(time, t_.txtInputTime->text()));
    // Each plus is one cone, so 2 types "++" and 0 types nothing. A DNF types none, as its button
    // sets the 99.
    if (!plan.dnf)
        QTest::keyClicks(QApplication::focusWidget(), QString(plan.cones, QLatin1Char('+')));
    (plan.dnf ? t_.cmdDNF : t_.cmdAcceptTime)->click();
    checkNoMessage(h_.dialogs(), "an accept");
    const auto& last = t_.lastSlots[0];
    if (store::trimBlanks(last.number->text()) != car.number || last.time->text() != time ||
        last.pylons->text().toInt() != plan.cones)
        giveUp(QStringLiteral("car %1 run %2 was not filed").arg(car.number).arg(run));
    // Printed only once the screen shows the run as filed, so a printed line stands for a run that
    // passed the checks.
    say(QStringLiteral("accepted %1 %2 %3 %4 %5")
            .arg(car.number, car.cls)
            .arg(run)
            .arg(time)
            .arg(plan.cones));
    // Joins the back of the queue, behind the cars already waiting. After the last run the car
    // drops out.
    if (run < store::kRunCount)
        queue_.push_back(car);
    return true;
}

} // namespace crashkit
