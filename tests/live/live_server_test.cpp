// The live results server as the crowd at the course meets it: `vantor serve` as its own
// process on a demo event, the pages in headless Chromium, the feed and the limits over plain
// sockets, and runs written to the event file by another connection, as the timing screen
// writes them.
#include "cdp_browser.h"
#include "live_kit.h"

#include "store/pax_csv.h"
#include "vantor_tools/demo_event.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cstdio>
#include <gtest/gtest.h>
#include <sqlite3.h>

namespace {

using live_kit::Browser;
using live_kit::ServeProcess;
using live_kit::Writer;
using store::RunTime;

// The cast cuts off the fraction, and a product such as 31.234 times the scale can land just below
// the whole tick; adding a half rounds it to the nearest one. Meant for times of zero or more.
RunTime seconds(double s)
{
    return RunTime::fromTicks(qint64(s * RunTime::kScale + 0.5));
}

// Each test gets a directory and event file of its own. makeEvent must come first, since path_ is
// empty until then. Servers and browsers are locals of the test body, so they are gone before the
// fixture removes the directory.
class LiveServerTest : public ::testing::Test
{
protected:
    void makeEvent(int entries)
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("event.db"));
        tools::DemoOptions options;
        options.entries = entries;
        // The demo fills runs 0 and 1, which leaves run 2 as the place where the tests store an
        // accept.
        options.runs = 2;
        tools::demoEventFile(path_, store::readPaxCsv(store::defaultPaxCsv()), options, false);
    }

    // A car of the event in CarClass order (the first by default), as stored.
    std::pair<QString, QString> firstCar(int offset = 0) const
    {
        // A read-only connection of its own, so looking up a car cannot change the file under
        // test.
        sqlite3* db = nullptr;
        sqlite3_open_v2(path_.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(
            db, "SELECT CarNumb, Class FROM Entries ORDER BY CarNumb, Class LIMIT 1 OFFSET ?", -1,
            &s, nullptr);
        // SQLite numbers its parameters from 1; an offset of 1 gives the second car.
        sqlite3_bind_int(s, 1, offset);
        sqlite3_step(s);
        // Copies the text while the row is still current, because finalizing the statement frees
        // it. The padding is kept, since the Writer seeks by the stored values; tests trim the
        // number where they compare it with page text.
        std::pair<QString, QString> car{
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0))),
            QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)))};
        sqlite3_finalize(s);
        sqlite3_close(db);
        return car;
    }

    QString url(const ServeProcess& server, const char* path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(server.port()).arg(QLatin1String(path));
    }

    QTemporaryDir dir_;
    QString path_;
};

// A time the demo never gives, so the page shows it only after the accept.
constexpr double kNewTime = 31.234;

// The page is loaded and settled before the run is written, so the new time can reach it only as a
// live update.
TEST_F(LiveServerTest, StandingsPageShowsAnAcceptWithinASecondWithoutReload)
{
    makeEvent(40);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    Browser browser;
    if (!browser.started())
        GTEST_SKIP() << browser.problem().toStdString();
    ASSERT_TRUE(browser.open(url(server, "/")));
    // A reload would give the page a fresh window object without this mark, so finding it at the
    // end proves that the same document is still showing.
    browser.evaluate(QStringLiteral("window.notReloaded = true"));
    // The event stream is open before the run comes in.
    ASSERT_TRUE(live_kit::waitFor(
        [&] {
            return !browser
                        .evaluate(QStringLiteral(
                            "performance.getEntriesByName(location.origin + '/events').length"))
                        .isUndefined();
        },
        3000));
    // The condition never holds, so this is a 300 ms pause that gives the page time to settle
    // before the write.
    live_kit::waitFor([] { return false; }, 300);
    // Rules out a pass on text that was there from the start.
    ASSERT_FALSE(
        browser.evaluate(QStringLiteral("document.body.innerText.includes('31.234')")).toBool());

    const auto [number, cls] = firstCar();
    Writer writer(path_);
    // Taken before the accept, so the measured second includes the database write.
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    writer.accept(number, cls, 2, seconds(kNewTime), 0);
    // Waits three times as long as the limit checked below, so a slow update is reported as slow
    // and not as missing.
    const bool shown = live_kit::waitFor(
        [&] {
            return browser.evaluate(QStringLiteral("document.body.innerText.includes('31.234')"))
                .toBool();
        },
        3000);
    ASSERT_TRUE(shown) << "the accepted time never showed";
    // The page's own time stamp, compared as milliseconds since the epoch on the same machine's
    // clock. Using it keeps the polling delay of the wait above out of the measurement.
    const double at = browser.evaluate(QStringLiteral("window.liveUpdatedAt")).toDouble();
    EXPECT_LT(at - double(before), 1000.0) << "the page took longer than a second";
    EXPECT_TRUE(browser.evaluate(QStringLiteral("window.notReloaded === true")).toBool())
        << "the page was reloaded";
    // FTD: the new time is the day's fastest, marked as the results page marks it.
    EXPECT_TRUE(browser.evaluate(QStringLiteral("document.body.innerText.includes('FTD 31.234')"))
                    .toBool());
}

