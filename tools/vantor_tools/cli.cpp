/*
 * Runs one command of the tool from its argument list and turns the result into an exit status.
 * runVantor offers the arguments to the line tools, the journal commands and serve in turn; what
 * none of them takes goes through parse into one Options, which a single handler then works from.
 * The parsers report a wrong command line by returning a text, empty when all is well, while
 * handlers throw for failures, and runVantor turns the first into status 2 and the second into
 * status 1. The standings and import handlers open the event before calling the results and
 * registration code, since those calls are given no database path and work on the open event.
 */
#include "vantor_tools/cli.h"

#include "store/db_error.h"
#include "store/event_file.h"
#include "store/file_error.h"
#include "vantor_tools/demo_event.h"
#include "vantor_tools/full_disk.h"
#include "vantor_tools/journal_commands.h"
#include "vantor_tools/line_tools.h"
#include "vantor_tools/tool_error.h"

#include "live/serve_command.h"
#include "registration/column_map.h"
#include "registration/entry_import.h"
#include "results/printer_qt.h"
#include "results/reports.h"
#include "results/result_files.h"
#include "results/whole_file.h"
#include "serial/port_access.h"
#include "shell/clock.h"
#include "shell/settings.h"
#include "store/backup.h"
#include "store/event_database.h"
#include "store/event_handles.h"
#include "store/repair.h"
#include "store/schema.h"
#include "store/text_file.h"
#include "store/text_rules.h"
#include "timing/timer_link.h"

#include <QScopeGuard>
#include <QTemporaryDir>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <optional>

