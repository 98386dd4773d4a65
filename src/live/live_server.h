#pragma once

#include "live/http_server.h"
#include "live/live_pages.h"
#include "results/result_files.h"

#include <QElapsedTimer>
#include <QFileSystemWatcher>
#include <QHash>
#include <QObject>
#include <QSocketNotifier>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>

namespace live {

// "http://ADDR:PORT/" (an IPv6 address in brackets).
QString urlOf(const QHostAddress& address, quint16 port);
// The addresses of a server listening on `listening`:`port` that a phone opens (see
// LiveServer::addresses()).
QStringList shownAddresses(const QHostAddress& listening, quint16 port);

// The live results of one event file: opens it read-only (store::OpenEventDatabaseReadOnly),
// asks it whether another program has committed (PRAGMA data_version) as soon as it is told of a
// change (a write to the file's write-ahead log; on a server, a notice arriving) and every
// `pollMs` in case a notice went missing, builds the pages of each new state once and tells
// every open page through server-sent events.
//
// Paths: "/" the standings, "/announcer", "/cars" (each car a link to "/car?number=N&class=C",
// the run list of one car), "/standings.json", "/events" (the event stream: "state" events with
// the version of the newest state), the parts the pages fetch ("/standings.part", ...),
// "/qr.svg" the QR code of the address, "/poster" a page to print with it, and "/season" when a
// season page is given.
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
    // The addresses a phone opens, once listening: the listening one, or for 0.0.0.0 (and ::)
    // each LAN address of the machine (the loopback one when it has none). The first is the one
    // of "/qr.svg" and "/poster".
    const QStringList& addresses() const { return addresses_; }
    quint16 port() const { return http_.port(); }
    QString errorString() const { return http_.errorString(); }

    const HttpServer& http() const { return http_; }
    qint64 version() const { return snapshot_->version; }

private:
    bool poll(); // whether there was a new state
    void watch();
    void noticed();
    bool rebuild(); // whether anything a page shows changed
    QByteArray stateEvent() const;
    Response handle(const Request& request);

    Options options_;
    HttpServer http_;
    QTimer poll_;
    QTimer keepAlive_;
    // Told of changes: the log and its folder (an event file), the server's socket.
    QFileSystemWatcher* watcher_ = nullptr;
    QSocketNotifier* notices_ = nullptr;
    QTimer recheck_; // a notice can come before the commit it belongs to is whole
    int rechecks_ = 0;
    std::int64_t dataVersion_ = 0;
    std::shared_ptr<const Snapshot> snapshot_;
    // What each car's runs were at the last state, to tell which cars ran since.
    QHash<QString, QString> runsSeen_;
    std::vector<CarKey> lastCars_; // newest first
    bool failing_ = false;         // a failing read is told once, not at every poll
    QStringList addresses_;
    QByteArray qrSvg_;
};

} // namespace live
