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
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <unistd.h>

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

// A client that ends its sending side once the request is sent (socat without shut-none,
// `nc -N`, many scripts) still reads: it gets the same whole answer as one that keeps its side
// open, the pages of over 64 KiB too.
TEST_F(LiveServerTest, ClientThatEndsItsSendingSideGetsTheWholeAnswer)
{
    makeEvent(200);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    const std::vector<std::pair<const char*, bool>> cases = {
        // path, bigger than 64 KiB on this event
        {"/", true},
        {"/standings", true},
        {"/standings.part", true},
        {"/standings.json", true},
        {"/cars", false},
        {"/nothing-here", false},
    };
    for (const auto& [path, big] : cases) {
        const QByteArray request = "GET " + QByteArray(path) + " HTTP/1.1\r\nHost: paddock\r\n\r\n";
        const QByteArray whole = live_kit::rawRequest(server.port(), request);
        ASSERT_TRUE(live_kit::statusOf(whole) == 200 || live_kit::statusOf(whole) == 404) << path;
        EXPECT_EQ(whole.size() > 64 * 1024, big) << path << ": " << whole.size() << " bytes";
        const QByteArray half = live_kit::plainRequest(server.port(), request, true).bytes;
        EXPECT_EQ(half.size(), whole.size()) << path;
        EXPECT_TRUE(half == whole) << path << ": another answer";
    }
}

// A device may hold 16 connections: the next is told why, other devices are served, and the
// places come free as its connections close, so a phone reloading its page is never locked out.
// An event stream whose client has ended its sending side goes on, and its place too comes free
// once the client has gone and an event finds it gone.
TEST_F(LiveServerTest, ConnectionsOfOneDeviceAreBoundedAndFreedAsTheyClose)
{
    makeEvent(40);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    const QHostAddress phone(QStringLiteral("127.0.0.3"));
    const QHostAddress other(QStringLiteral("127.0.0.4"));
    const QByteArray page = "GET /standings.json HTTP/1.1\r\n\r\n";
    const auto openStreams = [&] {
        std::vector<std::unique_ptr<live_kit::EventClient>> streams;
        for (int i = 0; i < 16; ++i)
            streams.push_back(std::make_unique<live_kit::EventClient>(server.port(), phone));
        live_kit::waitFor(
            [&] {
                return std::all_of(streams.begin(), streams.end(), [](const auto& c) {
                    return c->status() != 0 && (!c->open() || c->events() > 0);
                });
            },
            5000);
        return streams;
    };
    const auto servedStreams = [](const auto& streams) {
        return std::count_if(streams.begin(), streams.end(),
                             [](const auto& c) { return c->open() && c->events() > 0; });
    };

    auto streams = openStreams();
    ASSERT_EQ(servedStreams(streams), 16);
    const live_kit::PlainAnswer refused = live_kit::plainRequest(server.port(), page, false, phone);
    EXPECT_EQ(live_kit::statusOf(refused.bytes), 503);
    EXPECT_TRUE(live_kit::bodyOf(refused.bytes).contains("connections"))
        << refused.bytes.toStdString();
    EXPECT_FALSE(refused.reset) << "the refusal ended in a reset";
    EXPECT_EQ(live_kit::statusOf(live_kit::rawRequest(server.port(), page, 5000, other)), 200);

    // Half of them end their sending side; the next state still reaches all 16.
    for (int i = 0; i < 8; ++i)
        ::shutdown(int(streams[std::size_t(i)]->socket().socketDescriptor()), SHUT_WR);
    const auto [number, cls] = firstCar();
    Writer writer(path_);
    writer.accept(number, cls, 2, seconds(kNewTime), 0);
    EXPECT_TRUE(live_kit::waitFor(
        [&] {
            return std::all_of(streams.begin(), streams.end(),
                               [](const auto& c) { return c->events() > 1; });
        },
        5000))
        << "a stream that ended its sending side was cut";
    EXPECT_EQ(live_kit::statusOf(live_kit::rawRequest(server.port(), page, 5000, phone)), 503)
        << "a half-closed stream gave up its place while its client still read";

    // The phone closes every page (as a reload does) and opens them again.
    for (auto& c : streams)
        c->socket().close();
    streams.clear();
    writer.accept(number, cls, 3, seconds(kNewTime), 0); // finds the half-closed ones gone
    // Each try a reload of every page, until all 16 are served again.
    bool servedAgain = false;
    live_kit::waitFor(
        [&] {
            if (!servedAgain) {
                streams.clear();
                streams = openStreams();
                servedAgain = servedStreams(streams) == 16;
            }
            return servedAgain;
        },
        5000);
    EXPECT_TRUE(servedAgain) << "places of closed connections were kept: " << servedStreams(streams)
                             << " served";
}

