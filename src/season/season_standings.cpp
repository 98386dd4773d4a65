/*
 * Reads each event's cars and places, joins the cars into drivers across the season, and ranks the
 * drivers by class and by PAX. computeStandings(season) reads the events and passes them to the
 * overload that does the rest in memory. There each car is a node, and Groups joins nodes by
 * permanent number, then by name, then by the crew's list. The joins must be complete before
 * look-alikes are sought and before points are gathered into lines, since both go by a node's
 * root. Points are whole thousandths throughout, so totals add up exactly.
 */
#include "season/season_standings.h"

#include "store/db_error.h"
#include "store/event_database.h"
#include "store/recordset.h"
#include "store/text_rules.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <exception>
#include <map>
#include <numeric>

namespace season {

using store::RunTime;

namespace {

bool hasValidRun(const EventCar& car)
{
    // A time of zero and the noTime() value both mean that the car set no time.
    return car.bestTime.ticks() > 0 && car.bestTime < RunTime::noTime();
}

QString permanentKey(const QString& carNumb, const QString& cls)
{
    // Blanks and case do not matter: " 12" in "as" gives "12|AS". The bar keeps number and class
    // apart; without it, car 1 in class 2X and car 12 in class X would share a key.
    return store::trimBlanks(carNumb).toUpper() + QLatin1Char('|') +
           store::trimBlanks(cls).toUpper();
}

} // namespace

EventResults readEventResults(store::Recordset& entries, store::Recordset& history,
                              store::Recordset& pax)
{
    EventResults results;
    results.state = EventResults::State::Held;
    QSet<QString> permanent;
    history.Index(QStringLiteral("CarClass"));
    // Read before the entries, because each car is checked against this set as it is read. A car
    // is permanent when its number and its class together are in the history table.
    for (history.MoveFirst(); !history.Eof(); history.MoveNext())
        permanent.insert(
            permanentKey(history.Fields("CarNumb").text(), history.Fields("Class").text()));
    pax.Index(QStringLiteral("class"));
    for (pax.MoveFirst(); !pax.Eof(); pax.MoveNext())
        results.classes.emplace_back(store::trimBlanks(pax.Fields("Class").text()),
                                     store::trimBlanks(pax.Fields("Description").text()));

    // The class order of points.csv: the place counts on within a bump class and starts again
    // at the next one.
    entries.Index(QStringLiteral("ClassPax"));
    // The fields are fetched once and read again for each record the loop moves to.
    const store::Field carNumb = entries.Fields("CarNumb");
    const store::Field cls = entries.Fields("Class");
    const store::Field bump = entries.Fields("Bump");
    const store::Field driver = entries.Fields("Driver");
    const store::Field bestTime = entries.Fields("BestTime");
    const store::Field bestPax = entries.Fields("BestPax");
    results.cars.reserve(std::size_t(entries.RecordCount()));
    int place = 0;
    for (entries.MoveFirst(); !entries.Eof(); entries.MoveNext()) {
        EventCar car;
        car.carNumb = store::trimBlanks(carNumb.text());
        car.cls = store::trimBlanks(cls.text());
        car.bump = store::trimBlanks(bump.text());
        car.driver = store::trimBlanks(driver.text());
        car.bestTime = bestTime.time();
        car.bestPax = bestPax.time();
        car.permanent = permanent.contains(permanentKey(car.carNumb, car.cls));
        // Compares with the car stored just before, so cars of a bump class must come one after
        // another, which the index provides. Bumps A A B B B give the places 1 2 1 2 3.
        place = !results.cars.empty() && results.cars.back().bump == car.bump ? place + 1 : 1;
        car.classPlace = place;
        results.cars.push_back(std::move(car));
    }
    std::vector<std::size_t> byPax(results.cars.size());
    std::iota(byPax.begin(), byPax.end(), std::size_t(0));
    // Sorts indexes and not cars, so the class order in `cars` is kept. Equal PAX times stay in
    // that order and still get different places, 1 to the number of cars.
    std::stable_sort(byPax.begin(), byPax.end(), [&](std::size_t a, std::size_t b) {
        return results.cars[a].bestPax < results.cars[b].bestPax;
    });
    for (std::size_t i = 0; i < byPax.size(); ++i)
        results.cars[byPax[i]].paxPlace = int(i) + 1;
    return results;
}

EventResults readEventResults(const SeasonEvent& event)
{
    EventResults results;
    // Without a source there is nothing to open, and the event goes back with the state a new
    // EventResults has.
    if (event.source.isEmpty())
        return results;
    // A file that cannot be read must not stop the season: the reason is kept with this event and
    // the others still count.
    try {
        const auto db = store::EventDatabase::openReadOnly(event.source);
        return readEventResults(db->OpenRecordset(QStringLiteral("Entries")),
                                db->OpenRecordset(QStringLiteral("history")),
                                db->OpenRecordset(QStringLiteral("pax")));
    } catch (const store::OpenError& e) {
        results.problem = e.message();
    } catch (const store::DbError& e) {
        results.problem = e.message();
    } catch (const std::exception& e) {
        results.problem = QString::fromUtf8(e.what());
    }
    // Reached only after an exception. `results` has no cars then, as whatever the other overload
    // had read is lost with its own local copy.
    results.state = EventResults::State::Missing;
    return results;
}

QString foldedName(const QString& name)
{
    // Compatibility decomposition splits an accented letter into the letter and its mark, and the
    // loop drops the mark. So "Müller , k" becomes "MULLER, K".
    const QString decomposed = name.normalized(QString::NormalizationForm_KD);
    QString folded;
    folded.reserve(decomposed.size());
    for (const QChar c : decomposed) {
        if (c.category() == QChar::Mark_NonSpacing)
            continue;
        folded += c.isSpace() ? QChar(QLatin1Char(' ')) : c.toUpper();
    }
    folded = folded.simplified();
    // "SMITH,JOHN" and "SMITH , JOHN" are "SMITH, JOHN".
    folded.replace(QStringLiteral(" ,"), QStringLiteral(","));
    // A comma that already had a blank after it now has two; the last simplified() makes them one
    // again.
    folded.replace(QStringLiteral(","), QStringLiteral(", "));
    return folded.simplified();
}

// Table points are multiples of 1000, so the division loses nothing. Percent points keep three
// digits with leading zeros: 987005 gives "987.005".
QString pointsText(qint64 thousandths, PointsMethod method)
{
    if (method != PointsMethod::Percent)
        return QString::number(thousandths / 1000);
    return QStringLiteral("%1.%2")
        .arg(thousandths / 1000)
        .arg(thousandths % 1000, 3, 10, QLatin1Char('0'));
}

namespace {

// One car of one event, as a node of the driver matching.
struct Node
{
    int event;
    int car;
};

// Disjoint sets of nodes: two nodes are one driver exactly when root() gives the same number for
// both. A node's parent is never larger than the node itself, so a walk to the root ends.
class Groups
{
public:
    explicit Groups(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), 0); }
    int root(int i)
    {
        while (parent_[std::size_t(i)] != i) {
            // Points the node at its grandparent on the way, which shortens later walks and leaves
            // the groups as they are.
            parent_[std::size_t(i)] = parent_[std::size_t(parent_[std::size_t(i)])];
            i = parent_[std::size_t(i)];
        }
        return i;
    }
    void join(int a, int b)
    {
        a = root(a);
        b = root(b);
        // The smaller root stays the root: after join(5, 2) and join(7, 5), root(7) is 2. Hence a
        // root can change with a later join and must not be kept across one.
        if (a != b)
            parent_[std::size_t(std::max(a, b))] = std::min(a, b);
    }

private:
    std::vector<int> parent_;
};

