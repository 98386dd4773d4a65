#include "run_vantor.h"
#include "scoring/run_scoring.h"
#include "shell/clock.h"
#include "store/event_database.h"
#include "store/event_handles.h"
#include "store/pax_csv.h"
#include "store/schema.h"
#include "store/text_rules.h"
#include "support/damage.h"
#include "support/results_event.h"
#include "support/without_root.h"
#include "vantor_tools/cli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <array>
#include <gtest/gtest.h>

namespace {

using store::RunTime;

using Result = testkit::VantorResult;
using testkit::vantor;

class VantorCli : public ::testing::Test
{
protected:
    QString file(const QString& name) const { return dir.filePath(name); }
    void writeFile(const QString& path, const QByteArray& bytes)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Everything in the folder, so leftovers of a failed or replaced file show.
    QStringList folder() const
    {
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QTemporaryDir dir;
};

// Every row of Entries in CarClass order, one text line each, for comparing events.
QStringList entryLines(store::EventDatabase& db)
{
    store::Recordset& rs = db.OpenRecordset(QStringLiteral("Entries"));
    const store::TableDef& def = store::eventTable(u"Entries");
    rs.Index(QStringLiteral("CarClass"));
    QStringList lines;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        QStringList cells;
        for (const store::ColumnDef& c : def.columns)
            cells << rs.Fields(c.name).text();
        lines << cells.join(u'|');
    }
    return lines;
}

TEST_F(VantorCli, NewEventMakesAnEmptyEventWithTheClasses)
{
    const QString path = file(QStringLiteral("event.db"));
    const Result r = vantor({QStringLiteral("new-event"), path});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.err.isEmpty());

    const auto csv = store::readPaxCsv(store::defaultPaxCsv());
    auto db = store::EventDatabase::open(path);
    store::Recordset& pax = db->OpenRecordset(QStringLiteral("pax"));
    EXPECT_EQ(pax.RecordCount(), int(csv.size()));
    pax.Index(QStringLiteral("class"));
    for (const store::PaxRow& row : csv) {
        pax.Seek(QStringLiteral("="), row.className);
        ASSERT_FALSE(pax.NoMatch()) << row.className.toStdString();
        EXPECT_EQ(pax.Fields(QStringLiteral("pax")).time(), row.pax);
        EXPECT_EQ(pax.Fields(QStringLiteral("ClassGroup")).text(), row.group);
        EXPECT_EQ(pax.Fields(QStringLiteral("Description")).text(), row.description);
        EXPECT_EQ(pax.Fields(QStringLiteral("CarCount")).toInt(), 0);
    }
    pax.Seek(QStringLiteral("="), QStringLiteral("ES"));
    EXPECT_EQ(pax.Fields(QStringLiteral("pax")).text(), QStringLiteral("0.795"));
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("Entries")).RecordCount(), 0);
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("history")).RecordCount(), 0);
    db.reset();
    EXPECT_EQ(folder(), QStringList{QStringLiteral("event.db")});
}

TEST_F(VantorCli, RefusesToOverwriteWithoutForce)
{
    const QString path = file(QStringLiteral("event.db"));
    ASSERT_EQ(
        vantor({QStringLiteral("demo"), path, QStringLiteral("--entries"), QStringLiteral("12")})
            .status,
        0);
    for (const QString& command : {QStringLiteral("new-event"), QStringLiteral("demo")}) {
        const Result r = vantor({command, path});
        EXPECT_EQ(r.status, 1) << command.toStdString();
        EXPECT_TRUE(r.err.contains(path)) << r.err.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("--force"))) << r.err.toStdString();
    }
    auto db = store::EventDatabase::open(path);
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("Entries")).RecordCount(), 12);
}

