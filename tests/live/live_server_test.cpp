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
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrlQuery>
#include <QtEndian>
#include <algorithm>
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

RunTime seconds(double s)
{
    return RunTime::fromTicks(qint64(s * RunTime::kScale + 0.5));
}

class LiveServerTest : public ::testing::Test
{
protected:
    void makeEvent(int entries)
    {
        ASSERT_TRUE(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("event.db"));
        tools::DemoOptions options;
        options.entries = entries;
        options.runs = 2;
        tools::demoEventFile(path_, store::readPaxCsv(store::defaultPaxCsv()), options, false);
    }

    // A car of the event in CarClass order (the first by default), as stored.
    std::pair<QString, QString> firstCar(int offset = 0) const
    {
        sqlite3* db = nullptr;
        sqlite3_open_v2(path_.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(
            db, "SELECT CarNumb, Class FROM Entries ORDER BY CarNumb, Class LIMIT 1 OFFSET ?", -1,
            &s, nullptr);
        sqlite3_bind_int(s, 1, offset);
        sqlite3_step(s);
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

// Whether the page's event stream is open (waiting up to 3 s), and a moment more so that the
// server has it among its streams before a run comes in.
bool eventStreamOpen(Browser& browser)
{
    const bool open = live_kit::waitFor(
        [&] {
            return !browser
                        .evaluate(QStringLiteral(
                            "performance.getEntriesByName(location.origin + '/events').length"))
                        .isUndefined();
        },
        3000);
    live_kit::waitFor([] { return false; }, 300);
    return open;
}

// A time the demo never gives, so the page shows it only after the accept.
constexpr double kNewTime = 31.234;

TEST_F(LiveServerTest, StandingsPageShowsAnAcceptWithinASecondWithoutReload)
{
    makeEvent(40);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    Browser browser;
    if (!browser.started())
        GTEST_SKIP() << browser.problem().toStdString();
    ASSERT_TRUE(browser.open(url(server, "/")));
    browser.evaluate(QStringLiteral("window.notReloaded = true"));
    // The event stream is open before the run comes in.
    ASSERT_TRUE(eventStreamOpen(browser));
    ASSERT_FALSE(
        browser.evaluate(QStringLiteral("document.body.innerText.includes('31.234')")).toBool());

    const auto [number, cls] = firstCar();
    Writer writer(path_);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    writer.accept(number, cls, 2, seconds(kNewTime), 0);
    const bool shown = live_kit::waitFor(
        [&] {
            return browser.evaluate(QStringLiteral("document.body.innerText.includes('31.234')"))
                .toBool();
        },
        3000);
    ASSERT_TRUE(shown) << "the accepted time never showed";
    const double at = browser.evaluate(QStringLiteral("window.liveUpdatedAt")).toDouble();
    EXPECT_LT(at - double(before), 1000.0) << "the page took longer than a second";
    EXPECT_TRUE(browser.evaluate(QStringLiteral("window.notReloaded === true")).toBool())
        << "the page was reloaded";
    // FTD: the new time is the day's fastest, marked as the results page marks it.
    EXPECT_TRUE(browser.evaluate(QStringLiteral("document.body.innerText.includes('FTD 31.234')"))
                    .toBool());
    // Only the classes that changed came (the car's, and the one that held the FTD before),
    // and the page reads as the whole standings freshly loaded.
    const QJsonArray fetched =
        browser
            .evaluate(QStringLiteral("performance.getEntriesByType('resource').map(e => e.name)"
                                     ".filter(n => n.includes('.part'))"))
            .toArray();
    ASSERT_FALSE(fetched.isEmpty());
    for (const QJsonValue f : fetched)
        EXPECT_TRUE(f.toString().contains(QStringLiteral("/standings.part?sections=c-")))
            << f.toString().toStdString();
    const QString updated =
        browser.evaluate(QStringLiteral("document.getElementById('live').innerText")).toString();
    ASSERT_TRUE(browser.open(url(server, "/")));
    EXPECT_EQ(
        browser.evaluate(QStringLiteral("document.getElementById('live').innerText")).toString(),
        updated);
}

TEST_F(LiveServerTest, AnnouncerPageShowsTheCarThatRanAfterARoll)
{
    makeEvent(40);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    Browser browser;
    if (!browser.started())
        GTEST_SKIP() << browser.problem().toStdString();
    ASSERT_TRUE(browser.open(url(server, "/announcer")));
    EXPECT_TRUE(
        browser.evaluate(QStringLiteral("document.body.innerText.includes('No run has come in')"))
            .toBool());
    live_kit::waitFor([] { return false; }, 300);

    const auto [number, cls] = firstCar();
    Writer writer(path_);
    writer.accept(number, cls, 2, seconds(kNewTime), 1);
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
    EXPECT_TRUE(panel.contains(QStringLiteral("31.234"))) << panel.toStdString();
    // Places 1st everywhere and no gap: the day's fastest time, with one cone (2 s) on it.
    const QString overall =
        browser.evaluate(QStringLiteral("document.getElementById('overall').innerText")).toString();
    EXPECT_TRUE(overall.contains(QStringLiteral("Fastest Time of Day: 33.234")))
        << overall.toStdString();
    for (const char* line : {"Ovr Pos\t1", "Delta FTD\t0.000"})
        EXPECT_TRUE(panel.contains(QLatin1String(line))) << line << "\n" << panel.toStdString();

    // The next car to run comes first; the earlier one moves down.
    const auto [other, otherClass] = firstCar(1);
    writer.accept(other, otherClass, 2, seconds(50.0), 0);
    live_kit::waitFor(
        [&] {
            return browser
                       .evaluate(
                           QStringLiteral("document.querySelectorAll('section.panel').length"))
                       .toInt() == 2;
        },
        3000);
    const QString second =
        browser.evaluate(QStringLiteral("document.querySelectorAll('section.panel')[1].innerText"))
            .toString();
    EXPECT_TRUE(second.contains(QStringLiteral("Car Before"))) << second.toStdString();
    EXPECT_TRUE(second.contains(number.trimmed())) << second.toStdString();
}

TEST_F(LiveServerTest, MarkupInTheFileIsShownAsText)
{
    makeEvent(20);
    const auto [number, cls] = firstCar();
    const QString evil = QStringLiteral("<script>window.ran=1</script>");
    Writer(path_).rename(number, cls, evil);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    Browser browser;
    if (!browser.started())
        GTEST_SKIP() << browser.problem().toStdString();
    const QString car = QStringLiteral("/car?number=%1&class=%2").arg(number.trimmed(), cls);
    for (const QString& path :
         {QStringLiteral("/"), QStringLiteral("/cars"), car, "/car/" + number.trimmed()}) {
        ASSERT_TRUE(browser.open(QStringLiteral("http://127.0.0.1:%1").arg(server.port()) + path))
            << path.toStdString();
        EXPECT_TRUE(browser
                        .evaluate(QStringLiteral("document.body.innerText.includes(%1)")
                                      .arg(QStringLiteral("'<script>window.ran=1</script>'")))
                        .toBool())
            << path.toStdString();
        EXPECT_TRUE(browser.evaluate(QStringLiteral("window.ran === undefined")).toBool())
            << path.toStdString();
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

    QHash<QString, QJsonObject> byCar;
    for (const QJsonValue klass : feed.value("classes").toArray()) {
        int place = 0;
        for (const QJsonValue e : klass.toObject().value("entries").toArray()) {
            const QJsonObject o = e.toObject();
            EXPECT_EQ(o.value("place").toInt(), ++place);
            byCar.insert(
                o.value("number").toString() + QLatin1Char('|') + o.value("class").toString(), o);
        }
    }
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(path_.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* s = nullptr;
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
        const auto time = [&](int c) { return RunTime::fromText(text(c)).format3(); };
        const QString key = text(0) + QLatin1Char('|') + text(1);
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
    EXPECT_EQ(rows, 60);
    EXPECT_EQ(byCar.size(), rows);
}

// Takes every run off a car, as if it had not run yet: no times, best times "999.999".
void clearRuns(const QString& file, const QString& number, const QString& cls)
{
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db,
                       "UPDATE Entries SET R1='0', P1=0, R2='0', P2=0, BestTime='999.999', "
                       "BestPax='999.999' WHERE CarNumb=? AND Class=?",
                       -1, &s, nullptr);
    const QByteArray n = number.toUtf8();
    const QByteArray c = cls.toUtf8();
    sqlite3_bind_text(s, 1, n.constData(), -1, SQLITE_STATIC);
    sqlite3_bind_text(s, 2, c.constData(), -1, SQLITE_STATIC);
    sqlite3_step(s);
    sqlite3_finalize(s);
    sqlite3_close(db);
}

// The smallest font size of any text the page shows (the box to type in too), and where.
const char* const kSmallestText = R"((() => {
  let min = 1e9, where = '';
  const seen = (e, text) => {
    const size = parseFloat(getComputedStyle(e).fontSize);
    if (size < min) { min = size; where = e.tagName + ' ' + text.slice(0, 30); }
  };
  const w = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
  while (w.nextNode()) {
    const n = w.currentNode, e = n.parentElement;
    if (n.textContent.trim() && !e.closest('script,style') && e.getClientRects().length)
      seen(e, n.textContent.trim());
  }
  for (const e of document.querySelectorAll('input,button')) seen(e, e.name || 'input');
  return {min: min, where: where};
})())";

// Every figure the page shows as a time: three decimals, or a dash for none.
const char* const kOddTimes = R"((() => Array.from(document.querySelectorAll('.t'))
  .map(e => e.innerText.trim())
  .filter(t => t && !/^((FTD|FTP) )?-?\d+\.\d{3}$/.test(t) && t !== '\u2013'))())";

