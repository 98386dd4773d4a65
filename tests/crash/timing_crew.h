#pragma once

// What the programs of the kill tests share: the timing crew at the real timing screen, and how
// they tell what they have done (one flushed line a change, after the change has returned) and
// what went wrong (a line on standard error, and exit status 2).
#include <QString>
#include <cstdint>
#include <deque>
#include <functional>

namespace testkit {
class ScreenHarness;
class ScriptedDialogs;
} // namespace testkit
namespace timing {
class frmTiming;
}

namespace crashkit {

struct Car
{
    QString number; // trimmed
    QString cls;    // trimmed
};

// The command line of both programs: EVENT_FILE --seed S [--results FOLDER]. --results sets the
// folder "Write to File" writes into (ExtDrive).
struct Arguments
{
    QString path;
    QString results; // with a slash at the end, or empty
    std::uint64_t seed = 0;
};

// Runs `day` as the program: on the offscreen platform unless another is asked for, with its
// command line read and a screen harness (scripted ports, message boxes, file dialogs, printer
// and clock) around it, "Write to File" writing into --results when given. What `day` returns is
// the exit status.
int runDay(int argc, char** argv,
           const std::function<int(const Arguments&, testkit::ScreenHarness&)>& day);

[[noreturn]] void giveUp(const QString& why);
// The texts of the message boxes shown so far, for a line on standard error.
QString told(const testkit::ScriptedDialogs& dialogs);
// One line on standard output, flushed at once: the test counts only what it has read.
void say(const QString& line);
void checkNoMessage(const testkit::ScriptedDialogs& dialogs, const char* during);

// Stages the cars by keys and files the runs planned for them (run_plan.h) as the operator
// does: the number and Enter in the stage box, the time from the timer on port 1, the cone
// keys, then "Accept" (or "DNF"). The cars with the fewest runs go first; a car goes to the
// back of the line after each run until it has made six.
class TimingCrew
{
public:
    TimingCrew(testkit::ScreenHarness& harness, timing::frmTiming& screen, std::uint64_t seed);

    // Files the next run and prints "accepted CAR CLASS RUN TIME CONES" once the accept has
    // returned; false when no car has a free run left.
    bool acceptNext();
    // A car entered during the day joins the back of the line.
    void lineUp(const Car& car) { queue_.push_back(car); }

private:
    void stageNext();

    testkit::ScreenHarness& h_;
    timing::frmTiming& t_;
    std::uint64_t seed_;
    std::deque<Car> queue_;
    std::deque<Car> staged_;
};

} // namespace crashkit
