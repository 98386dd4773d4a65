#pragma once

// Damage done on purpose to a closed event file, for the tests of refusal and repair.

#include <QFile>
#include <QString>
#include <QUrl>
#include <sqlite3.h>

namespace testkit {

// The first page of the given type ("leaf" or "internal") of a table or index of the file, else
// its root page; 0 when it has none.
inline int pageOf(const QString& path, const QString& name, const char* type = "leaf")
{
    sqlite3* db = nullptr;
    int page = 0;
    // Immutable: the look leaves no -wal or -shm beside the file.
    const QByteArray uri = "file:" + QUrl::toPercentEncoding(path, "/") + "?immutable=1";
    if (sqlite3_open_v2(uri.constData(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) ==
        SQLITE_OK) {
        for (const char* sql : {"SELECT min(pageno) FROM dbstat WHERE name = ?1 AND pagetype = ?2",
                                "SELECT rootpage FROM sqlite_schema WHERE name = ?1"}) {
            sqlite3_stmt* s = nullptr;
            const QByteArray n = name.toUtf8();
            if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
                sqlite3_bind_text(s, 1, n.constData(), int(n.size()), SQLITE_TRANSIENT);
                if (sqlite3_bind_parameter_count(s) > 1)
                    sqlite3_bind_text(s, 2, type, -1, SQLITE_STATIC);
                if (sqlite3_step(s) == SQLITE_ROW)
                    page = sqlite3_column_int(s, 0);
            }
            sqlite3_finalize(s);
            if (page > 0)
                break;
        }
    }
    sqlite3_close_v2(db);
    return page;
}

// Overwrites page `page` (numbered from 1) of the file with 0xA5 bytes.
inline bool overwritePage(const QString& path, int page, int pageSize = 4096)
{
    QFile f(path);
    if (page < 1 || !f.open(QIODevice::ReadWrite) || !f.seek(qint64(page - 1) * pageSize))
        return false;
    return f.write(QByteArray(pageSize, '\xA5')) == pageSize;
}

} // namespace testkit
