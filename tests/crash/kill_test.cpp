// A killed program loses nothing it reported: the accepting program (accept_runs) runs the
// real timing screen on a real event file and is killed with SIGKILL at random moments, again
// and again on the same file. After each kill the file is read twice, by the sqlite3 tool (a
// copy of the file and its log, as the kill left them) and by the program's own store, and:
//
// - PRAGMA integrity_check says ok, and both readers see the same rows;
// - every run the program reported is in the file, and nothing stored before is lost; besides
//   them at most the one run that was being accepted when the kill came;
// - each run is whole: a car's runs are its first ones with no gap, and each holds the time and
//   the cones planned for it (run_plan.h), never one without the other;
// - every car's best time and best PAX time agree with its runs and its PAX factor, worked
//   out here from the stored values;
// - the journal holds the row of each reported run and entry, and every stored entry is what
//   its journal rows make of it (scoring::verifyEntries).
//
// With "Write to File" pressed after each accept, each of the six result files is also either
// the one before or the one being written, whole (compared by SHA-1 with what the program said
// it was about to write).
//
// The busy day (busy_day) has the timing and registration screens open side by side through
// the main menu and adds and imports entries between the runs, while other programs use the
// file: every few accepts the sqlite3 tool reads it, `vantor journal` lists a car's rows and
// `vantor import` adds an entry of its own. Besides the checks above, every entry the busy day
// reported is stored, and so is every entry the other import stored, as that import wrote it.
//
// 30 trials of the first two and 5 of the busy day by default; VANTOR_KILL_TRIALS=N runs N of
// each. The kill points come from a seeded generator whose seed is printed with any failure;
// VANTOR_KILL_SEED=S draws the same ones.
#include "crash/run_plan.h"
#include "registration/entry_import.h"
#include "scoring/journal_replay.h"
#include "store/event_database.h"
#include "store/journal.h"
#include "store/recordset.h"
#include "store/schema.h"
#include "store/text_rules.h"
#include "support/event_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <csignal>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <thread>

namespace {

using testkit::EntryRow;
using testkit::EventFixture;
using testkit::PaxRow;

constexpr int kRuns = store::kRunCount;
constexpr int kNoTime = 999999; // 999.999 s in thousandths

// One entry as a reader sees it, times in thousandths.
struct Row
{
    QString driver;
    QString paxClass;
    std::array<int, kRuns> times{};
    std::array<int, kRuns> cones{};
    int best = 0;
    int bestPax = 0;
    bool modified = false;
    bool operator==(const Row&) const = default;
};
// By car number and class, trimmed.
using Key = std::pair<QString, QString>;
using Rows = std::map<Key, Row>;

struct Ack
{
    QString car, cls;
    int run = 0;
    int thousandths = 0;
    int cones = 0;
};

// What the program reported before it was killed.
struct Report
{
    std::vector<Ack> acks;
    std::vector<Key> entries;                          // added or imported
    std::vector<std::map<QString, QString>> announced; // each "files" line: name -> SHA-1
    std::vector<bool> written;                         // whether its "written" came
    bool full = false;
};

int getEnvInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariableIntValue(name, &ok);
    return ok && v > 0 ? v : fallback;
}

std::uint64_t killSeed()
{
    bool ok = false;
    const std::uint64_t s = qEnvironmentVariable("VANTOR_KILL_SEED").toULongLong(&ok);
    return ok ? s : QRandomGenerator::system()->generate64();
}

Report parse(const QByteArray& out)
{
    Report r;
    // Only whole lines count: a line the kill cut short was never reported.
    const qsizetype end = out.lastIndexOf('\n');
    for (const QByteArray& raw : out.left(end + 1).split('\n')) {
        const QStringList w = QString::fromLatin1(raw).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (w.isEmpty())
            continue;
        if (w[0] == QLatin1String("accepted") && w.size() == 6) {
            r.acks.push_back({w[1], w[2], w[3].toInt(),
                              int(store::RunTime::fromText(w[4]).ticks() / 10), w[5].toInt()});
        } else if (w[0] == QLatin1String("entry") && w.size() == 3) {
            r.entries.push_back({w[1], w[2]});
        } else if (w[0] == QLatin1String("files")) {
            std::map<QString, QString> files;
            for (qsizetype i = 1; i < w.size(); ++i)
                files[w[i].section(QLatin1Char('='), 0, 0)] = w[i].section(QLatin1Char('='), 1);
            r.announced.push_back(files);
            r.written.push_back(false);
        } else if (w[0] == QLatin1String("written") && !r.written.empty()) {
            r.written.back() = true;
        } else if (w[0] == QLatin1String("full")) {
            r.full = true;
        }
    }
    return r;
}

