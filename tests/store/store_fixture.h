#pragma once

#include "store/event_database.h"
#include "store/recordset.h"

#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <sqlite3.h>

namespace store::test {

// A second, plain connection to the event file: what the sqlite3 tool or the PAX editor's grid
// would do, with no function or collation of ours.
class RawDb
{
public:
    explicit RawDb(const QString& path)
    {
        sqlite3_open_v2(path.toUtf8().constData(), &db_, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_extended_result_codes(db_, 1);
        sqlite3_busy_timeout(db_, 2000);
    }
    ~RawDb() { sqlite3_close_v2(db_); }
    RawDb(const RawDb&) = delete;
    RawDb& operator=(const RawDb&) = delete;

    int exec(const QString& sql)
    {
        return sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
    }
    // The first column of the first row, as text ("" when there is none).
    QString value(const QString& sql)
    {
        sqlite3_stmt* s = nullptr;
        QString out;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    }
    QStringList column(const QString& sql)
    {
        sqlite3_stmt* s = nullptr;
        QStringList out;
        if (sqlite3_prepare_v2(db_, sql.toUtf8().constData(), -1, &s, nullptr) == SQLITE_OK)
            while (sqlite3_step(s) == SQLITE_ROW)
                out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
        return out;
    }

private:
    sqlite3* db_ = nullptr;
};

// The helpers of a test on an open event: adding rows, walks, the current row. Base is
// ::testing::Test, or a TestWithParam for tests run on more than one store.
template <typename Base> class EventTestBase : public Base
{
protected:
    Recordset& entries() { return db->OpenRecordset(QStringLiteral("Entries")); }
    Recordset& history() { return db->OpenRecordset(QStringLiteral("history")); }
    Recordset& pax() { return db->OpenRecordset(QStringLiteral("pax")); }

    void addEntry(const QString& car, const QString& cls, const QString& bestPax = "999.999",
                  const QString& group = "A", const QString& bump = QString())
    {
        Recordset& rs = entries();
        rs.AddNew();
        rs.Fields("CarNumb") = car;
        rs.Fields("Class") = cls;
        rs.Fields("Bump") = bump.isNull() ? cls : bump;
        rs.Fields("PaxClass") = cls;
        rs.Fields("Driver") = QStringLiteral("DRIVER ") + car.trimmed();
        rs.Fields("ClassGroup") = group;
        rs.Fields("BestPax") = bestPax;
        rs.Fields("BestTime") = bestPax;
        rs.Update();
    }

    void addPax(const QString& cls, const QString& factor = "1")
    {
        Recordset& rs = pax();
        rs.AddNew();
        rs.Fields("Class") = cls;
        rs.Fields("pax") = factor;
        rs.Fields("ClassGroup") = "A";
        rs.Update();
    }

    // The values of `column` walking `index` from the first row to the end.
    static QStringList walk(Recordset& rs, const QString& index, const QString& column)
    {
        rs.Index(index);
        QStringList out;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
            out << rs.Fields(column).text();
        return out;
    }

    // "car/class" of the current row, or "-" when there is none.
    static QString here(Recordset& rs)
    {
        if (rs.Eof() || rs.Bof())
            return QStringLiteral("-");
        return rs.Fields("CarNumb").text() + QLatin1Char('/') + rs.Fields("Class").text();
    }

    QTemporaryDir dir;
    QString path; // the event file, or the address of the event on a server
    std::unique_ptr<EventDatabase> db;
};

// A new event file in a temporary folder, open.
class EventFileTest : public EventTestBase<::testing::Test>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("event.db"));
        EventDatabase::create(path);
        db = EventDatabase::open(path);
    }
};

} // namespace store::test
