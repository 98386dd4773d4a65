#pragma once

// The PostgreSQL server of a test run (tests/support/pg-cluster, started by the CTest fixture
// pg_cluster): for test programs made with vantor_add_test(... SERVER ...).

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <libpq-fe.h>

namespace testkit {

// The server's address (postgresql://USER@HOST/DBNAME), or empty with *reason saying why there
// is none: the tests that need it skip with that reason.
inline QString testServerUrl(QString* reason)
{
    static const auto found = [] {
        std::pair<QString, QString> out; // url, reason
        QFile state(QStringLiteral(VANTOR_PG_STATE));
        if (!state.open(QIODevice::ReadOnly)) {
            out.second = QStringLiteral("no test server: run the tests through ctest, which "
                                        "starts one (fixture pg_cluster)");
            return out;
        }
        for (const QByteArray& line : state.readAll().split('\n')) {
            if (line.startsWith("url="))
                out.first = QString::fromUtf8(line.mid(4));
            else if (line.startsWith("reason="))
                out.second = QStringLiteral("no test server: ") + QString::fromUtf8(line.mid(7));
        }
        if (out.first.isEmpty()) {
            if (out.second.isEmpty())
                out.second = QStringLiteral("no test server: its state file names none");
            return out;
        }
        PGconn* c = PQconnectdb(out.first.toUtf8().constData());
        if (PQstatus(c) != CONNECTION_OK) {
            out.second = QStringLiteral("the test server does not answer: ") +
                         QString::fromUtf8(PQerrorMessage(c)).trimmed();
            out.first.clear();
        }
        PQfinish(c);
        return out;
    }();
    if (reason)
        *reason = found.second;
    return found.first;
}

// A cluster of a test's own, for a test that stops and starts its server: the shared one is left
// alone. Empty url() when none could start (reason() says why). Like the shared one it does not
// sync its commits to the disk, unless made `Durable` (for a benchmark of commits).
class PrivateServer
{
public:
    enum class Commits { Fast, Durable };
    explicit PrivateServer(Commits commits = Commits::Fast)
    {
        const QStringList durable =
            commits == Commits::Durable ? QStringList{QStringLiteral("durable")} : QStringList();
        if (dir_.isValid() && cluster(QStringLiteral("start"), durable)) {
            QFile state(statePath());
            if (state.open(QIODevice::ReadOnly))
                for (const QByteArray& line : state.readAll().split('\n')) {
                    if (line.startsWith("url="))
                        url_ = QString::fromUtf8(line.mid(4));
                    else if (line.startsWith("reason="))
                        reason_ = QStringLiteral("no server: ") + QString::fromUtf8(line.mid(7));
                }
        }
        if (url_.isEmpty() && reason_.isEmpty())
            reason_ = QStringLiteral("no server: its cluster could not be made");
    }
    ~PrivateServer() { cluster(QStringLiteral("stop")); }
    PrivateServer(const PrivateServer&) = delete;
    PrivateServer& operator=(const PrivateServer&) = delete;

    const QString& url() const { return url_; }
    const QString& reason() const { return reason_; }
    bool halt() { return cluster(QStringLiteral("halt")); }     // stops it, keeping its data
    bool resume() { return cluster(QStringLiteral("resume")); } // starts it again

private:
    QString statePath() const { return dir_.filePath(QStringLiteral("state")); }
    bool cluster(const QString& command, const QStringList& more = {})
    {
        QProcess p;
        p.start(QStringLiteral(VANTOR_PG_CLUSTER), QStringList{command, statePath()} + more);
        return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit &&
               p.exitCode() == 0;
    }

    QTemporaryDir dir_;
    QString url_, reason_;
};

// The address of an event on the test server that no other test of the run uses.
inline QString newServerEvent(const QString& serverUrl)
{
    static QAtomicInteger<int> next = 0;
    // Put together without arg(): the address holds "%2F" for each slash of the socket's folder.
    return serverUrl + QStringLiteral("?event=t") +
           QString::number(QCoreApplication::applicationPid()) + QLatin1Char('_') +
           QString::number(next.fetchAndAddRelaxed(1));
}

} // namespace testkit