// The best time as the program scores it, worked out again from the stored values: each run
// its time plus two seconds a cone; the lowest above 0 and below 999.999 s, else 999.999.
int bestOf(const Row& r)
{
    int best = kNoTime;
    for (int i = 0; i < kRuns; ++i) {
        const int t = r.times[std::size_t(i)] + 2000 * r.cones[std::size_t(i)];
        if (t > 0 && t < best)
            best = t;
    }
    return best;
}

// Best x factor to four places (halves to even), then as shown and stored: three places,
// halves away from zero.
int bestPaxOf(int best, int factor)
{
    if (best == kNoTime)
        return kNoTime;
    const std::int64_t product = std::int64_t(best) * factor; // ten-millionths
    std::int64_t four = product / 1000;
    const std::int64_t rest = product % 1000;
    if (rest > 500 || (rest == 500 && four % 2 == 1))
        ++four;
    return int(four / 10 + (four % 10 >= 5 ? 1 : 0));
}

QString sqlite3Tool()
{
    return QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
}

// Whether another program that has ended did what it was asked; a failure naming it if not.
bool endedWell(QProcess& p)
{
    if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        return true;
    ADD_FAILURE() << QFileInfo(p.program()).fileName().toStdString() << " "
                  << p.arguments().join(QLatin1Char(' ')).toStdString() << " failed ("
                  << (p.exitStatus() == QProcess::CrashExit
                          ? std::string("it crashed")
                          : "exit status " + std::to_string(p.exitCode()))
                  << "): " << p.readAllStandardError().toStdString();
    return false;
}

