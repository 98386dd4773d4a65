#pragma once

#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <ostream>

namespace store {
class EventDatabase;
}

// Readable QStrings in GoogleTest messages.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace testkit {

// One class row of a fixture event.
struct PaxRow
{
    PaxRow(QString cls, QString factor = QStringLiteral("1"), QString group = QStringLiteral("F"),
           QString description = {}, int carCount = 0)
        : cls(std::move(cls)), factor(std::move(factor)), group(std::move(group)),
          description(std::move(description)), carCount(carCount)
    {
    }
    QString cls;
    QString factor;
    QString group;
    QString description;
    int carCount;
};

// One entry of a fixture event, written as the registration screen stores it: the car number
// right-aligned to four characters, the texts as given. Bump and PAX class default to the
// class; the rest is set with the chained calls:
//   EntryRow("12", "ES", "SMITH", "MIATA").inGroup("D").best("45.123", "35.872").run("45.123", 0)
struct EntryRow
{
    EntryRow(QString carNumb, QString cls, QString driver = {}, QString car = {})
        : carNumb(std::move(carNumb)), cls(std::move(cls)), driver(std::move(driver)),
          car(std::move(car))
    {
    }
    EntryRow& bumpTo(QString b)
    {
        bump = std::move(b);
        return *this;
    }
    EntryRow& paxAs(QString p)
    {
        paxClass = std::move(p);
        return *this;
    }
    EntryRow& inGroup(QString g)
    {
        group = std::move(g);
        return *this;
    }
    EntryRow& best(QString raw, QString pax)
    {
        bestTime = std::move(raw);
        bestPax = std::move(pax);
        return *this;
    }
    EntryRow& run(QString time, int cones)
    {
        runs.emplace_back(std::move(time), cones);
        return *this;
    }
    EntryRow& markedModified()
    {
        modified = true;
        return *this;
    }

    QString carNumb;
    QString cls;
    QString driver;
    QString car;
    QString bump;     // empty: the class
    QString paxClass; // empty: the class
    QString group = QStringLiteral("F");
    QString bestTime = QStringLiteral("999.999");
    QString bestPax = QStringLiteral("999.999");
    // Up to six runs: time and cones; missing ones are 0.
    std::vector<std::pair<QString, int>> runs;
    bool modified = false;
};

// One stored entry as read back from the file through a second connection.
struct StoredEntry
{
    QString carNumb, cls, bump, paxClass, driver, car, group;
    QString bestTime, bestPax; // shortest form, as a cursor field reads ("45.1", "999.999")
    QStringList times;         // R1..R6, shortest form
    QList<int> cones;          // P1..P6
    bool modified = false;
};

// Builds an event file for a test: the schema, then the rows the test names.
class EventFixture
{
public:
    // Creates a new, empty event file at `path`.
    explicit EventFixture(QString path);
    ~EventFixture();

    const QString& path() const { return path_; }

    EventFixture& pax(const PaxRow& row);
    EventFixture& pax(std::initializer_list<PaxRow> rows);
    EventFixture& entry(const EntryRow& row);
    EventFixture& entries(std::initializer_list<EntryRow> rows);
    // A permanent number: the car number as typed (padded here), class, driver and car.
    EventFixture& history(const QString& carNumb, const QString& cls, const QString& driver = {},
                          const QString& car = {});
    // Writes the file and lets it go (the rows are committed as they are added anyway).
    void close();

    // Reads an entry back by car number (as typed, padded here) and class; nullopt when absent.
    static std::optional<StoredEntry> read(const QString& path, const QString& carNumb,
                                           const QString& cls);
    // CarCount of a class row; -1 when the class is absent.
    static int carCount(const QString& path, const QString& cls);
    static int entryCount(const QString& path);

private:
    store::EventDatabase& db();
    QString path_;
    std::unique_ptr<store::EventDatabase> db_;
};

} // namespace testkit
