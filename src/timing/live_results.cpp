/*
 * Runs the live results server as a child process and ends it together with the object that owns
 * it. start and stop both go by the state of the process itself, so no separate flag has to be
 * kept in step. Both can block the calling thread while they wait, for up to five seconds on
 * starting and about six on stopping.
 */
#include "timing/live_results.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace timing {

LiveResults::LiveResults(QObject* parent) : QObject(parent)
{
    // What the server says goes to the program's log, as SQLite's texts do.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
}

LiveResults::~LiveResults()
{
    // Stopping here gives the server a chance to end by itself before the QProcess member is
    // destroyed, which would kill it outright.
    stop();
}

QString LiveResults::defaultProgram()
{
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {here + QStringLiteral("/vantor"), here + QStringLiteral("/../tools/vantor")})
        if (QFileInfo(candidate).isExecutable())
            return QFileInfo(candidate).canonicalFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("vantor"));
}

bool LiveResults::start(const QString& eventFile, QString* reason)
{
    // A running server counts as success whatever eventFile says, so changing to another file
    // needs a stop first.
    if (running())
        return true;
    if (program.isEmpty()) {
        *reason = QStringLiteral("The live results program (vantor) was not found.");
        return false;
    }
    process_.start(program,
                   QStringList{QStringLiteral("serve"), QStringLiteral("--db"), eventFile} +
                       extraArguments);
    if (!process_.waitForStarted(5000)) {
        *reason = QStringLiteral("The live results did not start: %1").arg(process_.errorString());
        return false;
    }
    return true;
}

void LiveResults::stop()
{
    if (!running())
        return;
    // The process is first asked to end, and is killed only if it is still there after three
    // seconds.
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

} // namespace timing
