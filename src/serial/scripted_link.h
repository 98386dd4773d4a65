#pragma once

#include "serial/link.h"

#include <QList>
#include <QStringList>

namespace serial {

// A line for tests: the test plays the device. It feeds received bytes in, reads back every
// byte the program sent, can make the port missing or the device refuse a send, and sees the
// set-up calls in order ("PortOpen=false", "CommPort=1", "Settings=9600,N,8,2", ...).
class ScriptedLink : public Link
{
    Q_OBJECT

public:
    explicit ScriptedLink(QObject* parent = nullptr);

    QString deviceName() const override;

    // One arrival, as the device would deliver it: the bytes join the receive buffer and
    // onComm() is raised before feed() returns when the threshold is reached. A closed port
    // receives nothing: the bytes are dropped and false is returned.
    bool feed(const QByteArray& chunk);
    // The text one byte per character (character 128 arrives as byte 128).
    bool feed(const QString& text) { return feed(text.toLatin1()); }
    bool feed(const char* bytes) { return feed(QByteArray(bytes)); }

    // Everything sent so far, joined, and each output() call on its own.
    QByteArray written() const;
    const QList<QByteArray>& writes() const { return writes_; }
    // The sends as text, one character per byte.
    QString writtenText() const { return QString::fromLatin1(written()); }
    void clearWritten() { writes_.clear(); }

    // A missing port: opening fails with PortNotFound and the port stays closed.
    void setPortMissing(bool missing) { portMissing_ = missing; }
    // A held port: opening fails with PortBusy.
    void setPortBusy(bool busy) { portBusy_ = busy; }
    // The device refuses sends: output() on the open port fails with WriteFailed.
    void setWriteFails(bool fails) { writeFails_ = fails; }
    // The device is pulled out after this many more sends: the next one fails with
    // WriteFailed and the port closes, as a real line does when its adapter goes; the port is
    // missing from then on, until setPortMissing(false) plugs it back in.
    void unplugAfter(int sends) { sendsBeforeUnplug_ = sends; }
    // The device is pulled out now, between sends, and says so as a serial port's resource
    // error does: an open port closes and lineLost() is raised before unplug() returns. The
    // port is missing until setPortMissing(false).
    void unplug();

    // The set-up calls so far, each "Property=value" (bools as true/false).
    const QStringList& calls() const { return calls_; }
    void clearCalls() { calls_.clear(); }
    // How many times the device was opened.
    int openCount() const { return openCount_; }

protected:
    void openDevice(int port, const LineSettings& settings) override;
    void closeDevice() override;
    void applySettings(const LineSettings& settings) override;
    void writeDevice(const QByteArray& bytes) override;
    void noteCall(const QString& property, const QVariant& value) override;

private:
    QList<QByteArray> writes_;
    QStringList calls_;
    bool portMissing_ = false;
    bool portBusy_ = false;
    bool writeFails_ = false;
    int sendsBeforeUnplug_ = -1; // -1: never
    int openCount_ = 0;
};

} // namespace serial
