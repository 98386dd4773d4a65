#include "live/http_server.h"

#include <QSocketNotifier>
#include <QTcpServer>
#include <QUrl>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/uio.h>
#include <unistd.h>

namespace live {

// Hands every accepted descriptor to the server as it is; no QTcpSocket is made for it.
class HttpServer::Listener : public QTcpServer
{
public:
    explicit Listener(HttpServer* owner) : QTcpServer(owner), owner_(owner)
    {
        // A crowd that opens its pages at once waits in the queue rather than for a resent
        // connection request a second later.
        setListenBacklogSize(kMaxClients + kMaxLingering);
    }

protected:
    void incomingConnection(qintptr fd) override { owner_->accept(int(fd)); }

private:
    HttpServer* owner_;
};

namespace {

QByteArray statusLine(int status)
{
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
}

// What every answer carries: nothing is cached (the standings change), nothing is guessed from
// the bytes, and a page may run only the script it brings itself.
constexpr const char* kCommonHeaders =
    "Cache-Control: no-store\r\n"
    "X-Content-Type-Options: nosniff\r\n"
    "Content-Security-Policy: default-src 'self'; script-src 'unsafe-inline'; "
    "style-src 'unsafe-inline'; img-src 'self'\r\n";

constexpr int kSweepMs = 500;

// Where the request head ends (the blank line), or -1.
qsizetype headEnd(const QByteArray& head)
{
    const qsizetype crlf = head.indexOf("\r\n\r\n");
    if (crlf >= 0)
        return crlf;
    // Bare line feeds are accepted as a blank line too, so a request typed by hand or sent by a
    // simple tool still ends.
    return head.indexOf("\n\n");
}

// The path of a request target, or an empty text when it is no path of this server: not
// starting with "/", a ".." segment (percent-encoded too), a backslash or a NUL.
QString safePath(const QByteArray& path)
{
    if (!path.startsWith('/'))
        return {};
    // Decoding comes before the checks and happens once: "/a/%2e%2e/b" becomes "/a/../b" and is
    // refused, while "/a/..b" passes because a whole segment must equal "..".
    const QString decoded = QUrl::fromPercentEncoding(path);
    if (decoded.contains(QLatin1Char('\\')) || decoded.contains(QChar(0)))
        return {};
    for (const QStringView segment : QStringView(decoded).split(QLatin1Char('/')))
        if (segment == u"..")
            return {};
    return decoded;
}

bool wouldBlock()
{
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

// Whether a client that ended its sending side has since gone altogether: what was sent to it
// after it closed came back as a reset. (A read says nothing more once the end has come.)
bool resetSince(int fd)
{
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0;
}

} // namespace

QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 400:
        return "Bad Request";
    case 404:
        return "Not Found";
    case 405:
        return "Method Not Allowed";
    case 408:
        return "Request Timeout";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

HttpServer::HttpServer(Handler handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)), server_(new Listener(this))
{
    sweep_.setInterval(kSweepMs);
    connect(&sweep_, &QTimer::timeout, this, &HttpServer::sweep);
}

HttpServer::~HttpServer()
{
    for (const std::shared_ptr<Client>& c : std::as_const(clients_))
        ::close(c->fd);
}

bool HttpServer::listen(const QHostAddress& address, quint16 port)
{
    if (!server_->listen(address, port))
        return false;
    sweep_.start();
    return true;
}

quint16 HttpServer::port() const
{
    return server_->serverPort();
}

QString HttpServer::errorString() const
{
    return server_->errorString();
}

int HttpServer::streamCount() const
{
    int n = 0;
    for (const std::shared_ptr<Client>& c : clients_)
        n += c->phase == Phase::Stream ? 1 : 0;
    return n;
}

std::shared_ptr<HttpServer::Client> HttpServer::client(int fd, quint64 serial) const
{
    std::shared_ptr<Client> c = clients_.value(fd);
    return c && c->serial == serial ? c : nullptr;
}

void HttpServer::accept(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    auto c = std::make_shared<Client>();
    c->fd = fd;
    c->serial = ++nextSerial_;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) == 0)
        c->peer = QHostAddress(reinterpret_cast<const sockaddr*>(&peer));
    c->since.start();
    c->readable = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    c->writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    c->writable->setEnabled(false);
    const quint64 serial = c->serial;
    connect(c->readable, &QSocketNotifier::activated, this, [this, fd, serial] {
        if (const std::shared_ptr<Client> c = client(fd, serial))
            read(*c);
    });
    connect(c->writable, &QSocketNotifier::activated, this, [this, fd, serial] {
        if (const std::shared_ptr<Client> c = client(fd, serial))
            feed(*c);
    });
    clients_.insert(fd, c);

    // Told in plain words, and the connection ends; it holds no place for long.
    if (served_ >= kMaxClients) {
        refuse(*c, 503,
               "The live results have as many viewers as they can serve; try again in a "
               "minute.\n");
    } else if (perAddress_.value(c->peer) >= kMaxPerAddress) {
        refuse(*c, 503,
               "This device has as many connections to the live results as it may; close a "
               "page or two and try again.\n");
    } else {
        c->counted = true;
        ++served_;
        ++perAddress_[c->peer];
    }
}

