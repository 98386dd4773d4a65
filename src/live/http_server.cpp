/*
 * A connection takes one path: accept enters it in clients_, read gathers bytes until the blank
 * line and checks the request, the handler supplies a response, and answer writes the header lines
 * and leaves the body to feed. Refusals go through answer as well, so an error is sent and closed
 * like any other reply. feed runs again whenever the socket reports written bytes, which is how
 * long bodies advance. An entry stays in clients_ until its socket's disconnected signal removes
 * it, while a timer refuses connections whose request has not been completed.
 */
#include "live/http_server.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace live {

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
    : QObject(parent), handler_(std::move(handler)), server_(new QTcpServer(this))
{
    connect(server_, &QTcpServer::newConnection, this, &HttpServer::accept);
    sweep_.setInterval(1000);
    connect(&sweep_, &QTimer::timeout, this, &HttpServer::sweep);
}

HttpServer::~HttpServer()
{
    // The signals are cut before abort, because the disconnected handler would otherwise remove
    // entries from clients_ while this loop is walking it.
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->abort();
    }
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
    for (const Client& c : clients_)
        n += c.stream ? 1 : 0;
    return n;
}

void HttpServer::accept()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // Measured before the new entry goes in: with 255 clients the next one is served, with 256
        // it is refused. The refused socket still gets an entry, since feed needs one to send the
        // 503 and close.
        const bool full = clients_.size() >= kMaxClients;
        Client& c = clients_[socket];
        c.since.start();
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] { feed(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            clients_.remove(socket);
            socket->deleteLater();
        });
        if (full) {
            // Told in plain words, and the connection ends; it holds no place for long.
            refuse(socket, c, 503,
                   "The live results have as many viewers as they can serve; try again in a "
                   "minute.\n");
        }
    }
}

void HttpServer::read(QTcpSocket* socket)
{
    auto it = clients_.find(socket);
    if (it == clients_.end())
        return;
    Client& c = *it;
    if (c.answered) {
        socket->readAll(); // what comes after the request is not kept
        return;
    }
    // Reading stops one byte past the limit, so a head of 16385 bytes without a blank line is
    // recognised as too large while the buffer never grows further.
    c.head += socket->read(kMaxHeadBytes + 1 - c.head.size());
    const qsizetype end = headEnd(c.head);
    if (end < 0) {
        if (c.head.size() > kMaxHeadBytes)
            refuse(socket, c, 431, "The request head is too large.\n");
        return;
    }
    if (socket->bytesAvailable() > 0)
        socket->readAll();

    // trimmed removes the carriage return before the line feed. Exactly three parts must remain,
    // so a doubled space yields an empty fourth part and a 400.
    const QByteArray requestLine = c.head.left(c.head.indexOf('\n')).trimmed();
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || !parts[2].startsWith("HTTP/")) {
        refuse(socket, c, 400, "The request is not understood.\n");
        return;
    }
    const QByteArray& method = parts[0];
    if (method != "GET" && method != "HEAD") {
        refuse(socket, c, 405, "The live results can only be read.\n");
        return;
    }
    const QByteArray& target = parts[1];
    // The query is split off before decoding, so an encoded "%3F" stays part of the path instead
    // of starting a query.
    const qsizetype mark = target.indexOf('?');
    Request request;
    request.method = method;
    request.path = safePath(mark < 0 ? target : target.left(mark));
    if (request.path.isEmpty()) {
        refuse(socket, c, 400, "That path is refused.\n");
        return;
    }
    if (mark >= 0)
        request.query.setQuery(QString::fromUtf8(target.mid(mark + 1)));
    c.answered = true;
    c.head.clear();
    // The handler runs synchronously while c refers into clients_, so it must not cause entries to
    // be added or removed.
    answer(socket, c, handler_(request), method == "HEAD");
}

void HttpServer::answer(QTcpSocket* socket, Client& c, const Response& r, bool head)
{
    c.answered = true;
    QByteArray h = statusLine(r.status);
    h += "Content-Type: " + r.contentType + "\r\n";
    h += kCommonHeaders;
    h += r.headers;
    // A HEAD request for an event stream takes the other branch: it gets the headers and the
    // connection ends, so it is never counted as a stream.
    if (r.eventStream && !head) {
        c.stream = true;
        h += "Connection: keep-alive\r\n\r\n";
        socket->write(h);
        c.out = r.body;
        c.sent = 0;
    } else {
        h += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n";
        h += "Connection: close\r\n\r\n";
        socket->write(h);
        c.out = head ? QByteArray() : r.body;
        c.sent = 0;
    }
    feed(socket);
}

void HttpServer::refuse(QTcpSocket* socket, Client& c, int status, const QByteArray& text)
{
    answer(socket, c, {status, "text/plain; charset=utf-8", text, {}, false}, false);
}

void HttpServer::feed(QTcpSocket* socket)
{
    auto it = clients_.find(socket);
    if (it == clients_.end() || !it->answered)
        return;
    Client& c = *it;
    for (;;) {
        // A chunk is added while less than one window is queued, so the socket's queue can reach
        // just under two windows, 128 KiB. The remainder waits in c.out, at offset c.sent, for the
        // next bytesWritten.
        while (c.sent < c.out.size() && socket->bytesToWrite() < kSendWindow) {
            const qsizetype n = qMin<qsizetype>(kSendWindow, c.out.size() - c.sent);
            const qint64 written = socket->write(c.out.constData() + c.sent, n);
            if (written <= 0)
                return;
            c.sent += qsizetype(written);
        }
        if (c.sent < c.out.size())
            return; // the rest when the client has read more
        if (!c.stream) {
            c.out.clear();
            // With nothing left to send, the disconnected signal can fire inside this call and
            // remove the entry, so c must not be touched afterwards.
            socket->disconnectFromHost(); // after what is queued has gone
            return;
        }
        if (c.waiting.isEmpty())
            return;
        // The waiting event starts once the previous one has been handed over whole, so two events
        // never mix on the wire.
        c.out = std::exchange(c.waiting, QByteArray());
        c.sent = 0;
    }
}

void HttpServer::broadcast(const QByteArray& event)
{
    for (auto it = clients_.begin(); it != clients_.end(); ++it) {
        Client& c = *it;
        if (!c.stream)
            continue;
        // If event 5 is still going out when 6 and 7 arrive, 7 replaces 6 and the client receives
        // 5, then 7.
        if (c.sent < c.out.size()) {
            c.waiting = event; // the newest only
            continue;
        }
        c.out = event;
        c.sent = 0;
        feed(it.key());
    }
}

void HttpServer::sweep()
{
    // Sockets are collected first because refusing one may close it and change clients_ during the
    // walk. With a one-second timer, the 408 comes roughly 10 to 11 seconds after connecting.
    QList<QTcpSocket*> late;
    for (auto it = clients_.cbegin(); it != clients_.cend(); ++it)
        if (!it->answered && it->since.elapsed() > kHeadDeadlineMs)
            late << it.key();
    for (QTcpSocket* socket : late)
        refuse(socket, clients_[socket], 408, "The request did not arrive in time.\n");
}

} // namespace live