TEST_F(VantorCli, ForceReplacesTheFileAndItsOldLog)
{
    const QString path = file(QStringLiteral("event.db"));
    ASSERT_EQ(
        vantor({QStringLiteral("demo"), path, QStringLiteral("--entries"), QStringLiteral("12")})
            .status,
        0);
    // A log left behind by a killed program would be replayed into the new file.
    writeFile(path + QStringLiteral("-wal"), QByteArray(4096, 'x'));
    writeFile(path + QStringLiteral("-shm"), QByteArray(4096, 'y'));

    const Result r = vantor({QStringLiteral("new-event"), path, QStringLiteral("--force")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(folder(), QStringList{QStringLiteral("event.db")});
    auto db = store::EventDatabase::open(path);
    EXPECT_EQ(db->OpenRecordset(QStringLiteral("Entries")).RecordCount(), 0);
    EXPECT_GT(db->OpenRecordset(QStringLiteral("pax")).RecordCount(), 30);
}

TEST_F(VantorCli, BrokenClassListIsReportedAndMakesNoFile)
{
    const QString csv = file(QStringLiteral("classes.csv"));
    writeFile(csv, "Class,pax,ClassGroup,Description\nES,0.795,D,E Street\nSTS,quick,E,x\n");
    const QString path = file(QStringLiteral("event.db"));
    const Result r = vantor({QStringLiteral("new-event"), path, QStringLiteral("--pax"), csv});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains(csv + QStringLiteral(": line 3: the PAX factor \"quick\"")))
        << r.err.toStdString();
    EXPECT_EQ(folder(), QStringList{QStringLiteral("classes.csv")});

    // With --force an existing event survives a broken list.
    ASSERT_EQ(vantor({QStringLiteral("new-event"), path}).status, 0);
    EXPECT_EQ(vantor({QStringLiteral("demo"), path, QStringLiteral("--force"),
                      QStringLiteral("--pax"), csv})
                  .status,
              1);
    auto db = store::EventDatabase::open(path);
    EXPECT_GT(db->OpenRecordset(QStringLiteral("pax")).RecordCount(), 30);
}

TEST_F(VantorCli, CommandLineMistakesShowUsage)
{
    const QString path = file(QStringLiteral("event.db"));
    const QList<QStringList> wrong = {
        {},
        {QStringLiteral("frobnicate"), path},
        {QStringLiteral("new-event")},
        {QStringLiteral("new-event"), path, QStringLiteral("--entries"), QStringLiteral("5")},
        {QStringLiteral("demo"), path, QStringLiteral("--runs"), QStringLiteral("7")},
        {QStringLiteral("demo"), path, QStringLiteral("--entries"), QStringLiteral("-1")},
        {QStringLiteral("demo"), path, QStringLiteral("--entries"), QStringLiteral("ten")},
        {QStringLiteral("demo"), path, QStringLiteral("--seed")},
        {QStringLiteral("demo"), path, file(QStringLiteral("other.db"))},
        {QStringLiteral("backup")},
        {QStringLiteral("repair"), path, file(QStringLiteral("other.db"))},
    };
    for (const QStringList& args : wrong) {
        const Result r = vantor(args);
        EXPECT_EQ(r.status, 2) << args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("Usage: vantor"))) << r.err.toStdString();
    }
    EXPECT_TRUE(folder().isEmpty());

    for (const QStringList& args : QList<QStringList>{
             {QStringLiteral("--help")}, {QStringLiteral("demo"), QStringLiteral("--help")}}) {
        const Result r = vantor(args);
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(r.out.contains(QStringLiteral("new-event FILE")));
    }
}

