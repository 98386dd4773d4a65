/*
 * Answers two commands that only read an event file: one prints its journal rows as text, the
 * other prints the entries that disagree with them. runJournalCommand picks the command by the
 * first word, parseOptions fills the same options struct for both, and listJournal or verify then
 * opens the file and prints on `out`. The listing makes stored text printable with visibleText and
 * shownBytes before it reaches a line. A wrong command line comes back as a string and a database
 * failure as DbError; both are reported on `err`, with different exit statuses.
 */
#include "vantor_tools/journal_commands.h"
#include "vantor_tools/full_disk.h"

#include "scoring/journal_replay.h"
#include "store/db_error.h"
#include "store/event_database.h"
#include "store/journal.h"
#include "store/text_rules.h"

#include <QJsonValue>

namespace tools {

const char* const kJournalUsage =
    "  journal --db FILE [--car N] [--since HH:MM]\n"
    "      List the run journal of the event FILE: each message of the timer line\n"
    "      and each change the crew made, with the values before and after; only\n"
    "      those of car N, or from the time HH:MM on.\n"
    "  verify --db FILE\n"
    "      Rebuild every entry's runs, cones and best times from the journal and\n"
    "      the scoring rules and list each entry whose stored row differs (a change\n"
    "      made outside the program). Exits 1 when any does.\n";

namespace {

// The values are the exit statuses the header promises. The enum is unscoped so that they convert
// to int in the return statements without a cast.
enum Status { Done = 0, Failed = 1, Usage = 2 };

struct JournalOptions
{
    QString db;
    store::JournalFilter filter;
};

// Returns the problem as text, or an empty string when the options are good. `args` must not be
// empty: its first word is the command, quoted in the messages, so the loop starts at 1. An option
// given twice keeps its last value.
QString parseOptions(const QStringList& args, bool listing, JournalOptions& o)
{
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == u"--db" && hasValue) {
            o.db = args[++i];
        } else if (listing && a == u"--car" && hasValue) {
            o.filter.carNumb = args[++i];
        } else if (listing && a == u"--since" && hasValue) {
            const QString v = args[++i];
            const QTime t = QTime::fromString(v, QStringLiteral("H:mm"));
            // The time is checked here, so a value such as 25:00 ends as a usage message and an
            // invalid QTime never gets into the filter.
            if (!t.isValid())
                return QStringLiteral("--since takes a time of day as HH:MM, not \"%1\"").arg(v);
            o.filter.since = t;
        } else if (a == u"--db" || a == u"--car" || a == u"--since") {
            return QStringLiteral("%1 needs a value").arg(a);
        } else {
            return QStringLiteral("unknown option \"%1\" for %2").arg(a, args.front());
        }
    }
    // Checked after the loop so that the options may come in any order. An empty value for --db
    // counts as no file at all.
    if (o.db.isEmpty())
        return QStringLiteral("%1 needs --db FILE").arg(args.front());
    return {};
}