void HttpServer::read(Client& c)
{
    // A bounded amount at a time: a client that sends without end is read again when the
    // others have had their turn.
    for (int turn = 0; turn < 16; ++turn) {
        // While the head arrives, one byte past its bound at most, so a head too large is told
        // as such; after it, what the client sends is read and dropped.
        char buffer[4096];
        const bool heading = c.phase == Phase::Head;
        const qsizetype room =
            heading ? qMin<qsizetype>(sizeof buffer, kMaxHeadBytes + 1 - c.head.size())
                    : qsizetype(sizeof buffer);
        const ssize_t n = ::recv(c.fd, buffer, std::size_t(room), 0);
        if (n > 0) {
            if (heading) {
                c.head.append(buffer, n);
                take(c);
                if (c.fd < 0)
                    return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && wouldBlock())
            return;
        if (n < 0) {
            close(c); // reset by the client
            return;
        }
        // The client has ended its sending side. It may still read, so the answer goes on;
        // the descriptor stays readable from now on, so it is no longer watched.
        c.peerDone = true;
        c.readable->setEnabled(false);
        switch (c.phase) {
        case Phase::Head:
            if (c.head.isEmpty())
                close(c);
            else
                refuse(c, 400, "The request is not understood.\n");
            return;
        case Phase::Answer:
            return;
        case Phase::Stream:
            // A comment line, which the stream's reader ignores: a client that has gone
            // altogether answers it with a reset, which the sweep finds.
            if (c.out.isEmpty()) {
                c.out.append(QByteArrayLiteral(":\n"));
                feed(c);
            }
            return;
        case Phase::Lingering:
            close(c);
            return;
        }
    }
}

void HttpServer::take(Client& c)
{
    const qsizetype end = headEnd(c.head);
    if (end < 0) {
        if (c.head.size() > kMaxHeadBytes)
            refuse(c, 431, "The request head is too large.\n");
        return;
    }
    const QByteArray requestLine = c.head.left(c.head.indexOf('\n')).trimmed();
    c.head.clear();
    c.head.squeeze();
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/")) {
        refuse(c, 400, "The request is not understood.\n");
        return;
    }
    const QByteArray& method = parts[0];
    if (method != "GET" && method != "HEAD") {
        refuse(c, 405, "The live results can only be read.\n");
        return;
    }
    const QByteArray& target = parts[1];
    const qsizetype mark = target.indexOf('?');
    Request request;
    request.method = method;
    request.path = safePath(mark < 0 ? target : target.left(mark));
    if (request.path.isEmpty()) {
        refuse(c, 400, "That path is refused.\n");
        return;
    }
    if (mark >= 0)
        request.query.setQuery(QString::fromUtf8(target.mid(mark + 1)));
    answer(c, handler_(request), method == "HEAD");
}

void HttpServer::answer(Client& c, const Response& r, bool head)
{
    QByteArray h = statusLine(r.status);
    h += "Content-Type: " + r.contentType + "\r\n";
    h += kCommonHeaders;
    h += r.headers;
    const bool stream = r.eventStream && !head;
    if (stream) {
        h += "Connection: keep-alive\r\n\r\n";
    } else {
        h += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        h += "Connection: close\r\n\r\n";
    }
    c.phase = stream ? Phase::Stream : Phase::Answer;
    c.head.clear();
    c.out = {h};
    c.sent = 0;
    if (!head && !r.body.isEmpty())
        c.out.append(r.body);
    feed(c);
}

void HttpServer::refuse(Client& c, int status, const QByteArray& text)
{
    answer(c, {status, "text/plain; charset=utf-8", text, {}, false}, false);
}