// Follows the page through its three states: no run yet, one car, and a second car that pushes the
// first one down.
TEST_F(LiveServerTest, AnnouncerPageShowsTheCarThatRanAfterARoll)
{
    makeEvent(40);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    Browser browser;
    if (!browser.started())
        GTEST_SKIP() << browser.problem().toStdString();
    ASSERT_TRUE(browser.open(url(server, "/announcer")));
    // The demo's stored runs do not count as news; only a run that comes in after the start gives
    // a panel.
    EXPECT_TRUE(
        browser.evaluate(QStringLiteral("document.body.innerText.includes('No run has come in')"))
            .toBool());
    live_kit::waitFor([] { return false; }, 300);

    const auto [number, cls] = firstCar();
    Writer writer(path_);
    writer.accept(number, cls, 2, seconds(kNewTime), 1);
    // Asks for exactly one panel, so a page that listed further cars would fail too.
    ASSERT_TRUE(live_kit::waitFor(
        [&] {
            return browser
                       .evaluate(
                           QStringLiteral("document.querySelectorAll('section.panel').length"))
                       .toInt() == 1;
        },
        3000));
    const QString panel =
        browser.evaluate(QStringLiteral("document.querySelector('section.panel').innerText"))
            .toString();
    EXPECT_TRUE(panel.contains(QStringLiteral("Last Car"))) << panel.toStdString();
    EXPECT_TRUE(panel.contains(number.trimmed() + QLatin1Char(' ') + cls)) << panel.toStdString();
    // The panel carries the bare time of the run; the scored time with its cone is checked in the
    // overall block below.
    EXPECT_TRUE(panel.contains(QStringLiteral("31.234"))) << panel.toStdString();
    // Places 1st everywhere and no gap: the day's fastest time, with one cone (2 s) on it.
    const QString overall =
        browser.evaluate(QStringLiteral("document.getElementById('overall').innerText")).toString();
    // 31.234 plus 2 s for the cone is 33.234, so the cone has been added before the times were
    // ranked.
    EXPECT_TRUE(overall.contains(QStringLiteral("Fastest Time of Day: 33.234")))
        << overall.toStdString();
    // innerText puts a tab between the cells of a table row, so each string checks a label
    // together with its value.
    for (const char* line : {"Ovr Pos\t1", "Delta FTD\t0.000"})
        EXPECT_TRUE(panel.contains(QLatin1String(line))) << line << "\n" << panel.toStdString();

    // The next car to run comes first; the earlier one moves down.
    const auto [other, otherClass] = firstCar(1);
    // A slower time is enough here, because the order of the panels follows arrival and not rank.
    writer.accept(other, otherClass, 2, seconds(50.0), 0);
    live_kit::waitFor(
        [&] {
            return browser
                       .evaluate(
                           QStringLiteral("document.querySelectorAll('section.panel').length"))
                       .toInt() == 2;
        },
        3000);
    // Index 1 is the second panel. If it never came, the script fails, evaluate gives undefined
    // and the checks below fail on an empty string, so the wait above needs no check of its own.
    const QString second =
        browser.evaluate(QStringLiteral("document.querySelectorAll('section.panel')[1].innerText"))
            .toString();
    EXPECT_TRUE(second.contains(QStringLiteral("Car Before"))) << second.toStdString();
    EXPECT_TRUE(second.contains(number.trimmed())) << second.toStdString();
}