// 300 connections from one address that send their request a byte a second: 16 hold a place
// until the deadline of the request head and are told 408, the others are told 503 at once
// (never reset), and other devices are served all the while; then the address is served again.
TEST_F(LiveServerTest, SlowConnectionsOfOneDeviceLockNoOtherDeviceOut)
{
    makeEvent(200);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    const QByteArray head = "GET / HTTP/1.1\r\nHost: paddock\r\n\r\n";
    struct Slow
    {
        QTcpSocket socket;
        QByteArray answer;
        qsizetype sent = 0;
    };
    std::vector<std::unique_ptr<Slow>> slow;
    const auto drip = [&](Slow& s) {
        if (s.answer.isEmpty() && s.sent < head.size() &&
            s.socket.state() == QAbstractSocket::ConnectedState)
            s.socket.write(head.mid(s.sent++, 1));
    };
    for (int i = 0; i < 300; ++i) {
        auto s = std::make_unique<Slow>();
        Slow* p = s.get();
        QObject::connect(&p->socket, &QTcpSocket::readyRead, &p->socket,
                         [p] { p->answer += p->socket.readAll(); });
        QObject::connect(&p->socket, &QTcpSocket::connected, &p->socket, [&drip, p] { drip(*p); });
        p->socket.connectToHost(QStringLiteral("127.0.0.1"), server.port());
        slow.push_back(std::move(s));
    }
    QTimer second;
    QObject::connect(&second, &QTimer::timeout, [&] {
        for (auto& s : slow)
            drip(*s);
    });
    second.start(1000);
    const auto told = [&](int status) {
        return int(std::count_if(slow.begin(), slow.end(), [&](const auto& s) {
            return live_kit::statusOf(s->answer) == status;
        }));
    };

    EXPECT_TRUE(live_kit::waitFor([&] { return told(503) == 300 - 16; }, 4000))
        << told(503) << " told 503";
    const QHostAddress other(QStringLiteral("127.0.0.2"));
    int served = 0;
    for (const char* path : {"/", "/standings.json", "/announcer", "/cars"})
        served += live_kit::statusOf(live_kit::rawRequest(
                      server.port(), "GET " + QByteArray(path) + " HTTP/1.1\r\n\r\n", 5000,
                      other)) == 200;
    EXPECT_EQ(told(408), 0) << "the slow ones were let go before the other device was served";
    EXPECT_EQ(served, 4) << "another device was locked out";

    EXPECT_TRUE(live_kit::waitFor([&] { return told(408) + told(503) == 300; }, 15000));
    EXPECT_EQ(told(408), 16);
    EXPECT_EQ(told(503), 300 - 16);
    for (const auto& s : slow)
        if (live_kit::statusOf(s->answer) == 503) {
            EXPECT_TRUE(live_kit::bodyOf(s->answer).contains("connections"))
                << s->answer.toStdString();
            break;
        }
    EXPECT_EQ(live_kit::statusOf(live_kit::rawRequest(server.port(), head)), 200);
}

// Whether the server answers again within a few seconds, once a test's clients have gone.
bool servesAgain(const ServeProcess& server)
{
    return live_kit::waitFor(
        [&] {
            return live_kit::statusOf(
                       live_kit::rawRequest(server.port(), "HEAD / HTTP/1.1\r\n\r\n")) == 200;
        },
        5000);
}