namespace tools {

using store::defaultPaxCsv;
using store::newEventFile;
using store::readPaxCsv;

namespace {

// These numbers are the tool's contract with scripts and are spelled out again under "Exit status"
// in kHelpMore, so the two change together.
enum Status { Done = 0, Failed = 1, Usage = 2 };

// usage() finds its insertion point by searching this text for the first "  help" followed by a
// line end. Keep that line as it is, and let no earlier line end in the same words, or the
// inserted commands land in the wrong place.
const char* const kUsage =
    "Usage: vantor COMMAND [OPTIONS]\n"
    "The companion of vantor-scoring on the command line: new and demo event files, the\n"
    "finish timer played on a serial line, result files and printed reports, backups\n"
    "and repair of event files.\n"
    "\n"
    "Commands:\n"
    "  new-event FILE [--pax CSV] [--force]\n"
    "      Make an empty event file with the class table from CSV\n"
    "      (default: the shipped pax_classes.csv). FILE may also be an event on a\n"
    "      server: postgresql://USER@HOST[:PORT]/DBNAME?event=NAME.\n"
    "  copy-event FROM TO [--force]\n"
    "      Copy the event FROM to TO, each an event file or an event on a server\n"
    "      (postgresql://USER@HOST[:PORT]/DBNAME?event=NAME): every row of the\n"
    "      entries, the classes, the permanent numbers and the journal. The copy is\n"
    "      read back and compared row by row. An existing TO is refused unless\n"
    "      --force is given.\n"
    "  demo FILE [--entries N] [--runs K] [--seed S] [--pax CSV] [--force]\n"
    "      Make an event file with N registered entrants (default 60), each with K runs\n"
    "      (0 to 6, default 0) and permanent numbers; the same seed (default 1) gives\n"
    "      the same event.\n"
    "  timer DEVICE TIME... [--gap MS]\n"
    "      Play the finish timer: send each TIME (seconds, e.g. 45.123) as a timer\n"
    "      message on DEVICE (the far end of the program's port 1), MS milliseconds\n"
    "      apart (default 500).\n"
    "  timer-sim --port DEVICE [--times FILE | --random N] [--interval SECONDS]\n"
    "        [--seed S]\n"
    "      Rehearse without a timer: send finish times on DEVICE (the far end of the\n"
    "      program's port 1) as the timer does, the times of FILE (seconds, separated\n"
    "      by blanks or line ends, \"#\" starts a comment), N random ones from the seed\n"
    "      S (default 1), or each time typed followed by Enter; one every SECONDS\n"
    "      (default 5). Prints, time-stamped, what the program sends back on the\n"
    "      line: the echo of each time, each accepted run with its class place and\n"
    "      best time, the clock; other bytes in hex. Runs until Ctrl-C.\n"
    "  log-printer --port DEVICE\n"
    "      Play the log printer on DEVICE (the far end of the program's port 2):\n"
    "      print, time-stamped, each block of lines that arrives. Runs until Ctrl-C.\n"
    "  results --db FILE --out PREFIX [--event-name TEXT] [--event-location TEXT]\n"
    "      Write the six result files (byclass.txt, allruns.txt, pax.txt, overall.txt,\n"
    "      points.csv, byclass.htm) of the event FILE, each named PREFIX followed by\n"
    "      the file name (\"/media/usb/\" + \"pax.txt\"). Event name and location default\n"
    "      to the stored settings.\n"
    "  print REPORT --db FILE [--pdf OUT | --text OUT] [--event-name TEXT]\n"
    "        [--event-location TEXT]\n"
    "      Print one standings report: by-class, overall, pax, raw-times or\n"
    "      quick-stats. Without --pdf or --text it goes to the default printer (a PDF\n"
    "      in VANTOR_PDF_DIR where there is none). --text writes one line per printed\n"
    "      line, \"B|\" before bold lines and \" |\" before the others.\n"
    "  import --db FILE CSV [--columns MAP]\n"
    "      Import the entries of CSV (downloaded in AMB ChronX format: a line of\n"
    "      column names, then driver, car number, class and car on each line) into\n"
    "      the event FILE, each checked and stored as the registration screen's\n"
    "      Import Entries does, after a backup of FILE. With --columns, CSV is an\n"
    "      online-registration export whose first line names its columns, and the\n"
    "      column mapping file MAP says which make each field (\"driver = First\n"
    "      Name + Last Name\"). Says for each record that is not stored its line,\n"
    "      its car and why, then the count. Exits 0 when every record was stored.\n"
    "  backup FILE\n"
    "      Copy the event FILE into the folder \"backups\" beside it, named with the\n"
    "      date and time (the newest 20 are kept). The program does the same by\n"
    "      itself whenever the timing screen opens the file.\n"
    "  repair FILE\n"
    "      Back up the event FILE, rebuild its indexes and check it. Where rows are\n"
    "      damaged, copy every row that can be read into a new event file\n"
    "      (FILE-recovered.db) and say what was kept and what was lost. Exits 0 when\n"
    "      the file is whole again.\n"
    "  help\n"
    "      Show this text.\n"
    "\n"
    "An existing FILE is replaced only with --force.\n";

// Every command of the tool, the journal's own two among them (they keep their text beside
// their code), in the order of the help.
QByteArray usage()
{
    // The QByteArray takes its own copy of the literal, so the insertion below leaves kUsage
    // untouched and each call starts from the plain text.
    QByteArray text(kUsage);
    // The insertion goes in front of the help entry, which keeps help last: first the journal
    // commands, then serve.
    text.insert(text.indexOf("  help\n"), QByteArray(kJournalUsage) + live::kServeUsage);
    return text;
}

// The rest of the help, after the commands; the manual page is made from the whole text.
const char* const kHelpMore =
    "\n"
    "Environment:\n"
    "  VANTOR_PDF_DIR\n"
    "      The folder where print puts its PDF when the system has no printer\n"
    "      (default: \"Vantor Scoring\" in the documents folder).\n"
    "\n"
    "Files:\n"
    "  ~/.config/VantorScoring/VantorScoring.ini\n"
    "      The program's settings, where results and print find the event name and\n"
    "      location.\n"
    "  /usr/share/vantor-scoring/pax_classes.csv\n"
    "      The class table new-event and demo use without --pax (when run from the\n"
    "      build tree: data/pax_classes.csv of the source tree).\n"
    "  /usr/share/vantor-scoring/qvx.gif\n"
    "      The logo of the results page: copy it beside byclass.htm.\n"
    "\n"
    "Serial ports:\n"
    "The account must be in the group \"dialout\" to open /dev/ttyS* and /dev/ttyUSB*\n"
    "(sudo adduser $USER dialout, then log out and in again).\n"
    "\n"
    "Exit status:\n"
    "  0   done\n"
    "  1   failed: a file that cannot be read or written, an event file refused, rows\n"
    "      lost in a repair\n"
    "  2   wrong command line\n"
    "\n"
    "Examples:\n"
    "A rehearsal without the timer: a pseudo-terminal pair stands in for the cable on\n"
    "port 1, the program listens on one end and the timer is played on the other.\n"
    "  $ vantor demo rehearsal.db --entries 30\n"
    "  $ socat -d -d pty,raw,echo=0,link=/tmp/timer pty,raw,echo=0,link=/tmp/timer-peer &\n"
    "  $ vantor-scoring --db rehearsal.db --port1 /tmp/timer &\n"
    "  $ vantor timer /tmp/timer-peer 45.123 47.001 52.310 --gap 5000\n"
    "The same with the log printer on port 2, each tool in a terminal of its own, to\n"
    "see what the program sends back on both lines.\n"
    "  $ socat -d -d pty,raw,echo=0,link=/tmp/printer pty,raw,echo=0,link=/tmp/printer-peer &\n"
    "  $ vantor-scoring --db rehearsal.db --port1 /tmp/timer --port2 /tmp/printer &\n"
    "  $ vantor timer-sim --port /tmp/timer-peer --random 30 --interval 20\n"
    "  $ vantor log-printer --port /tmp/printer-peer\n"
    "Publishing the results during the day, to the folder the web page is served from\n"
    "(the final / makes PREFIX a folder).\n"
    "  $ vantor results --db event.db --out /var/www/html/results/\n"
    "  $ cp /usr/share/vantor-scoring/qvx.gif /var/www/html/results/\n";

// One structure serves all the commands that parse handles; a command sets only its own fields and
// the others keep their defaults. Handlers rely on the checks made while parsing, so a field a
// command requires is filled by the time its handler runs.
struct Options
{
    QString command;
    // The meaning depends on the command: the event for new-event, demo, backup and repair, the
    // serial device for timer, the CSV for import and the TO of copy-event. It stays empty for
    // results and print, which name their event in db.
    QString file;
    QString pax;
    bool force = false;
    bool help = false;
    DemoOptions demo;
    QStringList times;
    // The pause between two timer messages in milliseconds; parseTimer lets through 0 to 600000,
    // which is ten minutes.
    int gapMs = 500;
    // results and print
    QString db;
    QString out;
    QString pdf;
    QString text;
    // Unset means the option was not given and openStandings takes the stored setting. An empty
    // text given on purpose (--event-name "") counts as set and is kept, which a plain QString
    // could not tell apart.
    std::optional<QString> eventName;
    std::optional<QString> eventLocation;
    // Set from the first plain word after print. parseStandings refuses a print without it, so
    // printStandings may dereference it unchecked.
    std::optional<results::Report> report;
    // import
    QString columns;
};

// The value after the option at `i` into `into`, stepping past it; false when none follows.
bool takeValue(const QStringList& args, qsizetype& i, QString& into)
{
    // When the option is the last word, neither the index nor the target is changed, and the
    // caller words the error.
    if (i + 1 >= args.size())
        return false;
    // The next word is taken whatever it looks like: "--out --db" makes "--db" the value of --out.
    // Moving the caller's index is what keeps its loop from reading the value again as an argument
    // of its own.
    into = args[++i];
    return true;
}

// Parses a whole number in [lo, hi]; nullopt otherwise.
std::optional<qint64> wholeNumber(const QString& text, qint64 lo, qint64 hi)
{
    // The flag is false for an empty text, for trailing characters and for a number beyond 64
    // bits, so those are refused along with values out of range. With the limits 0 and 6, "6"
    // gives 6, while "7", "6x" and "" give nullopt.
    bool ok = false;
    const qint64 v = text.toLongLong(&ok);
    if (!ok || v < lo || v > hi)
        return std::nullopt;
    return v;
}

// The first word that is not a known option is the device and each one after it is a time. Options
// may stand anywhere among them, so "DEV 45.123 --gap 5000 47.001" is one device, two times and a
// gap.
QString parseTimer(const QStringList& args, Options& o)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--help" || a == u"-h") {
            o.help = true;
        } else if (a == u"--gap") {
            // The index moves on only when a word follows, so a --gap at the very end gives
            // nullopt without reading past the list. A missing value and a bad one therefore share
            // one message.
            const auto n = i + 1 < args.size() ? wholeNumber(args[++i], 0, 600000) : std::nullopt;
            if (!n)
                return QStringLiteral("--gap needs a number of milliseconds");
            // The cast cannot lose anything, as wholeNumber has held the value to 600000 at most.
            o.gapMs = int(*n);
        } else if (o.file.isEmpty()) {
            o.file = a;
        } else {
            bool ok = false;
            // The number serves the range check alone: 0 and 1000 are refused, 999.999 passes.
            const double t = a.toDouble(&ok);
            if (!ok || t <= 0 || t >= 1000)
                return QStringLiteral("a time must be seconds above 0 and below 1000, not \"%1\"")
                    .arg(a);
            // The time is kept as typed rather than as the parsed number, so its digits reach
            // timerMessage without a round trip through floating point.
            o.times << a;
        }
    }
    // Asking for help lifts the demand for a device and times. A bad argument met in the loop has
    // already returned its error by then, even with --help on the line.
    if (!o.help && (o.file.isEmpty() || o.times.isEmpty()))
        return QStringLiteral("timer needs the DEVICE and at least one TIME");
    return {};
}

