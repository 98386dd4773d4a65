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
//   out here from the stored values.
//
// With "Write to File" pressed after each accept, each of the six result files is also either
// the one before or the one being written, whole (compared by SHA-1 with what the program said
// it was about to write).
//
// 30 trials each by default; VANTOR_KILL_TRIALS=N runs N. The kill points come from a seeded
// generator whose seed is printed with any failure; VANTOR_KILL_SEED=S draws the same ones.
#include "crash/run_plan.h"
#include "store/event_database.h"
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
#include <map>
#include <random>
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
    QString paxClass;
    std::array<int, kRuns> times{};
    std::array<int, kRuns> cones{};
    int best = 0;
    int bestPax = 0;
    bool modified = false;
    bool operator==(const Row&) const = default;
};
// By car number and class, trimmed.
using Rows = std::map<std::pair<QString, QString>, Row>;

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

// Runs SQL through the sqlite3 tool; the lines it prints.
QStringList sqlite3(const QString& file, const QString& sql)
{
    QProcess p;
    p.start(sqlite3Tool(), {QStringLiteral("-batch"), QStringLiteral("-bail"), file, sql});
    const bool done = p.waitForFinished(60000);
    EXPECT_TRUE(done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0)
        << "sqlite3 failed on " << file.toStdString() << ": "
        << p.readAllStandardError().toStdString();
    return QString::fromUtf8(p.readAllStandardOutput())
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
                           QStringLiteral("trim(PaxClass)")};
    for (const char* c : store::kTimeColumns)
        columns << thousandths(c);
    for (const char* c : store::kConeColumns)
        columns << QLatin1String(c);
    columns << thousandths("BestTime") << thousandths("BestPax") << QStringLiteral("ModifiedTag");
    Rows rows;
    for (const QString& line :
         sqlite3(file, QStringLiteral("SELECT %1 FROM Entries;").arg(columns.join(", ")))) {
        const QStringList v = line.split(QLatin1Char('|'));
        if (v.size() != 18) {
            ADD_FAILURE() << "sqlite3 row: " << line.toStdString();
            continue;
        }
        Row r;
        r.paxClass = v[2];
        for (int i = 0; i < kRuns; ++i) {
            r.times[std::size_t(i)] = v[3 + i].toInt();
            r.cones[std::size_t(i)] = v[9 + i].toInt();
        }
        r.best = v[15].toInt();
        r.bestPax = v[16].toInt();
        r.modified = v[17].toInt() != 0;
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

// The entries as the program's store reads them; opening the file after the kill is part of
// the check.
Rows readWithStore(const QString& file)
{
    Rows rows;
    try {
        auto db = store::EventDatabase::open(file);
        store::Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            Row r;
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
    } catch (const store::DbError& e) {
        ADD_FAILURE() << "the store cannot open the file after the kill: "
                      << e.message().toStdString();
    }
    return rows;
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
        planSeed_ = gen_();
    }

    int freeRuns() const
    {
        int made = 0;
        for (const auto& [car, runs] : made_)
            made += runs;
        return 40 * kRuns - made;
    }

    int draw(int low, int high) { return std::uniform_int_distribution<int>(low, high)(gen_); }

    // Starts the program, kills it at `kill` and gives what it reported.
    Report runAndKill(const KillPoint& kill, bool writeFiles)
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
        QStringList args = {event_, QStringLiteral("--seed"), QString::number(planSeed_)};
        if (writeFiles)
            args << QStringLiteral("--results") << results_;
        p.start(QStringLiteral(VANTOR_ACCEPT_RUNS), args);
        EXPECT_TRUE(p.waitForStarted()) << p.errorString().toStdString();

        QByteArray out;
        const auto count = [&] {
            int n = 0;
            for (const QByteArray& line : out.left(out.lastIndexOf('\n') + 1).split('\n'))
                n += line.startsWith(kill.kind) ? 1 : 0;
            return n;
        };
        QElapsedTimer since;
        since.start();
        if (kill.atStart) {
            while (p.state() == QProcess::Running && since.nsecsElapsed() < kill.delayUs * 1000LL)
                std::this_thread::sleep_for(std::chrono::microseconds(200));
        } else {
            // A guard against a program that hangs, not a measure of speed.
            while (count() < kill.afterLines && p.waitForReadyRead(60000))
                out += p.readAllStandardOutput();
            std::this_thread::sleep_for(std::chrono::microseconds(kill.delayUs));
        }
        if (p.state() == QProcess::Running)
            ::kill(pid_t(p.processId()), SIGKILL);
        EXPECT_TRUE(p.waitForFinished(60000));
        out += p.readAllStandardOutput();
        Report report = parse(out);
        const bool killed = p.exitStatus() == QProcess::CrashExit;
        EXPECT_TRUE(killed || (p.exitCode() == 0 && report.full))
            << "accept_runs ended by itself with " << p.exitCode() << ": "
            << p.readAllStandardError().toStdString();
        return report;
    }

    // The event file after a kill: see the top of the file.
    void checkEventFile(const Report& report)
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
        ASSERT_EQ(rows.size(), 40u);
        EXPECT_TRUE(readWithStore(event_) == rows) << "the store and the sqlite3 tool differ";

        int before = 0;
        int after = 0;
        for (const auto& [key, r] : rows) {
            const std::string what = (key.first + QLatin1Char(' ') + key.second).toStdString();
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
        for (const Ack& a : report.acks) {
            const auto found = rows.find({a.car, a.cls});
            ASSERT_NE(found, rows.end()) << a.car.toStdString();
            const crashkit::PlannedRun plan = crashkit::plannedRun(planSeed_, a.car, a.run);
            EXPECT_EQ(a.thousandths, plan.thousandths);
            EXPECT_EQ(a.cones, plan.cones);
            const int stored = made_[{a.car, a.cls}];
            EXPECT_GE(stored, a.run)
                << "reported run " << a.run << " of " << a.car.toStdString() << " is not stored";
        }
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

    void runTrials(bool writeFiles)
    {
        const int trials = getEnvInt("VANTOR_KILL_TRIALS", 30);
        SCOPED_TRACE(testing::Message() << "seed " << seed_ << " (VANTOR_KILL_SEED=" << seed_
                                        << " draws the same kill points)");
        freshEvent();
        int trial = 0;
        while (trial < trials && !HasFailure()) {
            ++trial;
            if (freeRuns() < 24)
                freshEvent();
            KillPoint kill;
            if (draw(0, 99) < 12) {
                kill.atStart = true;
                kill.delayUs = draw(0, 300000);
            } else if (writeFiles) {
                kill.kind = "files";
                kill.afterLines = draw(1, 3);
                kill.delayUs = draw(0, 15000);
            } else {
                kill.kind = "accepted";
                kill.afterLines = draw(1, 10);
                kill.delayUs = draw(0, 4000);
            }
            SCOPED_TRACE(testing::Message()
                         << "trial " << trial << ": killed "
                         << (kill.atStart ? "at the start" : "after a line") << " "
                         << kill.afterLines << " " << kill.kind << " +" << kill.delayUs << " us");
            const std::map<QString, QString> filesBefore = resultFilesOnDisk(results_);
            const Report report = runAndKill(kill, writeFiles);
            checkEventFile(report);
            if (writeFiles)
                checkResultFiles(report, filesBefore);
        }
        std::printf("%d trials, seed %llu: %d stored runs not yet reported at the kill\n", trial,
                    static_cast<unsigned long long>(seed_), extraRuns_);
        if (writeFiles)
            std::printf("%d kills during Write to File, %d of them between the files; %d whole "
                        "copies left under passing names\n",
                        killsInWrite_, partlyRenewed_, strays_);
    }

    QTemporaryDir dir_;
    std::uint64_t seed_ = 0;
    std::mt19937_64 gen_;
    std::uint64_t planSeed_ = 0;
    QString template_;
    QString event_;
    QString results_;
    std::map<std::pair<QString, QString>, int> made_; // runs stored per car
    int extraRuns_ = 0;
    int killsInWrite_ = 0;
    int partlyRenewed_ = 0;
    int strays_ = 0;
};

TEST_F(KillTest, AcceptedRunsSurviveAKill)
{
    runTrials(false);
}

TEST_F(KillTest, ResultFilesAreOldOrNewWholeAfterAKill)
{
    runTrials(true);
}

} // namespace
