/*
 * Writes event rows through the store's own recordsets and reads them back for checking. The
 * chained row methods share one connection, opened at first need and dropped by close(), and each
 * adds and commits a single row. The static readers open a connection of their own on a path, so
 * they see what reached the file and not the builder's state.
 */
#include "support/event_fixture.h"

#include "store/event_database.h"
#include "store/recordset.h"
#include "store/run_time.h"
#include "store/schema.h"
#include "store/text_rules.h"

namespace testkit {

using store::RunTime;

EventFixture::EventFixture(QString path) : path_(std::move(path))
{
    store::EventDatabase::create(path_);
}

// Defined here because the header only declares EventDatabase, and unique_ptr needs the complete
// type to delete it.
EventFixture::~EventFixture() = default;

store::EventDatabase& EventFixture::db()
{
    // A row added after close() lands here again and reopens the same file, so a fixture can be
    // extended later.
    if (!db_)
        db_ = store::EventDatabase::open(path_);
    return *db_;
}

void EventFixture::close()
{
    db_.reset();
}

EventFixture& EventFixture::pax(const PaxRow& row)
{
    store::Recordset& rs = db().OpenRecordset(QStringLiteral("pax"));
    rs.AddNew();
    rs.Fields("Class") = row.cls;
    rs.Fields("pax") = RunTime::fromText(row.factor);
    rs.Fields("ClassGroup") = row.group;
    rs.Fields("Description") = row.description;
    rs.Fields("CarCount") = row.carCount;
    rs.Update();
    return *this;
}

EventFixture& EventFixture::pax(std::initializer_list<PaxRow> rows)
{
    for (const PaxRow& r : rows)
        pax(r);
    return *this;
}

EventFixture& EventFixture::entry(const EntryRow& row)
{
    store::Recordset& rs = db().OpenRecordset(QStringLiteral("Entries"));
    QString number = row.carNumb;
    rs.AddNew();
    // Right-aligns the number to four characters, so "12" is stored as two blanks and 12. read()
    // pads its key the same way.
    rs.Fields("CarNumb") = store::PadField(number, 4, false);
    rs.Fields("Class") = row.cls;
    // An entry given only class "ES" gets ES as bump and PAX class too. The defaults are filled in
    // here, so the row itself keeps its empty texts.
    rs.Fields("Bump") = row.bump.isEmpty() ? row.cls : row.bump;
    rs.Fields("PaxClass") = row.paxClass.isEmpty() ? row.cls : row.paxClass;
    rs.Fields("Driver") = row.driver;
    rs.Fields("CarDesc") = row.car;
    rs.Fields("ClassGroup") = row.group;
    rs.Fields("BestTime") = RunTime::fromText(row.bestTime);
    rs.Fields("BestPax") = RunTime::fromText(row.bestPax);
    // Every run column is written, with a default RunTime and 0 cones past the end of the row's
    // runs. Runs beyond kRunCount are dropped without an error.
    for (std::size_t i = 0; i < store::kRunCount; ++i) {
        const bool has = i < row.runs.size();
        rs.Fields(store::kTimeColumns[i]) = has ? RunTime::fromText(row.runs[i].first) : RunTime();
        rs.Fields(store::kConeColumns[i]) = has ? row.runs[i].second : 0;
    }
    rs.Fields("ModifiedTag") = row.modified;
    rs.Update();
    return *this;
}

EventFixture& EventFixture::entries(std::initializer_list<EntryRow> rows)
{
    for (const EntryRow& r : rows)
        entry(r);
    return *this;
}

EventFixture& EventFixture::history(const QString& carNumb, const QString& cls,
                                    const QString& driver, const QString& car)
{
    store::Recordset& rs = db().OpenRecordset(QStringLiteral("history"));
    QString number = carNumb;
    rs.AddNew();
    rs.Fields("CarNumb") = store::PadField(number, 4, false);
    rs.Fields("Class") = cls;
    rs.Fields("Driver") = driver;
    rs.Fields("CarDesc") = car;
    rs.Update();
    return *this;
}

std::optional<StoredEntry> EventFixture::read(const QString& path, const QString& carNumb,
                                              const QString& cls)
{
    auto db = store::EventDatabase::open(path);
    store::Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
    rs.Index(QStringLiteral("CarClass"));
    QString number = carNumb;
    QString klass = cls;
    // Both key parts are padded to four characters, the number on the left, so a caller's "7"
    // finds the entry stored with three blanks before the 7.
    rs.Seek(QStringLiteral("="), store::PadField(number, 4, false),
            store::PadField(klass, 4, true));
    if (rs.NoMatch())
        return std::nullopt;
    StoredEntry e;
    e.carNumb = rs.Fields("CarNumb").text();
    e.cls = rs.Fields("Class").text();
    e.bump = rs.Fields("Bump").text();
    e.paxClass = rs.Fields("PaxClass").text();
    e.driver = rs.Fields("Driver").text();
    e.car = rs.Fields("CarDesc").text();
    e.group = rs.Fields("ClassGroup").text();
    e.bestTime = rs.Fields("BestTime").text();
    e.bestPax = rs.Fields("BestPax").text();
    // Times and cones are appended in column order, so index 0 in both lists is the first run and
    // both have kRunCount items.
    for (std::size_t i = 0; i < store::kRunCount; ++i) {
        e.times << rs.Fields(store::kTimeColumns[i]).text();
        e.cones << rs.Fields(store::kConeColumns[i]).toInt();
    }
    e.modified = rs.Fields("ModifiedTag").toBool();
    return e;
}

int EventFixture::carCount(const QString& path, const QString& cls)
{
    auto db = store::EventDatabase::open(path);
    store::Recordset& rs = db->OpenRecordset(QStringLiteral("pax"));
    rs.Index(QStringLiteral("class"));
    rs.Seek(QStringLiteral("="), cls);
    // The -1 keeps a missing class apart from a class whose count is 0.
    return rs.NoMatch() ? -1 : rs.Fields("CarCount").toInt();
}

int EventFixture::entryCount(const QString& path)
{
    auto db = store::EventDatabase::open(path);
    // The count is taken while db is alive, as the recordset belongs to that connection.
    return db->OpenRecordset(QStringLiteral("Entries")).RecordCount();
}

} // namespace testkit