TEST_F(VantorCli, DemoEntriesFollowTheClassAndScoringRules)
{
    const QString path = file(QStringLiteral("demo.db"));
    const Result r = vantor({QStringLiteral("demo"), path, QStringLiteral("--entries"),
                             QStringLiteral("400"), QStringLiteral("--runs"), QStringLiteral("4"),
                             QStringLiteral("--seed"), QStringLiteral("7")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();

    auto db = store::EventDatabase::open(path);
    store::Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
    store::Recordset& pax = db->OpenRecordset(QStringLiteral("pax"));
    ASSERT_EQ(rs.RecordCount(), 400);
    EXPECT_GT(db->OpenRecordset(QStringLiteral("history")).RecordCount(), 0);

    // Read the entries first: the pax lookups below move only the pax cursor.
    struct Row
    {
        QString carNumb, cls, bump, paxClass, driver, carDesc, group;
        std::array<scoring::RunValue, store::kRunCount> runs;
        RunTime best, bestPax;
    };
    std::vector<Row> rows;
    rs.Index(QStringLiteral("CarClass"));
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        Row row;
        row.carNumb = rs.Fields(QStringLiteral("CarNumb")).text();
        row.cls = rs.Fields(QStringLiteral("Class")).text();
        row.bump = rs.Fields(QStringLiteral("Bump")).text();
        row.paxClass = rs.Fields(QStringLiteral("PaxClass")).text();
        row.driver = rs.Fields(QStringLiteral("Driver")).text();
        row.carDesc = rs.Fields(QStringLiteral("CarDesc")).text();
        row.group = rs.Fields(QStringLiteral("ClassGroup")).text();
        for (std::size_t i = 0; i < store::kRunCount; ++i) {
            row.runs[i].time = rs.Fields(store::kTimeColumns[i]).time();
            row.runs[i].cones = rs.Fields(store::kConeColumns[i]).toInt();
        }
        row.best = rs.Fields(QStringLiteral("BestTime")).time();
        row.bestPax = rs.Fields(QStringLiteral("BestPax")).time();
        rows.push_back(row);
    }

    QMap<QString, int> perBump;
    QSet<QString> keys;
    int suffixed = 0, dnfs = 0, noTimes = 0;
    pax.Index(QStringLiteral("class"));
    for (const Row& row : rows) {
        const std::string who = (row.carNumb + u'/' + row.cls).toStdString();
        EXPECT_EQ(row.carNumb.size(), 4) << who;
        EXPECT_EQ(row.carNumb, row.carNumb.trimmed().rightJustified(4)) << who;
        EXPECT_FALSE(keys.contains(row.carNumb + u'|' + row.cls)) << who;
        keys.insert(row.carNumb + u'|' + row.cls);
        EXPECT_TRUE(!row.driver.isEmpty() && row.driver.size() <= 30 &&
                    row.driver == row.driver.toUpper())
            << who;
        EXPECT_TRUE(!row.carDesc.isEmpty() && row.carDesc.size() <= 30 &&
                    row.carDesc == row.carDesc.toUpper())
            << who;

        // The registration screen's derivation from the suffix letter.
        const QChar last = row.cls.back();
        QString bump = row.cls, paxClass = row.cls;
        if (last == u'N' || last == u'L' || last == u'Z') {
            bump = last == u'N'   ? QStringLiteral("NOV")
                   : last == u'L' ? QStringLiteral("LAD")
                                  : QStringLiteral("Z");
            paxClass.chop(1);
            ++suffixed;
        }
        EXPECT_EQ(row.bump, bump) << who;
        EXPECT_EQ(row.paxClass, paxClass) << who;
        pax.Seek(QStringLiteral("="), bump == row.cls ? paxClass : bump);
        ASSERT_FALSE(pax.NoMatch()) << who;
        EXPECT_EQ(row.group, pax.Fields(QStringLiteral("ClassGroup")).text()) << who;
        ++perBump[bump];

        pax.Seek(QStringLiteral("="), paxClass);
        ASSERT_FALSE(pax.NoMatch()) << who;
        const RunTime factor = pax.Fields(QStringLiteral("pax")).time();
        EXPECT_EQ(row.best, scoring::bestTime(row.runs)) << who;
        EXPECT_EQ(row.bestPax, scoring::bestPaxTime(row.best, factor)) << who;
        for (std::size_t i = 0; i < store::kRunCount; ++i) {
            const scoring::RunValue& run = row.runs[i];
            if (i >= 4) {
                EXPECT_EQ(run.time, RunTime()) << who;
                continue;
            }
            dnfs += run.cones == 99;
            noTimes += run.time == RunTime::noTime();
            if (run.time != RunTime::noTime()) {
                EXPECT_GE(run.time, RunTime::fromSeconds(38)) << who;
                EXPECT_LE(run.time, RunTime::fromSeconds(75)) << who;
                EXPECT_EQ(run.time.ticks() % 10, 0) << who; // three decimals
            }
            EXPECT_TRUE((run.cones >= 0 && run.cones <= 3) || run.cones == 99) << who;
        }
    }
    EXPECT_GT(suffixed, 0);
    EXPECT_GT(dnfs, 0);
    EXPECT_GT(noTimes, 0);
    for (auto it = perBump.cbegin(); it != perBump.cend(); ++it) {
        pax.Seek(QStringLiteral("="), it.key());
        ASSERT_FALSE(pax.NoMatch());
        EXPECT_EQ(pax.Fields(QStringLiteral("CarCount")).toInt(), it.value())
            << it.key().toStdString();
    }
}

TEST_F(VantorCli, DemoIsTheSameForTheSameSeed)
{
    const auto make = [&](const QString& name, const QString& seed) {
        const QString path = file(name);
        EXPECT_EQ(vantor({QStringLiteral("demo"), path, QStringLiteral("--entries"),
                          QStringLiteral("150"), QStringLiteral("--runs"), QStringLiteral("3"),
                          QStringLiteral("--seed"), seed})
                      .status,
                  0);
        auto db = store::EventDatabase::open(path);
        return entryLines(*db);
    };
    const QStringList a = make(QStringLiteral("a.db"), QStringLiteral("42"));
    const QStringList b = make(QStringLiteral("b.db"), QStringLiteral("42"));
    const QStringList c = make(QStringLiteral("c.db"), QStringLiteral("43"));
    ASSERT_EQ(a.size(), 150);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

} // namespace

namespace {

TEST_F(VantorCli, TimerSendsFinishTimesAsTheTimerDoes)
{
    const QString device = file(QStringLiteral("line.bin"));
    writeFile(device, {});
    const Result r = vantor({QStringLiteral("timer"), device, QStringLiteral("45.123"),
                             QStringLiteral("9.5"), QStringLiteral("--gap"), QStringLiteral("0")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    QFile f(device);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("\x80"
                                      "321540\r\n"
                                      "\x80"
                                      "005900\r\n"));

    for (const QStringList& args : QList<QStringList>{
             {QStringLiteral("timer"), device},
             {QStringLiteral("timer"), device, QStringLiteral("fast")},
             {QStringLiteral("timer"), device, QStringLiteral("1000")},
             {QStringLiteral("timer"), device, QStringLiteral("45"), QStringLiteral("--gap")}}) {
        EXPECT_EQ(vantor(args).status, 2) << args.join(u' ').toStdString();
    }
    const Result missing = vantor(
        {QStringLiteral("timer"), file(QStringLiteral("no/such/dir")), QStringLiteral("45")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("cannot open"))) << missing.err.toStdString();

    // A line this account may not write names the group that owns serial ports.
    ASSERT_TRUE(QFile::setPermissions(device, {}));
    const testkit::WithoutRoot asAnotherUser;
    ASSERT_TRUE(asAnotherUser.ok());
    const Result denied = vantor({QStringLiteral("timer"), device, QStringLiteral("45")});
    EXPECT_EQ(denied.status, 1);
    EXPECT_TRUE(denied.err.contains(
        QStringLiteral("cannot open %1: permission denied: the account").arg(device)))
        << denied.err.toStdString();
    EXPECT_TRUE(denied.err.contains(QStringLiteral("dialout"))) << denied.err.toStdString();
}

TEST_F(VantorCli, ResultsAndPrintUseTheScreensCode)
{
    const QString db = file(QStringLiteral("event.db"));
    testkit::writeResultsEvent(db);
    const QString prefix = dir.path() + QStringLiteral("/out-");
    const Result written =
        vantor({QStringLiteral("results"), QStringLiteral("--db"), db, QStringLiteral("--out"),
                prefix, QStringLiteral("--event-name"), QStringLiteral("Points 3"),
                QStringLiteral("--event-location"), QStringLiteral("Lot B")});
    ASSERT_EQ(written.status, 0) << written.err.toStdString();
    // The missing class row is told, as the screen tells it.
    EXPECT_TRUE(written.err.contains(QStringLiteral("Class not found: LAD")))
        << written.err.toStdString();
    for (const char* name :
         {"byclass.txt", "allruns.txt", "pax.txt", "overall.txt", "points.csv", "byclass.htm"})
        EXPECT_TRUE(QFile::exists(prefix + QLatin1String(name))) << name;
    QFile page(prefix + QStringLiteral("byclass.htm"));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    EXPECT_TRUE(page.readAll().contains("Points 3"));

    const QString text = file(QStringLiteral("overall.txt"));
    const Result printed = vantor({QStringLiteral("print"), QStringLiteral("overall"),
                                   QStringLiteral("--db"), db, QStringLiteral("--text"), text});
    ASSERT_EQ(printed.status, 0) << printed.err.toStdString();
    QFile lines(text);
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    const QList<QByteArray> got = lines.readAll().split('\n');
    EXPECT_EQ(got.at(2), QByteArray("B|Tamberlin Region Vantor"));
    EXPECT_TRUE(got.contains("B|Results sorted by best time"));
    // The two cars tied on 45.123: places 1 and 2, the second with a delta of 0.000.
    EXPECT_TRUE(got.at(10).startsWith(" |1    "));
    EXPECT_TRUE(got.at(11).startsWith(" |2    "));

    const QString pdf = file(QStringLiteral("pax.pdf"));
    const Result pdfResult = vantor({QStringLiteral("print"), QStringLiteral("pax"),
                                     QStringLiteral("--db"), db, QStringLiteral("--pdf"), pdf});
    ASSERT_EQ(pdfResult.status, 0) << pdfResult.err.toStdString();
    QFile pdfFile(pdf);
    ASSERT_TRUE(pdfFile.open(QIODevice::ReadOnly));
    EXPECT_TRUE(pdfFile.read(5) == "%PDF-");

    for (const QStringList& args : QList<QStringList>{
             {QStringLiteral("print"), QStringLiteral("by-driver"), QStringLiteral("--db"), db},
             {QStringLiteral("print"), QStringLiteral("pax")},
             {QStringLiteral("print"), QStringLiteral("pax"), QStringLiteral("--db"), db,
              QStringLiteral("--pdf"), pdf, QStringLiteral("--text"), text},
             {QStringLiteral("results"), QStringLiteral("--db"), db}}) {
        EXPECT_EQ(vantor(args).status, 2) << args.join(u' ').toStdString();
    }
    const Result missing =
        vantor({QStringLiteral("results"), QStringLiteral("--db"), file(QStringLiteral("none.db")),
                QStringLiteral("--out"), prefix});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("does not exist")))
        << missing.err.toStdString();
    store::CloseEventDatabase();
}

// Texts stored with control characters (by another program, or by an import before such lines
// were refused) come out of `print --text` and the notices on the error output as escapes: the
// text file is read at a terminal too, where an ESC is a command, and a stored line break would
// make two lines of one.
TEST_F(VantorCli, PrintTextWritesControlCharactersAsEscapes)
{
    const QString db = file(QStringLiteral("event.db"));
    testkit::writeResultsEvent(db);
    {
        auto event = store::EventDatabase::open(db);
        store::Recordset& rs = event->OpenRecordset(QStringLiteral("Entries"));
        rs.Index(QStringLiteral("CarClass"));
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            if (rs.Fields("CarNumb").text() != u"   7" || rs.Fields("Class").text() != u"SS")
                continue;
            rs.Edit();
            rs.Fields("Driver") = QStringLiteral("SMITH\x1b[2J\r\nX");
            rs.Fields("Bump") = QStringLiteral("S\aS");
            rs.Update();
        }
    }
    const QString text = file(QStringLiteral("overall.txt"));
    const Result printed = vantor({QStringLiteral("print"), QStringLiteral("overall"),
                                   QStringLiteral("--db"), db, QStringLiteral("--text"), text});
    store::CloseEventDatabase();
    ASSERT_EQ(printed.status, 0) << printed.err.toStdString();
    QFile lines(text);
    ASSERT_TRUE(lines.open(QIODevice::ReadOnly));
    const QString written = QString::fromUtf8(lines.readAll());
    EXPECT_EQ(store::firstControl(QString(written).remove(QLatin1Char('\n'))), -1);
    EXPECT_TRUE(written.contains(QStringLiteral("SMITH\\x1b[2J\\x0d\\x0aX")))
        << written.toStdString();
    EXPECT_TRUE(printed.err.contains(QStringLiteral("Class not found: S\\x07S ")))
        << printed.err.toStdString();
}

