#pragma once

#include <QFile>
#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testkit {

// A named pipe for the tests of what must refuse one: a reader that opens it waits for a writer
// for ever. While it lives, a watch opens it to write and closes it again each time `patience`
// passes, so that such a reader gets an end of file and its test fails instead of hanging.
class NamedPipe
{
public:
    explicit NamedPipe(const QString& path,
                       std::chrono::milliseconds patience = std::chrono::seconds(10))
        : path_(path), made_(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0),
          watch_([this, patience] { watch(patience); })
    {
    }
    ~NamedPipe()
    {
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        stopped_.notify_all();
        watch_.join();
    }
    NamedPipe(const NamedPipe&) = delete;
    NamedPipe& operator=(const NamedPipe&) = delete;

    const QString& path() const { return path_; }
    bool made() const { return made_; }
    // Whether a reader was found waiting on the pipe.
    bool waitedOn() const { return waitedOn_; }

private:
    void watch(std::chrono::milliseconds patience)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!stopped_.wait_for(lock, patience, [this] { return stop_; })) {
            // Without a reader there, the opening fails at once (ENXIO) instead of waiting.
            const int fd =
                ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) {
                waitedOn_ = true;
                ::close(fd);
            }
        }
    }

    QString path_;
    bool made_;
    std::atomic<bool> waitedOn_{false};
    std::mutex mutex_;
    std::condition_variable stopped_;
    bool stop_ = false;
    std::thread watch_;
};

} // namespace testkit