// The options of results and print.
QString parseStandings(const QStringList& args, Options& o)
{
    // The two commands share this parser; this flag decides which options exist. --out belongs to
    // results, --pdf and --text to print, and the wrong one ends as an unknown option.
    const bool print = o.command == u"print";
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        // The lambda holds the loop index by reference, so taking a value also steps the loop past
        // it.
        const auto value = [&](QString& into) { return takeValue(args, i, into); };
        QString v;
        if (a == u"--help" || a == u"-h") {
            o.help = true;
        } else if (a == u"--db" || (!print && a == u"--out") || (print && a == u"--pdf") ||
                   (print && a == u"--text") || a == u"--event-name" || a == u"--event-location") {
            // The value is fetched once for all these options and handed to its field below. The
            // final else there stands for --event-location, so an option added to the condition
            // above needs a branch of its own.
            if (!value(v))
                return QStringLiteral("%1 needs a value").arg(a);
            if (a == u"--db")
                o.db = v;
            else if (a == u"--out")
                o.out = v;
            else if (a == u"--pdf")
                o.pdf = v;
            else if (a == u"--text")
                o.text = v;
            else if (a == u"--event-name")
                o.eventName = v;
            else
                o.eventLocation = v;
        } else if (a.startsWith(u'-') && a.size() > 1) {
            // A lone "-" is not treated as an option; it falls through and is judged as a report
            // name or as an unexpected argument.
            return QStringLiteral("unknown option \"%1\" for %2").arg(a, o.command);
        } else if (print && !o.report) {
            // Only the first plain word is looked up. Once a report is set, the next plain word
            // ends in the last branch, so "print pax overall" is refused instead of printing just
            // one of them.
            o.report = results::reportFromName(a);
            if (!o.report)
                return QStringLiteral("unknown report \"%1\" (by-class, overall, pax, "
                                      "raw-times, quick-stats)")
                    .arg(a);
        } else {
            return QStringLiteral("unexpected argument \"%1\"").arg(a);
        }
    }
    // From here on the checks concern what is missing, which does not matter when only the help
    // will be shown.
    if (o.help)
        return {};
    if (o.db.isEmpty())
        return QStringLiteral("%1 needs --db FILE").arg(o.command);
    if (!print && o.out.isEmpty())
        return QStringLiteral("results needs --out PREFIX");
    if (print && !o.report)
        return QStringLiteral("print needs the REPORT to print");
    // An empty value counts as not given, here as in printStandings, so --pdf "" still means the
    // default printer.
    if (!o.pdf.isEmpty() && !o.text.isEmpty())
        return QStringLiteral("give --pdf or --text, not both");
    return {};
}