// Runs another program to its end; what it printed, or none and a failure naming it.
std::optional<QString> runProgram(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    EXPECT_TRUE(p.waitForFinished(60000)) << program.toStdString() << " did not end";
    if (!endedWell(p))
        return std::nullopt;
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Runs SQL through the sqlite3 tool; the lines it prints. It waits for a lock as the program
// does rather than failing at once.
QStringList sqlite3(const QString& file, const QString& sql)
{
    return runProgram(sqlite3Tool(),
                      {QStringLiteral("-batch"), QStringLiteral("-bail"), QStringLiteral("-cmd"),
                       QStringLiteral(".timeout 5000"), file, sql})
        .value_or(QString())
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString thousandths(const char* column)
{
    return QStringLiteral("CAST(round(%1*1000) AS INTEGER)").arg(QLatin1String(column));
}

// The entries and the PAX factors (class -> ten-thousandths) as the sqlite3 tool reads them.
Rows readWithTool(const QString& file, std::map<QString, int>* factors)
{
    QStringList columns = {QStringLiteral("trim(CarNumb)"), QStringLiteral("trim(Class)"),
                           QStringLiteral("trim(Driver)"), QStringLiteral("trim(PaxClass)")};
    for (const char* c : store::kTimeColumns)
        columns << thousandths(c);
    for (const char* c : store::kConeColumns)
        columns << QLatin1String(c);
    columns << thousandths("BestTime") << thousandths("BestPax") << QStringLiteral("ModifiedTag");
    Rows rows;
    for (const QString& line :
         sqlite3(file, QStringLiteral("SELECT %1 FROM Entries;").arg(columns.join(", ")))) {
        const QStringList v = line.split(QLatin1Char('|'));
        if (v.size() != 19) {
            ADD_FAILURE() << "sqlite3 row: " << line.toStdString();
            continue;
        }
        Row r;
        r.driver = v[2];
        r.paxClass = v[3];
        for (int i = 0; i < kRuns; ++i) {
            r.times[std::size_t(i)] = v[4 + i].toInt();
            r.cones[std::size_t(i)] = v[10 + i].toInt();
        }
        r.best = v[16].toInt();
        r.bestPax = v[17].toInt();
        r.modified = v[18].toInt() != 0;
        rows[{v[0], v[1]}] = r;
    }
    for (const QString& line :
         sqlite3(file, QStringLiteral("SELECT trim(Class), CAST(round(pax*10000) AS INTEGER) "
                                      "FROM pax;")))
        (*factors)[line.section(QLatin1Char('|'), 0, 0)] =
            line.section(QLatin1Char('|'), 1).toInt();
    return rows;
}

int thousandthsOf(const store::Field& f)
{
    return int(f.time().ticks() / 10);
}

// The entries as the program's store reads them.
Rows readWithStore(store::EventDatabase& db)
{
    Rows rows;
    store::Recordset& rs = db.OpenRecordset(QStringLiteral("Entries"));
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        Row r;
        r.driver = store::trimBlanks(rs.Fields("Driver").text());
        r.paxClass = store::trimBlanks(rs.Fields("PaxClass").text());
        for (std::size_t i = 0; i < kRuns; ++i) {
            r.times[i] = thousandthsOf(rs.Fields(store::kTimeColumns[i]));
            r.cones[i] = rs.Fields(store::kConeColumns[i]).toInt();
        }
        r.best = thousandthsOf(rs.Fields("BestTime"));
        r.bestPax = thousandthsOf(rs.Fields("BestPax"));
        r.modified = rs.Fields("ModifiedTag").toBool();
        rows[{store::trimBlanks(rs.Fields("CarNumb").text()),
              store::trimBlanks(rs.Fields("Class").text())}] = r;
    }
    return rows;
}

std::string named(const Key& key)
{
    return (key.first + QLatin1Char(' ') + key.second).toStdString();
}

// One failure for all the faults of a kind, naming the first few: a file that lost hundreds of
// runs is one message, not hundreds.
void expectNone(const QStringList& faults, const char* what, std::size_t of)
{
    if (faults.isEmpty())
        return;
    ADD_FAILURE() << faults.size() << " of " << of << " " << what << ": "
                  << faults.mid(0, 8).join(QStringLiteral(", ")).toStdString()
                  << (faults.size() > 8 ? ", ..." : "");
}

// The journal's row of each reported run (its Accept or DNF, with the run's time and cones
// after) and of each reported entry (its Add or Import, a row added); and every stored entry
// is what its journal rows make of it, so no change was stored without its row.
void checkJournal(store::EventDatabase& db, const Report& report)
{
    std::map<std::pair<Key, int>, std::pair<int, int>> runs; // car and run -> time, cones
    std::set<Key> added;
    for (const store::JournalEntry& e : db.journalRows()) {
        if (e.table != QLatin1String("Entries") || !e.after)
            continue;
        const Key key{store::trimBlanks(e.carNumb), store::trimBlanks(e.cls)};
        if ((e.action == QLatin1String("Add") || e.action == QLatin1String("Import")) && !e.before)
            added.insert(key);
        if (e.action != QLatin1String("Accept") && e.action != QLatin1String("DNF"))
            continue;
        for (std::size_t i = 0; i < kRuns; ++i) {
            const QString time = e.after->value(QLatin1String(store::kTimeColumns[i])).toString();
            if (!time.isEmpty())
                runs[{key, int(i) + 1}] = {
                    int(store::RunTime::fromText(time).ticks() / 10),
                    e.after->value(QLatin1String(store::kConeColumns[i])).toString().toInt()};
        }
    }
    QStringList missing;
    for (const Ack& a : report.acks) {
        const auto found = runs.find({{a.car, a.cls}, a.run});
        if (found == runs.end())
            missing << QStringLiteral("%1 %2 run %3").arg(a.car, a.cls).arg(a.run);
        else
            EXPECT_EQ(found->second, std::make_pair(a.thousandths, a.cones))
                << "the journal's run " << a.run << " of " << named({a.car, a.cls});
    }
    for (const Key& key : report.entries) {
        if (!added.count(key))
            missing << key.first + QLatin1Char(' ') + key.second;
    }
    expectNone(missing, "reported runs and entries have no row in the journal",
               report.acks.size() + report.entries.size());
    for (const scoring::EntryDifference& d : scoring::verifyEntries(db))
        ADD_FAILURE() << "not as its journal makes it: " << named({d.carNumb, d.cls}) << ": "
                      << d.faults.join(QStringLiteral("; ")).toStdString();
}

QString sha1Of(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString(); // no file
    return QString::fromLatin1(
        QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex());
}

std::map<QString, QString> resultFilesOnDisk(const QString& folder)
{
    std::map<QString, QString> files;
    for (const char* name : crashkit::kResultFiles)
        files[QLatin1String(name)] = sha1Of(folder + QLatin1Char('/') + QLatin1String(name));
    return files;
}

// The other programs on the busy day's file, one at a time, each started while the busy day goes
// on and left to end by itself when the kill comes while it runs: every few runs the sqlite3
// tool counts the entries, as anyone looking at the day's entries would; less often `vantor
// journal` lists a car's rows, and `vantor import` adds an entry of its own. Each opens and
// closes the file while the busy day has it open.
class OtherPrograms
{
public:
    // The entries the import is given go into `tried`, numbered from `nextCar` on; those it
    // said it stored into `stored`, with their drivers.
    OtherPrograms(QString event, QString folder, QString listedCar, std::set<Key>& tried,
                  std::map<Key, QString>& stored, int& nextCar)
        : event_(std::move(event)), folder_(std::move(folder)), listedCar_(std::move(listedCar)),
          tried_(tried), stored_(stored), nextCar_(nextCar)
    {
        // Only what went wrong is read.
        process_.setStandardOutputFile(QProcess::nullDevice());
    }

    // Starts the next one due after `accepted` runs, once the one before has ended.
    void poll(int accepted)
    {
        if (running_ && !ended(0))
            return;
        // The rarer ones first: the reads come round again before any other would.
        if (accepted >= nextImport_) {
            nextImport_ = accepted + 8;
            const QString car = QString::number(nextCar_++);
            importing_ = {{car, QStringLiteral("ES")}, QStringLiteral("OTHER ") + car};
            tried_.insert(importing_->first);
            const QString csv = QDir(folder_).filePath(QStringLiteral("other.csv"));
            QFile f(csv);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(QStringLiteral("\"Driver\",\"Car #\",\"Class\",\"Car\"\n\"%1\",%2,es,Civic\n")
                        .arg(importing_->second, car)
                        .toLatin1());
            f.close();
            start(QStringLiteral(VANTOR_TOOL),
                  {QStringLiteral("import"), QStringLiteral("--db"), event_, csv});
        } else if (accepted >= nextList_) {
            nextList_ = accepted + 7;
            start(QStringLiteral(VANTOR_TOOL), {QStringLiteral("journal"), QStringLiteral("--db"),
                                                event_, QStringLiteral("--car"), listedCar_});
        } else if (accepted >= nextRead_) {
            nextRead_ = accepted + 3;
            start(sqlite3Tool(), {QStringLiteral("-cmd"), QStringLiteral(".timeout 5000"), event_,
                                  QStringLiteral("SELECT count(*) FROM Entries;")});
        }
    }

    // Waits for the one running to end.
    void finish()
    {
        if (running_) {
            EXPECT_TRUE(ended(60000)) << "the other program did not end";
        }
    }

private:
    void start(const QString& program, const QStringList& args)
    {
        process_.start(program, args);
        running_ = true;
    }

    bool ended(int waitMs)
    {
        if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(waitMs))
            return false;
        running_ = false;
        // Once the import has said it stored its entry, the entry is to stay as it wrote it.
        if (endedWell(process_) && importing_)
            stored_[importing_->first] = importing_->second;
        importing_.reset();
        return true;
    }

    QString event_;
    QString folder_;
    QString listedCar_;
    std::set<Key>& tried_;
    std::map<Key, QString>& stored_;
    int& nextCar_;
    QProcess process_;
    bool running_ = false;
    std::optional<std::pair<Key, QString>> importing_; // the entry and its driver
    int nextRead_ = 2;
    int nextList_ = 5;
    int nextImport_ = 7;
};

