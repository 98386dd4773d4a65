// The "Write to File" result files: the six files of the shared results event against expected
// files written by hand from the layouts, the failures of writing, and the web page in a browser.
#include "results/reports.h"
#include "results/result_files.h"
#include "store/event_handles.h"
#include "support/event_fixture.h"
#include "support/results_event.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

using results::ResultPageInfo;

const QStringList kNames = {
    QStringLiteral("byclass.txt"), QStringLiteral("allruns.txt"), QStringLiteral("pax.txt"),
    QStringLiteral("overall.txt"), QStringLiteral("points.csv"),  QStringLiteral("byclass.htm"),
};

ResultPageInfo pageInfo()
{
    // Mark-up characters and a Latin-1 letter in the settings texts.
    return {QStringLiteral("Spring \"Points\" Autocross & Test"), QStringLiteral("Café Lot <B>"),
            QDateTime(QDate(2024, 5, 18), QTime(10, 30, 0))};
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing " + path.toUtf8() + ">";
    return f.readAll();
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// The expected file; the page's date line stands as a placeholder, filled with the system's
// long date of the moment written, as the page shows it.
QByteArray expected(const QString& name)
{
    QByteArray bytes = readAll(QStringLiteral(VANTOR_FIXTURES_DIR "/result_files/") + name);
    bytes.replace("@LONG_DATE@", results::longDate(pageInfo().writtenAt).toLatin1());
    return bytes;
}

class ResultFilesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        eventPath_ = dir_.filePath(QStringLiteral("event.db"));
        testkit::writeResultsEvent(eventPath_);
        store::OpenEventDatabase(eventPath_);
        out_ = dir_.filePath(QStringLiteral("out/"));
        ASSERT_TRUE(QDir().mkpath(out_));
    }
    void TearDown() override { store::CloseEventDatabase(); }

    // Puts an "old" file under every name, as an earlier "Write to File" left them.
    void writeOldFiles()
    {
        for (const QString& name : kNames)
            writeBytes(out_ + name, "old " + name.toLatin1() + "\r\n");
    }
    static QByteArray oldBytes(const QString& name) { return "old " + name.toLatin1() + "\r\n"; }

    QTemporaryDir dir_;
    QString eventPath_;
    QString out_;
};

TEST_F(ResultFilesTest, WritesTheSixFilesByteForByte)
{
    writeOldFiles();
    const results::ResultFilesOutcome outcome = results::writeResultFiles(out_, pageInfo());
    EXPECT_TRUE(outcome.written);
    EXPECT_EQ(outcome.error, QString());
    // LAD has no class row: the car count refresh reports it, the files are still written.
    EXPECT_EQ(outcome.classesNotFound, QStringList{QStringLiteral("LAD")});
    for (const QString& name : kNames) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(readAll(out_ + name), expected(name));
    }
    // Nothing but the six files: no temporary file is left beside them.
    EXPECT_EQ(QDir(out_).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(),
              kNames.size());
}

TEST_F(ResultFilesTest, BuildsTheFilesInWritingOrderAndRefreshesCarCounts)
{
    QStringList missing;
    const QList<results::ResultFile> files = results::buildResultFiles(pageInfo(), &missing);
    QStringList names;
    for (const results::ResultFile& f : files)
        names << f.name;
    EXPECT_EQ(names, kNames);
    EXPECT_EQ(missing, QStringList{QStringLiteral("LAD")});
    store::CloseEventDatabase();
    EXPECT_EQ(testkit::EventFixture::carCount(eventPath_, QStringLiteral("SS")), 3);
    EXPECT_EQ(testkit::EventFixture::carCount(eventPath_, QStringLiteral("NOV")), 2);
}

TEST_F(ResultFilesTest, PrefixIsGluedToTheFileName)
{
    const QString prefix = dir_.filePath(QStringLiteral("results-"));
    ASSERT_TRUE(results::writeResultFiles(prefix, pageInfo()).written);
    for (const QString& name : kNames)
        EXPECT_EQ(readAll(prefix + name), expected(name)) << name.toStdString();
}

TEST(ResultFilesEmptyEvent, NoEntriesWritesNothingAndLeavesEarlierFiles)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("empty.db"));
    testkit::EventFixture(path).pax(testkit::PaxRow(QStringLiteral("SS"))).close();
    store::OpenEventDatabase(path);
    const QString out = dir.filePath(QStringLiteral("out/"));
    QDir().mkpath(out);
    writeBytes(out + QStringLiteral("byclass.txt"), "earlier\r\n");

    EXPECT_TRUE(results::buildResultFiles(pageInfo()).isEmpty());
    const results::ResultFilesOutcome outcome = results::writeResultFiles(out, pageInfo());
    store::CloseEventDatabase();
    EXPECT_FALSE(outcome.written);
    EXPECT_EQ(outcome.error, QString());
    EXPECT_EQ(readAll(out + QStringLiteral("byclass.txt")), QByteArray("earlier\r\n"));
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("byclass.txt")});
}