// Opens the event and fills in the event name and location from the stored settings.
void openStandings(Options& o, QTextStream& err)
{
    tellFullDisk(o.db, err);
    // The event must be open before the reports are built, because writeResultFiles and
    // buildReport are not told which file to read.
    store::OpenEventDatabaseToRead(o.db);
    const shell::Settings settings;
    // After these two steps both values are set for certain, and the callers dereference them
    // without a check. Only stored settings are trimmed; a text from the command line goes out as
    // typed.
    if (!o.eventName)
        o.eventName = settings.eventName().trimmed();
    if (!o.eventLocation)
        o.eventLocation = settings.eventLocation().trimmed();
}

// These are warnings: they go to the error stream, leave the exit status alone, and the report is
// still produced without the classes being found.
void tellClassesNotFound(const QStringList& classes, QTextStream& err)
{
    for (const QString& c : classes)
        err << "vantor: Class not found: " << store::visibleText(c)
            << " (no row in the class table)\n";
    err.flush();
}

// The result goes out in one call for all the files, named by joining the prefix and each file
// name, so a folder needs its final slash.
int writeResults(Options& o, QTextStream& out, QTextStream& err)
{
    openStandings(o, err);
    shell::Settings::makeDefaultFolder(shell::Settings::Key::ExtDrive, o.out);
    const results::ResultFilesOutcome outcome = results::writeResultFiles(
        o.out, {*o.eventName, *o.eventLocation, shell::currentDateTime()});
    // The missing classes are told before the error is looked at; the other way round, the
    // exception would swallow them.
    tellClassesNotFound(outcome.classesNotFound, err);
    if (!outcome.error.isEmpty())
        throw ToolError(outcome.error);
    // An event without entries is no failure: the command says so and still returns 0, so a script
    // that publishes all day does not stop before the first registration.
    if (outcome.written)
        out << "Wrote the result files to " << o.out << "\n";
    else
        out << "Nothing written: the event has no entries\n";
    out.flush();
    return 0;
}