// How the program is killed in one trial.
struct KillPoint
{
    bool atStart = false; // `delayUs` after the start (the load, the backup, the first runs)
    int afterLines = 0;   // else after this many lines of `kind`, then `delayUs`
    const char* kind = "";
    int delayUs = 0;
};

class KillTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        ASSERT_FALSE(sqlite3Tool().isEmpty()) << "the sqlite3 tool is not installed "
                                                 "(scripts/setup installs it)";
        seed_ = killSeed();
        gen_.seed(seed_);
        template_ = dir_.filePath(QStringLiteral("template.db"));
        // Forty cars over four classes; the novices are scored with the factor of ES, so the
        // factor is looked up by PAX class. Factors of three and four places.
        EventFixture f(template_);
        f.pax({PaxRow("SS", "0.823", "D"), PaxRow("ES", "0.8125", "D"),
               PaxRow("STS", "0.8117", "E"), PaxRow("NOV", "1", "F")});
        const char* classes[] = {"SS", "ES", "STS", "NOV"};
        for (int n = 1; n <= 40; ++n) {
            const QString cls = QLatin1String(classes[n % 4]);
            EntryRow e(QString::number(n * 3), cls, QStringLiteral("DRIVER %1").arg(n),
                       QStringLiteral("CAR %1").arg(n));
            e.inGroup(cls == QLatin1String("NOV") ? QStringLiteral("F") : QStringLiteral("D"));
            if (cls == QLatin1String("NOV"))
                e.paxAs(QStringLiteral("ES"));
            f.entry(e);
            templateCars_.push_back({e.carNumb, cls});
        }
        f.close();
        event_ = dir_.filePath(QStringLiteral("day/event.db"));
        results_ = dir_.filePath(QStringLiteral("results"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(event_).absolutePath()));
        ASSERT_TRUE(QDir().mkpath(results_));
    }

    // A new event day from the template, and a new plan for its runs.
    void freshEvent()
    {
        for (const char* side : {"", "-wal", "-shm"})
            QFile::remove(event_ + QLatin1String(side));
        ASSERT_TRUE(QFile::copy(template_, event_));
        made_.clear();
        for (const Key& key : templateCars_)
            made_[key] = 0;
        othersTried_.clear();
        others_.clear();
        planSeed_ = gen_();
    }

    int freeRuns() const
    {
        int made = 0;
        for (const auto& [car, runs] : made_)
            made += runs;
        return int(made_.size()) * kRuns - made;
    }

    int draw(int low, int high) { return std::uniform_int_distribution<int>(low, high)(gen_); }

    // Starts `program` on the event file, kills it at `kill` and gives what it reported. While
    // it runs, `meanwhile` is called with the number of runs it has reported so far, each time
    // more lines have come.
    Report runAndKill(const char* program, const QStringList& options, const KillPoint& kill,
                      const std::function<void(int)>& meanwhile = {})
    {
        const QString tmp = dir_.filePath(QStringLiteral("tmp"));
        QDir(tmp).removeRecursively();
        QDir().mkpath(tmp);
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        // What a killed program leaves in its temporary folder stays in the test's folder.
        env.insert(QStringLiteral("TMPDIR"), tmp);
        p.setProcessEnvironment(env);
        p.start(QLatin1String(program),
                QStringList{event_, QStringLiteral("--seed"), QString::number(planSeed_)} +
                    options);
        EXPECT_TRUE(p.waitForStarted()) << p.errorString().toStdString();

        QByteArray out;
        const auto count = [&](const char* kind) {
            int n = 0;
            for (const QByteArray& line : out.left(out.lastIndexOf('\n') + 1).split('\n'))
                n += line.startsWith(kind) ? 1 : 0;
            return n;
        };
        QElapsedTimer since;
        since.start();
        if (kill.atStart) {
            while (p.state() == QProcess::Running && since.nsecsElapsed() < kill.delayUs * 1000LL)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        } else {
            // A guard against a program that hangs, not a measure of speed.
            while (count(kill.kind) < kill.afterLines && p.waitForReadyRead(60000)) {
                out += p.readAllStandardOutput();
                if (meanwhile)
                    meanwhile(count("accepted"));
            }
            std::this_thread::sleep_for(std::chrono::microseconds(kill.delayUs));
        }
        if (p.state() == QProcess::Running)
            ::kill(pid_t(p.processId()), SIGKILL);
        // A program that ended by itself has been seen to end already.
        EXPECT_TRUE(p.state() == QProcess::NotRunning || p.waitForFinished(60000));
        out += p.readAllStandardOutput();
        Report report = parse(out);
        const bool killed = p.exitStatus() == QProcess::CrashExit;
        EXPECT_TRUE(killed || (p.exitCode() == 0 && report.full))
            << QFileInfo(QLatin1String(program)).fileName().toStdString()
            << " ended by itself with " << p.exitCode() << ": "
            << p.readAllStandardError().toStdString();
        return report;
    }

    // The event file after a kill: see the top of the file. Besides the entries reported and
    // those stored before, it may hold up to `unreportedEntries` more: those of the add or
    // import under way when the kill came.
    void checkEventFile(const Report& report, int unreportedEntries = 0)
    {
        // The sqlite3 tool reads a copy of the file and its log as the kill left them; the
        // store then opens the file itself.
        const QString snapshot = dir_.filePath(QStringLiteral("snapshot/event.db"));
        QDir(QFileInfo(snapshot).absolutePath()).removeRecursively();
        QDir().mkpath(QFileInfo(snapshot).absolutePath());
        ASSERT_TRUE(QFile::copy(event_, snapshot));
        if (QFile::exists(event_ + QStringLiteral("-wal"))) {
            ASSERT_TRUE(
                QFile::copy(event_ + QStringLiteral("-wal"), snapshot + QStringLiteral("-wal")));
        }
        EXPECT_EQ(sqlite3(snapshot, QStringLiteral("PRAGMA integrity_check;")),
                  QStringList{QStringLiteral("ok")});
        std::map<QString, int> factors;
        const Rows rows = readWithTool(snapshot, &factors);
        // Opening the file after the kill is part of the check.
        try {
            auto db = store::EventDatabase::open(event_);
            EXPECT_TRUE(readWithStore(*db) == rows) << "the store and the sqlite3 tool differ";
            checkJournal(*db, report);
        } catch (const store::DbError& e) {
            ADD_FAILURE() << "the store cannot open the file after the kill: "
                          << e.message().toStdString();
        }

        const auto reported = [&](const Key& key) {
            return std::find(report.entries.begin(), report.entries.end(), key) !=
                   report.entries.end();
        };
        for (const auto& [key, runs] : made_)
            EXPECT_TRUE(rows.count(key)) << named(key) << ", stored before, is lost";
        QStringList lostEntries;
        for (const Key& key : report.entries) {
            if (!rows.count(key))
                lostEntries << key.first + QLatin1Char(' ') + key.second;
        }
        reportedEntries_ += int(report.entries.size());
        lostEntries_ += int(lostEntries.size());
        expectNone(lostEntries, "reported entries are not stored", report.entries.size());
        for (const auto& [key, driver] : others_) {
            const auto found = rows.find(key);
            if (found == rows.end())
                ADD_FAILURE() << "the entry " << named(key) << " another program stored is lost";
            else
                EXPECT_EQ(found->second.driver, driver) << "the entry another program stored";
        }
        int unreported = 0;
        for (const auto& [key, r] : rows) {
            // An entry of another program's that it did not say it stored may be there or not.
            if (made_.count(key) || othersTried_.count(key) || reported(key))
                continue;
            ++unreported;
            const int number = key.first.toInt();
            EXPECT_TRUE(number >= crashkit::kFirstNewCar && number <= crashkit::kLastNewCar)
                << named(key) << " is no car the program was entering";
        }
        EXPECT_LE(unreported, unreportedEntries) << "entries stored and never reported";

        int before = 0;
        int after = 0;
        for (const auto& [key, r] : rows) {
            const std::string what = named(key);
            int made = 0;
            while (made < kRuns && r.times[std::size_t(made)] != 0)
                ++made;
            for (int i = 0; i < kRuns; ++i) {
                const auto at = std::size_t(i);
                if (i >= made) {
                    EXPECT_EQ(r.times[at], 0) << what << " has a gap before run " << i + 1;
                    EXPECT_EQ(r.cones[at], 0) << what << " run " << i + 1 << " has cones only";
                    continue;
                }
                const crashkit::PlannedRun plan = crashkit::plannedRun(planSeed_, key.first, i + 1);
                EXPECT_EQ(r.times[at], plan.thousandths) << what << " run " << i + 1;
                EXPECT_EQ(r.cones[at], plan.cones) << what << " run " << i + 1;
            }
            const int best = bestOf(r);
            ASSERT_TRUE(factors.count(r.paxClass))
                << what << ": no factor for " << r.paxClass.toStdString();
            EXPECT_EQ(r.best, best) << what;
            EXPECT_EQ(r.bestPax, bestPaxOf(best, factors[r.paxClass])) << what;
            EXPECT_FALSE(r.modified) << what;

            EXPECT_GE(made, made_[key]) << what << " lost a run stored before";
            before += made_[key];
            after += made;
            made_[key] = made;
        }
        QStringList lost;
        for (const Ack& a : report.acks) {
            const crashkit::PlannedRun plan = crashkit::plannedRun(planSeed_, a.car, a.run);
            EXPECT_EQ(a.thousandths, plan.thousandths);
            EXPECT_EQ(a.cones, plan.cones);
            const auto stored = made_.find({a.car, a.cls});
            if (!rows.count({a.car, a.cls}) || stored->second < a.run)
                lost << QStringLiteral("%1 %2 run %3").arg(a.car, a.cls).arg(a.run);
        }
        reportedRuns_ += int(report.acks.size());
        lostRuns_ += int(lost.size());
        expectNone(lost, "reported runs are not stored", report.acks.size());
        // The reported runs, and perhaps the one under way when the kill came.
        const int extra = after - before - int(report.acks.size());
        EXPECT_TRUE(extra == 0 || extra == 1)
            << after - before << " runs stored for " << report.acks.size() << " reported";
        extraRuns_ += extra;
    }

    // Each result file is the one before the trial or one the program set out to write, whole.
    void checkResultFiles(const Report& report, const std::map<QString, QString>& before)
    {
        const std::map<QString, QString> now = resultFilesOnDisk(results_);
        std::map<QString, QString> old = before;
        for (std::size_t i = 0; i + 1 < report.announced.size(); ++i) {
            if (report.written[i])
                old = report.announced[i];
        }
        for (const auto& [name, hash] : now) {
            if (report.announced.empty()) {
                EXPECT_EQ(hash, old[name]) << name.toStdString() << " changed with nothing written";
                continue;
            }
            const QString& next = report.announced.back().at(name);
            if (report.written.back()) {
                EXPECT_EQ(hash, next) << name.toStdString() << " is not what was written";
                continue;
            }
            EXPECT_TRUE(hash == old[name] || hash == next)
                << name.toStdString() << " is neither the old file nor the new one, whole";
        }
        // A kill between the last two steps of a save (the whole file given a passing name,
        // then renamed into place) leaves a whole copy under that name; it is counted only.
        const QStringList all = QDir(results_).entryList(QDir::Files);
        strays_ = std::max(strays_, int(all.size()) - int(now.size()));
        if (!report.announced.empty() && !report.written.back()) {
            ++killsInWrite_;
            int renewed = 0;
            for (const auto& [name, hash] : now)
                renewed += hash == report.announced.back().at(name) && hash != old[name] ? 1 : 0;
            if (renewed > 0 && renewed < int(now.size()))
                ++partlyRenewed_;
        }
    }

    // Runs `trial` VANTOR_KILL_TRIALS times, else `byDefault`, on one event day after another
    // until one fails; the number run.
    int runTrials(int byDefault, const std::function<void(int)>& trial)
    {
        const int trials = getEnvInt("VANTOR_KILL_TRIALS", byDefault);
        SCOPED_TRACE(testing::Message() << "seed " << seed_ << " (VANTOR_KILL_SEED=" << seed_
                                        << " draws the same kill points)");
        freshEvent();
        int n = 0;
        while (n < trials && !HasFailure()) {
            ++n;
            if (freeRuns() < 24)
                freshEvent();
            trial(n);
        }
        return n;
    }

    // One time in eight up to `startUs` after the start, else after up to `lines` lines of
    // `kind` and up to `delayUs` more.
    KillPoint drawKill(int startUs, const char* kind, int lines, int delayUs)
    {
        KillPoint kill;
        if (draw(0, 99) < 12) {
            kill.atStart = true;
            kill.delayUs = draw(0, startUs);
            return kill;
        }
        kill.kind = kind;
        kill.afterLines = draw(1, lines);
        kill.delayUs = draw(0, delayUs);
        return kill;
    }

    static std::string told(int trial, const KillPoint& kill)
    {
        return (testing::Message()
                << "trial " << trial << ": killed "
                << (kill.atStart ? "at the start" : "after a line") << " " << kill.afterLines << " "
                << kill.kind << " +" << kill.delayUs << " us")
            .GetString();
    }

    void acceptRuns(bool writeFiles)
    {
        const int trials = runTrials(30, [&](int trial) {
            const KillPoint kill = writeFiles ? drawKill(300000, "files", 3, 15000)
                                              : drawKill(300000, "accepted", 10, 4000);
            SCOPED_TRACE(told(trial, kill));
            const std::map<QString, QString> filesBefore = resultFilesOnDisk(results_);
            const Report report = runAndKill(
                VANTOR_ACCEPT_RUNS,
                writeFiles ? QStringList{QStringLiteral("--results"), results_} : QStringList(),
                kill);
            checkEventFile(report);
            if (writeFiles)
                checkResultFiles(report, filesBefore);
        });
        std::printf("%d trials, seed %llu: %d stored runs not yet reported at the kill\n", trials,
                    static_cast<unsigned long long>(seed_), extraRuns_);
        if (writeFiles)
            std::printf("%d kills during Write to File, %d of them between the files; %d whole "
                        "copies left under passing names\n",
                        killsInWrite_, partlyRenewed_, strays_);
    }

    void busyDay()
    {
        const int trials = runTrials(5, [&](int trial) {
            // Up to 20 ms after a run's line reaches into the adds, imports, backups and
            // "Write to File" between the runs.
            const KillPoint kill = drawKill(600000, "accepted", 40, 20000);
            SCOPED_TRACE(told(trial, kill));
            OtherPrograms others(event_, dir_.path(), templateCars_.front().first, othersTried_,
                                 others_, nextOther_);
            const Report report =
                runAndKill(VANTOR_BUSY_DAY, {}, kill, [&](int accepted) { others.poll(accepted); });
            others.finish();
            checkEventFile(report, crashkit::kCarsImported);
        });
        std::printf("%d trials, seed %llu: %d runs and %d entries reported, %d runs and %d "
                    "entries of them lost; %d imports by another program\n",
                    trials, static_cast<unsigned long long>(seed_), reportedRuns_, reportedEntries_,
                    lostRuns_, lostEntries_, nextOther_ - crashkit::kFirstOtherCar);
    }

    QTemporaryDir dir_;
    std::uint64_t seed_ = 0;
    std::mt19937_64 gen_;
    std::uint64_t planSeed_ = 0;
    QString template_;
    QString event_;
    QString results_;
    std::vector<Key> templateCars_;
    std::map<Key, int> made_;       // runs stored per car, for every car stored
    std::set<Key> othersTried_;     // entries another program was given to store
    std::map<Key, QString> others_; // those it said it stored, with their drivers
    int nextOther_ = crashkit::kFirstOtherCar;
    int extraRuns_ = 0;
    int reportedRuns_ = 0;
    int lostRuns_ = 0;
    int reportedEntries_ = 0;
    int lostEntries_ = 0;
    int killsInWrite_ = 0;
    int partlyRenewed_ = 0;
    int strays_ = 0;
};

