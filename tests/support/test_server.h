#pragma once

// The PostgreSQL server of a test run (tests/support/pg-cluster, started by the CTest fixture
// pg_cluster): for test programs made with vantor_add_test(... SERVER ...).

#include <QAtomicInteger>
#include <QCoreApplication>
#include <QFile>
#include <QString>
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
