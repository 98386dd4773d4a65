/*
 * Makes a repeatable field of entrants from a random generator, writes it as an entry CSV, and
 * scores the runs that a caller later puts into the cars. makeEntrants draws the raw fields, and
 * classify then derives from the class table what the scorer needs. The scorer keeps nothing
 * between calls: classPlace and topTen work from the runs as they stand, so a run must be stored
 * before its place is asked for. Times and factors stay whole numbers, which lets results be
 * compared exactly.
 */
#include "day/day_model.h"

#include <algorithm>
#include <numeric>

namespace day {

namespace {

constexpr int kCarNumbers = 114;
constexpr int kSharedCars = 6;

const char* const kFirstNames[] = {"John",  "Mary", "Ann", "Pat", "Sam", "Lee", "Alex",
                                   "Chris", "Dana", "Jo",  "Kim", "Max", "Ray", "Sue",
                                   "Tom",   "Val",  "Wes", "Zoe", "Eli", "Ida"};
const char* const kLastNames[] = {"Smith", "Jones",  "Brown", "Green", "White", "Black",
                                  "Young", "Adams",  "Clark", "Hall",  "King",  "Lopez",
                                  "Moore", "Nash",   "Ortiz", "Price", "Quinn", "Reyes",
                                  "Stone", "Turner", "Vance", "Ward",  "Xu",    "Yates"};
// "Civic, red" holds a comma so that the car column, too, needs quotes in the entry file.
const char* const kCars[] = {
    "Mazda Miata",    "Honda Civic Si",  "BMW M3",          "Subaru WRX",
    "Porsche Cayman", "Ford Mustang GT", "Toyota GR86",     "VW Golf GTI",
    "Mini Cooper S",  "Nissan 370Z",     "Civic, red",      "Audi TT RS",
    "Chevy Corvette", "Lotus Elise",     "Fiat 124 Spider", "Hyundai Veloster"};
// The classes entrants come in, each as often as it stands here.
const char* const kEntryClasses[] = {"SS",  "SS",  "ES",   "ES",   "CS",  "CS",   "STS",
                                     "STS", "STS", "STR",  "STR",  "SM",  "SM",   "CSP",
                                     "CSP", "ESN", "STSN", "STSN", "SMZ", "STRZ", "CSL"};

// Uses the raw draw because std::mt19937 gives the same sequence with every standard library,
// while the standard distributions may not. Each call takes one draw, so adding or moving a call
// changes the entrants a seed gives.
template <class T, std::size_t N> const T& pick(std::mt19937& random, const T (&items)[N])
{
    return items[random() % N];
}

// An unknown class gets factor 0 and a blank group instead of an error. The fallback is static so
// that the returned reference stays valid.
const ClassRow& row(const QString& cls)
{
    for (const ClassRow& r : classTable())
        if (cls == QLatin1String(r.cls))
            return r;
    static const ClassRow none{"", "0", " "};
    return none;
}

int factorTicks(const char* text)
{
    // "0.823" -> 8230
    const QString t = QString::fromLatin1(text);
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    const QString decimals = (t.mid(dot + 1) + QStringLiteral("0000")).left(4);
    return t.left(dot).toInt() * 10000 + decimals.toInt();
}

// Bump class, PAX class, group and factor from the class as the entry form derives them.
void classify(Car& car)
{
    // The class must not be empty. "STSL" becomes bump LAD, PAX class STS and group F; "CSP" has
    // no such suffix and stands for itself.
    const QChar last = car.cls.back();
    if (last == QLatin1Char('N') || last == QLatin1Char('L') || last == QLatin1Char('Z')) {
        car.bump = last == QLatin1Char('N')   ? QStringLiteral("NOV")
                   : last == QLatin1Char('L') ? QStringLiteral("LAD")
                                              : QStringLiteral("Z");
        car.paxClass = car.cls.chopped(1);
        car.group = QString::fromLatin1(row(car.bump).group);
    } else {
        car.bump = car.cls;
        car.paxClass = car.cls;
        car.group = QString::fromLatin1(row(car.cls).group);
    }
    // Looked up by PAX class, not bump class: STSL takes the 0.811 of STS, where the LAD row would
    // give 1.000.
    car.factor = factorTicks(row(car.paxClass).factor);
}

QString quotedWhenNeeded(const QString& field)
{
    return field.contains(QLatin1Char(',')) ? QLatin1Char('"') + field + QLatin1Char('"') : field;
}

} // namespace

const std::vector<ClassRow>& classTable()
{
    static const std::vector<ClassRow> rows = {
        {"SS", "0.823", "D"},  {"ES", "0.795", "D"}, {"CS", "0.809", "D"},  {"STS", "0.811", "E"},
        {"STR", "0.827", "E"}, {"SM", "0.854", "E"}, {"CSP", "0.865", "C"}, {"NOV", "1.000", "F"},
        {"LAD", "1.000", "F"}, {"Z", "1.000", "F"}};
    return rows;
}

std::vector<Car> makeEntrants(std::mt19937& random)
{
    // A Fisher-Yates shuffle of 1 to 199, cut to the first kCarNumbers, so no number is drawn
    // twice.
    std::vector<int> numbers(199);
    std::iota(numbers.begin(), numbers.end(), 1);
    for (std::size_t i = numbers.size() - 1; i > 0; --i)
        std::swap(numbers[i], numbers[random() % (i + 1)]);
    numbers.resize(kCarNumbers);

    std::vector<Car> cars;
    int driver = 0;
    const auto name = [&](Car& car) {
        const QString first = QString::fromLatin1(kFirstNames[driver % 20]);
        // The divisors are the table sizes. The step of 5 and the shift after each 20 drivers keep
        // all 120 full names different: driver 0 is John Smith, driver 20 John Black.
        const QString last = QString::fromLatin1(kLastNames[(driver * 5 + driver / 20) % 24]);
        car.fileDriver =
            driver % 3 == 0 ? last + QStringLiteral(", ") + first : first + QLatin1Char(' ') + last;
        if (driver % 4 == 1)
            car.fileDriver = car.fileDriver.toLower();
        ++driver;
    };
    for (int number : numbers) {
        Car car;
        car.number = QString::number(number);
        car.cls = QString::fromLatin1(pick(random, kEntryClasses));
        car.fileCar = QString::fromLatin1(pick(random, kCars));
        car.pace = 42000 + int(random() % 16000);
        name(car);
        cars.push_back(car);
    }
    // A second driver in the ladies' class of a car of ES or STS.
    int shared = 0;
    // Only the original cars are searched, in shuffled order. The copy keeps number and car but
    // gets its own name and a pace 1.500 to 3.499 s slower.
    for (std::size_t i = 0; i < kCarNumbers && shared < kSharedCars; ++i) {
        if (cars[i].cls != QLatin1String("ES") && cars[i].cls != QLatin1String("STS"))
            continue;
        Car second = cars[i];
        second.cls += QLatin1Char('L');
        second.pace = cars[i].pace + 1500 + int(random() % 2000);
        name(second);
        cars.push_back(second);
        ++shared;
    }
    for (Car& car : cars) {
        classify(car);
        car.fileClass = car.number.toInt() % 2 ? car.cls.toLower() : car.cls;
    }
    // "ES" sorts before "ESL", so the second driver of a shared car follows the first.
    std::sort(cars.begin(), cars.end(), [](const Car& a, const Car& b) {
        return std::pair(a.number.toInt(), a.cls) < std::pair(b.number.toInt(), b.cls);
    });
    return cars;
}

QByteArray entryFile(const std::vector<Car>& cars)
{
    QString text = QStringLiteral("\"Driver\",\"Car #\",\"Class\",\"Car\"\r\n");
    for (const Car& car : cars)
        text += quotedWhenNeeded(car.fileDriver) + QLatin1Char(',') + car.number +
                QLatin1Char(',') + car.fileClass + QLatin1Char(',') +
                quotedWhenNeeded(car.fileCar) + QStringLiteral("\r\n");
    return text.toUtf8();
}

// A run not made comes to 0 and is skipped. A DNF with a time still counts, 45.123 s becoming
// 243.123 s, while one without a time goes past kNoTime and drops out.
int bestRaw(const Car& car)
{
    int best = kNoTime;
    for (const Run& run : car.runs) {
        const int t = penalised(run);
        if (t > 0 && t < best)
            best = t;
    }
    return best;
}

int bestPax(const Car& car)
{
    const int best = bestRaw(car);
    // Without this, the factor would turn "no time" into an ordinary time, such as 822.999 at
    // 0.823.
    if (best == kNoTime)
        return kNoTime;
    // Ten-thousandths times ten-thousandths: eight places, cut to four with halves to even.
    const std::int64_t product = std::int64_t(best) * 10 * car.factor;
    // At factor 8230, 45.050 s gives 370761.5, a tie that goes up to the even 370762 and shows as
    // 37.076; 45.150 s gives 371584.5, which stays at 371584 and shows as 37.158.
    std::int64_t four = product / 10000;
    const std::int64_t rest = product % 10000;
    if (rest > 5000 || (rest == 5000 && four % 2 == 1))
        ++four;
    // Four places shown to three, halves away from zero.
    return int((four + 5) / 10);
}

ClassPlace classPlace(const std::vector<Car>& cars, const Car& car)
{
    ClassPlace p;
    const int pax = bestPax(car);
    int below = 0;
    int equal = 0;
    for (const Car& other : cars) {
        if (other.bump != car.bump)
            continue;
        ++p.cars;
        const int otherPax = bestPax(other);
        if (otherPax < pax)
            ++below;
        else if (otherPax == pax)
            ++equal;
    }
    // The car must itself be in the list, since it is counted among the equals. With two cars
    // below and three equal, it may stand anywhere from 3 to 5.
    p.lowest = below + 1;
    p.highest = below + equal;
    return p;
}

// The pointers lead into the caller's vector and hold only until it is reordered or reallocated.
// Ties keep the list order, and cars without a time sort in as kNoTime.
std::vector<std::pair<int, const Car*>> topTen(const std::vector<Car>& cars,
                                               int (*measure)(const Car&))
{
    std::vector<std::pair<int, const Car*>> all;
    for (const Car& car : cars)
        all.emplace_back(measure(car), &car);
    std::stable_sort(all.begin(), all.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    all.resize(std::min<std::size_t>(all.size(), 10));
    return all;
}

QString secondsText(int ms)
{
    return QString::number(ms / 1000) + QLatin1Char('.') +
           QString::number(ms % 1000).rightJustified(3, QLatin1Char('0'));
}

int thousandths(const QString& text)
{
    const QString t = text.trimmed();
    const qsizetype dot = t.indexOf(QLatin1Char('.'));
    const QString whole = dot < 0 ? t : t.left(dot);
    const QString decimals = dot < 0 ? QString() : t.mid(dot + 1);
    bool okWhole = false;
    const int w = whole.toInt(&okWhole);
    // The first decimal must be a digit because toInt would accept a sign, as in "45.-1". An empty
    // whole part, as in ".5", fails too, but "45." passes as 45000.
    if (!okWhole || decimals.size() > 3 || (!decimals.isEmpty() && !decimals.front().isDigit()))
        return -1;
    bool okDecimals = decimals.isEmpty();
    const int d =
        decimals.isEmpty() ? 0 : (decimals + QStringLiteral("00")).left(3).toInt(&okDecimals);
    return okDecimals ? w * 1000 + d : -1;
}

} // namespace day
