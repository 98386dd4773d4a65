#pragma once

// What the tests and benchmarks of the live results server share: the server as its own
// process (`vantor serve`), a run written to the event file as the timing screen's accept writes
// it, a raw event-stream client, and the server's CPU time and memory from /proc.

#include "store/run_time.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QProcess>
#include <QString>
#include <QTcpSocket>
#include <memory>
#include <vector>

namespace live_kit {

// `vantor serve --db FILE --listen 127.0.0.1:0` and the port it took.
class ServeProcess
{
public:
    explicit ServeProcess(const QString& eventFile, const QStringList& extra = {});
    ~ServeProcess();
    bool started() const { return port_ != 0; }
    quint16 port() const { return port_; }
    qint64 pid() const { return process_.processId(); }
    QString output() { return QString::fromUtf8(process_.readAllStandardError()); }
    bool running() const { return process_.state() == QProcess::Running; }

private:
    QProcess process_;
    quint16 port_ = 0;
};

// The path of the built `vantor` tool.
QString vantorTool();

// The server's resident memory (VmRSS) and its CPU time (user + system), from /proc.
qint64 residentKiB(qint64 pid);
double cpuSeconds(qint64 pid);

// The event file opened by a connection of its own, as the timing screen holds it.
class Writer
{
public:
    explicit Writer(const QString& eventFile);
    ~Writer();
    // One accepted run on the car: its time and cones in run `run` (0 to 5) and its best times,
    // in one committed Update, as the accept stores the current car.
    void accept(const QString& number, const QString& cls, int run, store::RunTime time, int cones);
    // Changes the driver's name of a car (registration's Update).
    void rename(const QString& number, const QString& cls, const QString& driver);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

// A client of "/events" over a plain socket that counts the "state" events it gets; `from` is
// the loopback address it connects from (127.0.0.1 unless given), so that a test can play
// viewers on many devices.
class EventClient
{
public:
    explicit EventClient(quint16 port, const QHostAddress& from = QHostAddress());
    QTcpSocket& socket() { return socket_; }
    bool open() const { return status_ == 200; }
    int status() const { return status_; }
    qint64 lastVersion() const { return lastVersion_; }
    int events() const { return events_; }
    qint64 lastArrival() const { return lastArrival_; } // ms since the epoch
    int skipped() const { return skipped_; }            // versions passed over between two events

private:
    void read();
    QTcpSocket socket_;
    QByteArray buffer_;
    int status_ = 0;
    int events_ = 0;
    qint64 lastVersion_ = 0;
    qint64 lastArrival_ = 0;
    int skipped_ = 0;
};

// `n` clients of "/events", from devices of 16 connections each (see device()).
std::vector<std::unique_ptr<EventClient>> eventClients(quint16 port, int n);

// One plain GET (or another request) and its whole answer; empty when none came in `ms`.
QByteArray rawRequest(quint16 port, const QByteArray& request, int ms = 5000,
                      const QHostAddress& from = QHostAddress());
// One request over a descriptor of its own, as the plainest clients send it: the answer as read
// until the server closes or `ms` have passed, and whether the connection ended in a reset
// rather than a close. With `endSending`, the client ends its sending side once the request is
// sent (shutdown(2), as socat and `nc -N` do) and reads on.
struct PlainAnswer
{
    QByteArray bytes;
    bool reset = false;
};
PlainAnswer plainRequest(quint16 port, const QByteArray& request, bool endSending = false,
                         const QHostAddress& from = QHostAddress(), int ms = 5000);
int statusOf(const QByteArray& answer);
QByteArray bodyOf(const QByteArray& answer);

// The loopback address of the device that the `i`th of many clients connects from, 16 clients
// to a device (the most the server serves from one address), so that a test or benchmark of
// many viewers meets the limit on all connections only; Linux gives all of 127/8 to lo.
QHostAddress device(int group, int i);

// Runs the event loop until `done` or `ms` have passed; returns `done()`.
bool waitFor(const std::function<bool()>& done, int ms);

} // namespace live_kit