// A report is built once and then goes one of three ways: as marked text into a file, as a PDF to
// a chosen path, or to the default printer. The text branch returns early and never touches the
// printer or the environment.
int printStandings(Options& o, QTextStream& out, QTextStream& err)
{
    openStandings(o, err);
    const results::ReportDocument doc =
        results::buildReport(*o.report, {*o.eventName, *o.eventLocation, shell::currentDateTime()});
    tellClassesNotFound(doc.classesNotFound, err);
    if (!doc.printable) {
        out << "Nothing printed: the event has no entries\n";
        out.flush();
        return 0;
    }
    if (!o.text.isEmpty()) {
        // Each line one line, whatever a stored text holds; it is read at a terminal too.
        QByteArray bytes;
        // Both marks are two characters wide, so the text starts in the same column on each line:
        // a bold "Pax" becomes "B|Pax" and a plain one " |Pax". The bytes are gathered first and
        // written in one go.
        for (const results::ReportLine& line : doc.lines)
            bytes += (line.bold ? "B|" : " |") + store::visibleText(line.text).toUtf8() + '\n';
        // writeWholeFile answers with the reason it failed, and an empty reason means the file was
        // written.
        if (const QString reason = results::writeWholeFile(o.text, bytes); !reason.isEmpty())
            throw ToolError(QStringLiteral("cannot write %1: %2").arg(o.text, reason));
        out << "Wrote " << doc.lines.size() << " lines to " << o.text << "\n";
        out.flush();
        return 0;
    }
    // A PDF of our own: printed into a scratch folder, then moved to where it was asked for.
    QTemporaryDir scratch;
    // The printer takes its PDF folder from this variable, so it is borrowed for a moment and must
    // be put back as it was.
    const QByteArray pdfDirBefore = qgetenv("VANTOR_PDF_DIR");
    // qgetenv gives an empty value both for an unset variable and for one set to nothing; this
    // flag tells them apart, so the first is unset again and the second is set to empty.
    const bool hadPdfDir = qEnvironmentVariableIsSet("VANTOR_PDF_DIR");
    // The guard runs on each way out of the function, exceptions included. It is declared after
    // the scratch folder and so runs before that is deleted, and the variable never names a folder
    // that is gone.
    const auto restorePdfDir = qScopeGuard([&] {
        if (hadPdfDir)
            qputenv("VANTOR_PDF_DIR", pdfDirBefore);
        else
            qunsetenv("VANTOR_PDF_DIR");
    });
    // Without --pdf the variable stays as the user set it, and an unusable scratch folder does not
    // matter.
    if (!o.pdf.isEmpty()) {
        if (!scratch.isValid())
            throw ToolError(QStringLiteral("cannot make a scratch folder for the PDF"));
        // This has to come before the report is printed, or the PDF would go to the user's own
        // folder.
        qputenv("VANTOR_PDF_DIR", QFile::encodeName(scratch.path()));
    }
    results::QtPrinter printer(o.pdf.isEmpty() ? results::QtPrinter::Output::DefaultPrinter
                                               : results::QtPrinter::Output::PdfOnly);
    const QStringList failures = results::printReport(printer, doc);
    // Only the first failure is told. Throwing here also keeps the lines below from replacing the
    // file asked for when there is no good PDF to put there.
    if (!failures.isEmpty())
        throw ToolError(QStringLiteral("the printer failed: %1").arg(failures.first()));
    // The path may be empty, and the closing message then speaks of the default printer.
    QString where = printer.lastDocumentPath();
    if (!o.pdf.isEmpty()) {
        // This check must stay ahead of the removal below: with --db and --pdf naming the same
        // file, the event itself would be deleted.
        if (store::isOpenEventFile(o.pdf))
            throw ToolError(
                QStringLiteral("%1 is the event file; give another name for the PDF").arg(o.pdf));
        // raw file access: the PDF asked for, refused above when it is the event file.
        QFile::remove(o.pdf);
        // Neither QFile::rename nor QFile::copy replaces an existing file, which is why the old
        // one is removed first. If the rename fails, a copy is tried; the original then goes away
        // with the scratch folder.
        if (!QFile::rename(where, o.pdf) && !QFile::copy(where, o.pdf))
            throw ToolError(QStringLiteral("cannot write %1").arg(o.pdf));
        where = o.pdf;
    }
    out << "Printed " << results::reportName(*o.report) << " to "
        << (where.isEmpty() ? QStringLiteral("the default printer") : where) << "\n";
    out.flush();
    return 0;
}

