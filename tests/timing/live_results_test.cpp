// The timing screen's "Live results" box: it starts the live results server on the screen's
// event file and stops it, and the server answers meanwhile.
#include "live_kit.h"
#include "shell/settings.h"
#include "support/screen_harness.h"
#include "timing/frmTiming.h"
#include "timing/live_results.h"

#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLabel>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <csignal>
#include <gtest/gtest.h>

using testkit::EntryRow;
using testkit::PaxRow;

namespace {

// Signal 0 delivers nothing and only asks whether the process exists. The check for a positive pid
// comes first because kill() treats 0 and negative values as process groups. An exited child that
// nobody has reaped still passes kill(), so resident memory is asked for as well.
bool alive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0 && live_kit::residentKiB(pid) > 0;
}

TEST(LiveResultsBox, StartsAndStopsTheServer)
{
    testkit::ScreenHarness h;
    h.event().pax(PaxRow("ES", "0.8")).entries({EntryRow("7", "ES"), EntryRow("12", "ES")});
    auto& t = h.open<timing::frmTiming>();
    ASSERT_TRUE(h.loaded());
    auto* box = t.findChild<QCheckBox*>(QStringLiteral("chkLiveResults"));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), QStringLiteral("Live results"));
    EXPECT_FALSE(box->isChecked());
    auto* live = t.findChild<timing::LiveResults*>();
    ASSERT_NE(live, nullptr);
    EXPECT_FALSE(live->running());
    live->program = live_kit::vantorTool();
    // The configuration's address goes to the server; the test's own comes after it and wins.
    {
        shell::Settings settings;
        settings.setLiveListen(QStringLiteral("127.0.0.1:8099"));
        ASSERT_TRUE(settings.sync());
    }
    live->extraArguments = {QStringLiteral("--listen"), QStringLiteral("127.0.0.1:0")};

    box->click();
    ASSERT_TRUE(live->running()) << "the server did not start";
    const qint64 pid = live->processId();
    // It serves the screen's event file, and keeps running (a refused file would end it).
    const auto servesTheFile = [&] {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        const QByteArray args = cmdline.open(QIODevice::ReadOnly) ? cmdline.read(1 << 16) : "";
        return args.contains(QFileInfo(h.eventPath()).fileName().toUtf8()) &&
               args.contains(QByteArray("--listen") + '\0' + "127.0.0.1:8099" + '\0');
    };
    EXPECT_TRUE(live_kit::waitFor(servesTheFile, 3000));
    live_kit::waitFor([] { return false; }, 500);
    EXPECT_TRUE(alive(pid));
    // Once it is up, the box shows the address to open and its QR code, which reads as it.
    auto* address = t.findChild<QLabel*>(QStringLiteral("lblLiveResults"));
    auto* code = t.findChild<QLabel*>(QStringLiteral("picLiveResults"));
    ASSERT_TRUE(address && code);
    ASSERT_TRUE(live_kit::waitFor([&] { return !address->text().isEmpty(); }, 3000));
    const QStringList lines = address->text().split(QLatin1Char('\n'));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:\\d+/$"))
                    .match(lines.front())
                    .hasMatch())
        << address->text().toStdString();
    // A loopback address reaches no phone: the crew is told how to share the pages.
    EXPECT_EQ(lines.mid(1).join(QLatin1Char(' ')),
              QStringLiteral("This machine only. For phones: the live results address "
                             "0.0.0.0:8088 in the configuration."));
    EXPECT_TRUE(code->isVisibleTo(&t));
    if (const QString shots = qEnvironmentVariable("VANTOR_SCREENSHOTS"); !shots.isEmpty())
        t.grab().save(shots + QStringLiteral("/timing-live-results.png"));
    if (!QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) {
        const QString png = h.folder() + QStringLiteral("/code.png");
        ASSERT_TRUE(code->pixmap().save(png));
        QProcess zbar;
        zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), png});
        zbar.waitForFinished(10000);
        EXPECT_EQ(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(), lines.front());
    }

    box->click();
    EXPECT_FALSE(box->isChecked());
    EXPECT_FALSE(live->running());
    EXPECT_TRUE(live_kit::waitFor([&] { return !alive(pid); }, 3000)) << "the server still runs";
    EXPECT_TRUE(address->text().isEmpty());
    EXPECT_FALSE(code->isVisibleTo(&t));
}

TEST(LiveResultsBox, AMissingProgramIsToldAndTheBoxStaysOff)
{
    testkit::ScreenHarness h;
    h.event().pax(PaxRow("ES", "0.8")).entries({EntryRow("7", "ES")});
    auto& t = h.open<timing::frmTiming>();
    ASSERT_TRUE(h.loaded());
    auto* box = t.findChild<QCheckBox*>(QStringLiteral("chkLiveResults"));
    t.findChild<timing::LiveResults*>()->program = h.folder() + QStringLiteral("/no-such-tool");
    box->click();
    EXPECT_FALSE(box->isChecked());
    // Must be fatal, because front() on an empty list is undefined.
    ASSERT_EQ(h.dialogs().messages().size(), 1);
    EXPECT_TRUE(h.dialogs().messages().front().text.contains(QStringLiteral("did not start")));
}

// A server that ends by itself (its address taken by another program) is told on the box's line
// and the box goes off; the timing goes on.
TEST(LiveResultsBox, AServerThatEndsByItselfIsToldBesideTheBox)
{
    testkit::ScreenHarness h;
    h.event().pax(PaxRow("ES", "0.8")).entries({EntryRow("7", "ES")});
    auto& t = h.open<timing::frmTiming>();
    ASSERT_TRUE(h.loaded());
    QTcpServer taken;
    ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
    auto* live = t.findChild<timing::LiveResults*>();
    live->program = live_kit::vantorTool();
    live->extraArguments = {QStringLiteral("--listen"),
                            QStringLiteral("127.0.0.1:%1").arg(taken.serverPort())};
    auto* box = t.findChild<QCheckBox*>(QStringLiteral("chkLiveResults"));
    auto* address = t.findChild<QLabel*>(QStringLiteral("lblLiveResults"));
    box->click();
    ASSERT_TRUE(live_kit::waitFor([&] { return !box->isChecked(); }, 5000));
    EXPECT_FALSE(live->running());
    EXPECT_TRUE(address->text().startsWith(
        QStringLiteral("The live results ended: vantor: cannot listen on 127.0.0.1:%1")
            .arg(taken.serverPort())))
        << address->text().toStdString();
    EXPECT_TRUE(h.dialogs().messages().isEmpty());
}

// An address the configuration would not have saved (a hand-edited file) starts nothing.
TEST(LiveResultsBox, AnAddressThatIsNoneStartsNothing)
{
    testkit::ScreenHarness h;
    h.event().pax(PaxRow("ES", "0.8")).entries({EntryRow("7", "ES")});
    {
        shell::Settings settings;
        settings.setLiveListen(QStringLiteral("0.0.0.0:8088 --season /etc/passwd"));
        ASSERT_TRUE(settings.sync());
    }
    auto& t = h.open<timing::frmTiming>();
    ASSERT_TRUE(h.loaded());
    auto* live = t.findChild<timing::LiveResults*>();
    live->program = live_kit::vantorTool();
    t.findChild<QCheckBox*>(QStringLiteral("chkLiveResults"))->click();
    EXPECT_FALSE(live->running());
    ASSERT_EQ(h.dialogs().messages().size(), 1);
    EXPECT_TRUE(h.dialogs().messages().front().text.endsWith(
        QStringLiteral("Correct it on the configuration screen.")));
}

} // namespace
