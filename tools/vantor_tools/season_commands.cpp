/*
 * Turns the words after "season" into one of three jobs and an exit status. runSeasonCommand looks
 * only at the first word: "new" and "add" pass the rest to newSeason and addEvent, a help flag
 * prints the usage, and anything else goes whole to standings, so a season file named just "new"
 * has to be given as "./new". Wrong command lines come back as a return value through usage(),
 * while failures travel as exceptions to the handlers at the end of runSeasonCommand and become
 * Failed. Results go to out, problems and warnings to err.
 */
#include "vantor_tools/season_commands.h"

#include "vantor_tools/print_output.h"
#include "vantor_tools/tool_error.h"

#include "results/print_document.h"
#include "results/whole_file.h"
#include "season/season_file.h"
#include "season/season_outputs.h"
#include "season/season_standings.h"
#include "shell/clock.h"
#include "store/event_database.h"
#include "store/text_rules.h"

#include <QDir>
#include <QFileInfo>

namespace tools {

// A const at namespace scope is local to its source file unless declared extern first, which the
// included header does; without that include, other files could not link to it.
const char* const kSeasonUsage =
    "  season new FILE [--name TEXT] [--force]\n"
    "      Make a new season file with the club's usual rules, each explained in it.\n"
    "  season add FILE DATE [EVENT] [--title TEXT]\n"
    "      List the event EVENT (an event file, or a server event) held on DATE\n"
    "      (2027-04-11) in the season file FILE; without EVENT, an event not held yet.\n"
    "  season FILE [--out DIR] [--print | --pdf OUT]\n"
    "      Write the standings of the season FILE, computed from its events (read\n"
    "      only, never written), as season.txt, season.htm and season.csv in DIR\n"
    "      (default: the season file's folder). With --print also print them (a PDF\n"
    "      in VANTOR_PDF_DIR where there is no printer), with --pdf as the PDF OUT.\n"
    "      An event that cannot be read is left out and named in the files.\n";

namespace {

// Unscoped, so that the values convert to the int the functions return.
enum Status { Done = 0, Failed = 1, Usage = 2 };

// Hands back the status so that a caller can report and leave in one return statement. Asking for
// help does not come through here, as that text belongs on out with status Done.
int usage(const QString& problem, QTextStream& err)
{
    err << "vantor: " << problem << "\n\nUsage:\n" << kSeasonUsage;
    err.flush();
    return Usage;
}

int newSeason(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QString file, name;
    bool force = false;
    // An option that takes a value counts only when a word follows it. A final "--name" therefore
    // falls through to the dash test and is reported as unexpected.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--force")
            force = true;
        else if (args[i] == u"--name" && i + 1 < args.size())
            name = args[++i];
        else if (args[i].startsWith(u'-') || !file.isEmpty())
            return usage(QStringLiteral("unexpected argument \"%1\" for season new").arg(args[i]),
                         err);
        else
            file = args[i];
    }
    if (file.isEmpty())
        return usage(QStringLiteral("season new needs the FILE to make"), err);
    // A missing or blank name is replaced by the file name up to its last dot: "club.2027.txt"
    // gives "club.2027".
    if (name.trimmed().isEmpty())
        name = QFileInfo(file).completeBaseName();
    // --force lifts only the second test; a file that isOpenEventFile recognises is refused with
    // or without it.
    if (store::isOpenEventFile(file) || (QFileInfo::exists(file) && !force))
        throw ToolError(QStringLiteral("%1 exists already (give --force to replace it)").arg(file));
    if (const QString reason = results::writeWholeFile(file, season::newSeasonText(name).toUtf8());
        !reason.isEmpty())
        throw ToolError(QStringLiteral("cannot write %1: %2").arg(file, reason));
    out << "Made the season file " << file << " (" << name.simplified() << ")\n";
    out.flush();
    return Done;
}

int addEvent(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QStringList words;
    season::SeasonEvent event;
    // The title may stand anywhere; the other words are kept in order as FILE, DATE and EVENT, so
    // their count alone tells whether an event was given.
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--title" && i + 1 < args.size())
            event.title = args[++i];
        else if (args[i].startsWith(u'-'))
            return usage(QStringLiteral("unknown option \"%1\" for season add").arg(args[i]), err);
        else
            words << args[i];
    }
    if (words.size() < 2 || words.size() > 3)
        return usage(QStringLiteral("season add needs the season FILE, a DATE and the EVENT"), err);
    // Text that does not parse gives an invalid QDate. It is caught before the season file is
    // touched, and counts as a wrong command line (2), not as a failure (1).
    event.date = QDate::fromString(words[1], Qt::ISODate);
    if (!event.date.isValid())
        return usage(QStringLiteral("\"%1\" is no date: write it as 2027-04-11").arg(words[1]),
                     err);
    if (words.size() == 3)
        event.source = season::listedSource(words[0], words[2]);
    if (season::addEventToSeasonFile(words[0], event) == season::EventAdded::FilledIn)
        out << "Listed " << event.source << " as the event of " << event.date.toString(Qt::ISODate)
            << " in " << words[0] << "\n";
    else
        out << "Listed " << season::eventLine(event) << " in " << words[0] << "\n";
    out.flush();
    return Done;
}