// Nicknames the forms see most; a name that starts another (JON, JONATHAN) counts too.
bool nickname(const QString& a, const QString& b)
{
    static const std::vector<std::pair<QString, QString>> kPairs = {
        {QStringLiteral("BOB"), QStringLiteral("ROBERT")},
        {QStringLiteral("ROB"), QStringLiteral("ROBERT")},
        {QStringLiteral("BILL"), QStringLiteral("WILLIAM")},
        {QStringLiteral("WILL"), QStringLiteral("WILLIAM")},
        {QStringLiteral("JIM"), QStringLiteral("JAMES")},
        {QStringLiteral("MIKE"), QStringLiteral("MICHAEL")},
        {QStringLiteral("DICK"), QStringLiteral("RICHARD")},
        {QStringLiteral("RICK"), QStringLiteral("RICHARD")},
        {QStringLiteral("TOM"), QStringLiteral("THOMAS")},
        {QStringLiteral("LIZ"), QStringLiteral("ELIZABETH")},
        {QStringLiteral("BETH"), QStringLiteral("ELIZABETH")},
        {QStringLiteral("KATE"), QStringLiteral("KATHERINE")},
        {QStringLiteral("PEGGY"), QStringLiteral("MARGARET")},
        {QStringLiteral("CHUCK"), QStringLiteral("CHARLES")},
        {QStringLiteral("CHARLIE"), QStringLiteral("CHARLES")},
        {QStringLiteral("JACK"), QStringLiteral("JOHN")},
        {QStringLiteral("TONY"), QStringLiteral("ANTHONY")},
        {QStringLiteral("STEVE"), QStringLiteral("STEVEN")},
        {QStringLiteral("STEVE"), QStringLiteral("STEPHEN")},
        {QStringLiteral("DAVE"), QStringLiteral("DAVID")},
        {QStringLiteral("JOE"), QStringLiteral("JOSEPH")},
        {QStringLiteral("ED"), QStringLiteral("EDWARD")},
        {QStringLiteral("TED"), QStringLiteral("EDWARD")},
    };
    // Two letters at least, or a bare initial would match each name that starts with it.
    if (a.size() >= 2 && b.size() >= 2 && (a.startsWith(b) || b.startsWith(a)))
        return true;
    // Either order matches, but pairs are not chained: BOB and ROB each match ROBERT and do not
    // match each other.
    for (const auto& [x, y] : kPairs)
        if ((a == x && b == y) || (a == y && b == x))
            return true;
    return false;
}