// What a page names to load: style sheets, icons, images and scripts by address.
const char* const kNamed = R"(Array.from(document.querySelectorAll(
  'link[href],img[src],script[src]')).map(e => new URL(e.href || e.src, location.href).pathname))";

// Each page on a phone and on a laptop screen: nothing wider than the screen, no text under
// 14 px, every time with three decimals, and everything the page loads or names answering 200.
TEST_F(LiveServerTest, EveryPageFitsAPhoneAndALaptop)
{
    makeEvent(300);
    const auto [idle, idleClass] = firstCar(7);
    clearRuns(path_, idle, idleClass);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    Browser browser;
    if (!browser.started())
        GTEST_SKIP() << browser.problem().toStdString();
    // Three cars run, so the announcer shows its panels.
    Writer writer(path_);
    for (int i = 0; i < 3; ++i) {
        const auto [number, cls] = firstCar(i);
        writer.accept(number, cls, 2, seconds(45.5 + i), i);
    }
    ASSERT_TRUE(live_kit::waitFor(
        [&] {
            return live_kit::bodyOf(
                       live_kit::rawRequest(server.port(), "GET /announcer.part HTTP/1.1\r\n\r\n"))
                       .count("<section class=\"panel") == 3;
        },
        3000));
    const auto [number, cls] = firstCar(3);
    // The idle car by number and class: its number may run in another class too.
    QUrlQuery idleCar;
    idleCar.addQueryItem(QStringLiteral("number"), idle.trimmed());
    idleCar.addQueryItem(QStringLiteral("class"), idleClass);
    const QString shots = qEnvironmentVariable("VANTOR_SCREENSHOTS");
    const std::vector<std::pair<int, int>> sizes = {
        {360, 740}, {390, 844}, {430, 932}, {1280, 800}};
    const std::vector<std::pair<const char*, QString>> pages = {
        {"standings", QStringLiteral("/")},
        {"announcer", QStringLiteral("/announcer")},
        {"cars", QStringLiteral("/cars")},
        {"car", "/car/" + number.trimmed()},
        {"idle-car", "/car?" + idleCar.toString(QUrl::FullyEncoded)},
        {"poster", QStringLiteral("/poster")},
        {"pax", QStringLiteral("/pax")},
        {"overall", QStringLiteral("/overall")},
    };
    for (const auto& [width, height] : sizes) {
        ASSERT_TRUE(browser.setViewport(width, height)) << browser.problem().toStdString();
        for (const auto& [name, path] : pages) {
            const std::string where = path.toStdString() + " at " + std::to_string(width);
            ASSERT_TRUE(
                browser.open(QStringLiteral("http://127.0.0.1:%1").arg(server.port()) + path))
                << where;
            EXPECT_LE(
                browser.evaluate(QStringLiteral("document.documentElement.scrollWidth")).toInt(),
                browser.evaluate(QStringLiteral("window.innerWidth")).toInt())
                << where;
            const QJsonObject smallest = browser.evaluate(QLatin1String(kSmallestText)).toObject();
            EXPECT_GE(smallest.value("min").toDouble(), 14.0)
                << where << ": " << smallest.value("where").toString().toStdString();
            const QJsonArray odd = browser.evaluate(QLatin1String(kOddTimes)).toArray();
            EXPECT_TRUE(odd.isEmpty())
                << where << ": " << QJsonDocument(odd).toJson().toStdString();
            EXPECT_FALSE(
                browser.evaluate(QStringLiteral("document.body.innerText.includes('999.999')"))
                    .toBool())
                << where;
            for (const Browser::Answer& a : browser.answers())
                EXPECT_EQ(a.status, 200) << where << ": " << a.url.toStdString();
            for (const QJsonValue named : browser.evaluate(QLatin1String(kNamed)).toArray()) {
                const QByteArray request = "GET " + named.toString().toUtf8() + " HTTP/1.1\r\n\r\n";
                EXPECT_EQ(live_kit::statusOf(live_kit::rawRequest(server.port(), request)), 200)
                    << where << ": " << named.toString().toStdString();
            }
            if (!shots.isEmpty())
                browser.screenshot(QStringLiteral("%1/%2-%3x%4.png")
                                       .arg(shots, QLatin1String(name))
                                       .arg(width)
                                       .arg(height));
        }
    }
    // What the browser asks for on its own is there too.
    EXPECT_EQ(live_kit::statusOf(
                  live_kit::rawRequest(server.port(), "GET /favicon.ico HTTP/1.1\r\n\r\n")),
              200);
}