int standings(const QStringList& args, QTextStream& out, QTextStream& err)
{
    QString file, folder, pdf;
    bool print = false;
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == u"--out" && i + 1 < args.size())
            folder = args[++i];
        else if (args[i] == u"--pdf" && i + 1 < args.size())
            pdf = args[++i];
        else if (args[i] == u"--print")
            print = true;
        else if (args[i].startsWith(u'-') || !file.isEmpty())
            return usage(QStringLiteral("unexpected argument \"%1\" for season").arg(args[i]), err);
        else
            file = args[i];
    }
    if (file.isEmpty())
        return usage(QStringLiteral("season needs the season FILE"), err);
    // printToDestination takes an empty pdf to mean the default printer, so one call cannot serve
    // both.
    if (print && !pdf.isEmpty())
        return usage(QStringLiteral("give --print or --pdf, not both"), err);
    if (folder.isEmpty())
        folder = QFileInfo(file).absolutePath();

    // Reading and computing come before the folder is made, so an exception from either leaves no
    // new folder or files behind.
    const season::SeasonFile seasonFile = season::readSeasonFile(file);
    const season::SeasonStandings s = season::computeStandings(seasonFile);
    // events, states and problems run in parallel, one index for all three; the number shown
    // counts from 1. An event left out is only a warning, and the exit status can still be Done.
    for (std::size_t e = 0; e < s.events.size(); ++e)
        if (s.states[e] == season::EventResults::State::Missing)
            err << "vantor: event " << e + 1 << " (" << s.events[e].title
                << ") is left out: " << store::visibleText(s.problems[e]) << "\n";
    for (const season::LookAlike& l : s.lookAlikes)
        err << "vantor: names that look alike: \"" << store::visibleText(l.first) << "\" and \""
            << store::visibleText(l.second) << "\" (" << l.reason << ")\n";
    err.flush();
    if (!QDir().mkpath(folder))
        throw ToolError(QStringLiteral("cannot make the folder %1").arg(folder));
    if (const QString problem = season::writeStandingsFiles(s, folder, shell::currentDateTime());
        !problem.isEmpty())
        throw ToolError(problem);
    out << "Wrote season.txt, season.htm and season.csv to " << folder << "\n";
    // The three files are already written here, so a printing failure returns Failed but leaves
    // them in place.
    if (print || !pdf.isEmpty()) {
        const QList<results::ReportLine> lines = season::standingsLines(s);
        const QString where = printToDestination(pdf, [&](results::PrinterDevice& printer) {
            return results::printDocument(printer, season::standingsPrintSetup(), lines);
        });
        out << "Printed the standings to "
            << (where.isEmpty() ? QStringLiteral("the default printer") : where) << "\n";
    }
    out.flush();
    return Done;
}

} // namespace

int runSeasonCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.isEmpty())
        return usage(QStringLiteral("season needs a season FILE, or new or add"), err);
    try {
        if (args.front() == u"new")
            return newSeason(args.mid(1), out, err);
        if (args.front() == u"add")
            return addEvent(args.mid(1), out, err);
        if (args.front() == u"--help" || args.front() == u"-h") {
            out << "Usage:\n" << kSeasonUsage;
            out.flush();
            return Done;
        }
        return standings(args, out, err);
    } catch (const season::SeasonFileError& e) {
        // The file is the word after "new" or "add", otherwise the first word. value() gives an
        // empty text when there is no second word, where operator[] would be out of range.
        const QString name =
            args.front() == u"new" || args.front() == u"add" ? args.value(1) : args.front();
        err << "vantor: " << e.message(name) << "\n";
    } catch (const ToolError& e) {
        // ToolError is itself a std::exception, so its handler must stay ahead of the general one,
        // which would otherwise take it.
        err << "vantor: " << e.message() << "\n";
    } catch (const std::exception& e) {
        err << "vantor: " << e.what() << "\n";
    }
    err.flush();
    return Failed;
}

} // namespace tools
