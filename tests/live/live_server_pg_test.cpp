// `vantor serve` reading an event held by a PostgreSQL server: the same feed as from an event
// file with the same rows, and a run stored by another workstation shown without a restart.
#include "live_kit.h"

#include "store/pax_csv.h"
#include "support/test_server.h"
#include "vantor_tools/demo_event.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using live_kit::ServeProcess;

// Leaves out the response head, so two servers can be compared by content alone. A request that
// fails gives an empty array.
QByteArray feed(const ServeProcess& server)
{
    return live_kit::bodyOf(
        live_kit::rawRequest(server.port(), "GET /standings.json HTTP/1.1\r\n\r\n"));
}

// The first run of the car in the feed; empty when the car is not in it.
QString firstRun(const QByteArray& json, const QString& number, const QString& cls)
{
    // Text that is not JSON parses to an empty object, so the loops find nothing and the result is
    // empty. A poll can therefore treat a failed request as "not yet".
    const QJsonObject all = QJsonDocument::fromJson(json).object();
    for (const QJsonValue klass : all.value(QStringLiteral("classes")).toArray())
        for (const QJsonValue e : klass.toObject().value(QStringLiteral("entries")).toArray()) {
            // The feed carries the number without padding, so the wanted one is trimmed before
            // comparing; the class must match exactly.
            const QJsonObject o = e.toObject();
            if (o.value(QStringLiteral("number")).toString() == number.trimmed() &&
                o.value(QStringLiteral("class")).toString() == cls)
                return o.value(QStringLiteral("runs"))
                    .toArray()
                    .at(0)
                    .toObject()
                    .value(QStringLiteral("time"))
                    .toString();
        }
    return {};
}

TEST(LiveServerOnServer, ServesTheEventAsFromAFileAndShowsAnotherWorkstationsRun)
{
    QString why;
    const QString url = testkit::testServerUrl(&why);
    // Without a reachable test server the test is skipped with the reason given, not failed.
    if (url.isEmpty())
        GTEST_SKIP() << why.toStdString();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("event.db"));
    const QString event = testkit::newServerEvent(url);
    tools::DemoOptions options;
    options.entries = 30;
    // With no runs made, every first run starts empty, so a time that appears later can only come
    // from the accept below.
    options.runs = 0;
    // Both events are filled from the same options before either server starts, so their rows
    // agree.
    for (const QString& where : {file, event})
        tools::demoEventFile(where, store::readPaxCsv(store::defaultPaxCsv()), options, false);

    ServeProcess fromFile(file);
    ServeProcess fromServer(event);
    ASSERT_TRUE(fromFile.started()) << fromFile.output().toStdString();
    ASSERT_TRUE(fromServer.started()) << fromServer.output().toStdString();
    const QByteArray before = feed(fromServer);
    // Two failed requests would also compare equal, so an empty feed is ruled out first. The
    // comparison is byte for byte and covers order and formatting as well as values.
    ASSERT_FALSE(before.isEmpty());
    EXPECT_EQ(before, feed(fromFile));

    // The timing desk is another workstation: its Accept reaches the pages by itself.
    const QJsonObject first = QJsonDocument::fromJson(before)
                                  .object()
                                  .value(QStringLiteral("classes"))
                                  .toArray()
                                  .at(0)
                                  .toObject()
                                  .value(QStringLiteral("entries"))
                                  .toArray()
                                  .at(0)
                                  .toObject();
    const QString number = first.value(QStringLiteral("number")).toString();
    const QString cls = first.value(QStringLiteral("class")).toString();
    // Also proves that the lookup finds this car: a missing one would give an empty string, not
    // "0.000".
    ASSERT_EQ(firstRun(before, number, cls), QStringLiteral("0.000"));
    live_kit::Writer desk(event);
    // The feed's number is trimmed, while the Writer seeks by the stored key, so it is padded back
    // to four characters: "7" becomes "   7". Index 0 is the first run.
    desk.accept(number.rightJustified(4), cls, 0,
                store::RunTime::fromText(QStringLiteral("31.234")), 1);
    // Each round fetches the feed anew. The cone does not alter the awaited text, because a run
    // shows its bare time, 31.234, and not the scored 33.234.
    EXPECT_TRUE(live_kit::waitFor(
        [&] { return firstRun(feed(fromServer), number, cls) == QStringLiteral("31.234"); }, 5000))
        << feed(fromServer).left(400).constData();
    EXPECT_TRUE(fromServer.running()) << fromServer.output().toStdString();
}

} // namespace