// The bytes of the timer line as text: printable characters as they are, the rest as escapes.
QString shownBytes(const QByteArray& raw)
{
    QString out;
    for (const char ch : raw) {
        // A plain char may be signed; the cast keeps bytes from 0x80 up as 128 to 255, so that
        // byte 128 prints as \x80. A received backslash is doubled below, so it can't be taken for
        // the start of an escape.
        const auto b = static_cast<unsigned char>(ch);
        if (b == '\r')
            out += QStringLiteral("\\r");
        else if (b == '\n')
            out += QStringLiteral("\\n");
        else if (b == '\\')
            out += QStringLiteral("\\\\");
        else if (b >= 0x20 && b < 0x7f)
            out += QChar(b);
        else
            out += QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return out;
}

// Every text of the event (a value, a car, a note) is written as store::visibleText writes it:
// another program, or an import before such lines were refused, may have stored a control
// character, which must not reach the terminal as a command to it.
QString shownValue(const QJsonValue& v)
{
    // No value prints without quotes and a stored text with them, so a text that happens to read
    // (none) can still be told from a missing one.
    return v.isNull() || v.isUndefined()
               ? QStringLiteral("(none)")
               : QLatin1Char('"') + store::visibleText(v.toString()) + QLatin1Char('"');
}

// Tells an added row from a deleted or changed one by which of the two sides is there. With
// neither side the result is empty, which listJournal takes as nothing to print.
QString changes(const store::JournalEntry& e)
{
    QStringList parts;
    if (!e.before && e.after) {
        for (auto v = e.after->begin(); v != e.after->end(); ++v)
            parts << store::visibleText(v.key()) + QLatin1Char('=') + shownValue(v.value());
        return QStringLiteral("added: ") + parts.join(QStringLiteral(", "));
    }
    if (e.before && !e.after) {
        for (auto v = e.before->begin(); v != e.before->end(); ++v)
            parts << store::visibleText(v.key()) + QLatin1Char('=') + shownValue(v.value());
        return QStringLiteral("deleted: ") + parts.join(QStringLiteral(", "));
    }
    // Joins the keys of both sides, those of `before` first. A key that one side lacks shows as
    // (none) there: cones "1" before, cones "2" and time "45.1" after, gives: cones "1" -> "2",
    // time (none) -> "45.1".
    QStringList keys = e.before ? e.before->keys() : QStringList();
    if (e.after)
        for (const QString& k : e.after->keys())
            if (!keys.contains(k))
                keys << k;
    // The three texts go into one arg() call, which fills all places in a single pass; in chained
    // calls a stored text holding %2 would itself be filled in.
    for (const QString& k : keys)
        parts << QStringLiteral("%1 %2 -> %3")
                     .arg(store::visibleText(k),
                          shownValue(e.before ? e.before->value(k) : QJsonValue()),
                          shownValue(e.after ? e.after->value(k) : QJsonValue()));
    return parts.join(QStringLiteral(", "));
}

// Prints one line per row, with the date on a line of its own whenever it differs from the row
// before. Rows of one day therefore have to come next to each other, or the date is repeated.
int listJournal(const JournalOptions& o, QTextStream& out, QTextStream& err)
{
    tellFullDisk(o.db, err);
    const auto db = store::EventDatabase::openToRead(o.db);
    QString day;
    for (const store::JournalEntry& e : db->journalRows(o.filter)) {
        const QString date = e.at.date().toString(Qt::ISODate);
        if (date != day) {
            out << date << "\n";
            day = date;
        }
        // leftJustified pads a short action to 16 characters but doesn't cut a longer one, which
        // just pushes the rest of its line to the right.
        QString line = e.at.time().toString(QStringLiteral("HH:mm:ss.zzz")) + QStringLiteral("  ") +
                       store::visibleText(e.action).leftJustified(16);
        // Only the first that applies is named: the car with its class, else the class, else the
        // table.
        if (!e.carNumb.isEmpty())
            line += QStringLiteral(" car %1 %2")
                        .arg(store::visibleText(e.carNumb.trimmed()), store::visibleText(e.cls));
        else if (!e.cls.isEmpty())
            line += QStringLiteral(" class %1").arg(store::visibleText(e.cls));
        else if (!e.table.isEmpty())
            line += QLatin1Char(' ') + store::visibleText(e.table);
        // Tests for null, not for empty: a row that holds an empty but present message still
        // prints its received part.
        if (!e.raw.isNull())
            line += QStringLiteral("  received \"%1\"").arg(shownBytes(e.raw));
        const QString change = changes(e);
        if (!change.isEmpty())
            line += QStringLiteral("  ") + change;
        if (!e.note.isEmpty())
            line += QStringLiteral("  (%1)").arg(store::visibleText(e.note));
        out << line << "\n";
    }
    out.flush();
    return Done;
}

// Differing entries give the same exit status as a failure to read the file; the two are told
// apart by the stream, since the differences go to `out` and the failure to `err`.
int verify(const JournalOptions& o, QTextStream& out, QTextStream& err)
{
    tellFullDisk(o.db, err);
    const auto db = store::EventDatabase::openToRead(o.db);
    const int count = db->OpenRecordset(QStringLiteral("Entries")).RecordCount();
    const std::vector<scoring::EntryDifference> differing = scoring::verifyEntries(*db);
    for (const scoring::EntryDifference& d : differing)
        out << "car " << store::visibleText(d.carNumb.trimmed()) << " " << store::visibleText(d.cls)
            << ": " << d.faults.join(QStringLiteral("; ")) << "\n";
    if (differing.empty())
        out << "Every one of the " << count << " entries agrees with the journal.\n";
    else
        out << differing.size() << (differing.size() == 1 ? " entry differs" : " entries differ")
            << " from the journal (" << count << " entries in the file).\n";
    out.flush();
    return differing.empty() ? Done : Failed;
}

} // namespace

// An empty result means the command is another one, and nothing has been printed, so the caller
// can go on to try it elsewhere.
std::optional<int> runJournalCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.isEmpty() || (args.front() != u"journal" && args.front() != u"verify"))
        return std::nullopt;
    const bool listing = args.front() == u"journal";
    JournalOptions o;
    if (const QString problem = parseOptions(args, listing, o); !problem.isEmpty()) {
        err << "vantor: " << problem << "\n\nUsage:\n" << kJournalUsage;
        err.flush();
        return Usage;
    }
    try {
        // Needs its name: an unnamed object would be destroyed at the end of this statement,
        // before the command on the next line runs.
        const store::CommandScope command;
        return listing ? listJournal(o, out, err) : verify(o, out, err);
    } catch (const store::DbError& e) {
        err << "vantor: " << e.message() << "\n";
    }
    err.flush();
    return Failed;
}

} // namespace tools
