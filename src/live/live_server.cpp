#include "live/live_server.h"

#include "live/live_markup.h"

#include "shell/clock.h"
#include "shell/qr_code.h"
#include "store/db_error.h"
#include "store/event_database.h"
#include "store/event_handles.h"
#include "store/text_rules.h"

#include <QDateTime>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkInterface>
#include <cstdio>

namespace live {

namespace {

constexpr int kShownLastCars = 3;

// Kept only for comparison: rebuild() sees a new run, a corrected time or another cone count as a
// difference between two such texts.
QString runsOf(const results::ResultRow& r)
{
    QString text;
    for (std::size_t i = 0; i < r.runs.size(); ++i)
        text +=
            r.runs[i].format3() + QLatin1Char('/') + QString::number(r.cones[i]) + QLatin1Char(' ');
    return text;
}

Response html(const QByteArray& body, const QByteArray& charset, qint64 version)
{
    return {200,   "text/html; charset=" + charset,
            body,  "X-Live-Version: " + QByteArray::number(version) + "\r\n",
            false, {}};
}

Response notFound()
{
    return {404, "text/plain; charset=utf-8", "There is no such page.\n", {}, false, {}};
}

} // namespace

QString urlOf(const QHostAddress& address, quint16 port)
{
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + address.toString() + QLatin1Char(']')
                             : address.toString();
    return QStringLiteral("http://%1:%2/").arg(host).arg(port);
}

QStringList shownAddresses(const QHostAddress& listening, quint16 port)
{
    if (listening != QHostAddress::AnyIPv4 && listening != QHostAddress::Any &&
        listening != QHostAddress::AnyIPv6)
        return {urlOf(listening, port)};
    // A phone on the paddock's network reaches the machine by an IPv4 address of an interface
    // that is up; loopback and link-local ones are of no use to it.
    QStringList urls;
    for (const QNetworkInterface& i : QNetworkInterface::allInterfaces()) {
        if (!i.flags().testFlag(QNetworkInterface::IsUp) ||
            !i.flags().testFlag(QNetworkInterface::IsRunning) ||
            i.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry& e : i.addressEntries()) {
            const QHostAddress a = e.ip();
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLinkLocal())
                urls += urlOf(a, port);
        }
    }
    if (urls.isEmpty())
        urls += urlOf(QHostAddress(QHostAddress::LocalHost), port);
    return urls;
}

LiveServer::LiveServer(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)),
      http_([this](const Request& r) { return handle(r); })
{
    store::OpenEventDatabaseReadOnly(options_.eventFile);
    dataVersion_ = store::dbEvent->dataVersion();
    rebuild();
    poll_.setInterval(options_.pollMs);
    connect(&poll_, &QTimer::timeout, this, [this] {
        poll();
        watch(); // a log made anew, a server's connection made again
    });
    poll_.start();
    recheck_.setSingleShot(true);
    connect(&recheck_, &QTimer::timeout, this, &LiveServer::noticed);
    watch();
    keepAlive_.setInterval(options_.keepAliveMs);
    connect(&keepAlive_, &QTimer::timeout, this, [this] { http_.broadcast(stateEvent()); });
    keepAlive_.start();
}

LiveServer::~LiveServer()
{
    store::CloseEventDatabase();
}

bool LiveServer::listen(const QHostAddress& address, quint16 port)
{
    if (!http_.listen(address, port))
        return false;
    addresses_ = shownAddresses(address, http_.port());
    qrSvg_ = shell::QrCode(addresses_.front().toUtf8()).svg();
    return true;
}

bool LiveServer::poll()
{
    try {
        const std::int64_t now = store::dbEvent->dataVersion();
        failing_ = false;
        if (now == dataVersion_)
            return false;
        dataVersion_ = now;
        if (!rebuild())
            return false;
        http_.broadcast(stateEvent());
        keepAlive_.start(); // a quiet stream is counted from the last event
        poll_.start();      // the next look is counted from this one
        return true;
    } catch (const std::exception& e) {
        // The pages keep showing the last state that could be read.
        if (!failing_)
            std::fprintf(stderr, "vantor serve: %s\n", e.what());
        failing_ = true;
        return false;
    }
}

