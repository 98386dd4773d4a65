#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QUrlQuery>
#include <deque>
#include <functional>
#include <memory>

class QSocketNotifier;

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
// runs it from its clients: a bounded number of connections, and of those from one client
// address (a clear 503 beyond), a bounded request head (431 beyond), a deadline for the head to
// arrive, and nothing queued per client but the one shared body. A client that reads slowly gets
// its answer as it reads; an event stream that falls behind skips to the newest event rather
// than queueing every one.
//
// The connections are plain descriptors, not QTcpSocket: QTcpSocket takes a client that has
// ended its sending side (as socat, `nc -N` and many scripts do after the request) for gone and
// drops the answer not yet sent. Here such a client still gets the whole answer, and an event
// stream goes on for it (once it closes, the next event finds it gone). Every answer ends with
// this side shut first and the client's rest read, so that a client still sending (a slow one,
// one refused before its request came in) is not reset before it has read the answer.
class HttpServer : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxClients = 256;   // served at once
    static constexpr int kMaxPerAddress = 16; // of those, from one client address
    static constexpr qsizetype kMaxHeadBytes = 16 * 1024;
    static constexpr int kHeadDeadlineMs = 5000;
    // An answered connection waits this long at most for its client to close, and at most this
    // many wait at once (beyond, the one waiting longest is closed).
    static constexpr int kLingerMs = 2000;
    static constexpr int kMaxLingering = 256;

    using Handler = std::function<Response(const Request&)>;

    explicit HttpServer(Handler handler, QObject* parent = nullptr);
    ~HttpServer() override;

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const;
    QString errorString() const;

    // Sends `event` to every event stream. A stream still sending an earlier event keeps only
    // the newest one waiting, so what each client holds stays bounded.
    void broadcast(const QByteArray& event);

    int clientCount() const { return served_; }
    int streamCount() const;

private:
    class Listener;

    enum class Phase {
        Head,      // the request head is arriving
        Answer,    // the answer is being sent
        Stream,    // an event stream
        Lingering, // answered and shut on this side; the client's rest is read and dropped
    };

    struct Client
    {
        int fd = -1;
        quint64 serial = 0; // tells a connection from a later one on the same descriptor
        QHostAddress peer;
        bool counted = false; // holds a place in served_ and perAddress_
        Phase phase = Phase::Head;
        QSocketNotifier* readable = nullptr;
        QSocketNotifier* writable = nullptr;
        QByteArray head;       // the request head as it arrives
        QList<QByteArray> out; // what is being sent: the status and headers, the shared body
        qsizetype sent = 0;    // of out.front()
        QByteArray waiting;    // the newest event not yet started (streams)
        bool peerDone = false; // the client has ended its sending side; it may still read
        QElapsedTimer since;   // connected; once lingering, since it began
    };

    void accept(int fd);
    std::shared_ptr<Client> client(int fd, quint64 serial) const;
    void read(Client& c);
    void take(Client& c); // the request, once its head is whole
    void answer(Client& c, const Response& r, bool head);
    void refuse(Client& c, int status, const QByteArray& text);
    void feed(Client& c);
    void linger(Client& c);
    void release(Client& c);
    void close(Client& c);
    void sweep();

    Handler handler_;
    Listener* server_;
    QHash<int, std::shared_ptr<Client>> clients_; // by descriptor
    QHash<QHostAddress, int> perAddress_;
    int served_ = 0;
    int lingering_ = 0;
    std::deque<std::pair<int, quint64>> lingerOrder_; // oldest first
    quint64 nextSerial_ = 0;
    QTimer sweep_;
};

// The reason phrase of a status ("Not Found").
QByteArray reasonPhrase(int status);

} // namespace live
