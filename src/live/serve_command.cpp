/*
 * Turns the words of a command line into a running LiveServer. The arguments are checked first,
 * and a wrong one ends the command with the usage text and status 2. Then the season file is
 * tried, the event file is opened by the server's constructor and the address is listened on; a
 * failure of one of these three is told on `err` and gives status 1. The addresses and QR code are
 * printed last, before the Qt event loop takes over and drives the server's timers and sockets.
 */
#include "live/serve_command.h"

#include "live/live_server.h"
#include "season/season_file.h"
#include "season/season_page.h"
#include "shell/qr_code.h"
#include "shell/settings.h"
#include "store/db_error.h"
#include "store/event_database.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <memory>
#include <unistd.h>

namespace live {

const char* const kServeUsage =
    "  serve --db FILE [--listen ADDR:PORT] [--event-name TEXT] [--event-location TEXT]\n"
    "        [--season SEASON]\n"
    "      Serve the live results of the event FILE to browsers: the standings, the\n"
    "      announcer's page, each car's runs and the standings as JSON, each page\n"
    "      updating itself within a second of an accepted run. Reads FILE only.\n"
    "      ADDR:PORT defaults to 127.0.0.1:8088 (this machine only); give the\n"
    "      machine's LAN address (or 0.0.0.0) to share it. Prints the address a\n"
    "      phone opens (each LAN address for 0.0.0.0) and its QR code; /poster is a\n"
    "      page to print with it. With --season, the standings of the season file\n"
    "      SEASON at /season too. Runs until ended.\n";

namespace {

// kServeUsage spells out this port as well, so the two change together.
constexpr quint16 kDefaultPort = 8088;

// "ADDR:PORT", "[IPv6]:PORT" or ":PORT"; false when it is none of these.
bool parseListen(const QString& text, QHostAddress& address, quint16& port)
{
    // The last colon separates the port, since an IPv6 host has colons of its own: "[::1]:8088"
    // splits into "[::1]" and "8088".
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon < 0)
        return false;
    QString host = text.left(colon);
    bool ok = false;
    const uint number = text.mid(colon + 1).toUInt(&ok);
    if (!ok || number > 65535)
        return false;
    port = quint16(number);
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    // ":9000" listens on the loopback address only, not on every interface.
    if (host.isEmpty()) {
        address = QHostAddress(QHostAddress::LocalHost);
        return true;
    }
    // Only numeric addresses parse; a host name is not looked up and gives false. `port` has been
    // overwritten by then, so a caller must not use it after a false.
    return address.setAddress(host);
}

} // namespace

int runServe(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QString db;
    QString listen;
    QString seasonFile;
    // Optional, unlike the strings above, so that a name given as "" stays empty instead of
    // falling back to the settings.
    std::optional<QString> eventName;
    std::optional<QString> eventLocation;
    QString problem;
    for (qsizetype i = 0; i < args.size() && problem.isEmpty(); ++i) {
        const QString& a = args[i];
        // Takes the word after the option and moves `i` onto it, so the loop goes on behind the
        // value. With no word left it sets `problem`, which ends the loop.
        const auto value = [&](const char* what) -> std::optional<QString> {
            if (i + 1 >= args.size()) {
                problem = QStringLiteral("%1 needs a value").arg(QLatin1String(what));
                return std::nullopt;
            }
            return args[++i];
        };
        if (a == u"--db") {
            db = value("--db").value_or(QString());
        } else if (a == u"--listen") {
            listen = value("--listen").value_or(QString());
        } else if (a == u"--event-name") {
            eventName = value("--event-name");
        } else if (a == u"--event-location") {
            eventLocation = value("--event-location");
        } else if (a == u"--season") {
            seasonFile = value("--season").value_or(QString());
        } else {
            problem = QStringLiteral("unknown argument \"%1\" for serve").arg(a);
        }
    }
    QHostAddress address(QHostAddress::LocalHost);
    quint16 port = kDefaultPort;
    if (problem.isEmpty() && db.isEmpty())
        problem = QStringLiteral("serve needs --db FILE");
    if (problem.isEmpty() && !listen.isEmpty() && !parseListen(listen, address, port))
        problem = QStringLiteral("--listen takes ADDR:PORT (such as 192.168.1.20:8088), not \"%1\"")
                      .arg(listen);
    if (!problem.isEmpty()) {
        err << "vantor: " << problem << "\n\nUsage:\n" << kServeUsage;
        err.flush();
        return 2;
    }

    const shell::Settings settings;
    LiveServer::Options options;
    options.eventFile = db;
    options.info.eventName = eventName.value_or(settings.eventName().trimmed());
    options.info.eventLocation = eventLocation.value_or(settings.eventLocation().trimmed());
    if (!seasonFile.isEmpty()) {
        // A season file that cannot be read is told now, not to the first visitor.
        try {
            season::readSeasonFile(seasonFile);
        } catch (const season::SeasonFileError& e) {
            err << "vantor: " << e.message(seasonFile) << "\n";
            err.flush();
            return 1;
        }
        // std::function needs a copyable callable and `options` is copied into the server, so the
        // page sits behind a shared_ptr: each copy uses the same SeasonPage.
        options.seasonPage = [page = std::make_shared<season::SeasonPage>(seasonFile)] {
            return page->page();
        };
    }
    std::unique_ptr<LiveServer> server;
    // Only a warning: the command goes on to open the file.
    if (const QString note = store::fullDiskNote(db); !note.isEmpty()) {
        err << "vantor: " << note << ".\n";
        err.flush();
    }
    try {
        server = std::make_unique<LiveServer>(options);
    } catch (const store::DbError& e) {
        err << "vantor: " << e.message() << "\n";
        err.flush();
        return 1;
    }
    if (!server->listen(address, port)) {
        err << "vantor: cannot listen on " << address.toString() << ":" << port << ": "
            << server->errorString() << "\n";
        err.flush();
        return 1;
    }
    // The first line names the listening address; then the addresses a phone opens, and the
    // QR code of the first for a phone's camera.
    out << "Live results of " << db << " on " << urlOf(address, server->port()) << "\n";
    // The list is filled by listen() and holds at least one address after it succeeds, which
    // front() below relies on.
    for (const QString& url : server->addresses())
        out << "Address to open: " << url << "\n";
    out << shell::QrCode(server->addresses().front().toUtf8()).terminal(::isatty(1) != 0);
    // Flushed here because exec() blocks until the application quits, and the text would otherwise
    // wait in the stream.
    out.flush();
    return QCoreApplication::exec();
}

} // namespace live
