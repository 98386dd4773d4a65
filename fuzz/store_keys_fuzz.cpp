// Key folding and seeks on texts another program stored, any bytes at all: every stored row is
// found by its own text (also in lower case with blanks after it), both seeks land on the
// first row of its key, so the index order agrees with what the seeks compare.
//
// Input: up to eight class names for the pax table, separated by line feeds, as raw bytes.
#include "fuzz_check.h"
#include "store/event_database.h"

#include <QTemporaryDir>
#include <cstdint>
#include <memory>
#include <sqlite3.h>
#include <vector>

namespace {

struct Files
{
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<store::EventDatabase> db;
    sqlite3* other = nullptr; // another program writing the file

    Files()
    {
        path = dir.filePath(QStringLiteral("keys.db"));
        store::EventDatabase::create(path);
        db = store::EventDatabase::open(path);
        sqlite3_open_v2(path.toUtf8().constData(), &other, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(other, "PRAGMA synchronous = OFF", nullptr, nullptr, nullptr);
    }
};

Files& files()
{
    static Files f;
    return f;
}

QString asciiLower(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Files& f = files();
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    sqlite3_exec(f.other, "DELETE FROM pax", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(f.other,
                       "INSERT INTO pax (Class, Description) VALUES (CAST(?1 AS TEXT), ?2)", -1,
                       &insert, nullptr);
    int id = 0;
    for (const QByteArray& name : input.split('\n').mid(0, 8)) {
        sqlite3_bind_blob(insert, 1, name.constData(), static_cast<int>(name.size()),
                          SQLITE_TRANSIENT);
        sqlite3_bind_int(insert, 2, id++);
        sqlite3_step(insert); // a name longer than the column takes is refused: fine
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    const QString about = QString::fromLatin1(input.toHex(' '));

    // The rows in index order: their texts and which row each is (the description).
    store::Recordset& rs = f.db->OpenRecordset(QStringLiteral("pax"));
    rs.Index(QStringLiteral("class"));
    QStringList texts;
    std::vector<QString> ids;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        texts << rs.Fields("Class").text();
        ids.push_back(rs.Fields("Description").text());
    }
    FUZZ_CHECK(texts.size() == rs.RecordCount(), about);
    const auto positionOf = [&](const QString& rowId) {
        for (size_t i = 0; i < ids.size(); ++i)
            if (ids[i] == rowId)
                return static_cast<qsizetype>(i);
        return qsizetype(-1);
    };
    // Where a seek lands, as a position in the walk; -1 for no match.
    const auto seek = [&](const char* comparison, const QString& key) {
        rs.Seek(QLatin1String(comparison), key);
        return rs.NoMatch() ? qsizetype(-1) : positionOf(rs.Fields("Description").text());
    };

    for (qsizetype i = 0; i < texts.size(); ++i) {
        const QString& text = texts[i];
        const qsizetype first = seek("=", text);
        FUZZ_CHECK(first >= 0 && first <= i, about + " / " + text);
        FUZZ_CHECK(seek(">=", text) == first, about + " / " + text);
        FUZZ_CHECK(seek("=", asciiLower(text) + QStringLiteral("  ")) == first,
                   about + " / " + text);
        // Every row from the first of its key to this one has that key.
        for (qsizetype k = first; k < i; ++k)
            FUZZ_CHECK(seek("=", texts[k]) == first, about + " / " + text);
    }
    return 0;
}
