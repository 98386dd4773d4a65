#include "serial/line_keeper.h"

namespace serial {

LineKeeper::LineKeeper(Link& link, int port, const QString& settings, ReceiveEvents events,
                       QObject* parent)
    : QObject(parent), link_(link), port_(port), settings_(settings), events_(events)
{
    retry_.setInterval(kRetryMs);
    connect(&retry_, &QTimer::timeout, this, &LineKeeper::open);
    connect(&link_, &Link::lineLost, this, [this](const QString& why) {
        // Only notes what happened: the reopen waits for the timer, so that a loss told inside a
        // send does not open the device again under the sender.
        const bool wasOpen = state_ == State::Open;
        reason_ = why;
        retry_.start();
        setState(State::Lost);
        if (wasOpen)
            emit lost(why);
    });
}

bool LineKeeper::open()
{
    settle(setUpPort(link_, port_, settings_, events_));
    return state_ == State::Open;
}

void LineKeeper::settle(bool opened)
{
    const State before = state_;
    const bool first = !started_;
    started_ = true;
    if (opened) {
        retry_.stop();
        reason_.clear();
        setState(State::Open);
        if (before != State::Open && !first)
            emit back();
        return;
    }
    reason_ = link_.openFailure();
    if (!retry_.isActive())
        retry_.start();
    if (before == State::Open) {
        setState(State::Lost);
        emit lost(reason_);
    }
}

void LineKeeper::setState(State state)
{
    if (state == state_)
        return;
    state_ = state;
    emit stateChanged();
}

} // namespace serial