// A car that has not run: a dash for its times, no gap, and nowhere a 999.999.
TEST_F(LiveServerTest, CarWithoutARunShowsADash)
{
    makeEvent(30);
    const auto [idle, idleClass] = firstCar(2);
    clearRuns(path_, idle, idleClass);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    Browser browser;
    if (!browser.started())
        GTEST_SKIP() << browser.problem().toStdString();
    ASSERT_TRUE(browser.open(
        QStringLiteral("http://127.0.0.1:%1/car/%2").arg(server.port()).arg(idle.trimmed())));
    const QString runs =
        browser.evaluate(QStringLiteral("document.getElementById('live').innerText")).toString();
    EXPECT_TRUE(runs.contains(QStringLiteral("Best \u2013, Pax \u2013"))) << runs.toStdString();
    ASSERT_TRUE(browser.open(QStringLiteral("http://127.0.0.1:%1/").arg(server.port())));
    // Its row in its class: the number links to the car; the row holds no gap.
    const QString row =
        browser
            .evaluate(QStringLiteral("Array.from(document.querySelectorAll('section.class li'))"
                                     ".find(e => e.querySelector('a.no').textContent === '%1')"
                                     ".innerText")
                          .arg(idle.trimmed()))
            .toString();
    EXPECT_TRUE(row.contains(QStringLiteral("Best \u2013"))) << row.toStdString();
    EXPECT_TRUE(row.contains(QStringLiteral("PAX \u2013"))) << row.toStdString();
    EXPECT_FALSE(row.contains(QStringLiteral("Gap"))) << row.toStdString();
}