TEST_F(VantorCli, ResultsMakeTheDefaultFolderButNeverOneNamedByTheOperator)
{
    const QByteArray home = qgetenv("HOME");
    qputenv("HOME", dir.path().toLocal8Bit());
    const QString db = file(QStringLiteral("results.db"));
    testkit::writeResultsEvent(db);
    const QString results = dir.path() + QStringLiteral("/Documents/Vantor Scoring/results/");
    const QString stick = dir.path() + QStringLiteral("/stick/");
    const Result made = vantor(
        {QStringLiteral("results"), QStringLiteral("--db"), db, QStringLiteral("--out"), results});
    EXPECT_EQ(made.status, 0) << made.err.toStdString();
    EXPECT_TRUE(QFile::exists(results + QStringLiteral("pax.txt")));
    const Result refused = vantor(
        {QStringLiteral("results"), QStringLiteral("--db"), db, QStringLiteral("--out"), stick});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("Cannot write"))) << refused.err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(stick));
    store::CloseEventDatabase();
    qputenv("HOME", home);
}

// A demo event of `entries` entrants with two runs each, and its rows as lines.
QStringList makeDemo(const QString& path, int entries)
{
    const Result made =
        vantor({QStringLiteral("demo"), path, QStringLiteral("--entries"), QString::number(entries),
                QStringLiteral("--runs"), QStringLiteral("2")});
    EXPECT_EQ(made.status, 0) << made.err.toStdString();
    auto db = store::EventDatabase::open(path);
    return entryLines(*db);
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(VantorCli, AnOverwrittenIndexPageIsRefusedUntilRepairKeepsEveryRow)
{
    const QString path = file(QStringLiteral("event.db"));
    const QStringList rows = makeDemo(path, 60);
    ASSERT_TRUE(testkit::overwritePage(path, testkit::pageOf(path, QStringLiteral("BestPax"))));
    const QByteArray damaged = bytesOf(path);

    // Printing counts the cars of each class into the file: it must not get that far.
    const Result printed =
        vantor({QStringLiteral("print"), QStringLiteral("by-class"), QStringLiteral("--db"), path,
                QStringLiteral("--text"), file(QStringLiteral("by-class.txt"))});
    EXPECT_EQ(printed.status, 1);
    EXPECT_TRUE(printed.err.contains(QStringLiteral("the file is damaged")) &&
                printed.err.contains(QStringLiteral("\"vantor repair %1\"").arg(path)))
        << printed.err.toStdString();
    EXPECT_EQ(bytesOf(path), damaged);
    EXPECT_EQ(folder(), QStringList{QStringLiteral("event.db")});
    store::CloseEventDatabase();

    const Result repaired = vantor({QStringLiteral("repair"), path});
    EXPECT_EQ(repaired.status, 0) << repaired.out.toStdString();
    EXPECT_TRUE(repaired.out.contains(QStringLiteral("every row kept (60)")))
        << repaired.out.toStdString();
    const QStringList backups = QDir(file(QStringLiteral("backups"))).entryList(QDir::Files);
    ASSERT_EQ(backups.size(), 1);
    // The backup is the file as it was found, damage and all.
    EXPECT_THROW(store::EventDatabase::open(file(QStringLiteral("backups/")) + backups.first()),
                 store::OpenError);
    auto db = store::EventDatabase::open(path);
    EXPECT_EQ(entryLines(*db), rows);
}

TEST_F(VantorCli, RepairKeepsTheRowsThatCanBeReadOfADamagedTable)
{
    const QString path = file(QStringLiteral("event.db"));
    const QStringList rows = makeDemo(path, 300);
    ASSERT_TRUE(testkit::overwritePage(path, testkit::pageOf(path, QStringLiteral("Entries"))));

    const Result r = vantor({QStringLiteral("repair"), path});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.contains(QStringLiteral("could not be read (at most ")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral("history: every row kept"))) << r.out.toStdString();
    const QString recovered = file(QStringLiteral("event-recovered.db"));
    EXPECT_TRUE(r.out.contains(recovered)) << r.out.toStdString();
    EXPECT_THROW(store::EventDatabase::open(path), store::OpenError) << "left as it was";

    auto db = store::EventDatabase::open(recovered);
    const QStringList kept = entryLines(*db);
    EXPECT_GT(kept.size(), 250);
    EXPECT_LT(kept.size(), rows.size());
    for (const QString& row : kept)
        EXPECT_TRUE(rows.contains(row)) << row.toStdString();
}

TEST_F(VantorCli, BackupByHandAndNoRepairOfAFileThatIsNoEventFile)
{
    const QString path = file(QStringLiteral("event.db"));
    const QStringList rows = makeDemo(path, 12);
    const shell::ClockFunction before =
        shell::setClock([] { return QDateTime(QDate(2026, 12, 22), QTime(14, 15, 3)); });
    const Result r = vantor({QStringLiteral("backup"), path});
    shell::setClock(before);
    const QString copy = file(QStringLiteral("backups/event-20261222-141503.db"));
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QStringLiteral("Backed up %1 to %2\n").arg(path, copy));
    auto db = store::EventDatabase::open(copy);
    EXPECT_EQ(entryLines(*db), rows);

    const QString notes = file(QStringLiteral("notes.db"));
    writeFile(notes, "Not an event.\n");
    const Result refused = vantor({QStringLiteral("repair"), notes});
    EXPECT_EQ(refused.status, 1);
    EXPECT_TRUE(refused.err.contains(QStringLiteral("nothing was changed")))
        << refused.err.toStdString();
    EXPECT_EQ(bytesOf(notes), QByteArray("Not an event.\n"));
}

} // namespace
