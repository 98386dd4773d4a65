#pragma once

// Headless Chromium driven over its DevTools protocol on a pipe (--remote-debugging-pipe: the
// browser reads commands from its descriptor 3 and answers on 4, each message JSON ended by a
// NUL byte), so no network port, websocket library or script runtime is needed.

#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QTemporaryDir>
#include <vector>

namespace live_kit {

class Browser
{
public:
    Browser();
    ~Browser();
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;

    bool started() const { return session_.size() > 0; }
    QString problem() const { return problem_; }

    // Opens `url` in the page and waits for its load event.
    bool open(const QString& url);
    // The value of a script expression in the page (returnByValue); undefined on failure.
    QJsonValue evaluate(const QString& expression);
    // The page as a device of `width` x `height` CSS px; below 600 px wide, as a phone (the
    // viewport meta tag honoured).
    bool setViewport(int width, int height);
    // What the page shows, as a PNG file.
    bool screenshot(const QString& file);

    // Every answer the page's requests got since the last open(): address and status.
    struct Answer
    {
        QString url;
        int status = 0; // 0: the request failed without an answer
    };
    const std::vector<Answer>& answers() const { return answers_; }

private:
    QJsonObject call(const QString& method, const QJsonObject& params, bool inSession,
                     int ms = 15000);
    QJsonObject nextMessage(int ms);

    QTemporaryDir profile_;
    int pid_ = -1;
    int toBrowser_ = -1;
    int fromBrowser_ = -1;
    QByteArray input_;
    int nextId_ = 1;
    QString session_;
    QString problem_;
    bool loaded_ = false;
    std::vector<Answer> answers_;
};

} // namespace live_kit
