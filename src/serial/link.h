#pragma once

#include "serial/line_settings.h"
#include "serial/serial_error.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QVariant>

namespace serial {

// One serial line as the screens drive it: choose a port and its settings, open it, read what
// has arrived when onComm() is raised, send text one byte per character.
//
// The rules shared by every kind of line (receive buffer, threshold, read length, checks of
// the values) live here; a subclass only opens, configures, writes and reports arrivals.
// Every failing operation throws SerialError and leaves the previous state in place.
class Link : public QObject
{
    Q_OBJECT

public:
    // Port numbers 1 to kMaxPort; the screens use 1 and 2.
    static constexpr int kMaxPort = 99;

    explicit Link(QObject* parent = nullptr);
    ~Link() override;

    // false closes the port (no harm when closed); true opens it with the current port and
    // settings (no harm when already open). Throws when the port cannot be opened: it then
    // stays closed.
    void setPortOpen(bool open);
    bool portOpen() const { return open_; }

    // The port to open. Throws on a number out of range or while the port is open.
    void setCommPort(int port);
    int commPort() const { return commPort_; }

    // "9600,N,8,2" and the like; takes effect at once on an open port. Throws on a text that
    // cannot be read, keeping the previous settings.
    void setSettings(const QString& settings);
    QString settings() const { return formatSettings(settings_); }
    const LineSettings& lineSettings() const { return settings_; }

    // How many bytes one input() returns at most; 0 means everything received so far.
    void setInputLen(int length);
    int inputLen() const { return inputLen_; }

    // Room for pending output, in bytes. Kept for the callers' set-up; output is never refused
    // for want of room (pending bytes wait in the link, however many a long command sends).
    void setOutBufferSize(int size);
    int outBufferSize() const { return outBufferSize_; }

    // onComm() is raised when an arrival leaves at least this many bytes waiting; 0 turns the
    // event off.
    void setRThreshold(int threshold);
    int rThreshold() const { return rThreshold_; }

    // The received bytes (at most inputLen() of them when that is set), removed from the
    // receive buffer. The buffer outlives closing and reopening the port.
    QByteArray input();
    // The same as text, one character per byte (byte 128 reads as character 128).
    QString inputText() { return QString::fromLatin1(input()); }
    int inBufferCount() const { return int(received_.size()); }

    // Sends the bytes. Throws PortNotOpen on a closed port (saying why when the last open was
    // refused for want of permission), WriteFailed when the device refuses them.
    void output(const QByteArray& bytes);
    // Sends the text one byte per character, Latin-1: character 128 goes out as byte 128. A
    // character above 255 cannot be sent on a byte line and goes out as "?".
    void output(const QString& text);
    // A literal from the source, byte for byte (keeps output("...") unambiguous).
    void output(const char* text) { output(QByteArray(text)); }

    // Which device the current port number reaches, for messages ("/dev/ttyS0").
    virtual QString deviceName() const = 0;

    // Why the last open failed ("Cannot open port 1 (/dev/ttyUSB0): no such device"); empty
    // once an open succeeds.
    const QString& openFailure() const { return openFailure_; }

signals:
    // Raised on the event loop after an arrival that leaves at least rThreshold() bytes
    // waiting. Handlers read input().
    void onComm();
    // The open device went away (a USB adapter pulled, the far end of a pseudo-terminal gone):
    // the port is closed now. Raised as soon as the device tells it, which may be inside a
    // send.
    void lineLost(const QString& reason);

protected:
    // Open the device for a port with these settings, or throw SerialError.
    virtual void openDevice(int port, const LineSettings& settings) = 0;
    // Close the device; it is open.
    virtual void closeDevice() = 0;
    // Change the settings of the open device, or throw SerialError.
    virtual void applySettings(const LineSettings& settings) = 0;
    // Send bytes on the open device, or throw SerialError.
    virtual void writeDevice(const QByteArray& bytes) = 0;

    // Every set-up call, before it is checked, for links that record them.
    virtual void noteCall(const QString& property, const QVariant& value);

    // A subclass reports received bytes; raises onComm() when the threshold is reached.
    void bytesArrived(const QByteArray& bytes);
    // A subclass reports that its open device went away, and why; the port counts as closed.
    void deviceLost(const QString& reason);

    // "port 1 (/dev/ttyS0)", the way messages name the line.
    QString portLabel() const;

private:
    bool open_ = false;
    int commPort_ = 1;
    LineSettings settings_;
    int inputLen_ = 0;
    int outBufferSize_ = 512;
    int rThreshold_ = 0;
    QByteArray received_;
    QString refusedReason_; // why the last open was refused, when it was for want of permission
    QString openFailure_;
};

// Which of the receive events a set-up asks for.
enum class ReceiveEvents {
    Off,       // RThreshold is left alone (a line that only sends)
    EveryByte, // RThreshold 1: onComm() as soon as one byte has arrived (the timer)
};

// The set-up every screen uses to (re)open a line, ignoring every error: PortOpen false,
// CommPort, Settings, InputLen 0, OutBufferSize 1024, PortOpen true, then RThreshold 1 when
// receive events are asked for. A missing or busy port simply stays closed; a bad settings
// text leaves the previous settings. Returns whether the port ended up open.
bool setUpPort(Link& link, int port, const QString& settings,
               ReceiveEvents events = ReceiveEvents::Off);

} // namespace serial