// What zbarimg reads in a picture of a QR code; empty when it reads none.
QString readQr(const QString& png)
{
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
    zbar.waitForFinished(10000);
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

// The QR code printed in the terminal (half blocks, two rows of modules to a character) as a
// picture, eight pixels a module.
QImage terminalCode(const QString& printed)
{
    QStringList rows;
    for (const QString& line : printed.split(QLatin1Char('\n')))
        if (!line.isEmpty() && line.size() > 20 &&
            std::all_of(line.begin(), line.end(), [](QChar c) {
                return c == u' ' || c == QChar(0x2580) || c == QChar(0x2584) || c == QChar(0x2588);
            }))
            rows << line;
    if (rows.isEmpty())
        return {};
    constexpr int kScale = 8;
    QImage img(int(rows.front().size()) * kScale, int(rows.size()) * 2 * kScale,
               QImage::Format_Grayscale8);
    img.fill(255);
    for (int y = 0; y < rows.size(); ++y)
        for (int x = 0; x < rows[y].size(); ++x) {
            const QChar c = rows[y][x];
            const bool top = c == QChar(0x2580) || c == QChar(0x2588);
            const bool bottom = c == QChar(0x2584) || c == QChar(0x2588);
            for (int half = 0; half < 2; ++half)
                if (half == 0 ? top : bottom)
                    for (int dy = 0; dy < kScale; ++dy)
                        for (int dx = 0; dx < kScale; ++dx)
                            img.setPixel(x * kScale + dx, (y * 2 + half) * kScale + dy, 0);
        }
    return img;
}

// `vantor serve` prints the address to open and its QR code; the code in the terminal, the one
// served as "/qr.svg" and the poster's all read as that address.
TEST_F(LiveServerTest, PrintsTheAddressWithACodeThatReadsAsIt)
{
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("rsvg-convert")).isEmpty())
        GTEST_SKIP() << "zbarimg (zbar-tools) or rsvg-convert (librsvg2-bin) is not installed";
    makeEvent(10);
    ServeProcess server(path_, {QStringLiteral("--event-name"), QStringLiteral("Spring <Sprint>")});
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    const QString address = QStringLiteral("http://127.0.0.1:%1/").arg(server.port());
    ASSERT_TRUE(live_kit::waitFor([&] { return terminalCode(server.printed()).width() > 0; }, 3000))
        << server.printed().toStdString();
    const QString printed = server.printed();
    EXPECT_TRUE(printed.contains(QStringLiteral("Address to open: ") + address))
        << printed.toStdString();

    const QString terminalPng = dir_.filePath(QStringLiteral("terminal.png"));
    ASSERT_TRUE(terminalCode(printed).save(terminalPng));
    EXPECT_EQ(readQr(terminalPng), address);

    const QByteArray svg = live_kit::rawRequest(server.port(), "GET /qr.svg HTTP/1.1\r\n\r\n");
    ASSERT_EQ(live_kit::statusOf(svg), 200);
    EXPECT_TRUE(svg.contains("Content-Type: image/svg+xml"));
    QFile svgFile(dir_.filePath(QStringLiteral("qr.svg")));
    ASSERT_TRUE(svgFile.open(QIODevice::WriteOnly));
    svgFile.write(live_kit::bodyOf(svg));
    svgFile.close();
    const QString svgPng = dir_.filePath(QStringLiteral("qr.png"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("rsvg-convert"),
                                {QStringLiteral("-w"), QStringLiteral("400"), QStringLiteral("-o"),
                                 svgPng, svgFile.fileName()}),
              0);
    EXPECT_EQ(readQr(svgPng), address);

    const QByteArray poster =
        live_kit::bodyOf(live_kit::rawRequest(server.port(), "GET /poster HTTP/1.1\r\n\r\n"));
    EXPECT_TRUE(poster.contains("<h1>Spring &lt;Sprint&gt;</h1>")) << poster.constData();
    EXPECT_TRUE(poster.contains("<img src=\"/qr.svg\"")) << poster.constData();
    EXPECT_TRUE(poster.contains("<p class=\"address\">" + address.toUtf8() + "</p>"))
        << poster.constData();
}