TEST_F(KillTest, AcceptedRunsSurviveAKill)
{
    acceptRuns(false);
}

TEST_F(KillTest, ResultFilesAreOldOrNewWholeAfterAKill)
{
    acceptRuns(true);
}

// Two screens on the file in one program, and other programs opening and closing it and
// writing to it: what the program reported is kept, and so is what the others wrote.
TEST_F(KillTest, ABusyDayWithOtherProgramsOnTheFileLosesNothing)
{
    busyDay();
}

// An import killed part way leaves whole batches, each entry with its journal row, and the same
// file imported again adds exactly what is missing.
TEST(ImportKill, AKilledImportLeavesWholeBatchesAndTheSameFileAgainAddsTheRest)
{
    ASSERT_FALSE(sqlite3Tool().isEmpty()) << "the sqlite3 tool is not installed";
    QTemporaryDir dir;
    const QString templ = dir.filePath(QStringLiteral("template.db"));
    {
        EventFixture f(templ);
        f.pax({PaxRow(QStringLiteral("ES"), QStringLiteral("0.8125"), QStringLiteral("D"))});
        f.close();
    }
    constexpr int kRecords = 2000;
    const QString csv = dir.filePath(QStringLiteral("entries.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray text("Driver,Car #,Class,Car\n");
        for (int n = 1; n <= kRecords; ++n)
            text += "DRIVER " + QByteArray::number(n) + "," + QByteArray::number(n) + ",ES,CAR " +
                    QByteArray::number(n) + "\n";
        f.write(text);
    }
    const QString event = dir.filePath(QStringLiteral("event.db"));
    const auto import = [&](QProcess& p) {
        p.start(QStringLiteral(VANTOR_TOOL),
                {QStringLiteral("import"), QStringLiteral("--db"), event, csv});
        return p.waitForStarted();
    };
    const std::uint64_t seed = killSeed();
    SCOPED_TRACE(testing::Message() << "seed " << seed);
    std::mt19937_64 gen(seed);
    const int trials = getEnvInt("VANTOR_KILL_TRIALS", 5);
    std::set<int> left;
    for (int trial = 1; trial <= trials && !::testing::Test::HasFailure(); ++trial) {
        SCOPED_TRACE(trial);
        for (const char* side : {"", "-wal", "-shm"})
            QFile::remove(event + QLatin1String(side));
        ASSERT_TRUE(QFile::copy(templ, event));
        QProcess p;
        ASSERT_TRUE(import(p));
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::uniform_int_distribution<int>(0, 400000)(gen)));
        ::kill(pid_t(p.processId()), SIGKILL);
        ASSERT_TRUE(p.waitForFinished(60000));

        EXPECT_EQ(sqlite3(event, QStringLiteral("PRAGMA integrity_check;")),
                  QStringList{QStringLiteral("ok")});
        const int stored =
            sqlite3(event, QStringLiteral("SELECT count(*) FROM Entries;")).value(0).toInt();
        left.insert(stored);
        EXPECT_TRUE(stored % registration::kImportBatch == 0 || stored == kRecords)
            << stored << " entries: not whole batches";
        EXPECT_EQ(sqlite3(event, QStringLiteral("SELECT count(*) FROM journal WHERE Action = "
                                                "'Import' AND TableName = 'Entries';"))
                      .value(0)
                      .toInt(),
                  stored)
            << "each entry has its journal row, and no journal row is without its entry";

        QProcess again;
        ASSERT_TRUE(import(again));
        ASSERT_TRUE(again.waitForFinished(60000));
        const QString out = QString::fromUtf8(again.readAllStandardOutput());
        EXPECT_TRUE(out.contains(QStringLiteral(": %1 %2 added, %3 not stored")
                                     .arg(kRecords - stored)
                                     .arg(kRecords - stored == 1 ? "entry" : "entries")
                                     .arg(stored)))
            << out.toStdString();
        EXPECT_EQ(sqlite3(event, QStringLiteral("SELECT count(DISTINCT CarNumb) FROM Entries;"))
                      .value(0)
                      .toInt(),
                  kRecords);
    }
    std::printf("entries left by the kills:");
    for (int n : left)
        std::printf(" %d", n);
    std::printf("\n");
}

} // namespace