// Edit distance, given up beyond `most`.
int distance(const QString& a, const QString& b, int most)
{
    // Each edit changes the length by one at most, so names whose lengths differ by more than
    // `most` need no table.
    if (std::abs(a.size() - b.size()) > most)
        return most + 1;
    // One row of the edit table is enough: after step i, row[j] is the cost of turning the first i
    // letters of `a` into the first j of `b`.
    std::vector<int> row(std::size_t(b.size()) + 1);
    std::iota(row.begin(), row.end(), 0);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        // Holds the previous row's value at j - 1, which the current row has already overwritten
        // when it is needed.
        int diagonal = row[0];
        row[0] = int(i);
        int best = row[0];
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[std::size_t(j)];
            // The cheapest of leaving out a letter of `a`, adding one of `b`, or exchanging the
            // two, which is free when they are equal.
            row[std::size_t(j)] = std::min({above + 1, row[std::size_t(j - 1)] + 1,
                                            diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
            best = std::min(best, row[std::size_t(j)]);
        }
        // The lowest value of a row cannot fall in a later row, so the result is already known to
        // be beyond `most`.
        if (best > most)
            return most + 1;
    }
    return row.back();
}

QStringList words(const QString& folded)
{
    // A folded name has a blank after each inner comma, so removing the comma does not run two
    // words together.
    QString plain = folded;
    plain.remove(QLatin1Char(','));
    return plain.split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Why two folded names that differ may be one driver; empty when they do not look alike.
QString lookAlike(const QString& a, const QString& b)
{
    const QStringList wa = words(a);
    const QStringList wb = words(b);
    // Words are compared by position, and each must be equal or a nickname of the other: "SMITH,
    // BOB" and "SMITH, ROBERT" pass. One other difference ends the check and leaves the pair to
    // the tests below.
    if (wa.size() == wb.size()) {
        bool nick = false;
        bool others = true;
        for (qsizetype i = 0; i < wa.size() && others; ++i) {
            if (wa[i] == wb[i])
                continue;
            if (nickname(wa[i], wb[i]))
                nick = true;
            else
                others = false;
        }
        if (nick && others)
            return QStringLiteral("a nickname?");
    }
    // One letter wrong, or two in a long name.
    const int most = std::min(a.size(), b.size()) < 16 ? 1 : 2;
    // The limit goes by the shorter name, with its comma and blank counted: "SMITH, JOHN" has 11
    // characters, so one edit is allowed.
    if (distance(a, b, most) <= most)
        return QStringLiteral("a typo?");
    // Sorting the words makes "JOHN SMITH" and "SMITH, JOHN" equal.
    QStringList sa = wa, sb = wb;
    sa.sort();
    sb.sort();
    if (sa == sb)
        return QStringLiteral("the same names in another order");
    return {};
}

struct Championship
{
    // Chooses between overall and class places, and between the fastest car of all and the class
    // winner. In the PAX championship a driver also has one line whatever the classes.
    bool pax;
    PointsMethod method;
};

// The points of every car of one event, in thousandths.
std::vector<qint64> eventPoints(const EventResults& event, const SeasonRules& rules,
                                const Championship& c)
{
    std::vector<qint64> points(event.cars.size(), 0);
    QHash<QString, RunTime> winners;
    // Starts at noTime() so that the first valid car replaces it.
    RunTime fastest = RunTime::noTime();
    for (const EventCar& car : event.cars) {
        if (!hasValidRun(car))
            continue;
        fastest = std::min(fastest, car.bestPax);
        auto it = winners.find(car.bump);
        if (it == winners.end())
            winners.insert(car.bump, car.bestPax);
        else
            *it = std::min(*it, car.bestPax);
    }
    // Read whatever the method, so the place table must hold at least one value.
    const qint64 last = rules.table.back();
    for (std::size_t i = 0; i < event.cars.size(); ++i) {
        const EventCar& car = event.cars[i];
        if (!hasValidRun(car)) {
            // With the default table a car without a valid run gets the last value, 1, stored as
            // 1000. Under the percent method it gets 0.
            points[i] = c.method == PointsMethod::Table && rules.noTimeScoresLast ? last * 1000 : 0;
            continue;
        }
        if (c.method == PointsMethod::Table) {
            const std::size_t place = std::size_t(c.pax ? car.paxPlace : car.classPlace);
            // Places start at 1. In the default table place 3 takes table[2], 9 points or 9000,
            // and place 12 lies past the eighth value and takes the last, 1000.
            points[i] = 1000 * qint64(place <= rules.table.size() ? rules.table[place - 1] : last);
        } else {
            const qint64 winner = (c.pax ? fastest : winners.value(car.bump)).ticks();
            const qint64 own = car.bestPax.ticks();
            // Adding `own` before dividing by twice `own` rounds to the nearest thousandth in
            // whole numbers. At scale 1000, a winner's 40000 ticks against 42000 give 952381,
            // shown as 952.381, and the winner gets exactly 1000000. A PAX time of zero would
            // divide by zero, so it scores 0.
            points[i] = own > 0 ? (2 * qint64(rules.scale) * 1000 * winner + own) / (2 * own) : 0;
        }
    }
    return points;
}

// Results that count: every one, the best N, or all but the drops for the season's size.
int countedResults(const SeasonRules& rules, int events)
{
    switch (rules.counting) {
    case Counting::All:
        return events;
    // A best-of larger than the season counts every event.
    case Counting::BestOf:
        return std::min(rules.best, events);
    case Counting::Drops:
        // Whole division, so a drop comes only with a full step. With dropsFrom 4 and dropsPer 3,
        // 6 events all count, 7 give one drop, and of 10 events 10 - 6 / 3 = 8 count. `dropsPer`
        // must not be zero here.
        return events <= rules.dropsFrom ? events
                                         : events - (events - rules.dropsFrom) / rules.dropsPer;
    }
    return events;
}

// Needs all of the line's scores to be in place, since a later one could change which are dropped.
void settle(StandingLine& line, const SeasonRules& rules, int counted)
{
    std::vector<std::size_t> ran;
    for (std::size_t e = 0; e < line.scores.size(); ++e)
        if (line.scores[e].ran)
            ran.push_back(e);
    line.events = int(ran.size());
    // The best first; of equal ones the later is kept and the earlier dropped.
    std::stable_sort(ran.begin(), ran.end(), [&](std::size_t a, std::size_t b) {
        // With two results to count and 12, 16 and 12 points at events 1 to 3, the order is 2, 3,
        // 1: event 1 is dropped and the total is 28.
        if (line.scores[a].points != line.scores[b].points)
            return line.scores[a].points > line.scores[b].points;
        return a > b;
    });
    line.total = 0;
    for (std::size_t i = 0; i < ran.size(); ++i) {
        Score& s = line.scores[ran[i]];
        // Nothing is dropped until the driver has run more events than count, so early in the
        // season each result is in the total.
        s.dropped = int(i) >= counted;
        if (!s.dropped)
            line.total += s.points;
    }
    // Dropped events and entries without a valid time count towards this too; a `qualify` of 0
    // qualifies everyone.
    line.qualified = line.events >= rules.qualify;
}

// The places a line took, best first: its count of wins, of second places, ...
std::vector<int> placeCounts(const StandingLine& line)
{
    std::vector<int> counts;
    for (const Score& s : line.scores) {
        // Dropped results are counted as well. Places 1, 3, 1 give {2, 0, 1}, a list only as long
        // as the worst place.
        if (!s.ran || s.place <= 0)
            continue;
        if (counts.size() < std::size_t(s.place))
            counts.resize(std::size_t(s.place), 0);
        ++counts[std::size_t(s.place) - 1];
    }
    return counts;
}

// Before (<0), after (>0) or tied (0): qualified first, then the total, then more wins, more
// second places, ...
int rank(const StandingLine& a, const std::vector<int>& pa, const StandingLine& b,
         const std::vector<int>& pb)
{
    if (a.qualified != b.qualified)
        return a.qualified ? -1 : 1;
    if (a.total != b.total)
        return a.total > b.total ? -1 : 1;
    // The shorter list is read as if it went on with zeros. {2, 0, 1} comes before {1, 3}, because
    // two wins beat one before second places are looked at.
    for (std::size_t i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const int ca = i < pa.size() ? pa[i] : 0;
        const int cb = i < pb.size() ? pb[i] : 0;
        if (ca != cb)
            return ca > cb ? -1 : 1;
    }
    return 0;
}

// The better place at the last event both ran; 0 when they ran none together.
int lastMeeting(const StandingLine& a, const StandingLine& b)
{
    // Walks back from the last event. One where both have the same place, possible when their cars
    // ran in different classes, decides nothing, and the event before it is tried.
    for (std::size_t e = a.scores.size(); e-- > 0;)
        if (a.scores[e].ran && b.scores[e].ran && a.scores[e].place != b.scores[e].place)
            return a.scores[e].place < b.scores[e].place ? -1 : 1;
    return 0;
}

void orderLines(std::vector<StandingLine>& lines)
{
    std::vector<std::vector<int>> counts;
    counts.reserve(lines.size());
    for (const StandingLine& l : lines)
        counts.push_back(placeCounts(l));
    // Sorts indexes and not lines, so that `counts`, made in the original order, still belongs to
    // the right line.
    std::vector<std::size_t> at(lines.size());
    std::iota(at.begin(), at.end(), std::size_t(0));
    std::stable_sort(at.begin(), at.end(), [&](std::size_t a, std::size_t b) {
        return rank(lines[a], counts[a], lines[b], counts[b]) < 0;
    });
    // Lines equal so far: the last event they both ran decides, pair by pair (a few lines at
    // most, so an insertion sort, which needs no strict order).
    for (std::size_t from = 0; from < at.size();) {
        // Finds the run of lines, from `from` up to but not including `to`, that rank() cannot
        // tell apart; a run of one needs no more work.
        std::size_t to = from + 1;
        while (to < at.size() &&
               rank(lines[at[from]], counts[at[from]], lines[at[to]], counts[at[to]]) == 0)
            ++to;
        // A line moves up while it beat the one directly above it. Three lines can each have
        // beaten the next in a circle, which is why lastMeeting cannot be part of the comparison
        // given to stable_sort.
        for (std::size_t i = from + 1; i < to; ++i)
            for (std::size_t j = i; j > from && lastMeeting(lines[at[j]], lines[at[j - 1]]) < 0;
                 --j)
                std::swap(at[j], at[j - 1]);
        from = to;
    }
    std::vector<StandingLine> sorted;
    sorted.reserve(lines.size());
    for (std::size_t i = 0; i < at.size(); ++i) {
        // The line at at[i] is empty after the move, so the comparison below takes the earlier
        // line from `sorted`; its counts are still found through `at`.
        StandingLine line = std::move(lines[at[i]]);
        line.place = int(i) + 1;
        if (i > 0) {
            StandingLine& before = sorted.back();
            // Only the neighbour above is compared, and a tied line takes over its place. When the
            // second and third lines tie, the places read 1, 2, 2, 4.
            if (rank(before, counts[at[i - 1]], line, counts[at[i]]) == 0 &&
                lastMeeting(before, line) == 0) {
                line.place = before.place;
                line.tied = before.tied = true;
            }
        }
        sorted.push_back(std::move(line));
    }
    lines = std::move(sorted);
}

} // namespace

