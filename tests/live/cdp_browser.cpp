/*
 * Starts a headless Chromium and talks to it synchronously from one thread. The constructor spawns
 * the process, creates a tab, attaches to it and turns on the event domains the other methods
 * depend on. Commands go through call(), which writes one and then pumps nextMessage() until the
 * reply with the same id turns up. Events that arrive in between are not queued: nextMessage()
 * records network results in answers_, and call() and open() note the load event in loaded_, so
 * the state is kept whichever method happens to be reading.
 */
#include "cdp_browser.h"

#include <QFile>

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QStandardPaths>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace live_kit {

// Failures are reported through problem_ rather than thrown. session_ is filled last but for the
// enable calls, so started() stays false on each early return, and the destructor still runs and
// cleans up whatever was set.
Browser::Browser()
{
    const QString chromium = QStandardPaths::findExecutable(QStringLiteral("chromium"));
    if (chromium.isEmpty()) {
        problem_ = QStringLiteral("chromium is not installed");
        return;
    }
    int in[2];  // we write, the browser reads on 3
    int out[2]; // the browser writes on 4, we read
    if (pipe(in) != 0 || pipe(out) != 0) {
        problem_ = QStringLiteral("no pipe");
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 3);
    posix_spawn_file_actions_adddup2(&actions, out[1], 4);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const QByteArray program = chromium.toLocal8Bit();
    const QByteArray dataDir = "--user-data-dir=" + profile_.path().toLocal8Bit();
    QList<QByteArray> args{
        program,          "--headless",           "--disable-gpu",           "--no-sandbox",
        "--no-first-run", "--disable-extensions", "--remote-debugging-pipe", dataDir,
        "about:blank"};
    // argv holds bare pointers into the byte arrays of args, so args must stay alive and unchanged
    // until posix_spawn returns. The list has to end in a null pointer.
    std::vector<char*> argv;
    for (QByteArray& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.constData(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copies of these two ends. The parent must drop its copy of out[1], or
    // read() would never report end of file after the browser exits.
    close(in[0]);
    close(out[1]);
    toBrowser_ = in[1];
    fromBrowser_ = out[0];
    // posix_spawn returns an error number instead of setting errno. pid_ is still -1 here, so the
    // destructor closes the pipes but signals no process.
    if (rc != 0) {
        problem_ = QStringLiteral("chromium did not start");
        return;
    }
    pid_ = pid;
    // Target commands address the browser itself, so they carry no session id. With flatten, the
    // tab's messages share this same pipe and are told apart by the sessionId field, which call()
    // adds from here on.
    const QJsonObject target =
        call(QStringLiteral("Target.createTarget"), {{"url", "about:blank"}}, false);
    const QString targetId = target.value("targetId").toString();
    const QJsonObject attached = call(QStringLiteral("Target.attachToTarget"),
                                      {{"targetId", targetId}, {"flatten", true}}, false);
    session_ = attached.value("sessionId").toString();
    if (session_.isEmpty()) {
        problem_ = QStringLiteral("no DevTools session: ") + problem_;
        return;
    }
    // Events are sent only for enabled domains: without Page, open() would wait in vain for the
    // load event, and without Network, answers_ would stay empty.
    call(QStringLiteral("Page.enable"), {}, true);
    call(QStringLiteral("Runtime.enable"), {}, true);
    call(QStringLiteral("Network.enable"), {}, true);
}

Browser::~Browser()
{
    if (toBrowser_ >= 0)
        close(toBrowser_);
    if (fromBrowser_ >= 0)
        close(fromBrowser_);
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        // Gives the browser up to 50 waits of 100 ms, about five seconds, to exit after SIGTERM.
        for (int i = 0; i < 50 && waitpid(pid_, &status, WNOHANG) == 0; ++i)
            usleep(100000);
        // Zero means the child is still running. If the loop above already reaped it, waitpid
        // returns -1 here and the kill is skipped, so a reused pid is not hit.
        if (waitpid(pid_, &status, WNOHANG) == 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, &status, 0);
        }
    }
}

// Returns the next complete message, or an empty object on timeout, end of file or a read error.
// Bytes after the NUL stay in input_ for the next call, since one read may bring half a message or
// several.
QJsonObject Browser::nextMessage(int ms)
{
    QElapsedTimer t;
    t.start();
    for (;;) {
        const qsizetype end = input_.indexOf('\0');
        if (end >= 0) {
            const QByteArray message = input_.left(end);
            input_.remove(0, end + 1);
            const QJsonObject m = QJsonDocument::fromJson(message).object();
            const QString method = m.value("method").toString();
            const QJsonObject params = m.value("params").toObject();
            // Recorded here so that responses arriving while call() waits for something else are
            // kept too. A failed load is stored with its error text in place of the address and
            // status 0; cancelled loads are left out.
            if (method == u"Network.responseReceived") {
                const QJsonObject r = params.value("response").toObject();
                answers_.push_back({r.value("url").toString(), r.value("status").toInt()});
            } else if (method == u"Network.loadingFailed" && !params.value("canceled").toBool()) {
                answers_.push_back({params.value("errorText").toString(), 0});
            }
            return m;
        }
        const int left = ms - int(t.elapsed());
        if (left <= 0)
            return {};
        pollfd p{fromBrowser_, POLLIN, 0};
        if (::poll(&p, 1, left) <= 0)
            return {};
        char buffer[65536];
        const ssize_t n = read(fromBrowser_, buffer, sizeof buffer);
        if (n <= 0)
            return {};
        input_.append(buffer, n);
    }
}

QJsonObject Browser::call(const QString& method, const QJsonObject& params, bool inSession, int ms)
{
    const int id = nextId_++;
    QJsonObject message{{"id", id}, {"method", method}, {"params", params}};
    if (inSession)
        message.insert("sessionId", session_);
    QByteArray bytes = QJsonDocument(message).toJson(QJsonDocument::Compact);
    bytes.append('\0');
    // A pipe may take just part of a long command, so writing continues from the first unsent
    // byte.
    for (qsizetype sent = 0; sent < bytes.size();) {
        const ssize_t n = write(toBrowser_, bytes.constData() + sent, size_t(bytes.size() - sent));
        if (n <= 0)
            return {};
        sent += n;
    }
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        const QJsonObject answer = nextMessage(ms - int(t.elapsed()));
        if (answer.isEmpty())
            break;
        // The load event can overtake the reply to Page.navigate. It is consumed here, so open()
        // would miss it if the flag were not set.
        if (answer.value("method").toString() == u"Page.loadEventFired")
            loaded_ = true;
        // Events have no id and read as 0. Since nextId_ starts at 1, they can't be mistaken for a
        // reply.
        if (answer.value("id").toInt() == id) {
            if (answer.contains("error"))
                problem_ = QString::fromUtf8(QJsonDocument(answer).toJson(QJsonDocument::Compact));
            return answer.value("result").toObject();
        }
    }
    problem_ = method + QStringLiteral(" had no answer");
    return {};
}