// Sends the timer messages on the device, one by one.
void playTimer(const Options& o, QTextStream& out)
{
    // raw file access: a serial device; this command opens no event file.
    QFile device(o.file);
    // Unbuffered, so each message leaves at its own write and the gaps between messages are real;
    // a buffer could hold several back and send them together.
    if (!device.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw ToolError(QStringLiteral("cannot open %1: %2")
                            .arg(o.file, serial::lacksPortAccess(o.file)
                                             ? serial::accessDeniedReason()
                                             : device.errorString()));
    for (qsizetype i = 0; i < o.times.size(); ++i) {
        // The pause comes before each message but the first: three times with the default gap take
        // two pauses, one second in all, and nothing is waited for after the last.
        if (i > 0)
            QThread::msleep(static_cast<unsigned long>(o.gapMs));
        // Latin-1 gives one byte per character. A write that takes fewer bytes than the message
        // holds is treated as a failure, since the rest would be missing on the line.
        const QByteArray bytes = timing::timerMessage(o.times[i]).toLatin1();
        if (device.write(bytes) != bytes.size())
            throw ToolError(
                QStringLiteral("cannot write to %1: %2").arg(o.file, device.errorString()));
        out << "sent " << o.times[i] << "\n";
        // Flushed each time so that the line shows when its message is sent, not when the whole
        // series is over.
        out.flush();
    }
}

// The registration screen's import without the screen: the same reader and the same form.
int importEntries(const Options& o, QTextStream& out, QTextStream& err)
{
    // Opened before the CSV is looked at, because the check below compares that file with the
    // event that is open.
    store::OpenEventDatabase(o.db);
    if (store::isOpenEventFile(o.file))
        throw ToolError(QStringLiteral("%1 is the event file itself; give the file of entries to "
                                       "import")
                            .arg(o.file));
    // The file of entries given, refused above when it is the event file.
    const store::TextFile csv = registration::readImportFile(o.file);
    // A file that could not be opened and one that failed while being read differ only in the verb
    // of the message; both end the command before the backup is made.
    if (!csv.isRead())
        throw ToolError(QStringLiteral("cannot %1 %2: %3")
                            .arg(csv.fault == store::TextFile::Fault::CannotOpen
                                     ? QStringLiteral("open")
                                     : QStringLiteral("read"),
                                 o.file, csv.reason));
    std::vector<registration::ImportLine> records =
        registration::readImportLines(registration::importFileText(csv.bytes));
    // An export's columns are found before anything is stored.
    std::optional<registration::ColumnLayout> columns;
    // The layout matches the mapping file against the first record, the line of column names, so
    // it has to be built before that record is erased below. An empty CSV hands it an empty line
    // instead.
    if (!o.columns.isEmpty()) {
        try {
            columns.emplace(registration::readColumnMap(o.columns),
                            records.empty() ? registration::ImportLine() : records.front(),
                            QFileInfo(o.file).fileName(), o.columns);
        } catch (const registration::ColumnMapError& e) {
            // Turned into a ToolError, whose text runVantor shows alone. Nothing has been backed
            // up or stored at this point.
            throw ToolError(e.message());
        }
    }
    // The first record holds the column names in both formats and is no entry: 41 records leave 40
    // to import.
    if (!records.empty())
        records.erase(records.begin());
    // An event on a server has no file to copy: its backups are the server's.
    if (!store::isServerEvent(o.db)) {
        // A DbError from the backup only costs a warning and the import goes on, unlike in
        // backupFile, where the same error ends the command with status 1. Other exceptions are
        // not caught here.
        try {
            store::backupEventFile(o.db, shell::currentDateTime());
        } catch (const store::DbError& e) {
            err << "vantor: " << e.message() << "; importing without a backup\n";
            err.flush();
        }
    }

    // Messages about single records go to the output stream as they come, ahead of the count.
    registration::PlainImport driver([&](const QString& message) { out << message << "\n"; });
    registration::ImportOutcome outcome;
    {
        // The braces limit this scope to the import itself; it has ended before the count is
        // printed.
        const store::CommandScope command;
        outcome = columns ? registration::importEntries(driver, records, *columns)
                          : registration::importEntries(driver, records);
    }
    out << registration::importCountMessage(outcome, o.file) << "\n";
    out.flush();
    // Both conditions are needed. With 40 read and 39 stored the status is 1, and an import that
    // stopped after 10 read and 10 stored is a failure too, although the counts agree.
    return outcome.read() == outcome.stored && !outcome.stopped ? Done : Failed;
}

// The one FILE of backup and repair, and the CSV of import with its --db FILE.
QString parseFileOnly(const QStringList& args, Options& o)
{
    // Makes the one parser fit three commands: --db and --columns are known for import alone, and
    // fileName puts the right word into the message about a second file.
    const bool import = o.command == u"import";
    const QString fileName = import ? QStringLiteral("CSV") : QStringLiteral("FILE");
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--help" || a == u"-h") {
            o.help = true;
        } else if (import && a == u"--db") {
            if (!takeValue(args, i, o.db))
                return QStringLiteral("--db needs a value");
        } else if (import && a == u"--columns") {
            if (!takeValue(args, i, o.columns))
                return QStringLiteral("--columns needs the column mapping file");
        } else if (a.startsWith(u'-') && a.size() > 1) {
            return QStringLiteral("unknown option \"%1\" for %2").arg(a, o.command);
        } else if (o.file.isEmpty()) {
            o.file = a;
        } else {
            return QStringLiteral("more than one %1 given (\"%2\" and \"%3\")")
                .arg(fileName, o.file, a);
        }
    }
    if (o.help)
        return {};
    // For import a missing event is reported before a missing CSV; backup and repair have no --db
    // and go straight to the check of their file.
    if (import && o.db.isEmpty())
        return QStringLiteral("import needs --db FILE");
    if (o.file.isEmpty())
        return import ? QStringLiteral("import needs the CSV to import")
                      : QStringLiteral("%1 needs the event FILE").arg(o.command);
    return {};
}

// backup and repair work on the file itself; an event on a server is neither copied nor mended
// that way.
void refuseServerEvent(const Options& o)
{
    // Leaves by throwing, so callers put it first and need no result to test.
    if (store::isServerEvent(o.file))
        throw ToolError(QStringLiteral("%1 is an event on a server, not an event file: %2 works on "
                                       "event files only. Copy the event into an event file with "
                                       "vantor copy-event, or back up the server's database with "
                                       "its own tools (pg_dump).")
                            .arg(o.file, o.command));
}

int backupFile(const Options& o, QTextStream& out)
{
    refuseServerEvent(o);
    // An error here is not caught and reaches runVantor, so the success line is printed only once
    // the copy exists.
    const QString copy = store::backupEventFile(o.file, shell::currentDateTime());
    out << "Backed up " << o.file << " to " << QDir::toNativeSeparators(copy) << "\n";
    out.flush();
    return Done;
}