void LiveServer::watch()
{
    const int socket = store::dbEvent->noticeSocket();
    if (socket >= 0 || store::isServerEvent(options_.eventFile)) {
        // A server: the socket is made again when the connection is, so it is looked at anew
        // after each look at the event.
        if (notices_ && int(notices_->socket()) == socket)
            return;
        // Perhaps from inside its own signal: gone once that has returned.
        if (notices_) {
            notices_->setEnabled(false);
            notices_->deleteLater();
        }
        notices_ = nullptr;
        if (socket < 0)
            return;
        notices_ = new QSocketNotifier(socket, QSocketNotifier::Read, this);
        connect(notices_, &QSocketNotifier::activated, this, [this] {
            rechecks_ = 0;
            noticed();
        });
        return;
    }
    // An event file: every commit by another program writes the log (inotify only names the
    // file; it opens no descriptor of it). The folder tells when the log is made anew.
    if (!watcher_) {
        watcher_ = new QFileSystemWatcher(this);
        const auto told = [this] {
            rechecks_ = 0;
            noticed();
        };
        connect(watcher_, &QFileSystemWatcher::fileChanged, this, told);
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, told);
        watcher_->addPath(QFileInfo(options_.eventFile).absolutePath());
    }
    const QString log = options_.eventFile + QStringLiteral("-wal");
    if (!watcher_->files().contains(log) && QFileInfo::exists(log))
        watcher_->addPath(log);
}

void LiveServer::noticed()
{
    const bool changed = poll();
    watch();
    if (changed) {
        rechecks_ = 0;
        return;
    }
    // The log is written before the commit is marked in its index: look again shortly, a few
    // times, before leaving it to the poll.
    static constexpr int kRecheckMs[] = {1, 3, 10, 30};
    if (rechecks_ < int(std::size(kRecheckMs)))
        recheck_.start(kRecheckMs[rechecks_++]);
}

bool LiveServer::rebuild()
{
    // One command: the file is asked once whether it changed, so every part is of one state.
    const store::CommandScope command;
    const std::vector<results::ResultRow> rows =
        results::readResultRows(QStringLiteral("CarClass"));
    QHash<QString, QString> seen;
    seen.reserve(qsizetype(rows.size()));
    std::vector<CarKey> ran;
    for (const results::ResultRow& r : rows) {
        const QString key = r.carNumb + QLatin1Char('|') + r.cls;
        const QString runs = runsOf(r);
        // At the first state nothing has run yet as far as the server knows.
        if (snapshot_) {
            const auto before = runsSeen_.constFind(key);
            if (before == runsSeen_.constEnd() ? r.runs[0] != store::RunTime() || r.cones[0] != 0
                                               : *before != runs)
                ran.push_back({r.carNumb, r.cls});
        }
        seen.insert(key, runs);
    }
    runsSeen_ = std::move(seen);
    for (const CarKey& key : ran) {
        std::erase(lastCars_, key);
        lastCars_.insert(lastCars_.begin(), key);
    }
    if (lastCars_.size() > std::size_t(kShownLastCars) * 4)
        lastCars_.resize(std::size_t(kShownLastCars) * 4);

    results::ResultPageInfo info = options_.info;
    info.writtenAt = shell::currentDateTime();
    const qint64 version = snapshot_ ? snapshot_->version + 1 : 1;
    Snapshot next = buildSnapshot(info, lastCars_, version);
    if (snapshot_) {
        next.from = snapshot_->version;
        next.changed = changedParts(*snapshot_, next);
        // A commit that changed nothing shown (the log folded into the file, a row written
        // again as it was) is no new state: no page fetches its part again for it.
        if (ran.empty() && next.changed.isEmpty() && next.rows == snapshot_->rows)
            return false;
    }
    snapshot_ = std::make_shared<const Snapshot>(std::move(next));
    return true;
}

QByteArray LiveServer::stateEvent() const
{
    // The version first: the plainest clients read it without a JSON parser.
    return "event: state\ndata: {\"version\":" + QByteArray::number(snapshot_->version) +
           ",\"at\":" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) +
           ",\"from\":" + QByteArray::number(snapshot_->from) + ",\"changed\":" +
           QJsonDocument(QJsonArray::fromStringList(snapshot_->changed))
               .toJson(QJsonDocument::Compact) +
           "}\n\n";
}

