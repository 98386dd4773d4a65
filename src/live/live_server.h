#pragma once

#include "live/http_server.h"
#include "live/live_pages.h"
#include "results/result_files.h"

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>

namespace live {

// The live results of one event file: opens it read-only (store::OpenEventDatabaseReadOnly),
// asks it every `pollMs` whether another program has committed (PRAGMA data_version), builds
// the pages of each new state once and tells every open page through server-sent events.
//
// Paths: "/" the standings, "/announcer", "/cars" (each car a link to "/car?number=N&class=C",
// the run list of one car), "/standings.json", "/events" (the event stream: "state" events with
// the version of the newest state), the parts the pages fetch ("/standings.part", ...), and
// "/season" when a season page is given.
class LiveServer : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        QString eventFile;
        results::ResultPageInfo info; // event name and location; the date is each state's
        int pollMs = 100;
        int keepAliveMs = 15000; // an event on a quiet stream, so dead connections are found
        // The season's standings at "/season" (serve --season FILE); none: not served.
        std::function<QByteArray()> seasonPage;
    };

    // Opens the event file; throws store::OpenError when it cannot be read as one.
    explicit LiveServer(Options options, QObject* parent = nullptr);
    ~LiveServer() override;

    // False (with errorString()) when the address cannot be listened on.
    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return http_.port(); }
    QString errorString() const { return http_.errorString(); }

    const HttpServer& http() const { return http_; }
    qint64 version() const { return snapshot_->version; }

private:
    void poll();
    void rebuild();
    QByteArray stateEvent() const;
    Response handle(const Request& request);

    Options options_;
    HttpServer http_;
    QTimer poll_;
    QTimer keepAlive_;
    std::int64_t dataVersion_ = 0;
    std::shared_ptr<const Snapshot> snapshot_;
    // What each car's runs were at the last state, to tell which cars ran since.
    QHash<QString, QString> runsSeen_;
    std::vector<CarKey> lastCars_; // newest first
    bool failing_ = false;         // a failing read is told once, not at every poll
};

} // namespace live