TEST_F(ResultFilesTest, MissingFolderNamesTheFirstFileAndCreatesNothing)
{
    const QString prefix = dir_.filePath(QStringLiteral("no-such-folder/"));
    const results::ResultFilesOutcome outcome = results::writeResultFiles(prefix, pageInfo());
    EXPECT_FALSE(outcome.written);
    EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("Cannot write \"") + prefix +
                                         QStringLiteral("byclass.txt\": ")))
        << outcome.error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(prefix));
}

// A file that cannot be replaced stops the writing there: the files before it are the new
// ones, the one that failed and those after it keep what an earlier write left.
TEST_F(ResultFilesTest, FailingFileStopsAndKeepsTheRest)
{
    struct Case
    {
        const char* what;
        QString blocked;
        bool needsNonRoot;
    };
    const std::vector<Case> cases = {
        {"a directory in the way", QStringLiteral("pax.txt"), false},
        {"a read-only file", QStringLiteral("points.csv"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsNonRoot && ::geteuid() == 0) {
            std::cout << "[ SKIPPED  ] " << c.what << ": root may write any file\n";
            continue;
        }
        QDir(out_).removeRecursively();
        QDir().mkpath(out_);
        writeOldFiles();
        const QString blockedPath = out_ + c.blocked;
        if (c.needsNonRoot) {
            QFile::setPermissions(blockedPath, QFileDevice::ReadOwner);
        } else {
            QFile::remove(blockedPath);
            ASSERT_TRUE(QDir().mkpath(blockedPath));
        }

        const results::ResultFilesOutcome outcome = results::writeResultFiles(out_, pageInfo());
        EXPECT_FALSE(outcome.written);
        EXPECT_TRUE(outcome.error.startsWith(QStringLiteral("Cannot write \"") + blockedPath +
                                             QStringLiteral("\": ")))
            << outcome.error.toStdString();
        EXPECT_GT(outcome.error.size(),
                  (QStringLiteral("Cannot write \"\": ") + blockedPath).size())
            << "the reason is missing";

        const qsizetype stop = kNames.indexOf(c.blocked);
        for (qsizetype i = 0; i < kNames.size(); ++i) {
            const QString& name = kNames[i];
            SCOPED_TRACE(name.toStdString());
            if (i < stop) {
                EXPECT_EQ(readAll(out_ + name), expected(name));
            } else if (i > stop || c.needsNonRoot) {
                EXPECT_EQ(readAll(out_ + name), oldBytes(name));
            }
        }
        if (!c.needsNonRoot) {
            EXPECT_TRUE(QFileInfo(blockedPath).isDir());
        }
        // No temporary file stays behind.
        EXPECT_EQ(QDir(out_).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot).size(),
                  kNames.size());
        QFile::setPermissions(blockedPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

// Values the shared event does not hold: quotes in the points file, a character outside
// Latin-1, a time of 1000 s or more and 100 cones, which do not fit their columns.
TEST(ResultFilesSmallEvent, QuotesLatin1AndValuesWiderThanTheirColumns)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("small.db"));
    testkit::EventFixture(path)
        .pax(testkit::PaxRow(QStringLiteral("SM"), QStringLiteral("1"), QStringLiteral("A"),
                             QStringLiteral("Small")))
        .entry(testkit::EntryRow(QStringLiteral("1"), QStringLiteral("SM"),
                                 QStringLiteral("RENÉ \"ACE\" O'NEIL"), QStringLiteral("CAFÉ €CAR"))
                   .inGroup(QStringLiteral("A"))
                   .run(QStringLiteral("1000.5"), 100)
                   .best(QStringLiteral("1000.5"), QStringLiteral("1000.5")))
        .close();
    store::OpenEventDatabase(path);
    const QList<results::ResultFile> files = results::buildResultFiles(pageInfo());
    store::CloseEventDatabase();
    ASSERT_EQ(files.size(), 6);

    auto file = [&](const QString& name) {
        for (const results::ResultFile& f : files)
            if (f.name == name)
                return f.bytes;
        return QByteArray();
    };
    const QByteArray rene = "REN\xC9 \"ACE\" O'NEIL"; // É is one byte in Latin-1
    const QByteArray car = "CAF\xC9 ?CAR";            // the euro sign has no Latin-1 byte

    // A quote inside a field is doubled; the rest of the layout stands.
    EXPECT_EQ(file(QStringLiteral("points.csv")),
              QByteArray("\"1\",\"SM\",\"REN\xC9 \"\"ACE\"\" O'NEIL\", 16 \r\n"));

    // 1000.500 fills its 8 columns exactly.
    const QByteArray byClassRow =
        "   1 SM   " + rene + "  " + car + QByteArray(21, ' ') + "1000.500  1000.500\r\n";
    EXPECT_TRUE(file(QStringLiteral("byclass.txt")).endsWith(byClassRow))
        << file(QStringLiteral("byclass.txt")).toStdString();

    // In 7 columns it is written unaligned, one column wide, and the cone count 100 after it;
    // the next run is back in its column.
    const QByteArray runs = "1000.500100   0.000  0    0.000  0    0.000  0    0.000  0    0.000  0"
                            " 1000.500 1000.500";
    const QByteArray allRunsRow =
        "   1 SM   SM  " + rene + "  " + car + QByteArray(21, ' ') + runs + "\r\n";
    EXPECT_TRUE(file(QStringLiteral("allruns.txt")).endsWith(allRunsRow))
        << file(QStringLiteral("allruns.txt")).toStdString();
    EXPECT_TRUE(file(QStringLiteral("overall.txt"))
                    .endsWith("   1 SM   SM  " + rene + "  " + car + QByteArray(21, ' ') + runs +
                              "  SM   SM\r\n"))
        << file(QStringLiteral("overall.txt")).toStdString();

    // The page: mark-up characters as references, the Latin-1 letter as its byte.
    const QByteArray page = file(QStringLiteral("byclass.htm"));
    EXPECT_TRUE(page.contains("\r\n<td align=left>REN\xC9 &quot;ACE&quot; O'NEIL</td>\r\n"));
    EXPECT_TRUE(page.contains("<strong>FTD1000.500</strong>"));
    EXPECT_TRUE(page.contains("\r\nCaf\xE9 Lot &lt;B&gt;\r\n"));
}

// Points by place in the bump class down to the eighth car and after, and the trophy marks of
// a class of nine cars (three trophies).
TEST(ResultFilesSmallEvent, PointsAndTrophiesOfALargeClass)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.db"));
    testkit::EventFixture event(path);
    event.pax(testkit::PaxRow(QStringLiteral("BIG"), QStringLiteral("1"), QStringLiteral("A")));
    for (int i = 1; i <= 9; ++i) {
        const QString time = QStringLiteral("%1.5").arg(39 + i);
        event.entry(testkit::EntryRow(QString::number(i), QStringLiteral("BIG"),
                                      QStringLiteral("D%1").arg(i))
                        .inGroup(QStringLiteral("A"))
                        .run(time, 0)
                        .best(time, time));
    }
    event.close();
    store::OpenEventDatabase(path);
    const QList<results::ResultFile> files = results::buildResultFiles(pageInfo());
    store::CloseEventDatabase();
    ASSERT_EQ(files.size(), 6);

    QByteArray points;
    const int expectedPoints[] = {16, 12, 9, 6, 4, 3, 2, 1, 1};
    for (int i = 1; i <= 9; ++i)
        points += QStringLiteral("\"%1\",\"BIG\",\"D%1\", %2 \r\n")
                      .arg(i)
                      .arg(expectedPoints[i - 1])
                      .toLatin1();
    EXPECT_EQ(files[4].bytes, points);

    const QByteArray& page = files[5].bytes;
    for (const char* cell :
         {"<td align=center>1t</td>", "<td align=center>2t</td>", "<td align=center>3t</td>",
          "<td align=center>4 </td>", "<td align=center>9 </td>"})
        EXPECT_TRUE(page.contains(cell)) << cell;
    EXPECT_FALSE(page.contains("<td align=center>4t</td>"));
}