// Listening on every address, it names the machine's own addresses, each of which answers.
TEST_F(LiveServerTest, OnEveryAddressEachOneToOpenAnswers)
{
    makeEvent(10);
    ServeProcess server(path_, {QStringLiteral("--listen"), QStringLiteral("0.0.0.0:0")});
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    live_kit::waitFor([&] { return server.printed().contains(QStringLiteral("\u2588")); }, 3000);
    const QRegularExpression line(QStringLiteral("Address to open: http://([0-9.]+):(\\d+)/"));
    int addresses = 0;
    for (auto m = line.globalMatch(server.printed()); m.hasNext();) {
        const QRegularExpressionMatch one = m.next();
        ++addresses;
        EXPECT_NE(one.captured(1), QStringLiteral("0.0.0.0"));
        EXPECT_EQ(one.captured(2).toUInt(), server.port());
        QTcpSocket socket;
        socket.connectToHost(one.captured(1), server.port());
        ASSERT_TRUE(socket.waitForConnected(3000)) << one.captured(1).toStdString();
        socket.write("GET / HTTP/1.1\r\n\r\n");
        QByteArray answer;
        while (socket.waitForReadyRead(3000))
            answer += socket.readAll();
        EXPECT_EQ(live_kit::statusOf(answer), 200) << one.captured(1).toStdString();
    }
    EXPECT_GE(addresses, 1) << server.printed().toStdString();
}

