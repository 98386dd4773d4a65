#pragma once

#include "serial/link.h"

#include <QObject>
#include <QString>
#include <QTimer>

namespace serial {

// Keeps a screen's line open while the screen holds it: opens it with its port and settings
// (setUpPort), notices at once when its device goes away, and opens it again with the same port
// and settings every kRetryMs until the device is back. Only the device comes and goes: what the
// link has received, and everything the screen shows, stay as they are.
class LineKeeper : public QObject
{
    Q_OBJECT

public:
    enum class State {
        Open,
        NotOpen, // has not opened since the screen's first open()
        Lost,    // was open, and its device went away (or would not open again)
    };
    // Between two tries while the line is not open: a pulled adapter plugged back in works again
    // within a second or two, and a missing device costs one look a try.
    static constexpr int kRetryMs = 1500;

    LineKeeper(Link& link, int port, const QString& settings, ReceiveEvents events,
               QObject* parent = nullptr);

    // The screen's own opening of the line (its load, "Reset Timer"): setUpPort now; while the
    // line stays closed it is tried again by itself. Returns whether the line is open.
    bool open();

    State state() const { return state_; }
    bool retrying() const { return retry_.isActive(); }
    int retryInterval() const { return retry_.interval(); }
    // Why the line is not open: the last open's failure, or the device's words when it went.
    const QString& reason() const { return reason_; }

signals:
    // The line was open and is not now.
    void lost(const QString& reason);
    // The line is open again after it was not; not raised by the first open().
    void back();
    // Any change of state().
    void stateChanged();

private:
    void settle(bool opened);
    void setState(State state);

    Link& link_;
    int port_;
    QString settings_;
    ReceiveEvents events_;
    State state_ = State::NotOpen;
    bool started_ = false;
    QString reason_;
    QTimer retry_;
};

} // namespace serial