// The page as a browser shows it: three tables, the headings, and the red marks of the fastest
// times.
TEST_F(ResultFilesTest, WebPageRendersInABrowser)
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty())
        GTEST_SKIP() << "chromium is not installed";
    ASSERT_TRUE(results::writeResultFiles(out_, pageInfo()).written);
    const QString page = out_ + QStringLiteral("byclass.htm");
    const QString png = dir_.filePath(QStringLiteral("page.png"));
    const QString profile = dir_.filePath(QStringLiteral("profile"));

    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(chromium, QStringList{QStringLiteral("--headless"), QStringLiteral("--disable-gpu"),
                                      QStringLiteral("--no-sandbox"),
                                      QStringLiteral("--user-data-dir=") + profile} +
                              args + QStringList{QStringLiteral("file://") + page});
        EXPECT_TRUE(p.waitForFinished(120000)) << "chromium did not finish";
        return p.readAllStandardOutput();
    };

    run({QStringLiteral("--screenshot=") + png, QStringLiteral("--window-size=1200,3000")});
    QImage image(png);
    ASSERT_FALSE(image.isNull()) << "no screenshot";
    bool red = false;
    bool varied = false;
    const QRgb first = image.pixel(0, 0);
    for (int y = 0; y < image.height() && !red; ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            varied = varied || p != first;
            if (qRed(p) > 200 && qGreen(p) < 60 && qBlue(p) < 60) {
                red = true;
                break;
            }
        }
    EXPECT_TRUE(varied) << "the screenshot is blank";
    EXPECT_TRUE(red) << "no FTD/FTP mark in red";

    const QString dom = QString::fromUtf8(run({QStringLiteral("--dump-dom")}));
    EXPECT_EQ(dom.count(QStringLiteral("<table"), Qt::CaseInsensitive), 3) << dom.toStdString();
    EXPECT_TRUE(dom.contains(QStringLiteral("Results by Pax Time")));
    EXPECT_TRUE(dom.contains(QStringLiteral("Results by Best Time")));
    EXPECT_TRUE(dom.contains(QStringLiteral("MINI R&amp;D")));
}

} // namespace