// `results` must hold one entry per event of the season in the same order: the scores are sized by
// the season's events and indexed by the position in `results`.
SeasonStandings computeStandings(const SeasonFile& season, std::vector<EventResults> results)
{
    SeasonStandings out;
    out.name = season.name;
    out.events = season.events;
    out.rules = season.rules;
    const SeasonRules& rules = season.rules;
    const int eventCount = int(season.events.size());
    // Goes by the listed season, held or not, so the number of results that count does not move as
    // events are run.
    out.counted = countedResults(rules, eventCount);
    for (const EventResults& r : results) {
        out.states.push_back(r.state);
        out.problems.push_back(r.problem);
        if (r.state == EventResults::State::Held)
            ++out.held;
    }

    // Every car of every event a node; a node's name folded once.
    std::vector<Node> nodes;
    std::vector<QString> folded;
    for (int e = 0; e < int(results.size()); ++e)
        for (int c = 0; c < int(results[std::size_t(e)].cars.size()); ++c) {
            // Nodes are numbered event by event. The steps below rely on it: the lowest node of a
            // driver is the first appearance, the highest the latest.
            nodes.push_back({e, c});
            folded.push_back(foldedName(results[std::size_t(e)].cars[std::size_t(c)].driver));
        }
    const auto car = [&](int n) -> const EventCar& {
        return results[std::size_t(nodes[std::size_t(n)].event)]
            .cars[std::size_t(nodes[std::size_t(n)].car)];
    };
    Groups groups(nodes.size());

    // A permanent number and class ties its cars across events.
    QHash<QString, int> byPermanent;
    QHash<QString, std::vector<int>> byName;
    QHash<QString, QString> entered; // folded name -> as first entered
    for (int n = 0; n < int(nodes.size()); ++n) {
        const EventCar& c = car(n);
        // Each car joins the first one seen with the same key, whatever its driver's name.
        if (c.permanent) {
            const QString key = permanentKey(c.carNumb, c.cls);
            if (auto it = byPermanent.constFind(key); it != byPermanent.constEnd())
                groups.join(*it, n);
            else
                byPermanent.insert(key, n);
        }
        byName[folded[std::size_t(n)]].push_back(n);
        // Keeps the first spelling met, so the crew reads a name as it was entered and not in its
        // folded form.
        if (!entered.contains(folded[std::size_t(n)]))
            entered.insert(folded[std::size_t(n)], c.driver);
    }
    // Else the name; but one name under two permanent numbers stays two drivers, listed.
    std::vector<std::pair<QString, QString>> sameNameNumbers; // folded name, "car 12 and car 45"
    for (auto it = byName.constBegin(); it != byName.constEnd(); ++it) {
        // Collects the different permanent numbers under this name. With none or one, all cars of
        // the name become one driver below; with more, they are kept apart.
        QStringList numbers;
        for (int n : *it)
            if (car(n).permanent && !numbers.contains(car(n).carNumb))
                numbers << car(n).carNumb;
        // Where the name has two numbers, a car without a permanent number goes with the one
        // of its own number, if any.
        QHash<QString, int> byNumber;
        if (numbers.size() > 1)
            for (int n : *it)
                if (car(n).permanent && !byNumber.contains(car(n).carNumb))
                    byNumber.insert(car(n).carNumb, n);
        // The first car joined by name alone. Where the name has several numbers, these are the
        // cars that match none of them, and they form a group of their own.
        int first = -1;
        for (int n : *it) {
            if (numbers.size() > 1) {
                // Already joined through its key; joining it by name as well would merge the two
                // drivers.
                if (car(n).permanent)
                    continue;
                if (const auto own = byNumber.constFind(car(n).carNumb);
                    own != byNumber.constEnd()) {
                    // With permanent cars 12 and 45 under one name, a car 12 without a permanent
                    // entry goes to the first, while a car 99 is left for the group of the rest.
                    groups.join(*own, n);
                    continue;
                }
            }
            if (first < 0)
                first = n;
            else
                groups.join(first, n);
        }
        if (numbers.size() > 1) {
            numbers.sort();
            sameNameNumbers.emplace_back(it.key(), QStringLiteral("car ") +
                                                       numbers.join(QStringLiteral(" and car ")));
        }
    }
    // The names the crew joined.
    for (const QStringList& same : season.same) {
        // All cars under all the listed names become one driver, even where one name had several
        // numbers. A name that no event has adds no cars.
        int first = -1;
        for (const QString& name : same)
            for (int n : byName.value(foldedName(name))) {
                if (first < 0)
                    first = n;
                else
                    groups.join(first, n);
            }
    }

    // Names that look alike in different groups, for the crew.
    QSet<QString> confirmed;
    for (const auto& [a, b] : season.different) {
        // Stored in both orders, so the crew may write the pair either way round. A name paired
        // with itself confirms two drivers of the same name.
        confirmed.insert(foldedName(a) + QLatin1Char('\n') + foldedName(b));
        confirmed.insert(foldedName(b) + QLatin1Char('\n') + foldedName(a));
    }
    {
        // Only names that share a word are compared, which spares testing each name against all
        // others.
        QHash<QString, QStringList> byWord;
        QStringList names = byName.keys();
        // The keys of a QHash come in no fixed order; sorting keeps the list the same from one run
        // to the next.
        names.sort();
        for (const QString& name : names)
            for (const QString& w : words(name))
                byWord[w] << name;
        QSet<QString> seen;
        const auto consider = [&](const QString& a, const QString& b, const QString& reason) {
            // The smaller name goes first, so a pair has one key. A folded name has no line break,
            // so the separator cannot be part of a name.
            const QString key = a < b ? a + QLatin1Char('\n') + b : b + QLatin1Char('\n') + a;
            if (seen.contains(key) || confirmed.contains(key))
                return;
            seen.insert(key);
            out.lookAlikes.push_back(
                {entered.value(a < b ? a : b), entered.value(a < b ? b : a), reason});
        };
        for (const auto& [name, numbers] : sameNameNumbers) {
            const QString e = entered.value(name);
            const std::vector<int>& named = byName.value(name);
            // The crew's joins may have made one driver of them by now, and then there is nothing
            // left to ask.
            const bool joined = std::all_of(named.begin(), named.end(), [&](int n) {
                return groups.root(n) == groups.root(named.front());
            });
            if (!joined && !confirmed.contains(name + QLatin1Char('\n') + name))
                out.lookAlikes.push_back({e, e, QStringLiteral("the same name with ") + numbers});
        }
        for (const QString& a : names) {
            // The name's first car stands for its group in this comparison.
            const int ra = groups.root(byName.value(a).front());
            QSet<QString> tried;
            for (const QString& w : words(a))
                for (const QString& b : byWord.value(w)) {
                    // Each pair is taken from its smaller name only, and `tried` stops a second
                    // test when the two names share more than one word.
                    if (b <= a || tried.contains(b))
                        continue;
                    tried.insert(b);
                    if (groups.root(byName.value(b).front()) == ra)
                        continue;
                    if (const QString reason = lookAlike(a, b); !reason.isEmpty())
                        consider(a, b, reason);
                }
        }
    }

    // The lines of each championship.
    const auto build = [&](const Championship& c) {
        // Indexed by event and then by car, just as a Node is.
        std::vector<std::vector<qint64>> points;
        for (const EventResults& r : results)
            points.push_back(eventPoints(r, rules, c));
        std::map<std::pair<int, QString>, std::size_t> lineOf;
        std::vector<StandingLine> lines;
        for (int n = 0; n < int(nodes.size()); ++n) {
            const EventCar& ec = car(n);
            const Node& node = nodes[std::size_t(n)];
            // A driver who ran two classes has two class lines, one for each, unless points follow
            // the driver; then, as in PAX, the class part of the key is empty and there is one
            // line.
            const std::pair<int, QString> key(groups.root(n),
                                              c.pax || rules.followDriver ? QString() : ec.bump);
            auto it = lineOf.find(key);
            if (it == lineOf.end()) {
                it = lineOf.emplace(key, lines.size()).first;
                lines.emplace_back();
                // One score per event from the start, so an event the driver missed stays marked
                // as not run.
                lines.back().scores.resize(std::size_t(eventCount));
            }
            StandingLine& line = lines[it->second];
            // The first event names the driver, the latest the car and class; a second car in
            // one class keeps the better result.
            if (line.driver.isEmpty())
                line.driver = ec.driver;
            // Overwritten by each later car, so the values of the latest event remain.
            line.carNumb = ec.carNumb;
            line.bump = ec.bump;
            Score& s = line.scores[std::size_t(node.event)];
            const qint64 p = points[std::size_t(node.event)][std::size_t(node.car)];
            // The place is kept together with the better points. On equal points the car read
            // first stays.
            if (!s.ran || p > s.points) {
                s.ran = true;
                s.points = p;
                s.place = c.pax ? ec.paxPlace : ec.classPlace;
            }
        }
        // The drops can be chosen only now that each line has its scores from all events.
        for (StandingLine& line : lines)
            settle(line, rules, out.counted);
        return lines;
    };

    if (rules.classPoints != PointsMethod::None) {
        std::vector<StandingLine> lines = build({false, rules.classPoints});
        // Classes in the order of the latest event that has them (its class groups), then
        // those of earlier events.
        QStringList order;
        QHash<QString, QString> descriptions;
        // Goes from the latest event back and adds only what is new, so the latest order and
        // description win. If the latest event has classes A and C and an earlier one A, B and C,
        // the order is A, C, B.
        for (std::size_t e = results.size(); e-- > 0;) {
            for (const EventCar& c : results[e].cars)
                if (!order.contains(c.bump))
                    order << c.bump;
            for (const auto& [cls, description] : results[e].classes)
                if (!descriptions.contains(cls.toUpper()))
                    descriptions.insert(cls.toUpper(), description);
        }
        std::map<QString, std::vector<StandingLine>> byClass;
        // With points that follow the driver, a line's class is the one run last, and all the
        // points go there.
        for (StandingLine& line : lines)
            byClass[line.bump].push_back(std::move(line));
        for (const QString& bump : order) {
            auto it = byClass.find(bump);
            // Happens when points follow the driver and all who ran this class have since moved to
            // another.
            if (it == byClass.end())
                continue;
            ClassStandings cs{bump, descriptions.value(bump.toUpper()), std::move(it->second)};
            // Each class is ordered by itself, so its places start at 1.
            orderLines(cs.lines);
            out.classes.push_back(std::move(cs));
        }
    }
    if (rules.paxPoints != PointsMethod::None) {
        // One list over all classes, built from the same groups but with places and points by PAX
        // time.
        out.pax = build({true, rules.paxPoints});
        orderLines(out.pax);
    }
    return out;
}

SeasonStandings computeStandings(const SeasonFile& season)
{
    std::vector<EventResults> results;
    results.reserve(season.events.size());
    // An event that is not held or cannot be read still gets its entry, which keeps `results` in
    // step with the events.
    for (const SeasonEvent& event : season.events)
        results.push_back(readEventResults(event));
    return computeStandings(season, std::move(results));
}

} // namespace season
