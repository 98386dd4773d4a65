/*
 * Reads season files into SeasonFile and makes the one-line edits the season screen needs.
 * parseSeasonFile walks the text line by line and hands values to readEvent, readRule and
 * quotedNames; the first line that does not fit ends the read with a SeasonFileError carrying its
 * number, or 0 when no single line is at fault. Edits work on the file's own lines and not on the
 * parsed SeasonFile, so comments, blank lines and order survive. Each edit reads and parses the
 * file, changes or inserts one line, parses the result and only then writes it. Nothing is kept
 * between calls.
 */
#include "season/season_file.h"

#include "results/whole_file.h"
#include "store/event_database.h"
#include "store/text_file.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

namespace season {

// what() carries the bare reason as UTF-8; the line number is kept apart so that message() can put
// the file name and place in front of it.
SeasonFileError::SeasonFileError(int line, const QString& message)
    : std::runtime_error(message.toStdString()), line_(line), reason_(message)
{
}

QString SeasonFileError::message(const QString& fileName) const
{
    QString where = fileName;
    if (line_ > 0)
        where +=
            (where.isEmpty() ? QStringLiteral("line %1") : QStringLiteral(", line %1")).arg(line_);
    return where.isEmpty() ? reason_ : where + QStringLiteral(": ") + reason_;
}

namespace {

// A season file is a few dozen lines; anything much larger is not one.
constexpr qint64 kSeasonFileLimit = 1024 * 1024;

// A trimmed line that holds nothing to read: blank, or a comment (";" or "#").
bool holdsNothing(const QString& line)
{
    return line.isEmpty() || line.startsWith(QLatin1Char(';')) || line.startsWith(QLatin1Char('#'));
}

// The title of an event listed without one: the "event" item of a server event's query, or the
// whole source when that item is missing or empty; for a file its name without folder and last
// suffix, so "events/spring.db" gives "spring".
QString defaultTitle(const QString& source)
{
    if (store::isServerEvent(source)) {
        const QUrl url(source);
        const QString name = QUrlQuery(url).queryItemValue(QStringLiteral("event"));
        return name.isEmpty() ? source : name;
    }
    return QFileInfo(source).completeBaseName();
}

// "16 12 9" -> numbers, each at least 0; nullopt when a word is not one.
std::optional<std::vector<int>> wholeNumbers(const QString& value)
{
    // An empty value yields an empty list and not nullopt, so callers that need a number must
    // check the size as well.
    std::vector<int> numbers;
    for (const QString& word : value.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = word.toInt(&ok);
        // ok is also false for a number too large for int. The upper limit applies to each number
        // in the file, whether points, events or drops.
        if (!ok || n < 0 || n > 1000000)
            return std::nullopt;
        numbers.push_back(n);
    }
    return numbers;
}

// The quoted names of a "same" or "different" line: "A" "B" ...
std::optional<QStringList> quotedNames(const QString& value)
{
    QStringList names;
    qsizetype i = 0;
    // For "LEE, ANN" "LEE, DAN" the first quote is at 0 and its partner at 9, so the name is the 8
    // characters from 1; i moves to 10, skips the space and finds the next quote at 11.
    while (i < value.size()) {
        if (value[i] == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        // Only spaces may stand between names: a comma or a bare word there refuses the whole
        // value.
        if (value[i] != QLatin1Char('"'))
            return std::nullopt;
        const qsizetype end = value.indexOf(QLatin1Char('"'), i + 1);
        if (end < 0)
            return std::nullopt;
        const QString name = value.mid(i + 1, end - i - 1).trimmed();
        if (name.isEmpty())
            return std::nullopt;
        names << name;
        i = end + 1;
    }
    return names;
}

// Maps the word to its method by exact, case-sensitive match. Class points must be scored somehow,
// so readRule passes noneAllowed as false for them; the error text lists just the words that the
// key takes.
PointsMethod method(const QString& value, bool noneAllowed, int line, const QString& key)
{
    if (value == u"table")
        return PointsMethod::Table;
    if (value == u"percent")
        return PointsMethod::Percent;
    if (noneAllowed && value == u"none")
        return PointsMethod::None;
    throw SeasonFileError(line, QStringLiteral("\"%1\" takes %2, not \"%3\"")
                                    .arg(key,
                                         noneAllowed ? QStringLiteral("table, percent or none")
                                                     : QStringLiteral("table or percent"),
                                         value));
}

// Changes only the field its key names, so a rule the file leaves out keeps the default of
// SeasonRules, and a key given twice takes the later value. A refused value throws out of the
// whole parse, so half-read rules never reach a caller.
void readRule(SeasonRules& rules, const QString& key, const QString& value, int line)
{
    // Only builds the error; the caller throws it, which lets the compiler see that the branch
    // ends there.
    const auto fail = [&](const QString& takes) {
        return SeasonFileError(
            line, QStringLiteral("\"%1\" takes %2, not \"%3\"").arg(key, takes, value));
    };
    if (key == u"class points") {
        rules.classPoints = method(value, false, line, key);
    } else if (key == u"pax points") {
        rules.paxPoints = method(value, true, line, key);
    } else if (key == u"table") {
        const auto numbers = wholeNumbers(value);
        if (!numbers || numbers->empty())
            throw fail(QStringLiteral("the points of each place, as whole numbers"));
        rules.table = *numbers;
    } else if (key == u"scale") {
        // Compared as text, so "0100" or "+100" is refused and the conversion below cannot fail.
        if (value != u"100" && value != u"1000" && value != u"10000")
            throw fail(QStringLiteral("100, 1000 or 10000"));
        rules.scale = value.toInt();
    } else if (key == u"no time") {
        if (value == u"last")
            rules.noTimeScoresLast = true;
        else if (value == u"none")
            rules.noTimeScoresLast = false;
        else
            throw fail(QStringLiteral("last or none"));
    } else if (key == u"count") {
        // The first word picks the form and the rest must be numbers. "best 5" gives numbers {5}
        // and best = 5; "drops 4 3" gives {4, 3}, so dropsFrom = 4 and dropsPer = 3. The word
        // counts are tested before front() and at(1) are reached, which keeps those in range.
        // "best 0" and "drops 4 0" are refused, while "drops 0 3" is accepted.
        const QStringList words = value.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const auto numbers = wholeNumbers(words.mid(1).join(QLatin1Char(' ')));
        if (words.size() == 1 && words[0] == u"all") {
            rules.counting = Counting::All;
        } else if (words.size() == 2 && words[0] == u"best" && numbers && numbers->front() > 0) {
            rules.counting = Counting::BestOf;
            rules.best = numbers->front();
        } else if (words.size() == 3 && words[0] == u"drops" && numbers && numbers->at(1) > 0) {
            rules.counting = Counting::Drops;
            rules.dropsFrom = numbers->at(0);
            rules.dropsPer = numbers->at(1);
        } else {
            throw fail(QStringLiteral("all, best N or drops N M"));
        }
    } else if (key == u"qualify") {
        const auto numbers = wholeNumbers(value);
        if (!numbers || numbers->size() != 1)
            throw fail(QStringLiteral("a whole number of events"));
        rules.qualify = numbers->front();
    } else if (key == u"points follow") {
        if (value == u"class")
            rules.followDriver = false;
        else if (value == u"driver")
            rules.followDriver = true;
        else
            throw fail(QStringLiteral("class or driver"));
    } else {
        throw SeasonFileError(line, QStringLiteral("unknown rule \"%1\"").arg(key));
    }
}

SeasonEvent readEvent(const QString& value, const QString& folder, int line)
{
    const QStringList parts = value.split(QLatin1Char('|'));
    // A title cannot hold "|", as the extra part would make a fourth field.
    if (parts.size() > 3)
        throw SeasonFileError(line, QStringLiteral("an event is DATE | FILE | TITLE, with "
                                                   "FILE and TITLE optional"));
    SeasonEvent event;
    const QString date = parts[0].trimmed();
    event.date = QDate::fromString(date, Qt::ISODate);
    // Both tests are needed: "2027-13-40" fits the pattern but is no date, and the pattern holds
    // the spelling to four, two and two digits with nothing after them.
    if (!event.date.isValid() ||
        !QRegularExpression(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$")).match(date).hasMatch())
        throw SeasonFileError(
            line, QStringLiteral("\"%1\" is no date: write it as 2027-04-11").arg(date));
    if (parts.size() > 1)
        event.source = parts[1].trimmed();
    // Relative paths count from the season file's folder, not from the program's working
    // directory: "../spring.db" in "/races/2027" becomes "/races/spring.db". Server events and
    // absolute paths stay as written.
    if (!event.source.isEmpty() && !store::isServerEvent(event.source) &&
        QDir::isRelativePath(event.source))
        event.source = QDir::cleanPath(QDir(folder).filePath(event.source));
    if (parts.size() > 2)
        event.title = parts[2].trimmed();
    // An event with neither source nor title keeps an empty title; there is nothing to derive one
    // from.
    if (event.title.isEmpty() && !event.source.isEmpty())
        event.title = defaultTitle(event.source);
    return event;
}

} // namespace

// Works on text alone, with `folder` as the base for relative event paths, so the editing
// functions can test changed text before it reaches the disk. Sections may come in any order and
// be repeated. Either the whole text is accepted or an error is thrown; no partial season is
// returned.
SeasonFile parseSeasonFile(const QString& text, const QString& folder)
{
    SeasonFile season;
    QString section;
    bool named = false;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int number = int(i) + 1;
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        line = line.trimmed();
        if (holdsNothing(line))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')))
                throw SeasonFileError(number, QStringLiteral("a section heading ends with \"]\""));
            // Section names must match exactly, including case, unlike the keys below.
            section = line.mid(1, line.size() - 2).trimmed();
            if (section != u"season" && section != u"events" && section != u"rules" &&
                section != u"drivers")
                throw SeasonFileError(
                    number, QStringLiteral("unknown section \"[%1]\" (the sections are [season], "
                                           "[events], [rules] and [drivers])")
                                .arg(section));
            continue;
        }
        // The first "=" divides the line, so a value may hold more of them, as a server event's
        // query does. Position 0 means an empty key and is refused like a missing "=".
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq <= 0)
            throw SeasonFileError(
                number, QStringLiteral("\"%1\" is no \"key = value\" line").arg(line.left(40)));
        if (section.isEmpty())
            throw SeasonFileError(number, QStringLiteral("a line before the first section"));
        // Case and extra spaces in a key do not matter: "Class  Points" is read as "class points".
        // The value keeps its case, so "Table" is not taken for "table".
        const QString key = line.left(eq).simplified().toLower();
        const QString value = line.mid(eq + 1).simplified();
        if (section == u"season") {
            if (key != u"name")
                throw SeasonFileError(number,
                                      QStringLiteral("unknown key \"%1\" in [season]").arg(key));
            season.name = value;
            named = true;
        } else if (section == u"events") {
            if (key != u"event")
                throw SeasonFileError(number,
                                      QStringLiteral("unknown key \"%1\" in [events]").arg(key));
            SeasonEvent event = readEvent(value, folder, number);
            // Only an earlier date is refused; two events on the same date are accepted and keep
            // the order of their lines. addEventToSeasonFile relies on this order to find where a
            // new event goes.
            if (!season.events.empty() && event.date < season.events.back().date)
                throw SeasonFileError(
                    number, QStringLiteral("the events are listed in date order: %1 comes "
                                           "before %2")
                                .arg(event.date.toString(Qt::ISODate),
                                     season.events.back().date.toString(Qt::ISODate)));
            season.events.push_back(std::move(event));
        } else if (section == u"rules") {
            readRule(season.rules, key, value, number);
        } else {
            // Read before the key is known, so the result is judged in the branches below and an
            // unknown key gets its own message.
            const auto names = quotedNames(value);
            if (key == u"same") {
                if (!names || names->size() < 2)
                    throw SeasonFileError(number,
                                          QStringLiteral("\"same\" takes two or more quoted names: "
                                                         "same = \"SMITH, JOHN\" \"SMITH, JON\""));
                season.same.push_back(*names);
            } else if (key == u"different") {
                if (!names || names->size() != 2)
                    throw SeasonFileError(number,
                                          QStringLiteral("\"different\" takes two quoted names: "
                                                         "different = \"LEE, ANN\" \"LEE, DAN\""));
                season.different.emplace_back(names->at(0), names->at(1));
            } else {
                throw SeasonFileError(number,
                                      QStringLiteral("unknown key \"%1\" in [drivers]").arg(key));
            }
        }
    }
    if (!named)
        throw SeasonFileError(0, QStringLiteral("the season has no name ([season] name = ...)"));
    return season;
}

namespace {

QString readSeasonText(const QString& path)
{
    // Tested before the file is read, so the event file in use is not opened a second time as
    // text.
    if (store::isOpenEventFile(path))
        throw SeasonFileError(0, QStringLiteral("this is the open event file, not a season file"));
    const store::TextFile file = store::readTextFile(path, QStringLiteral("a season file"));
    if (!file.isRead())
        throw SeasonFileError(0, file.reason);
    if (file.bytes.size() > kSeasonFileLimit)
        throw SeasonFileError(0, QStringLiteral("it is too large for a season file"));
    // Every SQLite database starts with these bytes, so an event file picked by mistake gets a
    // clear message and not a complaint about its first line.
    if (file.bytes.startsWith("SQLite format 3"))
        throw SeasonFileError(0, QStringLiteral("this is an event file, not a season file"));
    QString text = QString::fromUtf8(file.bytes);
    // A byte order mark left in front would keep the first line from being recognised as a heading
    // or a comment.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    return text;
}

} // namespace

SeasonFile readSeasonFile(const QString& path)
{
    return parseSeasonFile(readSeasonText(path), QFileInfo(path).absolutePath());
}

// The text must itself pass parseSeasonFile, since it is read back right after the file is made:
// keep its keys and values in step with readRule. simplified() turns line breaks in the name into
// spaces, so the name cannot spill into a second line.
QString newSeasonText(const QString& name)
{
    return QStringLiteral(
               "; A season of Vantor Scoring: its events in date order and the rules of its\n"
               "; championship. Lines starting with \";\" are comments.\n"
               "\n"
               "[season]\n"
               "name = %1\n"
               "\n"
               "[events]\n"
               "; event = DATE | EVENT FILE (beside this file) or server event | TITLE\n"
               "; An event not held yet is listed with its date only.\n"
               "\n"
               "[rules]\n"
               "; Class points: table (by place) or percent (scale x the winner's best /\n"
               "; the driver's best PAX time).\n"
               "class points = table\n"
               "; PAX points over all classes: table, percent or none.\n"
               "pax points = table\n"
               "; Points by place; the last for every later place.\n"
               "table = 16 12 9 6 4 3 2 1\n"
               "; For percent: 100, 1000 or 10000.\n"
               "scale = 1000\n"
               "; A car without a valid run: last (the table's last value) or none.\n"
               "no time = last\n"
               "; Which results count: all, best N, or drops N M (every result up to N\n"
               "; events, then one drop per M events more).\n"
               "count = all\n"
               "; Events a driver must have run to be qualified.\n"
               "qualify = 0\n"
               "; class: a driver who changed class has a line in each; driver: points\n"
               "; follow the driver.\n"
               "points follow = class\n"
               "\n"
               "[drivers]\n"
               "; Names of one driver typed differently: same = \"SMITH, JOHN\" \"SMITH, JON\"\n"
               "; Two drivers whose names look alike: different = \"LEE, ANN\" \"LEE, DAN\"\n")
        .arg(name.simplified());
}

// Writes the form readEvent reads. With a title but no source the middle field stays, empty, as in
// "event = 2027-04-11 |  | Spring"; without it the title would be read as the file.
QString eventLine(const SeasonEvent& event)
{
    QString line = QStringLiteral("event = ") + event.date.toString(Qt::ISODate);
    if (!event.source.isEmpty() || !event.title.isEmpty())
        line += QStringLiteral(" | ") + event.source;
    if (!event.title.isEmpty())
        line += QStringLiteral(" | ") + event.title;
    return line;
}

// The counterpart of the path step in readEvent: a file is listed relative to the season file's
// folder, so the season and its events can be moved together. An event at "/races/spring.db" is
// listed by "/races/2027/club.ini" as "../spring.db".
QString listedSource(const QString& path, const QString& event)
{
    if (store::isServerEvent(event))
        return event;
    return QFileInfo(path).absoluteDir().relativeFilePath(QFileInfo(event).absoluteFilePath());
}

namespace {

// Checks the changed lines as a season file and writes them whole.
void writeSeasonLines(const QString& path, const QStringList& lines)
{
    const QString changed = lines.join(QLatin1Char('\n'));
    // Called for its exceptions alone. It must stay ahead of the write: an edit that makes the
    // text unreadable then throws while the file on disk is still unchanged.
    parseSeasonFile(changed, QFileInfo(path).absolutePath());
    if (const QString reason = results::writeWholeFile(path, changed.toUtf8()); !reason.isEmpty())
        throw SeasonFileError(0, QStringLiteral("cannot write it: %1").arg(reason));
}

// Puts `added` after the last line of `section` in `lines` (its heading when it has none; a new
// section at the end when there is none).
void putInSection(QStringList& lines, const QString& section, const QString& added)
{
    // Index of the line to insert behind; -1 until the section's heading is met.
    qsizetype after = -1;
    QString current;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            current = line.mid(1, line.size() - 2).trimmed();
            if (current == section)
                after = i;
        } else if (current == section && !line.isEmpty()) {
            // Comments count as lines of the section but blank ones do not, so an addition goes
            // right below the last text and above the blank lines that part it from the next
            // heading. When a section is repeated, its last part wins.
            after = i;
        }
    }
    if (after < 0) {
        // A file ending in a newline splits into a last empty element. Dropping it and adding a
        // blank, the heading and a new empty element turns {"a", ""} into {"a", "", "[drivers]",
        // ""}; `after` is then 2, and the insert at 3 leaves the file still ending in a newline.
        if (!lines.isEmpty() && lines.back().trimmed().isEmpty())
            lines.removeLast();
        lines << QString() << QLatin1Char('[') + section + QLatin1Char(']');
        after = lines.size() - 1;
        lines << QString();
    }
    lines.insert(after + 1, added);
}

