/*
 * Helpers for driving a running server process from tests: starting and stopping it, measuring its
 * memory and CPU time, changing its event file and talking to it over HTTP. ServeProcess and
 * EventClient work through Qt signals and need waitFor() or another event loop to make progress,
 * while rawRequest() and plainRequest() block until the connection ends or time runs out. Client
 * connections may be bound to different loopback addresses from device(), so that the server sees
 * them as separate hosts. Writer opens the event file directly through the store, not through the
 * server.
 */
#include "live_kit.h"

#include "store/event_database.h"
#include "store/recordset.h"
#include "store/schema.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QRegularExpression>
#include <QThread>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace live_kit {

QString vantorTool()
{
    return QStringLiteral(VANTOR_TOOL);
}

// Processes events between checks so that sockets and processes can advance. done is called again
// after the loop, so a condition met right at the deadline still counts; it must therefore
// tolerate being called again after returning true.
bool waitFor(const std::function<bool()>& done, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::usleep(500);
    }
    return done();
}

// Port 0 lets the system pick a free port, which is then read from the server's first output. The
// wait ends early if the process dies.
ServeProcess::ServeProcess(const QString& eventFile, const QStringList& extra)
{
    process_.start(vantorTool(),
                   QStringList{QStringLiteral("serve"), QStringLiteral("--db"), eventFile,
                               QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")} +
                       extra);
    QByteArray line;
    waitFor(
        [&] {
            line += process_.readAllStandardOutput();
            return line.contains('\n') || process_.state() == QProcess::NotRunning;
        },
        10000);
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral(":(\\d+)/")).match(QString::fromUtf8(line));
    if (m.hasMatch())
        port_ = quint16(m.captured(1).toUInt());
}

ServeProcess::~ServeProcess()
{
    process_.terminate();
    if (!process_.waitForFinished(3000))
        process_.kill();
    process_.waitForFinished(3000);
}

