// Delete No Shows on the event file, with the operator scripted.
#include "scoring/no_shows.h"
#include "store/event_database.h"
#include "store/recordset.h"
#include "support/audit_event.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a fresh event file for each test. The directory is declared before the database, so
// destruction in reverse order closes the database before its directory is removed.
class NoShows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = dir.filePath(QStringLiteral("event.db"));
        {
            // The inner block ends the life of the writing object before the store opens the same
            // file below.
            testkit::EventFixture event(path);
            testkit::writeAuditEvent(event);
        }
        db = store::EventDatabase::open(path);
    }
    store::Recordset& entries() { return db->OpenRecordset(QStringLiteral("Entries")); }

    QTemporaryDir dir;
    QString path;
    std::unique_ptr<store::EventDatabase> db;
};

// The operator's side of Delete No Shows, scripted: the answer given and everything asked and told.
struct ScriptedOperator
{
    bool answerYes = true;
    QStringList said; // "title: text"
    int backups = 0;
    std::function<void()> onBackup;

    // The callbacks capture this object by pointer, so the ScriptedOperator must outlive the call
    // that uses them. Question and message share one list, which lets a test check their order as
    // well as their text.
    scoring::NoShowsOperator op()
    {
        return {[this](const QString& text, const QString& title) {
                    said << title + QStringLiteral(": ") + text;
                    return answerYes;
                },
                [this](const QString& text, const QString& title) {
                    said << title + QStringLiteral(": ") + text;
                },
                [this] {
                    ++backups;
                    // Calling an empty std::function throws, so a script without a hook only
                    // counts the backup.
                    if (onBackup)
                        onBackup();
                }};
    }
};

const QString kQuestion =
    QStringLiteral("Verify Delete: This will delete all drivers with no times Are you sure?");

TEST_F(NoShows, DeleteNoShowsRemovesTheCarsThatNeverRanAfterOneBackup)
{
    ScriptedOperator who;
    // The backup comes before the first delete.
    who.onBackup = [&] { EXPECT_EQ(testkit::EventFixture::entryCount(path), 7); };
    // Of the seven entries two never ran, so five must remain.
    EXPECT_EQ(scoring::DeleteNoShows(entries(), who.op()), 2);
    EXPECT_EQ(
        who.said,
        (QStringList{kQuestion, QStringLiteral("Delete Count: 2 entries removed for no runs.")}));
    EXPECT_EQ(who.backups, 1);
    EXPECT_EQ(testkit::EventFixture::entryCount(path), 5);
    EXPECT_FALSE(testkit::EventFixture::read(path, "8", "STR"));
    EXPECT_FALSE(testkit::EventFixture::read(path, "30", "SS"));
    // The car that ran and only got DNFs stays with its runs.
    const auto davis = testkit::EventFixture::read(path, "44", "SS");
    ASSERT_TRUE(davis);
    EXPECT_EQ(davis->times, (QStringList{"999.999", "999.999", "0", "0", "0", "0"}));
    EXPECT_EQ(davis->cones, (QList<int>{99, 99, 0, 0, 0, 0}));

    // Again: nothing left to delete, and no backup for it.
    who.said.clear();
    EXPECT_EQ(scoring::DeleteNoShows(entries(), who.op()), 0);
    EXPECT_EQ(
        who.said,
        (QStringList{kQuestion, QStringLiteral("Delete Count: 0 entries removed for no runs.")}));
    // The counter runs over both calls: still 1 means the second call made no backup.
    EXPECT_EQ(who.backups, 1);
}

TEST_F(NoShows, DeleteNoShowsAnsweredNoOrOnAnEmptyTableChangesNothing)
{
    ScriptedOperator no;
    no.answerYes = false;
    // A refusal gives an empty optional, which differs from the 0 returned when the operator
    // agrees and nothing qualifies.
    EXPECT_FALSE(scoring::DeleteNoShows(entries(), no.op()).has_value());
    EXPECT_EQ(no.said, QStringList{kQuestion});
    EXPECT_EQ(no.backups, 0);
    EXPECT_EQ(testkit::EventFixture::entryCount(path), 7);

    store::Recordset& rs = entries();
    // MoveNext follows each Delete, so the walk goes on from the deleted row until the table is
    // empty.
    for (rs.MoveFirst(); !rs.Eof(); rs.MoveNext())
        rs.Delete();
    ScriptedOperator yes;
    EXPECT_FALSE(scoring::DeleteNoShows(rs, yes.op()).has_value());
    // On an empty table the question is not even asked, although this operator would say yes.
    EXPECT_TRUE(yes.said.isEmpty());
}

} // namespace
