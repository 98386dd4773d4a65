#include "live/live_server.h"

#include "shell/clock.h"
#include "store/db_error.h"
#include "store/event_database.h"
#include "store/event_handles.h"

#include <QDateTime>
#include <cstdio>

namespace live {

namespace {

constexpr int kShownLastCars = 3;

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
    return {200, "text/html; charset=" + charset, body,
            "X-Live-Version: " + QByteArray::number(version) + "\r\n", false};
}

Response notFound()
{
    return {404, "text/plain; charset=utf-8", "There is no such page.\n", {}, false};
}

} // namespace

LiveServer::LiveServer(Options options, QObject* parent)
    : QObject(parent), options_(std::move(options)),
      http_([this](const Request& r) { return handle(r); })
{
    store::OpenEventDatabaseReadOnly(options_.eventFile);
    dataVersion_ = store::dbEvent->dataVersion();
    rebuild();
    poll_.setInterval(options_.pollMs);
    connect(&poll_, &QTimer::timeout, this, &LiveServer::poll);
    poll_.start();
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
    return http_.listen(address, port);
}

void LiveServer::poll()
{
    try {
        const std::int64_t now = store::dbEvent->dataVersion();
        failing_ = false;
        if (now == dataVersion_)
            return;
        dataVersion_ = now;
        rebuild();
        http_.broadcast(stateEvent());
        keepAlive_.start(); // a quiet stream is counted from the last event
    } catch (const std::exception& e) {
        // The pages keep showing the last state that could be read.
        if (!failing_)
            std::fprintf(stderr, "vantor serve: %s\n", e.what());
        failing_ = true;
    }
}

void LiveServer::rebuild()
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
    snapshot_ = std::make_shared<const Snapshot>(buildSnapshot(info, lastCars_, version));
}

QByteArray LiveServer::stateEvent() const
{
    return "event: state\ndata: {\"version\":" + QByteArray::number(snapshot_->version) +
           ",\"at\":" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + "}\n\n";
}

Response LiveServer::handle(const Request& request)
{
    const std::shared_ptr<const Snapshot> s = snapshot_;
    const QString& path = request.path;
    const qint64 v = s->version;
    if (path == u"/events")
        return {200, "text/event-stream", "retry: 1000\n\n" + stateEvent(), {}, true};
    if (path == u"/" || path == u"/standings")
        return html(s->standingsPage, "iso-8859-1", v);
    if (path == u"/standings.part")
        return html(s->standings, "iso-8859-1", v);
    if (path == u"/standings.json")
        return {200, "application/json", s->json(),
                "X-Live-Version: " + QByteArray::number(v) + "\r\n", false};
    if (path == u"/announcer")
        return html(s->announcerPage, "utf-8", v);
    if (path == u"/announcer.part")
        return html(s->announcer, "utf-8", v);
    if (path == u"/cars")
        return html(s->carsPage(), "utf-8", v);
    if (path == u"/cars.part")
        return html(s->cars(), "utf-8", v);
    if (path == u"/season" && options_.seasonPage)
        return html(options_.seasonPage(), "iso-8859-1", v);
    if (path == u"/car" || path == u"/car.part") {
        const QString number =
            request.query.queryItemValue(QStringLiteral("number"), QUrl::FullyDecoded);
        const QString cls =
            request.query.queryItemValue(QStringLiteral("class"), QUrl::FullyDecoded);
        const QByteArray runs = carRuns(*s, number, cls);
        if (runs.isEmpty())
            return notFound();
        if (path == u"/car.part")
            return html(runs, "utf-8", v);
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("number"), number);
        q.addQueryItem(QStringLiteral("class"), cls);
        return html(page(QStringLiteral("Live results: car %1 %2").arg(number, cls), runs,
                         QStringLiteral("/car.part?") + q.toString(QUrl::FullyEncoded), "utf-8", v),
                    "utf-8", v);
    }
    return notFound();
}

} // namespace live