// A number that runs in two classes (two drivers of one car): its page shows both cars, and
// the class picks one.
TEST_F(LiveServerTest, MyCarByNumberShowsEachClassItRunsIn)
{
    makeEvent(30);
    const auto [number, cls] = firstCar(0);
    int other = 1;
    while (firstCar(other).second == cls)
        ++other;
    const auto [otherNumber, otherClass] = firstCar(other);
    sqlite3* db = nullptr;
    sqlite3_open_v2(path_.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "UPDATE Entries SET CarNumb=? WHERE CarNumb=? AND Class=?", -1, &st,
                       nullptr);
    const QByteArray n = number.toUtf8(), o = otherNumber.toUtf8(), c = otherClass.toUtf8();
    sqlite3_bind_text(st, 1, n.constData(), -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 2, o.constData(), -1, SQLITE_STATIC);
    sqlite3_bind_text(st, 3, c.constData(), -1, SQLITE_STATIC);
    ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
    sqlite3_finalize(st);
    sqlite3_close(db);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    const auto get = [&](const QString& path) {
        return live_kit::bodyOf(
            live_kit::rawRequest(server.port(), "GET " + path.toUtf8() + " HTTP/1.1\r\n\r\n"));
    };
    const QByteArray both = get("/car/" + number.trimmed());
    EXPECT_EQ(both.count("<section class=\"mycar\">"), 2) << both.constData();
    for (const QString& k : {cls, otherClass})
        EXPECT_TRUE(both.contains("<h2>" + number.toUtf8() + ' ' + k.toUtf8() + "</h2>"))
            << k.toStdString();
    // What the box sends goes on to the address a driver bookmarks; a number typed wrong is
    // said in words.
    const QByteArray typed = live_kit::rawRequest(
        server.port(), "GET /car?number=%20" + number.trimmed().toUtf8() + " HTTP/1.1\r\n\r\n");
    EXPECT_EQ(live_kit::statusOf(typed), 303);
    EXPECT_TRUE(typed.contains("\r\nLocation: /car/" + number.trimmed().toUtf8() + "\r\n"))
        << typed.constData();
    const QByteArray wrong =
        live_kit::rawRequest(server.port(), "GET /car/%3Cb%3E99 HTTP/1.1\r\n\r\n");
    EXPECT_EQ(live_kit::statusOf(wrong), 404);
    EXPECT_TRUE(wrong.contains("There is no car &lt;b&gt;99 in this event.")) << wrong.constData();
    const QByteArray one = get("/car?number=" + number.trimmed() + "&class=" + otherClass);
    EXPECT_EQ(one.count("<section class=\"mycar\">"), 1) << one.constData();
    EXPECT_TRUE(one.contains("<h2>" + number.toUtf8() + ' ' + otherClass.toUtf8() + "</h2>"));
}