// Uses the driver's name as the carrier and loads three pages that show it, the car's own page
// among them.
TEST_F(LiveServerTest, MarkupInTheFileIsShownAsText)
{
    makeEvent(20);
    const auto [number, cls] = firstCar();
    const QString evil = QStringLiteral("<script>window.ran=1</script>");
    // The temporary Writer ends with this statement, before the server starts, so the first page
    // load already contains the name.
    Writer(path_).rename(number, cls, evil);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    Browser browser;
    if (!browser.started())
        GTEST_SKIP() << browser.problem().toStdString();
    const QString car = QStringLiteral("/car?number=%1&class=%2").arg(number.trimmed(), cls);
    for (const QString& path : {QStringLiteral("/"), QStringLiteral("/cars"), car}) {
        ASSERT_TRUE(browser.open(QStringLiteral("http://127.0.0.1:%1").arg(server.port()) + path))
            << path.toStdString();
        // innerText is the text as displayed, so the tag is found only if it was escaped and is
        // visible to the reader.
        EXPECT_TRUE(browser
                        .evaluate(QStringLiteral("document.body.innerText.includes(%1)")
                                      .arg(QStringLiteral("'<script>window.ran=1</script>'")))
                        .toBool())
            << path.toStdString();
        // A failed evaluation converts to false, so it cannot pass for a script that did not run.
        EXPECT_TRUE(browser.evaluate(QStringLiteral("window.ran === undefined")).toBool())
            << path.toStdString();
        // A script element inserted through innerHTML never runs, so the flag alone would not
        // reveal one; the elements are counted as well.
        EXPECT_EQ(
            browser.evaluate(QStringLiteral("document.querySelectorAll('#live script').length"))
                .toInt(),
            0)
            << path.toStdString();
    }
    // The JSON feed carries it as a plain string.
    const QJsonObject feed =
        QJsonDocument::fromJson(live_kit::bodyOf(live_kit::rawRequest(
                                    server.port(), "GET /standings.json HTTP/1.1\r\n\r\n")))
            .object();
    EXPECT_TRUE(QJsonDocument(feed).toJson().contains("<script>window.ran=1</script>"));
}

// Every entry of the file is in the feed once, with its best times and runs as stored, and the
// places of each class counted from 1.
TEST_F(LiveServerTest, JsonFeedHoldsTheRowsOfTheFile)
{
    makeEvent(60);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    const QByteArray answer =
        live_kit::rawRequest(server.port(), "GET /standings.json HTTP/1.1\r\n\r\n");
    ASSERT_EQ(live_kit::statusOf(answer), 200);
    const QJsonObject feed = QJsonDocument::fromJson(live_kit::bodyOf(answer)).object();

    // Keyed by number and class together, because the same number can be used in more than one
    // class.
    QHash<QString, QJsonObject> byCar;
    for (const QJsonValue klass : feed.value("classes").toArray()) {
        int place = 0;
        for (const QJsonValue e : klass.toObject().value("entries").toArray()) {
            const QJsonObject o = e.toObject();
            // The count restarts with each class and rises by one per entry, so the listed order
            // and the printed places must agree.
            EXPECT_EQ(o.value("place").toInt(), ++place);
            byCar.insert(
                o.value("number").toString() + QLatin1Char('|') + o.value("class").toString(), o);
        }
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path_.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    // The text columns are trimmed to match the feed, which carries them without padding.
    sqlite3_prepare_v2(db,
                       "SELECT trim(CarNumb), trim(Class), trim(Driver), BestTime, BestPax, "
                       "R1, P1, R2, P2 FROM Entries",
                       -1, &s, nullptr);
    int rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
        ++rows;
        const auto text = [&](int c) {
            return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, c)));
        };
        // Passes the stored value through RunTime, so both sides are compared in the same
        // three-decimal form.
        const auto time = [&](int c) { return RunTime::fromText(text(c)).format3(); };
        const QString key = text(0) + QLatin1Char('|') + text(1);
        // Stops at the first missing car, since comparing against an empty object would only add
        // misleading failures.
        ASSERT_TRUE(byCar.contains(key)) << key.toStdString();
        const QJsonObject o = byCar.value(key);
        EXPECT_EQ(o.value("driver").toString(), text(2));
        EXPECT_EQ(o.value("best").toString(), time(3)) << key.toStdString();
        EXPECT_EQ(o.value("bestPax").toString(), time(4)) << key.toStdString();
        const QJsonArray runs = o.value("runs").toArray();
        EXPECT_EQ(runs[0].toObject().value("time").toString(), time(5));
        EXPECT_EQ(runs[0].toObject().value("cones").toInt(), sqlite3_column_int(s, 6));
        EXPECT_EQ(runs[1].toObject().value("time").toString(), time(7));
        EXPECT_EQ(runs[1].toObject().value("cones").toInt(), sqlite3_column_int(s, 8));
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    // Guards the loop itself: if the query failed, no row would be compared and the checks inside
    // would pass unseen.
    EXPECT_EQ(rows, 60);
    // Every row was found in the feed, so equal counts mean that the feed holds no car unknown to
    // the file.
    EXPECT_EQ(byCar.size(), rows);
}