void HttpServer::feed(Client& c)
{
    for (;;) {
        while (!c.out.isEmpty()) {
            // The status and headers go with the start of the body in one call, so they never
            // wait as a small segment of their own.
            iovec parts[2];
            int count = 0;
            for (qsizetype i = 0; i < c.out.size() && count < 2; ++i, ++count) {
                const qsizetype from = i == 0 ? c.sent : 0;
                parts[count].iov_base = const_cast<char*>(c.out[i].constData() + from);
                parts[count].iov_len = std::size_t(c.out[i].size() - from);
            }
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = std::size_t(count);
            const ssize_t n = ::sendmsg(c.fd, &message, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && wouldBlock()) {
                c.writable->setEnabled(true); // the rest when the client has read more
                return;
            }
            if (n < 0) {
                close(c); // the client is gone
                return;
            }
            for (qsizetype left = n; left > 0;) {
                const qsizetype rest = c.out.front().size() - c.sent;
                if (left < rest) {
                    c.sent += left;
                    break;
                }
                left -= rest;
                c.out.removeFirst();
                c.sent = 0;
            }
        }
        c.writable->setEnabled(false);
        if (c.phase == Phase::Answer) {
            linger(c);
            return;
        }
        if (c.phase != Phase::Stream || c.waiting.isEmpty())
            return;
        c.out.append(std::exchange(c.waiting, QByteArray()));
    }
}

void HttpServer::linger(Client& c)
{
    // The whole answer is with the system. Closing now would reset a client that still sends
    // (one refused before its request came in, a slow one, one with a body), and a reset can
    // take the answer with it; so this side is shut (the answer ends there for the client) and
    // the connection closes when the client closes, or after kLingerMs.
    release(c);
    ::shutdown(c.fd, SHUT_WR);
    if (c.peerDone) {
        close(c);
        return;
    }
    c.phase = Phase::Lingering;
    c.since.restart();
    ++lingering_;
    lingerOrder_.emplace_back(c.fd, c.serial);
    while (lingering_ > kMaxLingering && !lingerOrder_.empty()) {
        const auto [fd, serial] = lingerOrder_.front();
        lingerOrder_.pop_front();
        if (const std::shared_ptr<Client> oldest = client(fd, serial))
            close(*oldest);
    }
}

void HttpServer::release(Client& c)
{
    if (!c.counted)
        return;
    c.counted = false;
    --served_;
    const auto it = perAddress_.find(c.peer);
    if (it != perAddress_.end() && --*it <= 0)
        perAddress_.erase(it);
}

void HttpServer::close(Client& c)
{
    if (c.fd < 0)
        return;
    release(c);
    if (c.phase == Phase::Lingering)
        --lingering_;
    for (QSocketNotifier* n : {c.readable, c.writable}) {
        n->setEnabled(false);
        n->deleteLater(); // it may be the one whose signal is being handled
    }
    clients_.remove(c.fd);
    ::close(c.fd);
    c.fd = -1;
}

void HttpServer::broadcast(const QByteArray& event)
{
    QList<std::shared_ptr<Client>> streams;
    for (const std::shared_ptr<Client>& c : std::as_const(clients_))
        if (c->phase == Phase::Stream)
            streams << c;
    for (const std::shared_ptr<Client>& c : std::as_const(streams)) {
        if (c->fd < 0)
            continue;
        if (!c->out.isEmpty()) {
            c->waiting = event; // the newest only
            continue;
        }
        c->out.append(event);
        feed(*c);
    }
}

void HttpServer::sweep()
{
    const QList<std::shared_ptr<Client>> all = clients_.values();
    for (const std::shared_ptr<Client>& c : all) {
        if (c->fd < 0)
            continue;
        if (c->phase == Phase::Head && c->since.elapsed() > kHeadDeadlineMs)
            refuse(*c, 408, "The request did not arrive in time.\n");
        else if (c->phase == Phase::Stream && c->peerDone && resetSince(c->fd))
            close(*c);
    }
    // Oldest first: the rest have waited less.
    while (!lingerOrder_.empty()) {
        const auto [fd, serial] = lingerOrder_.front();
        const std::shared_ptr<Client> c = client(fd, serial);
        if (c && c->phase == Phase::Lingering && c->since.elapsed() < kLingerMs)
            break;
        lingerOrder_.pop_front();
        if (c && c->phase == Phase::Lingering)
            close(*c);
    }
}

} // namespace live