Response LiveServer::handle(const Request& request)
{
    const std::shared_ptr<const Snapshot> s = snapshot_;
    const QString& path = request.path;
    const qint64 v = s->version;
    // What the snapshot holds goes compressed to a client that takes it, compressed once.
    const auto held = [&](const QByteArray& part) {
        Response r = html(part, "utf-8", v);
        r.deflated = s->deflated(part);
        return r;
    };
    if (path == u"/events")
        return {200, "text/event-stream", "retry: 1000\n\n" + stateEvent(), {}, true, {}};
    if (path == u"/" || path == u"/standings")
        return held(s->standingsPage);
    if (path == u"/standings.part") {
        const QString sections =
            request.query.queryItemValue(QStringLiteral("sections"), QUrl::FullyDecoded);
        if (sections.isEmpty())
            return held(s->standings);
        return html(s->sections(sections.split(QLatin1Char(','))), "utf-8", v);
    }
    if (path == u"/pax")
        return held(s->paxPage());
    if (path == u"/pax.part")
        return held(s->parts.pax);
    if (path == u"/overall")
        return held(s->overallPage());
    if (path == u"/overall.part")
        return held(s->parts.overall);
    if (path == u"/live.css")
        return {200, "text/css; charset=utf-8", styleSheet(), {}, false, {}};
    if (path == u"/qr.svg")
        return {200, "image/svg+xml", qrSvg_, {}, false, {}};
    if (path == u"/poster")
        return html(posterPage(s->info, addresses_.value(0)), "utf-8", v);
    if (path == u"/favicon.svg" || path == u"/favicon.ico")
        return {200, "image/svg+xml", iconSvg(), {}, false, {}};
    if (path == u"/standings.json")
        return {200,       "application/json",
                s->json(), "X-Live-Version: " + QByteArray::number(v) + "\r\n",
                false,     s->deflated(s->json())};
    if (path == u"/announcer")
        return html(s->announcerPage, "utf-8", v);
    if (path == u"/announcer.part")
        return html(s->announcer, "utf-8", v);
    if (path == u"/cars")
        return held(s->carsPage());
    if (path == u"/cars.part")
        return held(s->cars());
    if (path == u"/season" && options_.seasonPage)
        return html(options_.seasonPage(), "iso-8859-1", v);
    // "/car/12": the address a driver bookmarks; "/car?number=12" what the page's box sends.
    const bool byPath = path.startsWith(u"/car/") && path.size() > 5;
    if (path == u"/car" || path == u"/car.part" || byPath) {
        const QString number =
            byPath ? path.mid(5)
                   : request.query.queryItemValue(QStringLiteral("number"), QUrl::FullyDecoded);
        const QString cls =
            request.query.queryItemValue(QStringLiteral("class"), QUrl::FullyDecoded);
        // The box sends the number alone: the driver is sent on to the address to bookmark.
        if (path == u"/car" && cls.isEmpty() && !store::trimBlanks(number).isEmpty()) {
            const QByteArray to = "/car/" + QUrl::toPercentEncoding(store::trimBlanks(number));
            return {303,
                    "text/plain; charset=utf-8",
                    "See " + to + "\n",
                    "Location: " + to + "\r\n",
                    false,
                    {}};
        }
        const QByteArray runs = carRuns(*s, number, cls);
        if (path == u"/car.part")
            return runs.isEmpty() ? notFound() : html(runs, "utf-8", v);
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("number"), number);
        q.addQueryItem(QStringLiteral("class"), cls);
        const QString part = QStringLiteral("/car.part?") + q.toString(QUrl::FullyEncoded);
        if (runs.isEmpty()) {
            // A number typed wrong on a phone is said in words, with the box to try again; a
            // car registered meanwhile shows by itself.
            Response r =
                html(page(s->info, QStringLiteral("Live results: no such car"),
                          "<p>There is no car " + escaped(store::trimBlanks(number)).toUtf8() +
                              " in this event.</p>\n",
                          part, "", v),
                     "utf-8", v);
            r.status = 404;
            return r;
        }
        return html(page(s->info, QStringLiteral("Live results: car %1 %2").arg(number, cls), runs,
                         part, "", v),
                    "utf-8", v);
    }
    return notFound();
}

} // namespace live