// A big page goes compressed to a client that takes "deflate", and reads as the plain one.
TEST_F(LiveServerTest, BigPagesGoCompressedToAClientThatTakesThem)
{
    makeEvent(300);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    for (const char* path :
         {"/", "/standings.part", "/pax", "/overall", "/cars", "/standings.json"}) {
        const QByteArray get = QByteArray("GET ") + path + " HTTP/1.1\r\n";
        const QByteArray plain = live_kit::rawRequest(server.port(), get + "\r\n");
        const QByteArray packed =
            live_kit::rawRequest(server.port(), get + "Accept-Encoding: gzip, deflate, br\r\n\r\n");
        ASSERT_EQ(live_kit::statusOf(packed), 200) << path;
        EXPECT_FALSE(plain.contains("Content-Encoding")) << path;
        EXPECT_TRUE(packed.contains("Content-Encoding: deflate\r\n")) << path;
        const QByteArray body = live_kit::bodyOf(packed);
        EXPECT_LT(body.size(), live_kit::bodyOf(plain).size() / 4) << path;
        // qUncompress takes the zlib stream behind the length it would have written itself.
        QByteArray sized(4, '\0');
        qToBigEndian(quint32(live_kit::bodyOf(plain).size()), sized.data());
        EXPECT_EQ(qUncompress(sized + body), live_kit::bodyOf(plain)) << path;
    }
}

// The PAX and the best-time orders, each a page of its own, take an accept as the standings do.
TEST_F(LiveServerTest, OrderPagesShowAnAcceptWithoutReload)
{
    makeEvent(40);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    Browser browser;
    if (!browser.started())
        GTEST_SKIP() << browser.problem().toStdString();
    Writer writer(path_);
    const std::vector<std::pair<const char*, double>> pages = {{"/pax", 30.111},
                                                               {"/overall", 29.222}};
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const auto& [path, time] = pages[i];
        ASSERT_TRUE(browser.open(url(server, path)));
        browser.evaluate(QStringLiteral("window.notReloaded = true"));
        ASSERT_TRUE(eventStreamOpen(browser)) << path;
        const auto [number, cls] = firstCar(int(i));
        writer.accept(number, cls, 2, seconds(time), 0);
        const QString shown = QString::number(time, 'f', 3);
        EXPECT_TRUE(live_kit::waitFor(
            [&] {
                return browser
                    .evaluate(
                        QStringLiteral("document.getElementById('live').innerText.includes('%1')")
                            .arg(shown))
                    .toBool();
            },
            3000))
            << path;
        EXPECT_TRUE(browser.evaluate(QStringLiteral("window.notReloaded === true")).toBool())
            << path;
    }
}

