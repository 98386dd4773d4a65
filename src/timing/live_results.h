#pragma once

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace timing {

// The live results server (`vantor serve`) as a process of its own beside the timing screen:
// it reads the event file by itself, so nothing on the network can slow or stop the screen.
class LiveResults : public QObject
{
    Q_OBJECT

public:
    explicit LiveResults(QObject* parent = nullptr);
    ~LiveResults() override;

    // The `vantor` tool beside the program (installed), or in the build tree's tools/, or on
    // the search path.
    static QString defaultProgram();
    QString program = defaultProgram();
    QStringList extraArguments; // after "serve --db FILE --listen ADDRESS" (tests: another one)

    // Starts serving `eventFile` on the configuration's live results address (this machine
    // only unless the crew shares it); false with a reason when the tool cannot be found or
    // does not start.
    bool start(const QString& eventFile, QString* reason);
    void stop();
    bool running() const { return process_.state() != QProcess::NotRunning; }
    qint64 processId() const { return process_.processId(); }
    // The addresses a phone opens, as the server printed them once it was up; empty before
    // and once it has stopped.
    const QStringList& addresses() const { return addresses_; }

signals:
    void addressesChanged();
    // The server ended by itself (the address taken by another program, the event file
    // refused): `why` is the last line it wrote.
    void ended(const QString& why);

private:
    void readPrinted();
    void readComplaint();

    QProcess process_;
    QByteArray printed_;
    QStringList addresses_;
    QByteArray complaint_; // the last line the server wrote to its error output
    bool stopping_ = false;
};

} // namespace timing
