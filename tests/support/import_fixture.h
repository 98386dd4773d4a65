#pragma once

// The entry file of the import tests (tests/fixtures/import/entries.csv) and what it stores:
//   line 1  the column names
//   line 2  "Smith, John",7,stsl,Miata            stored: car three blanks and 7, LAD, PAX STS
//   line 3  "Jones, Mary Ann",  12,STS,"Civic, red"  stored (blanks before a field skipped)
//   line 4  Brown,12345,es,Golf GTI               stored as car 1234 (cut to four characters)
//   line 5  Green,7,STSL,Mazda                    "Duplicate" of line 2
//   line 6  White,8,XYZ,Corolla                   no such class
//   line 7  Black,9,sm,                           no car description
//   line 8  "Grey, Al",10,ES,Mini,extra           five fields: skipped, no record shifted
//   line 9  Young,11,STSN,Fit                     stored: NOV, PAX STS
//   line 10 Adams,21,smz,Z4                       stored: bump Z, PAX SM, group of class Z
// (CR LF line ends; the last line has none.)

#include "store/event_database.h"
#include "store/recordset.h"
#include "support/event_fixture.h"

#include <QByteArray>
#include <QList>
#include <QStringEncoder>
#include <QStringList>

namespace testkit {

inline QString importFixturePath()
{
    return QStringLiteral(VANTOR_FIXTURES_DIR "/import/entries.csv");
}

// The classes the entry file is checked against.
inline void importFixtureClasses(EventFixture& event)
{
    event.pax({{"STS", "0.812", "A"}, {"ES", "0.795", "A"}, {"SM", "0.854", "E"}, {"Z", "1", "F"}});
}

// The entries the file stores, one line each in "CarClass" order:
// car number|class|bump|PAX class|driver|car|group.
inline QStringList importFixtureStored()
{
    return {
        "   7|STSL|LAD|STS|SMITH, JOHN|MIATA| ",
        "  11|STSN|NOV|STS|YOUNG|FIT| ",
        "  12|STS|STS|STS|JONES, MARY ANN|CIVIC, RED|A",
        "  21|SMZ|Z|SM|ADAMS|Z4|F",
        "1234|ES|ES|ES|BROWN|GOLF GTI|A",
    };
}

// What the import tells of a record it does not store: the box's title on the screen, and the
// text, which the command line prints as it stands.
struct ToldRecord
{
    QString title;
    QString text;
};

// Small entry files, each imported into an event with the classes of importFixtureClasses() and
// no entries, with what is told of each record not stored and the count at the end (%1 for the
// file as named), in the same words on the screen and on the command line.
struct ImportCountCase
{
    const char* what;
    QByteArray file;
    QList<ToldRecord> told;
    QString count;
    int stored; // the entries the count says were added
};

inline QList<ImportCountCase> importCountCases()
{
    const QString skipped = QStringLiteral("Import Check");
    // A spreadsheet's "Unicode text": UTF-16 with its byte-order mark.
    const auto utf16 = [](QStringConverter::Encoding encoding, const QString& text) {
        QStringEncoder encoder(encoding, QStringEncoder::Flag::WriteBom);
        return QByteArray(encoder(text));
    };
    const QString wide = QStringLiteral("Driver,Car,Class,Car\r\nM\u00fcller,7,sts,Miata\r\n"
                                        "O\u2019Brien,8,esl,Golf\r\n");
    return {
        {"every record stored",
         "Driver,Car,Class,Car\nSmith,7,sts,Miata\n\"Lee, Ann\",8,esl,Golf\nYoung,9,smn,Fit\n",
         {},
         QStringLiteral("Read 3 records of %1: 3 entries added, 0 not stored"),
         3},
        {"records refused by the form",
         "Driver,Car,Class,Car\nSmith,7,sts,Miata\nWhite,42,xyz,Corolla\nBlack,9,sm,\n"
         "Green,7,STS,Mazda\n,,,\n",
         {{QStringLiteral("Class Check"),
           QStringLiteral("Line 3 (car 42 XYZ): Class is invalid. Please enter a valid class.")},
          {QStringLiteral("Car Check"),
           QStringLiteral("Line 4 (car 9 SM): Must have a car description.")},
          {QStringLiteral("Duplicate"),
           QStringLiteral("Line 5 (car 7 STS): Car/Class already in entry list. Please correct.")},
          {QStringLiteral("Number Check"),
           QStringLiteral("Line 6: Car number must be a valid number")}},
         QStringLiteral("Read 5 records of %1: 1 entry added, 4 not stored"),
         1},
        {"lines with a wrong number of fields",
         "Driver,Car,Class,Car\nSmith,7,sts,Miata,extra\nLee,8\n\"Grey, Al\",10,es,Mini\n",
         {{skipped, QStringLiteral("Line 2 of the file has 5 fields; an entry has 4 (driver, car "
                                   "number, class, car). The line is skipped.")},
          {skipped, QStringLiteral("Line 3 of the file has 2 fields; an entry has 4 (driver, car "
                                   "number, class, car). The line is skipped.")}},
         QStringLiteral("Read 3 records of %1: 1 entry added, 2 not stored"),
         1},
        // A NUL would cut the field short where it is read back, an ESC would reach the terminal
        // of whoever lists the journal.
        {"lines with a control character in a field",
         QByteArrayLiteral("Driver,Car,Class,Car\nNu\0ll,7,sts,Miata\nEsc\x1b[31mRed,8,sts,Golf\n"
                           "Smith,9,sts,Bel\x07\b\nLee,10,sts,Fit\n"),
         {{skipped, QStringLiteral("Line 2 of the file has a NUL byte in the driver. The line is "
                                   "skipped.")},
          {skipped, QStringLiteral("Line 3 of the file has a control character (ESC) in the "
                                   "driver. The line is skipped.")},
          {skipped, QStringLiteral("Line 4 of the file has a control character (BEL) in the car. "
                                   "The line is skipped.")}},
         QStringLiteral("Read 4 records of %1: 1 entry added, 3 not stored"),
         1},
        {"a UTF-16 file, little-endian",
         utf16(QStringConverter::Utf16LE, wide),
         {},
         QStringLiteral("Read 2 records of %1: 2 entries added, 0 not stored"),
         2},
        {"a UTF-16 file, big-endian",
         utf16(QStringConverter::Utf16BE, wide),
         {},
         QStringLiteral("Read 2 records of %1: 2 entries added, 0 not stored"),
         2},
        // Windows-1252: the apostrophe of O’Brien (byte 0x92) is a control character in Latin-1,
        // for which the line would be refused.
        {"a Windows-1252 file",
         "Driver,Car,Class,Car\nO\x92"
         "Brien,7,sts,Miata\n",
         {},
         QStringLiteral("Read 1 record of %1: 1 entry added, 0 not stored"),
         1},
    };
}

// Every entry of the event file as importFixtureStored() writes them, read through a connection
// of its own.
inline QStringList storedEntries(const QString& path)
{
    auto db = store::EventDatabase::open(path);
    store::Recordset& rs = db->OpenRecordset(QStringLiteral("Entries"));
    QStringList lines;
    if (rs.RecordCount() == 0)
        return lines;
    rs.Index(QStringLiteral("CarClass"));
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext()) {
        QStringList cells;
        for (const char* column :
             {"CarNumb", "Class", "Bump", "PaxClass", "Driver", "CarDesc", "ClassGroup"})
            cells << rs.Fields(QString::fromLatin1(column)).text();
        lines << cells.join(QLatin1Char('|'));
    }
    return lines;
}

} // namespace testkit