// A driver's own page takes the accept of its run within a second, places and all.
TEST_F(LiveServerTest, MyCarPageShowsAnAcceptWithinASecondWithoutReload)
{
    makeEvent(40);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    Browser browser;
    if (!browser.started())
        GTEST_SKIP() << browser.problem().toStdString();
    const auto [number, cls] = firstCar(5);
    // The driver types the number into the box on the standings and lands on the address to
    // bookmark.
    ASSERT_TRUE(browser.open(url(server, "/")));
    browser.evaluate(QStringLiteral("document.querySelector('form.find input').value = '%1';"
                                    "document.querySelector('form.find').submit()")
                         .arg(number.trimmed()));
    ASSERT_TRUE(live_kit::waitFor(
        [&] {
            return browser.evaluate(QStringLiteral("location.pathname + document.readyState"))
                       .toString() == "/car/" + number.trimmed() + "complete";
        },
        5000))
        << browser.evaluate(QStringLiteral("location.href")).toString().toStdString();
    browser.evaluate(QStringLiteral("window.notReloaded = true"));
    ASSERT_TRUE(eventStreamOpen(browser));
    Writer writer(path_);
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    writer.accept(number, cls, 2, seconds(kNewTime), 0);
    ASSERT_TRUE(live_kit::waitFor(
        [&] {
            return browser.evaluate(QStringLiteral("document.body.innerText.includes('31.234')"))
                .toBool();
        },
        3000))
        << "the accepted time never showed";
    EXPECT_LT(browser.evaluate(QStringLiteral("window.liveUpdatedAt")).toDouble() - double(before),
              1000.0);
    EXPECT_TRUE(browser.evaluate(QStringLiteral("window.notReloaded === true")).toBool());
    // The day's fastest time: first everywhere, nobody ahead.
    const QString places =
        browser.evaluate(QStringLiteral("document.querySelector('.places').innerText")).toString();
    for (const char* row :
         {"Place in class\t1 of", "Place by PAX\t1 of 40", "Place overall\t1 of 40",
          "Gap to the car ahead\t\u2013", "Gap to the class leader\t\u2013"})
        EXPECT_TRUE(places.contains(QString::fromUtf8(row))) << row << "\n" << places.toStdString();
}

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
    const QByteArray hash = fileHash(path_);
    ServeProcess server(path_);
    ASSERT_TRUE(server.started()) << server.output().toStdString();
    const QByteArray huge = "GET / HTTP/1.1\r\nX-Fill: " + QByteArray(64 * 1024, 'a') + "\r\n\r\n";
    const std::vector<std::pair<QByteArray, int>> cases = {
        {"GET /../event.db HTTP/1.1\r\n\r\n", 400},
        {"GET /%2e%2e/%2E%2E/etc/passwd HTTP/1.1\r\n\r\n", 400},
        {"GET /cars/.. HTTP/1.1\r\n\r\n", 400},
        {"GET /..%5cevent.db HTTP/1.1\r\n\r\n", 400},
        {"GET event.db HTTP/1.1\r\n\r\n", 400},
        {"GET /event.db HTTP/1.1\r\n\r\n", 404},
        {"GET /car?number=9999&class=ZZ HTTP/1.1\r\n\r\n", 404},
        {"GET /car/9999 HTTP/1.1\r\n\r\n", 404},
        {"POST /standings.json HTTP/1.1\r\nContent-Length: 4\r\n\r\nDROP", 405},
        {"DELETE / HTTP/1.1\r\n\r\n", 405},
        {"garbage\r\n\r\n", 400},
        {huge, 431},
    };
    for (const auto& [request, status] : cases) {
        const QByteArray answer = live_kit::rawRequest(server.port(), request);
        EXPECT_EQ(live_kit::statusOf(answer), status) << request.left(60).toStdString();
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

    // 250 readers of the 2,000-car standings (most of a MB each) that stop reading at once, on a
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
    EXPECT_GT(page.size(), 512 * 1024) << "the page is smaller than the test assumes";
    const qint64 held = live_kit::residentKiB(server.pid());
    // Unbounded, each reader would hold its own page: 250 x most of a MB.
    EXPECT_LT(held - idle, 80 * 1024) << "idle " << idle << " KiB, with stalled readers " << held;
    std::printf(
        "server memory: %lld KiB idle, %lld KiB with 250 stalled readers of a %lld-byte page\n",
        idle, held, qint64(page.size()));
    stalled.clear();
    EXPECT_TRUE(servesAgain(server));
}

} // namespace