namespace {

QByteArray procFile(qint64 pid, const char* name)
{
    QFile f(QStringLiteral("/proc/%1/%2").arg(pid).arg(QLatin1String(name)));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

// From "VmRSS:   5120 kB" this skips the six characters of the label, trims the rest and takes
// 5120. It returns -1 if the process is gone or the line is absent.
qint64 residentKiB(qint64 pid)
{
    const QByteArray status = procFile(pid, "status");
    const qsizetype at = status.indexOf("VmRSS:");
    if (at < 0)
        return -1;
    return status.mid(at + 6, status.indexOf('\n', at) - at - 6)
        .trimmed()
        .split(' ')[0]
        .toLongLong();
}

double cpuSeconds(qint64 pid)
{
    // The command name may itself contain spaces or parentheses, so splitting starts after the
    // last closing one. Field 3 becomes f[0], hence 14 and 15 are f[11] and f[12]. At 100 ticks a
    // second, 250 + 50 ticks give 3.0 seconds.
    const QByteArray stat = procFile(pid, "stat");
    // After the command name in parentheses: fields 3 on; utime and stime are 14 and 15.
    const QList<QByteArray> f = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    if (f.size() < 13)
        return -1;
    return double(f[11].toLongLong() + f[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

struct Writer::Impl
{
    std::unique_ptr<store::EventDatabase> db;
};

Writer::Writer(const QString& eventFile) : d(std::make_unique<Impl>())
{
    d->db = store::EventDatabase::open(eventFile);
}

// Defaulted here, where Impl is a complete type, as deleting it requires.
Writer::~Writer() = default;

namespace {

// Leaves the recordset positioned on the car's entry, ready for Edit(). The index must be chosen
// before Seek(), whose keys follow it. Throwing on no match keeps callers from editing some other
// record.
store::Recordset& seek(store::EventDatabase& db, const QString& number, const QString& cls)
{
    store::Recordset& rs = db.OpenRecordset(QStringLiteral("Entries"));
    rs.Index(QStringLiteral("CarClass"));
    rs.Seek(QStringLiteral("="), number, cls);
    if (rs.NoMatch())
        throw std::runtime_error("no such car in the event file");
    return rs;
}

} // namespace

// Stores the raw time and the cones in the run's own columns; run indexes the column tables
// unchecked, so the caller must keep it in range.
void Writer::accept(const QString& number, const QString& cls, int run, store::RunTime time,
                    int cones)
{
    store::Recordset& rs = seek(*d->db, number, cls);
    rs.Edit();
    rs.Fields(store::kTimeColumns[std::size_t(run)]) = time;
    rs.Fields(store::kConeColumns[std::size_t(run)]) = cones;
    // Each cone adds 2 * kScale ticks, so three cones add 6 * kScale. The best values change only
    // for a strictly lower score, and BestPax receives the same figure as BestTime.
    const store::RunTime scored =
        time + store::RunTime::fromTicks(2 * store::RunTime::kScale * cones);
    if (scored < rs.Fields("BestTime").time()) {
        rs.Fields("BestTime") = scored;
        rs.Fields("BestPax") = scored;
    }
    rs.Update();
}

void Writer::rename(const QString& number, const QString& cls, const QString& driver)
{
    store::Recordset& rs = seek(*d->db, number, cls);
    rs.Edit();
    rs.Fields("Driver") = driver;
    rs.Update();
}

// Binding must precede connecting to set the source address. The connection completes later, in
// the event loop, and the request is sent then.
EventClient::EventClient(quint16 port, const QHostAddress& from)
{
    if (!from.isNull())
        socket_.bind(from);
    QObject::connect(&socket_, &QTcpSocket::readyRead, &socket_, [this] { read(); });
    QObject::connect(&socket_, &QTcpSocket::connected, &socket_, [this] {
        socket_.write(
            "GET /events HTTP/1.1\r\nHost: localhost\r\nAccept: text/event-stream\r\n\r\n");
    });
    socket_.connectToHost(QStringLiteral("127.0.0.1"), port);
}

void EventClient::read()
{
    buffer_ += socket_.readAll();
    // A status of 0 means the response header is still incomplete. The code is read after the nine
    // characters of "HTTP/1.1 ".
    if (status_ == 0) {
        const qsizetype end = buffer_.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        status_ = buffer_.mid(9, 3).toInt();
        buffer_.remove(0, end + 4);
    }
    // A blank line ends an event; an unfinished one stays in buffer_ until more bytes arrive.
    for (qsizetype end; (end = buffer_.indexOf("\n\n")) >= 0;) {
        const QByteArray event = buffer_.left(end);
        buffer_.remove(0, end + 2);
        if (!event.contains("event: state"))
            continue;
        const qsizetype at = event.indexOf("\"version\":");
        const qint64 version = event.mid(at + 10, event.indexOf(',', at) - at - 10).toLongLong();
        // Going from version 5 to 8 counts two skipped. The first event seen just sets the
        // starting point, and a version that does not rise adds nothing.
        if (lastVersion_ != 0 && version > lastVersion_ + 1)
            skipped_ += int(version - lastVersion_ - 1);
        lastVersion_ = version;
        lastArrival_ = QDateTime::currentMSecsSinceEpoch();
        ++events_;
    }
}

// The clients are held by pointer because their signal handlers capture this, so their addresses
// must not change as the vector grows.
std::vector<std::unique_ptr<EventClient>> eventClients(quint16 port, int n)
{
    std::vector<std::unique_ptr<EventClient>> clients;
    for (int i = 0; i < n; ++i)
        clients.push_back(std::make_unique<EventClient>(port, device(1, i)));
    return clients;
}

QByteArray rawRequest(quint16 port, const QByteArray& request, int ms, const QHostAddress& from)
{
    QTcpSocket s;
    if (!from.isNull())
        s.bind(from);
    s.connectToHost(QStringLiteral("127.0.0.1"), port);
    if (!s.waitForConnected(ms))
        return {};
    s.write(request);
    QByteArray answer;
    QElapsedTimer t;
    t.start();
    // Reads until the server closes, so a connection it keeps open costs the full ms. Whatever
    // arrived by then is returned.
    while (t.elapsed() < ms && s.state() == QAbstractSocket::ConnectedState) {
        if (s.waitForReadyRead(50))
            answer += s.readAll();
    }
    answer += s.readAll();
    return answer;
}

PlainAnswer plainRequest(quint16 port, const QByteArray& request, bool endSending,
                         const QHostAddress& from, int ms)
{
    // Not QTcpSocket: it has no way to end only its sending side, and tells a reset from a
    // close by no more than its error text.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const auto address = [](quint32 host, quint16 p) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(p);
        a.sin_addr.s_addr = htonl(host);
        return a;
    };
    const sockaddr_in local = address(from.isNull() ? INADDR_LOOPBACK : from.toIPv4Address(), 0);
    const sockaddr_in to = address(INADDR_LOOPBACK, port);
    PlainAnswer answer;
    // Each step runs only if the one before succeeded; otherwise the answer stays without bytes.
    // MSG_NOSIGNAL turns a closed peer into an error instead of a SIGPIPE that would end the test,
    // and SHUT_WR ends sending while the reply can still be read.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) == 0 &&
        ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
        ::send(fd, request.constData(), std::size_t(request.size()), MSG_NOSIGNAL) ==
            ssize_t(request.size()) &&
        (!endSending || ::shutdown(fd, SHUT_WR) == 0)) {
        QElapsedTimer t;
        t.start();
        for (char buffer[65536]; t.elapsed() < ms;) {
            pollfd p{fd, POLLIN, 0};
            // Time may run out between the loop test and this line. The minimum of 1 prevents a
            // negative timeout, which would make poll wait forever.
            if (::poll(&p, 1, int(qMax<qint64>(1, ms - t.elapsed()))) <= 0)
                break;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                // recv returning 0 is an orderly close; only a failure with ECONNRESET counts as a
                // reset.
                answer.reset = n < 0 && errno == ECONNRESET;
                break;
            }
            answer.bytes.append(buffer, n);
        }
    }
    ::close(fd);
    return answer;
}

QHostAddress device(int group, int i)
{
    return QHostAddress(QStringLiteral("127.0.%1.%2").arg(group).arg(i / 16 + 1));
}

int statusOf(const QByteArray& answer)
{
    return answer.startsWith("HTTP/1.1 ") ? answer.mid(9, 3).toInt() : 0;
}

// Empty both when the header never ended and when the body is empty. The bytes are returned as
// received, with any chunk framing left in.
QByteArray bodyOf(const QByteArray& answer)
{
    const qsizetype end = answer.indexOf("\r\n\r\n");
    return end < 0 ? QByteArray() : answer.mid(end + 4);
}

} // namespace live_kit
