// The audit's listings on the event file, without the screen.
#include "audit/audit_listings.h"
#include "store/event_database.h"
#include "store/recordset.h"
#include "support/audit_event.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using audit::Listing;
using store::RunTime;

// The event file is made anew for each test in a temporary folder, so a test may delete records
// without touching the next one's.
class AuditListings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("event.db"));
        {
            // The inner block ends the writing fixture before the file is opened below, so the
            // listings read what was stored and not what a writer still holds.
            testkit::EventFixture event(path);
            testkit::writeAuditEvent(event);
        }
        db = store::EventDatabase::open(path);
    }
    store::Recordset& entries() { return db->OpenRecordset(QStringLiteral("Entries")); }
    // "car/class" of each listed row, in order, with its count cell checked.
    QStringList listed(Listing listing, const QString& runCount = {})
    {
        const auto rows = audit::listEntries(entries(), listing, runCount);
        EXPECT_TRUE(rows.has_value());
        QStringList keys;
        // Testing rows first lets a missing listing end as a failed expectation and an empty list,
        // instead of a dereferenced empty optional.
        for (qsizetype i = 0; rows && i < rows->size(); ++i) {
            // The count cell runs from 1, so the first row, i = 0, must show "1".
            EXPECT_EQ(rows->at(i).value(0), QString::number(i + 1));
            keys << rows->at(i).value(1).trimmed() + QLatin1Char('/') + rows->at(i).value(2);
        }
        return keys;
    }

    // Members are destroyed in reverse order: db closes its file before dir removes the folder, so
    // dir must stay declared above it.
    QTemporaryDir dir;
    QString path;
    std::unique_ptr<store::EventDatabase> db;
};

TEST(FormatTime, TimeAndConesRightAlignedInTwelve)
{
    // Twelve characters hold time, blank and cones: "45.123 (2)" has ten, so two blanks lead. A
    // fourth decimal is rounded, 45.1235 giving 45.124.
    const struct
    {
        const char* time;
        int cones;
        const char* text;
    } cases[] = {
        {"45.123", 2, "  45.123 (2)"},
        {"0", 0, "   0.000 (0)"},
        {"999.999", 99, "999.999 (99)"},
        {"45.1", 0, "  45.100 (0)"},
        {"45.1235", 1, "  45.124 (1)"},
        {"101.5", 12, "101.500 (12)"},
        // Longer than twelve: shown whole rather than refused.
        {"1234.5", 99, "1234.500 (99)"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(audit::FormatTime(RunTime::fromText(QString::fromLatin1(c.time)), c.cones),
                  QLatin1String(c.text))
            << c.time;
}

TEST_F(AuditListings, RunDiscrepanciesReadTheLeadingNumberOfTheBox)
{
    // Cars 8/STR and 30/SS are left out here: they have no runs, and a box without a usable number
    // lists just cars with runs.
    const QStringList everyCarThatRan{"7/ES", "12/ES", "12/STR", "44/SS", "51/ES"};
    const struct
    {
        const char* box;
        QStringList listed;
    } cases[] = {
        {"4", {"7/ES", "12/STR", "44/SS"}},
        {"4 runs", {"7/ES", "12/STR", "44/SS"}},
        {"  5", {"7/ES", "12/ES", "44/SS", "51/ES"}},
        {"", everyCarThatRan},
        {"x", everyCarThatRan},
        // A count is whole: every car that ran differs from 3.5.
        {"3.5", everyCarThatRan},
        {"2", {"7/ES", "12/ES", "12/STR", "51/ES"}},
    };
    // The seven entries have 3, 0, 4, 5, 0, 2 and 4 runs. Box "4" therefore leaves 7/ES (3),
    // 12/STR (5) and 44/SS (2), while the two cars with none stay out whatever the box says.
    for (const auto& c : cases)
        EXPECT_EQ(listed(Listing::RunDiscrepancies, QString::fromLatin1(c.box)), c.listed)
            << "box '" << c.box << "'";
}

TEST_F(AuditListings, EachListingShowsItsRowsAsStored)
{
    using Rows = QList<QStringList>;
    // Run cells here are the stored text, such as "46.5(2)", while the manual changes below show
    // the padded form "  46.500 (2)". Mixing the two up would fail on the blanks alone.
    const Rows discrepancies{
        {"1", "   7", "ES", "ADAMS", "MAZDA MIATA", "45.123(0)", "46.5(2)", "47.1(0)", "0(0)",
         "0(0)", "0(0)"},
        {"2", "  12", "STR", "BAKER", "HONDA S2000", "51(0)", "50(0)", "52(3)", "53(0)", "54(0)",
         "0(0)"},
        {"3", "  44", "SS", "DAVIS", "BMW M3", "999.999(99)", "999.999(99)", "0(0)", "0(0)", "0(0)",
         "0(0)"},
    };
    EXPECT_EQ(audit::listEntries(entries(), Listing::RunDiscrepancies, u"4"), discrepancies);

    const Rows changed{
        {"1", "   7", "ES", "ADAMS", "MAZDA MIATA", "  45.123 (0)", "  46.500 (2)", "  47.100 (0)",
         "   0.000 (0)", "   0.000 (0)", "   0.000 (0)"},
        {"2", "  51", "ES", "EVANS", "HONDA CIVIC", "  44.500 (0)", "  44.000 (0)", "  45.250 (1)",
         "  46.000 (0)", "   0.000 (0)", "   0.000 (0)"},
    };
    EXPECT_EQ(audit::listEntries(entries(), Listing::ManualChanges), changed);

    // DAVIS kept 999.999 as both best times, but he ran: he is no no-show.
    const Rows noShows{
        {"1", "   8", "STR", "FOX", "SUBARU BRZ"},
        {"2", "  30", "SS", "CLARK", "CORVETTE"},
    };
    EXPECT_EQ(audit::listEntries(entries(), Listing::NoShows), noShows);
    // The cursor is left on "CarClass" past its last record.
    EXPECT_EQ(entries().Index(), QStringLiteral("CarClass"));
    EXPECT_TRUE(entries().Eof());
}

TEST_F(AuditListings, RunCountCountsRunsAboveZero)
{
    store::Recordset& rs = entries();
    // The index fixes the order of the counts: car first, then class, so 12/ES (4) comes before
    // 12/STR (5).
    rs.Index(QStringLiteral("CarClass"));
    QStringList counts;
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        counts << QString::number(audit::RunCount(rs));
    // The sixth count is DAVIS: his two 999.999 runs are above zero and count as 2, which keeps
    // him off the no-shows.
    EXPECT_EQ(counts, (QStringList{"3", "0", "4", "5", "0", "2", "4"}));
}

TEST_F(AuditListings, AnEmptyTableGivesNoListing)
{
    store::Recordset& rs = entries();
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        rs.Delete();
    // No value is not the same as a list without rows: it tells the caller that there was nothing
    // to go through.
    for (Listing l : {Listing::RunDiscrepancies, Listing::ManualChanges, Listing::NoShows})
        EXPECT_FALSE(audit::listEntries(rs, l, u"4").has_value());
}

} // namespace
