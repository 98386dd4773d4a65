#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace store {

// The runs a car can have, and the columns of Entries that hold each run's time and cones
// (index 0 is run 1).
inline constexpr int kRunCount = 6;
inline constexpr std::array<const char*, kRunCount> kTimeColumns = {"R1", "R2", "R3",
                                                                    "R4", "R5", "R6"};
inline constexpr std::array<const char*, kRunCount> kConeColumns = {"P1", "P2", "P3",
                                                                    "P4", "P5", "P6"};

// How a column is stored and read back.
enum class ColumnType {
    Text,  // TEXT; `width` is the longest text the column takes
    Time,  // REAL seconds, read back as fixed point with four places (run times, PAX factors)
    Int16, // INTEGER in the 16-bit range (cones, car counts)
    Flag,  // INTEGER 0 or -1 (ModifiedTag)
};

struct ColumnDef
{
    QString name;
    ColumnType type;
    int width = 0; // Text only; 0 = no limit
    // For the operator's messages: the column as the crew calls it ("PAX factor"), a value it
    // takes ("0.823"; none for free texts), and what it takes where the type alone does not
    // tell ("a number from 0 to 10").
    QString label;
    QString example;
    QString takes;
};

struct IndexDef
{
    QString name;        // the name callers select it by, e.g. "CarClass"
    QString sqlName;     // its name in the file (index names are global in SQLite)
    QStringList columns; // key columns, ascending
};

struct TableDef
{
    QString name;
    std::vector<ColumnDef> columns;
    std::vector<IndexDef> indexes;
    // How a row is named to the operator: a word before the values of the naming columns
    // ("car 12 ES", or only the class "SS").
    QStringList naming;
    QString rowWord;

    // Column position by name, ignoring letter case; -1 when there is none.
    int columnIndex(QStringView name) const;
    // Index by name, ignoring letter case; nullptr when there is none.
    const IndexDef* index(QStringView name) const;
};

// The three tables of an event file: Entries, history, pax.
const std::vector<TableDef>& eventTables();
const TableDef& eventTable(QStringView name); // throws DbError for an unknown table

// The SQL that makes an empty event file (tables, indexes, the journal and the layout's
// number).
QStringList schemaStatements();

} // namespace store
