#pragma once

// The online-registration export of the import tests (tests/fixtures/import/export.csv), with
// 14 columns, and its column mapping file (export-columns.txt: names in other cases and blanks,
// "driver = first name + LAST NAME", "car = Car Year + CarMake + car  model"):
//   line 1  the column names
//   line 2  John Smith, 7, stsl, 2004 Mazda Miata     stored
//   line 3  Mary Ann Jones, 12, STS, 1999 Honda "Civic, hatch"   stored (quoted commas kept)
//   line 4  Al Brown, 8, xyz                          no such class
//   line 5  Pat Green, 7, STSL                        "Duplicate" of line 2
//   line 6  Lee Young, 11, stsn, no year, Honda Fit   stored as "HONDA FIT"
//   line 7  a comma in the unquoted notes: 15 fields  skipped
//   line 8  Kim Adams, 21, smz, 2008 BMW Z4           stored
//   line 9  no first name, no car at all              no car description
// The classes are those of importFixtureClasses().

#include <QString>
#include <QStringList>

namespace testkit {

inline QString exportFixturePath()
{
    return QStringLiteral(VANTOR_FIXTURES_DIR "/import/export.csv");
}

inline QString exportColumnsPath()
{
    return QStringLiteral(VANTOR_FIXTURES_DIR "/import/export-columns.txt");
}

// What the export stores, as storedEntries() lists it.
inline QStringList exportFixtureStored()
{
    return {
        "   7|STSL|LAD|STS|JOHN SMITH|2004 MAZDA MIATA| ",
        "  11|STSN|NOV|STS|LEE YOUNG|HONDA FIT| ",
        "  12|STS|STS|STS|MARY ANN JONES|1999 HONDA CIVIC, HATCH|A",
        "  21|SMZ|Z|SM|KIM ADAMS|2008 BMW Z4|F",
    };
}

} // namespace testkit