// A flood of connections that never send nor read, from many devices: each answered one waits
// a while for its client to close, but only so many wait at once, so the server's descriptors
// stay bounded (past the system's limit it could accept no one again).
TEST_F(LiveServerTest, AFloodOfSilentConnectionsHoldsBoundedDescriptors)
{
    makeEvent(20);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    const auto descriptors = [&] {
        return QDir(QStringLiteral("/proc/%1/fd").arg(server.pid()))
            .entryList(QDir::Files | QDir::System)
            .size();
    };
    const qsizetype before = descriptors();
    std::vector<int> flood;
    for (int i = 0; i < 600; ++i) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(live_kit::device(3, i).toIPv4Address());
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(server.port());
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local), 0);
        ASSERT_EQ(::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to), 0);
        flood.push_back(fd);
    }
    // All are in once the 344 beyond the 256 served have their answer.
    const auto answered = [&] {
        std::vector<pollfd> p;
        for (const int fd : flood)
            p.push_back({fd, POLLIN, 0});
        return ::poll(p.data(), p.size(), 0);
    };
    EXPECT_TRUE(live_kit::waitFor([&] { return answered() >= 600 - 256; }, 4000)) << answered();
    const qsizetype held = descriptors() - before;
    // 256 served (waiting for their request) and at most 256 answered ones waiting to close.
    EXPECT_LE(held, 256 + 256) << held;
    EXPECT_GE(held, 256) << held;
    for (const int fd : flood)
        ::close(fd);
    EXPECT_TRUE(servesAgain(server));
}

// 300 viewers at once: 256 are served, the others told plainly; readers that never read a big
// page make the server hold no copy of its own for them; and when they are gone the server
// serves again.
TEST_F(LiveServerTest, ManyClientsAreBoundedInNumberAndMemory)
{
    makeEvent(2000);
    {
        ServeProcess server(path_);
        ASSERT_TRUE(server.started()) << server.output().toStdString();
        // From devices of 16 connections each, so that only the limit on all of them is met.
        auto clients = live_kit::eventClients(server.port(), 300);
        live_kit::waitFor(
            [&] {
                return std::all_of(clients.begin(), clients.end(),
                                   [](const auto& c) { return c->status() != 0; });
            },
            10000);
        int served = 0;
        int refused = 0;
        for (const auto& c : clients) {
            served += c->status() == 200 ? 1 : 0;
            refused += c->status() == 503 ? 1 : 0;
        }
        EXPECT_EQ(served, 256);
        EXPECT_EQ(refused, 44);
        // Beyond the limit a newcomer is told why, not left hanging, and not reset (which can
        // cost the client the answer) for the request it sent before it was read.
        const live_kit::PlainAnswer full =
            live_kit::plainRequest(server.port(), "GET / HTTP/1.1\r\n\r\n");
        EXPECT_EQ(live_kit::statusOf(full.bytes), 503);
        EXPECT_TRUE(live_kit::bodyOf(full.bytes).contains("as many viewers"))
            << full.bytes.toStdString();
        EXPECT_FALSE(full.reset) << "the refusal ended in a reset";
        clients.clear();
        EXPECT_TRUE(servesAgain(server));
    }

    // 250 readers of the 2,000-car standings (some MB each) that stop reading at once, on a
    // server of their own, so that none waits for the places of the streams above.
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    const qint64 idle = live_kit::residentKiB(server.pid());
    std::vector<std::unique_ptr<QTcpSocket>> stalled;
    for (int i = 0; i < 250; ++i) {
        auto s = std::make_unique<QTcpSocket>();
        s->setSocketOption(QAbstractSocket::ReceiveBufferSizeSocketOption, 4096);
        s->setReadBufferSize(4096); // nor does the socket read on by itself
        s->bind(live_kit::device(2, i));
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
    EXPECT_TRUE(live_kit::waitFor(
        [&] {
            return std::all_of(stalled.begin(), stalled.end(), [](const auto& s) {
                return live_kit::statusOf(s->peek(12)) == 200;
            });
        },
        10000))
        << "not every reader was served";
    const QByteArray page =
        live_kit::bodyOf(live_kit::rawRequest(server.port(), "GET / HTTP/1.1\r\n\r\n", 10000));
    EXPECT_GT(page.size(), 1024 * 1024) << "the page is smaller than the test assumes";
    const qint64 held = live_kit::residentKiB(server.pid());
    // Unbounded, each reader would hold its own page: 250 x several MB.
    EXPECT_LT(held - idle, 80 * 1024) << "idle " << idle << " KiB, with stalled readers " << held;
    std::printf(
        "server memory: %lld KiB idle, %lld KiB with 250 stalled readers of a %lld-byte page\n",
        idle, held, qint64(page.size()));
    stalled.clear();
    EXPECT_TRUE(servesAgain(server));
}

} // namespace
