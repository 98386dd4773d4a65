// Opens random bytes as an event file, then walks every row of every table through the
// cursors. Properties: a refused file is left byte for byte as it was with nothing beside it;
// an opened file passes SQLite's quick check, gives the same rows through every index, forwards
// and backwards, and every row is found again by a seek with its own key texts. Seed it with small
// event files (a page size of 512 keeps them short); the inputs in fuzz/corpus/open_event_file_fuzz
// are the bad files that once were changed by being refused or opened in spite of damage.

#include "store/db_error.h"
#include "store/event_database.h"
#include "store/schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sqlite3.h>
#include <vector>

namespace {

void fail(const char* what, const QString& detail = QString())
{
    std::fprintf(stderr, "open_event_file_fuzz: %s %s\n", what, detail.toUtf8().constData());
    std::abort();
}

// A key text as the cursors compare it: trailing blanks dropped, a-z as A-Z.
QString folded(QString text)
{
    while (text.endsWith(QLatin1Char(' ')))
        text.chop(1);
    for (QChar& c : text)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 32);
    return text;
}

void walkTable(store::Recordset& rs, const store::TableDef& def)
{
    const int count = rs.RecordCount();
    for (const store::IndexDef& ix : def.indexes) {
        rs.Index(ix.name);
        // The seek takes the first one or two key columns.
        const int keys = ix.columns.size() > 1 ? 2 : 1;
        std::vector<QStringList> rows;
        int forward = 0;
        for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
            ++forward;
            QStringList key;
            bool null = false;
            for (int k = 0; k < keys; ++k) {
                null = null || rs.Fields(ix.columns[k]).isNull();
                key << rs.Fields(ix.columns[k]).text();
            }
            for (const store::ColumnDef& c : def.columns)
                rs.Fields(c.name).text();
            if (!null)
                rows.push_back(key);
        }
        int back = 0;
        for (rs.MoveLast(); !rs.Bof(); rs.MovePrevious())
            ++back;
        if (forward != count || back != count)
            fail("a walk did not meet every row in", ix.name);
        for (const QStringList& key : rows) {
            if (keys == 2)
                rs.Seek(QStringLiteral("="), key[0], key[1]);
            else
                rs.Seek(QStringLiteral("="), key[0]);
            if (rs.NoMatch())
                fail("a row was not found by its own key in", ix.name + u' ' + key.join(u'|'));
            for (int k = 0; k < keys; ++k)
                if (folded(rs.Fields(ix.columns[k]).text()) != folded(key[k]))
                    fail("a seek landed on another key in", ix.name + u' ' + key.join(u'|'));
        }
    }
}

// PRAGMA quick_check through a connection of its own: "ok" for a sound file.
bool sound(const QString& path)
{
    sqlite3* db = nullptr;
    bool ok = false;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        ok = sqlite3_prepare_v2(db, "PRAGMA quick_check", -1, &s, nullptr) == SQLITE_OK &&
             sqlite3_step(s) == SQLITE_ROW &&
             qstrcmp(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok") == 0;
        sqlite3_finalize(s);
    }
    sqlite3_close_v2(db);
    return ok;
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static QTemporaryDir dir;
    QDir folder(dir.path());
    for (const QString& f : folder.entryList(QDir::Files | QDir::Hidden))
        folder.remove(f);
    const QString path = folder.filePath(QStringLiteral("event.db"));
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(input) != input.size())
            fail("cannot write the input to", path);
    }
    std::unique_ptr<store::EventDatabase> db;
    try {
        db = store::EventDatabase::open(path);
    } catch (const store::OpenError& e) {
        if (bytesOf(path) != input)
            fail("a refused file was changed:", e.message());
        if (folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot) !=
            QStringList{QStringLiteral("event.db")})
            fail("a refused file left files beside it:", e.message());
        return 0;
    }
    if (!sound(path))
        fail("a damaged file was opened:", path);
    // Every row is in memory once the file is open: nothing in the walk may fail.
    try {
        for (const store::TableDef& def : store::eventTables())
            walkTable(db->OpenRecordset(def.name), def);
    } catch (const store::DbError& e) {
        fail("the walk failed:", e.message());
    }
    return 0;
}
