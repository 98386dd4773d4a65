#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <functional>

namespace testkit {

// How long the pseudo-terminal tests wait for bytes before they give up.
inline constexpr int kPtyWaitMs = 5000;

// Runs the event loop until done() holds or the time is up.
bool waitUntil(const std::function<bool()>& done, int timeoutMs = kPtyWaitMs);

// The device's end of a line, raw and non-blocking.
class RawEnd
{
public:
    RawEnd() = default;
    RawEnd(const RawEnd&) = delete;
    RawEnd& operator=(const RawEnd&) = delete;
    ~RawEnd();

    bool open(const QString& path);
    // Everything that has arrived so far, added to received().
    const QByteArray& pump();
    bool write(const QByteArray& bytes);
    const QByteArray& received() const { return received_; }

private:
    int fd_ = -1;
    QByteArray received_;
};

// One pseudo-terminal pair made by socat: the program opens end A, the test holds end B.
class PtyPair
{
public:
    PtyPair() = default;
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;
    ~PtyPair() { stop(); }

    // The socat program, or empty when it is not installed (tests skip then).
    static QString socat();

    // Empty when the pair is up, else why not. The ends are `folder`/`name`-A and -B.
    QString start(const QString& folder, const QString& name);
    void stop();
    const QString& programEnd() const { return endA_; }
    RawEnd& far() { return far_; }

private:
    QProcess socat_;
    QString endA_;
    RawEnd far_;
};

} // namespace testkit