// The lines of the outcome are printed whether or not the repair succeeded, as they tell what
// became of the rows; only the status depends on the file being whole.
int repairFile(const Options& o, QTextStream& out)
{
    refuseServerEvent(o);
    const store::RepairOutcome outcome = store::repairEventFile(o.file, shell::currentDateTime());
    for (const QString& line : outcome.lines)
        out << line << "\n";
    out.flush();
    return outcome.whole ? Done : Failed;
}

// FROM and TO of copy-event (FROM in `db`, TO in `file`).
QString parseCopy(const QStringList& args, Options& o)
{
    // The names are collected first and counted afterwards, so --force may stand before, between
    // or after them.
    QStringList names;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == u"--help" || a == u"-h")
            o.help = true;
        else if (a == u"--force")
            o.force = true;
        else if (a.startsWith(u'-') && a.size() > 1)
            return QStringLiteral("unknown option \"%1\" for copy-event").arg(a);
        else
            names << a;
    }
    if (o.help)
        return {};
    // Exactly two: with one the target is unknown, and a third is refused rather than ignored.
    if (names.size() != 2)
        return QStringLiteral("copy-event needs FROM and TO");
    o.db = names[0];
    o.file = names[1];
    return {};
}

int copyEvent(const Options& o, QTextStream& out, QTextStream& err)
{
    tellFullDisk(o.db, err);
    // The third argument is what permits an existing target to be replaced. The result is a list
    // of pairs, the name first and the count second.
    const auto counts = store::EventDatabase::copy(o.db, o.file, o.force);
    out << "Copied " << o.db << " to " << o.file << " and checked it:";
    // The count is printed ahead of its name and a comma goes before each pair but the first: the
    // pairs (entries, 60) and (classes, 30) would give "60 entries, 30 classes rows".
    for (size_t i = 0; i < counts.size(); ++i)
        out << (i ? ", " : " ") << counts[i].second << " " << counts[i].first;
    out << " rows\n";
    out.flush();
    return Done;
}

// Fills `o` from the arguments; returns an error text, or an empty one when they are fine.
QString parse(const QStringList& args, Options& o)
{
    // Only the first word chooses the command, so options come after it. Each parser called from
    // here starts at index 1 for that reason.
    if (args.isEmpty())
        return QStringLiteral("no command given");
    o.command = args.front();
    if (o.command == u"copy-event")
        return parseCopy(args, o);
    if (o.command == u"help" || o.command == u"--help" || o.command == u"-h") {
        o.help = true;
        return {};
    }
    // A new command must be added to this list as well as to the dispatch in runVantor. There a
    // name it does not test for falls through to the code of demo, and this check is what keeps
    // unknown words from getting that far.
    if (o.command != u"new-event" && o.command != u"demo" && o.command != u"timer" &&
        o.command != u"results" && o.command != u"print" && o.command != u"backup" &&
        o.command != u"repair" && o.command != u"import")
        return QStringLiteral("unknown command \"%1\"").arg(o.command);
    if (o.command == u"backup" || o.command == u"repair" || o.command == u"import")
        return parseFileOnly(args, o);
    if (o.command == u"timer")
        return parseTimer(args, o);
    if (o.command == u"results" || o.command == u"print")
        return parseStandings(args, o);

    // Only new-event and demo come this far. They share --pax, --force and the FILE, while the
    // three numbers belong to demo; "new-event x.db --runs 2" is refused as an unknown option.
    const bool demo = o.command == u"demo";
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto value = [&](QString& into) { return takeValue(args, i, into); };
        QString v;
        if (a == u"--help" || a == u"-h") {
            o.help = true;
        } else if (a == u"--force") {
            o.force = true;
        } else if (a == u"--pax") {
            if (!value(o.pax))
                return QStringLiteral("--pax needs a file name");
        } else if (demo && a == u"--entries") {
            if (!value(v))
                return QStringLiteral("--entries needs a number");
            // The limit is inserted into the message from the same constant, so check and text
            // cannot drift apart. Zero entries are allowed.
            const auto n = wholeNumber(v, 0, kMaxDemoEntries);
            if (!n)
                return QStringLiteral("--entries must be a whole number from 0 to %1, not \"%2\"")
                    .arg(kMaxDemoEntries)
                    .arg(v);
            o.demo.entries = int(*n);
        } else if (demo && a == u"--runs") {
            if (!value(v))
                return QStringLiteral("--runs needs a number");
            // The upper limit is the number of runs the store has room for, and the help text
            // names it as a plain figure that has to follow it.
            const auto n = wholeNumber(v, 0, store::kRunCount);
            if (!n)
                return QStringLiteral("--runs must be a whole number from 0 to %1, not \"%2\"")
                    .arg(store::kRunCount)
                    .arg(v);
            o.demo.runs = int(*n);
        } else if (demo && a == u"--seed") {
            if (!value(v))
                return QStringLiteral("--seed needs a number");
            // Read as an unsigned 64-bit number, so seeds above 9223372036854775807 are accepted,
            // which the signed wholeNumber would refuse.
            bool ok = false;
            o.demo.seed = v.toULongLong(&ok);
            if (!ok)
                return QStringLiteral("--seed must be a whole number, not \"%1\"").arg(v);
        } else if (a.startsWith(u'-') && a.size() > 1) {
            return QStringLiteral("unknown option \"%1\" for %2").arg(a, o.command);
        } else if (o.file.isEmpty()) {
            o.file = a;
        } else {
            return QStringLiteral("more than one FILE given (\"%1\" and \"%2\")").arg(o.file, a);
        }
    }
    // There is no default name for the event, so a missing FILE is an error unless help was asked
    // for.
    if (!o.help && o.file.isEmpty())
        return QStringLiteral("%1 needs the FILE to make").arg(o.command);
    return {};
}

} // namespace