// Compares content and not file times, so any changed byte shows.
QByteArray fileHash(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
}

// Paths out of the server, unknown paths, writes, a huge head: each refused with its status,
// the file untouched, and the server answering the next request as before.
TEST_F(LiveServerTest, RefusesWhatItDoesNotServeAndKeepsAnswering)
{
    makeEvent(20);
    // Taken before the server starts, so its opening of the file is covered as well as the
    // requests.
    const QByteArray hash = fileHash(path_);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    // One header line of 64 KiB, complete with its closing blank line, so the refusal is for size
    // and not for an unfinished request.
    const QByteArray huge = "GET / HTTP/1.1\r\nX-Fill: " + QByteArray(64 * 1024, 'a') + "\r\n\r\n";
    // Sent as raw bytes because a browser would resolve the dots before sending. Climbing paths,
    // also in percent-encoded form, and a target without a leading slash are malformed and get
    // 400. Well-formed paths to nothing get 404, even the event file's real name. Methods that
    // would write get 405, and the oversized head gets 431.
    const std::vector<std::pair<QByteArray, int>> cases = {
        {"GET /../event.db HTTP/1.1\r\n\r\n", 400},
        {"GET /%2e%2e/%2E%2E/etc/passwd HTTP/1.1\r\n\r\n", 400},
        {"GET /cars/.. HTTP/1.1\r\n\r\n", 400},
        {"GET /..%5cevent.db HTTP/1.1\r\n\r\n", 400},
        {"GET event.db HTTP/1.1\r\n\r\n", 400},
        {"GET /event.db HTTP/1.1\r\n\r\n", 404},
        {"GET /car?number=9999&class=ZZ HTTP/1.1\r\n\r\n", 404},
        {"POST /standings.json HTTP/1.1\r\nContent-Length: 4\r\n\r\nDROP", 405},
        {"DELETE / HTTP/1.1\r\n\r\n", 405},
        {"garbage\r\n\r\n", 400},
        {huge, 431},
    };
    for (const auto& [request, status] : cases) {
        const QByteArray answer = live_kit::rawRequest(server.port(), request);
        EXPECT_EQ(live_kit::statusOf(answer), status) << request.left(60).toStdString();
        // A plain request on a fresh connection after each case shows at once which one, if any,
        // upset the server.
        EXPECT_EQ(live_kit::statusOf(live_kit::rawRequest(server.port(), "GET / HTTP/1.1\r\n\r\n")),
                  200);
    }
    ASSERT_TRUE(server.running());
    EXPECT_EQ(fileHash(path_), hash) << "a request changed the event file";
}