bool Browser::open(const QString& url)
{
    // Both resets must come before the navigation, because call() may already meet the new page's
    // events.
    loaded_ = false;
    answers_.clear();
    call(QStringLiteral("Page.navigate"), {{"url", url}}, true);
    QElapsedTimer t;
    t.start();
    while (!loaded_ && t.elapsed() < 15000) {
        const QJsonObject m = nextMessage(15000 - int(t.elapsed()));
        if (m.isEmpty())
            break;
        if (m.value("method").toString() == u"Page.loadEventFired")
            loaded_ = true;
    }
    return loaded_;
}

bool Browser::setViewport(int width, int height)
{
    // A width of 599 is emulated as mobile, 600 as desktop. The scale factor of 1 makes one CSS
    // pixel one image pixel.
    const QJsonObject r = call(
        QStringLiteral("Emulation.setDeviceMetricsOverride"),
        {{"width", width}, {"height", height}, {"deviceScaleFactor", 1}, {"mobile", width < 600}},
        true);
    return problem_.isEmpty() || !r.isEmpty();
}

bool Browser::screenshot(const QString& file)
{
    // Allows 30 seconds instead of the default 15. An error or timeout leaves no data to decode,
    // and the target file is then not opened, so an existing one is not truncated.
    const QJsonObject r =
        call(QStringLiteral("Page.captureScreenshot"), {{"format", "png"}}, true, 30000);
    const QByteArray png = QByteArray::fromBase64(r.value("data").toString().toLatin1());
    QFile out(file);
    return !png.isEmpty() && out.open(QIODevice::WriteOnly) && out.write(png) == png.size();
}

QJsonValue Browser::evaluate(const QString& expression)
{
    const QJsonObject r = call(QStringLiteral("Runtime.evaluate"),
                               {{"expression", expression}, {"returnByValue", true}}, true);
    // call() has already removed the reply's outer result; this inner one describes the script
    // value.
    return r.value("result").toObject().value("value");
}

} // namespace live_kit
