#include "timing/live_results.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace timing {

LiveResults::LiveResults(QObject* parent) : QObject(parent)
{
    // What the server says goes to the program's log, as SQLite's texts do.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(&process_, &QProcess::readyReadStandardOutput, this, &LiveResults::readPrinted);
    connect(&process_, &QProcess::finished, this, [this] {
        printed_.clear();
        if (!addresses_.isEmpty()) {
            addresses_.clear();
            emit addressesChanged();
        }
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

LiveResults::~LiveResults()
{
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
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
        process_.kill();
        process_.waitForFinished(3000);
    }
}

} // namespace timing