// 300 viewers at once: 256 are served, the others told plainly; readers that never read a big
// page hold no more than their window each; and when they are gone the server serves again.
TEST_F(LiveServerTest, ManyClientsAreBoundedInNumberAndMemory)
{
    makeEvent(2000);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    // The baseline is taken after the start and before any client connects, so the later
    // difference is the cost of the connections.
    const qint64 idle = live_kit::residentKiB(server.pid());

    std::vector<std::unique_ptr<live_kit::EventClient>> clients;
    // Held by pointer because the socket handlers capture the client's address, which must not
    // change as the vector grows.
    for (int i = 0; i < 300; ++i)
        clients.push_back(std::make_unique<live_kit::EventClient>(server.port()));
    // Waits for an answer of either kind, served or refused. The clients connect and read only
    // while this loop runs.
    live_kit::waitFor(
        [&] {
            return std::all_of(clients.begin(), clients.end(),
                               [](const auto& c) { return c->status() != 0; });
        },
        10000);
    int served = 0;
    int refused = 0;
    // The two are counted separately, so a client with another status or none makes a sum fall
    // short of 300: 256 + 44.
    for (const auto& c : clients) {
        served += c->status() == 200 ? 1 : 0;
        refused += c->status() == 503 ? 1 : 0;
    }
    EXPECT_EQ(served, 256);
    EXPECT_EQ(refused, 44);
    // Beyond the limit a newcomer is told why, not left hanging.
    const QByteArray full = live_kit::rawRequest(server.port(), "GET / HTTP/1.1\r\n\r\n");
    EXPECT_EQ(live_kit::statusOf(full), 503);
    EXPECT_TRUE(live_kit::bodyOf(full).contains("as many viewers")) << full.toStdString();
    // Destroying the sockets closes them and gives their places back before the next group
    // connects.
    clients.clear();

    // 250 readers of the 2,000-car standings (some MB each) that stop reading at once.
    std::vector<std::unique_ptr<QTcpSocket>> stalled;
    // 250 stays below the limit of 256, which leaves places for the test's own request for the
    // page.
    for (int i = 0; i < 250; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        s->connectToHost(QStringLiteral("127.0.0.1"), server.port());
        stalled.push_back(std::move(s));
    }
    live_kit::waitFor(
        [&] {
            return std::all_of(stalled.begin(), stalled.end(), [](const auto& s) {
                return s->state() == QAbstractSocket::ConnectedState;
            });
        },
        10000);
    for (auto& s : stalled)
        s->write("GET / HTTP/1.1\r\n\r\n");
    // The requests are only queued by write; they go out while the event loop runs in this pause,
    // which also gives the server time to build its answers.
    live_kit::waitFor([] { return false; }, 2000);
    const QByteArray page =
        live_kit::bodyOf(live_kit::rawRequest(server.port(), "GET / HTTP/1.1\r\n\r\n", 10000));
    // Keeps the memory check meaningful: at over 1 MiB a page, 250 whole copies would take more
    // than 250 MiB, well above the limit of 80.
    EXPECT_GT(page.size(), 1024 * 1024) << "the page is smaller than the test assumes";
    // Read while all 250 sockets still exist. The limit of 80 MiB allows about 328 KiB for each of
    // them.
    const qint64 held = live_kit::residentKiB(server.pid());
    // Unbounded, each reader would hold its own page: 250 x several MB.
    EXPECT_LT(held - idle, 80 * 1024) << "idle " << idle << " KiB, with stalled readers " << held;
    std::printf(
        "server memory: %lld KiB idle, %lld KiB with 250 stalled readers of a %lld-byte page\n",
        idle, held, qint64(page.size()));
    stalled.clear();
    // The server needs a moment to notice the closed connections, so the request is repeated; a
    // refused or failed one only means another try. HEAD gets the status without moving the large
    // page.
    EXPECT_TRUE(live_kit::waitFor(
        [&] {
            return live_kit::statusOf(
                       live_kit::rawRequest(server.port(), "HEAD / HTTP/1.1\r\n\r\n")) == 200;
        },
        5000));
}

} // namespace
