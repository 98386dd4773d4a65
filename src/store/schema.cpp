#include "store/schema.h"

#include "store/db_error.h"
#include "store/journal.h"
#include "store/schema_sql.h"

namespace store {

namespace {

std::vector<TableDef> makeTables()
{
    using T = ColumnType;
    // name, type, text width, and for the operator's messages the label and an example.
    const auto col = [](const QString& name, T type, int width, const QString& label,
                        const QString& example) {
        return ColumnDef{name, type, width, label, example, {}};
    };
    const auto text = [&](const char* name, int width, const char* label, const char* example) {
        return col(QLatin1String(name), T::Text, width, QLatin1String(label),
                   QLatin1String(example));
    };
    TableDef entries{QStringLiteral("Entries"),
                     {text("CarNumb", 4, "car number", "12"), text("Class", 4, "class", "ESN"),
                      text("Bump", 4, "bump class", "ES"), text("PaxClass", 4, "PAX class", "ES"),
                      text("Driver", 30, "driver", ""), text("CarDesc", 30, "car description", ""),
                      col(QStringLiteral("BestTime"), T::Time, 0, QStringLiteral("best time"),
                          QStringLiteral("45.123")),
                      col(QStringLiteral("BestPax"), T::Time, 0, QStringLiteral("best PAX time"),
                          QStringLiteral("37.141")),
                      text("ClassGroup", 1, "class group", "D")},
                     {},
                     {QStringLiteral("CarNumb"), QStringLiteral("Class")},
                     QStringLiteral("car")};
    for (int i = 0; i < kRunCount; ++i)
        entries.columns.push_back(col(QLatin1String(kTimeColumns[std::size_t(i)]), T::Time, 0,
                                      QStringLiteral("time of run %1").arg(i + 1),
                                      QStringLiteral("45.123")));
    for (int i = 0; i < kRunCount; ++i)
        entries.columns.push_back(col(QLatin1String(kConeColumns[std::size_t(i)]), T::Int16, 0,
                                      QStringLiteral("cones of run %1").arg(i + 1),
                                      QStringLiteral("2")));
    entries.columns.push_back(
        col(QStringLiteral("ModifiedTag"), T::Flag, 0, QStringLiteral("manual-change mark"), {}));
    // Index names are global in an SQLite file, so history's CarClass is stored under another
    // name; the cursor still selects it as "CarClass".
    entries.indexes = {
        {QStringLiteral("CarClass"),
         QStringLiteral("CarClass"),
         {QStringLiteral("CarNumb"), QStringLiteral("Class")}},
        {QStringLiteral("carnumb"), QStringLiteral("carnumb"), {QStringLiteral("CarNumb")}},
        {QStringLiteral("PaxClass"), QStringLiteral("PaxClass"), {QStringLiteral("PaxClass")}},
        {QStringLiteral("Bump"), QStringLiteral("Bump"), {QStringLiteral("Bump")}},
        {QStringLiteral("BestTime"), QStringLiteral("BestTime"), {QStringLiteral("BestTime")}},
        {QStringLiteral("BestPax"), QStringLiteral("BestPax"), {QStringLiteral("BestPax")}},
        {QStringLiteral("BumpPax"),
         QStringLiteral("BumpPax"),
         {QStringLiteral("Bump"), QStringLiteral("BestPax")}},
        {QStringLiteral("ClassPax"),
         QStringLiteral("ClassPax"),
         {QStringLiteral("ClassGroup"), QStringLiteral("Bump"), QStringLiteral("BestPax")}},
    };

    TableDef history{QStringLiteral("history"),
                     {text("CarNumb", 4, "car number", "12"), text("Class", 4, "class", "ESN"),
                      text("Driver", 30, "driver", ""), text("CarDesc", 30, "car description", "")},
                     {{QStringLiteral("CarClass"),
                       QStringLiteral("history_CarClass"),
                       {QStringLiteral("CarNumb"), QStringLiteral("Class")}}},
                     {QStringLiteral("CarNumb"), QStringLiteral("Class")},
                     QStringLiteral("car")};

    ColumnDef factor = col(QStringLiteral("pax"), T::Time, 0, QStringLiteral("PAX factor"),
                           QStringLiteral("0.823"));
    factor.takes = QStringLiteral("a number from 0 to 10");
    TableDef pax{QStringLiteral("pax"),
                 {text("Class", 4, "class", "STR"), factor,
                  text("ClassGroup", 1, "class group", "E"),
                  col(QStringLiteral("CarCount"), T::Int16, 0, QStringLiteral("car count"),
                      QStringLiteral("12")),
                  text("Description", 0, "description", "")},
                 {{QStringLiteral("class"), QStringLiteral("class"), {QStringLiteral("Class")}}},
                 {QStringLiteral("Class")},
                 {}};

    return {std::move(entries), std::move(history), std::move(pax)};
}

QString quoted(const QString& name)
{
    return QLatin1Char('"') + name + QLatin1Char('"');
}

} // namespace

int TableDef::columnIndex(QStringView name) const
{
    for (size_t i = 0; i < columns.size(); ++i)
        if (name.compare(columns[i].name, Qt::CaseInsensitive) == 0)
            return static_cast<int>(i);
    return -1;
}

const IndexDef* TableDef::index(QStringView name) const
{
    for (const IndexDef& ix : indexes)
        if (name.compare(ix.name, Qt::CaseInsensitive) == 0)
            return &ix;
    return nullptr;
}

const std::vector<TableDef>& eventTables()
{
    static const std::vector<TableDef> tables = makeTables();
    return tables;
}

const TableDef& eventTable(QStringView name)
{
    for (const TableDef& t : eventTables())
        if (name.compare(t.name, Qt::CaseInsensitive) == 0)
            return t;
    throw DbError(QStringLiteral("The event file has no table \"%1\".").arg(name));
}

namespace detail {

ColumnDefault columnDefault(const TableDef& table, const ColumnDef& column)
{
    // What a row added without a value for the column holds, here and in the file; the
    // sqlite3 tool adds such rows.
    if (table.name == QLatin1String("Entries")) {
        if (column.name == QLatin1String("BestTime") || column.name == QLatin1String("BestPax"))
            return {true, RunTime::noTime().ticks(), QStringLiteral("999.999")};
        if (column.type != ColumnType::Text)
            return {true, 0, QStringLiteral("0")};
    }
    if (table.name == QLatin1String("pax") && column.name == QLatin1String("CarCount"))
        return {true, 0, QStringLiteral("0")};
    return {};
}

} // namespace detail

QStringList schemaStatements()
{
    // The tables are STRICT and carry CHECK constraints for text widths, 16-bit ranges and the
    // flag's two values, so a value the column cannot hold is refused by the file itself, also
    // when another program (the sqlite3 tool, the PAX editor's grid) writes it.
    //
    // Indexes over text columns are expression indexes over upper(rtrim(col)): they sort the
    // way the cursors compare keys (letter case and trailing blanks ignored) with built-in
    // functions only, so the file needs no custom collation and the standard sqlite3 tool can
    // read, insert, update and delete rows. The cursors keep their own sorted orders in memory
    // and never depend on these indexes; they are there for other readers of the file.
    QStringList out;
    for (const TableDef& t : eventTables()) {
        QStringList cols;
        for (const ColumnDef& c : t.columns) {
            const QString q = quoted(c.name);
            QString sql = q;
            switch (c.type) {
            case ColumnType::Text:
                sql += QLatin1String(" TEXT");
                break;
            case ColumnType::Time:
                sql += QLatin1String(" REAL");
                break;
            case ColumnType::Int16:
            case ColumnType::Flag:
                sql += QLatin1String(" INTEGER");
                break;
            }
            const detail::ColumnDefault def = detail::columnDefault(t, c);
            if (def.present)
                sql += QLatin1String(" DEFAULT ") + def.sql;
            if (c.type == ColumnType::Text && c.width > 0)
                sql += QStringLiteral(" CHECK (length(%1) <= %2)").arg(q).arg(c.width);
            if (c.type == ColumnType::Int16)
                sql += QStringLiteral(" CHECK (%1 BETWEEN -32768 AND 32767)").arg(q);
            if (c.type == ColumnType::Flag)
                sql += QStringLiteral(" CHECK (%1 IN (0, -1))").arg(q);
            cols << sql;
        }
        out << QStringLiteral("CREATE TABLE %1 (\n  %2\n) STRICT")
                   .arg(quoted(t.name), cols.join(QLatin1String(",\n  ")));
        for (const IndexDef& ix : t.indexes) {
            QStringList keys;
            for (const QString& col : ix.columns) {
                const ColumnDef& c = t.columns[static_cast<size_t>(t.columnIndex(col))];
                keys << (c.type == ColumnType::Text
                             ? QStringLiteral("upper(rtrim(%1))").arg(quoted(c.name))
                             : quoted(c.name));
            }
            out << QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
                       .arg(quoted(ix.sqlName), quoted(t.name), keys.join(QLatin1String(", ")));
        }
    }
    out << detail::journalTableSql();
    out << QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion);
    return out;
}

} // namespace store