// Puts `added` in `section` of the file, checks the result and writes it whole.
void addLineToSeasonFile(const QString& path, const QString& section, const QString& added)
{
    // The file is read anew for each edit, so changes made to it by hand since the window last
    // showed it are kept.
    const QString text = readSeasonText(path);
    // Checked before it is changed, so that a broken file is told rather than made worse.
    parseSeasonFile(text, QFileInfo(path).absolutePath());
    QStringList lines = text.split(QLatin1Char('\n'));
    putInSection(lines, section, added);
    writeSeasonLines(path, lines);
}

// Whether two event sources name the same event: the same server event, or the same file.
bool sameSource(const QString& a, const QString& b)
{
    // Server events are compared as exact text, and a server event never equals a file.
    if (store::isServerEvent(a) || store::isServerEvent(b))
        return a == b;
    const QFileInfo fa(a), fb(b);
    // The canonical path sees through links, but Qt returns an empty one for a missing file, which
    // would make any two missing files look alike; those are compared by cleaned absolute path.
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return QDir::cleanPath(fa.absoluteFilePath()) == QDir::cleanPath(fb.absoluteFilePath());
}

} // namespace

// Tries three places in turn: a listed date without a source, the line before the first later
// event, the end of [events]. An event already listed is refused before any of them, and so is one
// whose line cannot be read back.
EventAdded addEventToSeasonFile(const QString& path, const SeasonEvent& event)
{
    const QString text = readSeasonText(path);
    const QString folder = QFileInfo(path).absolutePath();
    const SeasonFile season = parseSeasonFile(text, folder);
    // Passing the event through its own line and readEvent gives its source the absolute form the
    // parsed events have, so the two can be compared. section() with only a start keeps everything
    // after the first "=", later ones included. What gets written is still `event`, with its
    // relative path.
    const SeasonEvent added = readEvent(eventLine(event).section(QLatin1Char('='), 1), folder, 0);
    for (std::size_t i = 0; i < season.events.size(); ++i) {
        const SeasonEvent& listed = season.events[i];
        // Events not held yet have no source and are passed over, as they cannot be duplicates.
        if (!added.source.isEmpty() && !listed.source.isEmpty() &&
            sameSource(listed.source, added.source))
            throw SeasonFileError(0, QStringLiteral("%1 is listed already, as event %2 (%3 %4)")
                                         .arg(event.source)
                                         .arg(i + 1)
                                         .arg(listed.date.toString(Qt::ISODate), listed.title));
    }

    // The event lines as the file holds them: the parser took the file, so in [events] every
    // line that is no comment is one, in date order.
    QStringList lines = text.split(QLatin1Char('\n'));
    // Pairs each event with its index in `lines`, which the parsed SeasonFile does not record. The
    // indexes hold only until a line is inserted, so the loops below return right after their
    // change.
    std::vector<std::pair<qsizetype, SeasonEvent>> listed;
    QString section;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.startsWith(QLatin1Char('[')))
            section = line.mid(1, line.size() - 2).trimmed();
        else if (section == u"events" && !holdsNothing(line))
            listed.emplace_back(i, readEvent(line.section(QLatin1Char('='), 1), folder, 0));
    }
    // An event held where the season lists that date as not held yet takes its place, keeping
    // the title the season gave it.
    if (!added.source.isEmpty()) {
        for (const auto& [line, e] : listed) {
            // Only a line without a source can be filled in. When the date already has an event
            // with a source, the new one gets a line of its own.
            if (e.date == event.date && e.source.isEmpty()) {
                SeasonEvent filled = event;
                if (!e.title.isEmpty())
                    filled.title = e.title;
                lines[line] = eventLine(filled);
                writeSeasonLines(path, lines);
                return EventAdded::FilledIn;
            }
        }
    }
    // Else in date order: before the first event of a later date, or after the last.
    for (const auto& [line, e] : listed) {
        // With events on 04-11, 05-09 and 06-06, a new one on 05-09 goes before the 06-06 line and
        // so after the other of its date, which keeps the order parseSeasonFile demands.
        if (e.date > event.date) {
            lines.insert(line, eventLine(event));
            writeSeasonLines(path, lines);
            return EventAdded::Listed;
        }
    }
    // Reached when no listed event is later, also when none is listed at all; putInSection adds
    // the [events] heading if the file lacks one.
    putInSection(lines, QStringLiteral("events"), eventLine(event));
    writeSeasonLines(path, lines);
    return EventAdded::Listed;
}

void addDriversToSeasonFile(const QString& path, bool same, const QString& first,
                            const QString& second)
{
    // quotedNames ends a name at the next double quote and knows no escape, so such a name cannot
    // be written in this form.
    for (const QString& name : {first, second})
        if (name.contains(QLatin1Char('"')))
            throw SeasonFileError(
                0,
                QStringLiteral("the name \"%1\" holds a double quote: join it by hand").arg(name));
    // All three texts go into one arg() call, so a "%2" inside a name is not taken for a
    // placeholder. An empty name is written as "", which the check in writeSeasonLines refuses
    // before the file is touched.
    addLineToSeasonFile(path, QStringLiteral("drivers"),
                        QStringLiteral("%1 = \"%2\" \"%3\"")
                            .arg(same ? QStringLiteral("same") : QStringLiteral("different"),
                                 first.trimmed(), second.trimmed()));
}

} // namespace season