// The order of the steps matters: the commands with parsers of their own come first, because parse
// does not know their names and would call them unknown.
int runVantor(const QStringList& args, QTextStream& out, QTextStream& err)
{
    // The line tools show the same help as the rest, so they are handed the text. The pointer
    // comes from a temporary that lives until the call returns, and must not be kept longer.
    if (!args.isEmpty() && isLineTool(args.front()))
        return runLineTool(args, out, err, usage().constData(), kHelpMore);
    // An empty optional means the word is no journal command and the search goes on; any status, 0
    // included, is final.
    if (const std::optional<int> status = runJournalCommand(args, out, err))
        return *status;
    // serve gets its arguments without its own name, unlike the two calls above, which are given
    // the whole list.
    if (!args.isEmpty() && args.front() == u"serve")
        return live::runServe(args.mid(1), out, err);
    Options o;
    const QString problem = parse(args, o);
    // Looked at before the help flag, so "demo --help --bogus" is an error with status 2. The
    // usage then goes to the error stream without the longer part of the help.
    if (!problem.isEmpty()) {
        err << "vantor: " << problem << "\n\n" << usage();
        err.flush();
        return Usage;
    }
    if (o.help) {
        out << usage() << kHelpMore;
        out.flush();
        return Done;
    }
    // The handlers run inside this block and report failure by throwing; a handler that returns
    // has chosen its own status.
    try {
        if (o.command == u"timer") {
            playTimer(o, out);
            return Done;
        }
        if (o.command == u"results")
            return writeResults(o, out, err);
        if (o.command == u"print")
            return printStandings(o, out, err);
        if (o.command == u"backup")
            return backupFile(o, out);
        if (o.command == u"copy-event")
            return copyEvent(o, out, err);
        if (o.command == u"repair")
            return repairFile(o, out);
        if (o.command == u"import")
            return importEntries(o, out, err);
        // What is left is new-event or demo. The class table is read before anything is made, so
        // an exception from a bad CSV leaves an existing FILE as it was, even with --force.
        const QString paxPath = o.pax.isEmpty() ? defaultPaxCsv() : o.pax;
        const std::vector<PaxRow> pax = readPaxCsv(paxPath);
        if (o.command == u"new-event") {
            newEventFile(o.file, pax, o.force);
            out << (store::isServerEvent(o.file) ? "Made the event " : "Made the event file ")
                << o.file << " with " << pax.size() << " classes from " << paxPath << "\n";
        } else {
            demoEventFile(o.file, pax, o.demo, o.force);
            out << "Made the demo event " << o.file << ": " << o.demo.entries << " entries, "
                << o.demo.runs << " runs each, " << pax.size() << " classes (seed " << o.demo.seed
                << ")\n";
        }
        out.flush();
        return Done;
    } catch (const ToolError& e) {
        // The message stands alone, since the code that throws a ToolError puts the file name into
        // it where one is needed.
        err << "vantor: " << e.message() << "\n";
    } catch (const store::FileError& e) {
        err << "vantor: " << e.message() << "\n";
    } catch (const store::OpenError& e) {
        err << "vantor: " << e.message() << "\n";
    } catch (const store::DbError& e) {
        // A copy involves two events and naming one of them could mislead, so its message stands
        // alone. Otherwise a name is put in front; results and print leave file empty, and db is
        // used for them.
        if (o.command == u"copy-event")
            err << "vantor: " << e.message() << "\n";
        else
            err << "vantor: " << (o.file.isEmpty() ? o.db : o.file) << ": " << e.message() << "\n";
    } catch (const std::exception& e) {
        // This handler has to stay last: placed earlier, it would catch any of the types above
        // that derive from std::exception and lose their own wording.
        err << "vantor: " << o.file << ": " << e.what() << "\n";
    }
    // Every handler above ends up here, so a caught exception gives status 1, never the 2 kept for
    // a wrong command line.
    err.flush();
    return Failed;
}

} // namespace tools
