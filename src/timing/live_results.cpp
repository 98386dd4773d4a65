/*
 * Runs the vantor program as a child process that serves the live results of one event file.
 * start() checks the program and the listen address before launching it; from then on the signals
 * of the process drive the rest. Its standard output yields the addresses to open, its error
 * output the last complaint, and its end clears the addresses. An end that stop() did not ask for
 * is announced with that complaint.
 */
#include "timing/live_results.h"

#include "shell/settings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>
#include <cstdio>

namespace timing {

LiveResults::LiveResults(QObject* parent) : QObject(parent)
{
    connect(&process_, &QProcess::readyReadStandardOutput, this, &LiveResults::readPrinted);
    connect(&process_, &QProcess::readyReadStandardError, this, &LiveResults::readComplaint);
    connect(&process_, &QProcess::finished, this, [this] {
        // Fetches what is still unread, so that the last complaint is known before ended is
        // emitted.
        readComplaint();
        printed_.clear();
        if (!addresses_.isEmpty()) {
            addresses_.clear();
            emit addressesChanged();
        }
        if (!stopping_)
            emit ended(QString::fromUtf8(complaint_).trimmed());
    });
}

void LiveResults::readPrinted()
{
    // The server names the addresses to open in lines of their own once it listens; the rest
    // (its QR code) the screen draws itself. Only the start is kept.
    if (printed_.size() < 64 * 1024)
        printed_ += process_.readAllStandardOutput();
    else
        process_.readAllStandardOutput();
    // All kept output is parsed again at each read, so an address split between two reads comes
    // out whole once the rest arrives.
    QStringList found;
    for (const QByteArray& line : printed_.split('\n')) {
        static const QByteArray kOpen = "Address to open: ";
        if (line.startsWith(kOpen))
            found << QString::fromUtf8(line.mid(kOpen.size())).trimmed();
    }
    if (found != addresses_) {
        addresses_ = found;
        emit addressesChanged();
    }
}

void LiveResults::readComplaint()
{
    // What the server says goes on to the program's log, as SQLite's texts do; its last line
    // is kept to tell the crew why it ended.
    const QByteArray said = process_.readAllStandardError();
    if (said.isEmpty())
        return;
    std::fwrite(said.constData(), 1, size_t(said.size()), stderr);
    for (const QByteArray& line : said.split('\n'))
        if (!line.trimmed().isEmpty())
            complaint_ = line.left(500);
}

LiveResults::~LiveResults()
{
    stop();
}

// A copy beside the application wins over one in ../tools, and both over the search path. The
// result is empty if none is found, and start() refuses an empty program.
QString LiveResults::defaultProgram()
{
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {here + QStringLiteral("/vantor"), here + QStringLiteral("/../tools/vantor")})
        if (QFileInfo(candidate).isExecutable())
            return QFileInfo(candidate).canonicalFilePath();
    return QStandardPaths::findExecutable(QStringLiteral("vantor"));
}

// While the server runs this returns true without looking at eventFile, so changing files takes a
// stop() first. reason is written only on failure.
bool LiveResults::start(const QString& eventFile, QString* reason)
{
    if (running())
        return true;
    if (program.isEmpty()) {
        *reason = QStringLiteral("The live results program (vantor) was not found.");
        return false;
    }
    const QString address = shell::Settings().liveListen().trimmed();
    if (const QString fault = shell::liveListenFault(address); !fault.isEmpty()) {
        *reason = fault + QStringLiteral(" Correct it on the configuration screen.");
        return false;
    }
    complaint_.clear();
    stopping_ = false;
    process_.start(program, QStringList{QStringLiteral("serve"), QStringLiteral("--db"), eventFile,
                                        QStringLiteral("--listen"), address} +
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
    // Set before the process is told to end, because the finished handler runs inside
    // waitForFinished and reads it.
    stopping_ = true;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

} // namespace timing
