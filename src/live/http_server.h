#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrlQuery>
#include <functional>

class QTcpServer;
class QTcpSocket;

namespace live {

// One request as the pages see it.
struct Request
{
    QByteArray method; // GET or HEAD
    QString path;      // percent-decoded, "/" first, no ".." segment
    QUrlQuery query;
};

// One answer. A body is shared between every client it goes to, never copied per client.
struct Response
{
    int status = 200;
    QByteArray contentType;
    QByteArray body;
    QByteArray headers; // more header lines, each ended by CR LF
    // The connection stays open for server-sent events; `body` is the first event.
    bool eventStream = false;
};

// A small HTTP/1.1 server over QTcpServer for the live results: GET and HEAD, one request per
// connection (the answer ends it), and long-lived event streams. It protects the process that
// runs it from its clients: a bounded number of connections (a clear 503 beyond), a bounded
// request head (431 beyond), a deadline for the head to arrive, and a bounded amount of data
// queued for each client. A client that reads slowly gets its answer in windows as it reads; an
// event stream that falls behind skips to the newest event rather than queueing every one.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxClients = 256;
    static constexpr qsizetype kMaxHeadBytes = 16 * 1024;
    static constexpr qint64 kSendWindow = 64 * 1024; // handed to a socket at a time
    static constexpr int kHeadDeadlineMs = 10000;

    using Handler = std::function<Response(const Request&)>;

    explicit HttpServer(Handler handler, QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    QString errorString() const;

    // Sends `event` to every event stream. A stream still sending an earlier event keeps only
    // the newest one waiting, so what each client holds stays bounded.
    void broadcast(const QByteArray& event);

    int clientCount() const { return int(clients_.size()); }
    int streamCount() const;

private:
    struct Client
    {
        QByteArray head;       // the request head as it arrives
        QByteArray out;        // what is being sent (shared)
        qsizetype sent = 0;    // of `out`, handed to the socket
        QByteArray waiting;    // the newest event not yet started (streams)
        bool answered = false; // the request is read; the rest of the input is dropped
        bool stream = false;
        QElapsedTimer since; // connected
    };

    void accept();
    void read(QTcpSocket* socket);
    void answer(QTcpSocket* socket, Client& c, const Response& r, bool head);
    void refuse(QTcpSocket* socket, Client& c, int status, const QByteArray& text);
    void feed(QTcpSocket* socket);
    void sweep();

    Handler handler_;
    QTcpServer* server_;
    QHash<QTcpSocket*, Client> clients_;
    QTimer sweep_;
};

// The reason phrase of a status ("Not Found").
QByteArray reasonPhrase(int status);

} // namespace live
