/*
 * Puts shell::Settings through its defaults, exact round trips, the text it leaves on disk and the
 * report of a failed write. Most tests write with store(), a Settings object or a plain QFile,
 * then read through a separate Settings object. One built without a path uses the file in use,
 * which the fixture has noted in settingsPath, so both ways of building one reach the same file
 * until a test calls useFile.
 */
#include "shell_fixture.h"

#include <QDir>
#include <QFileInfo>

using shell::Settings;
using Key = shell::Settings::Key;

namespace {

struct KeyCase
{
    Key key;
    const char* name;
    const char* defaultValue; // null: a folder of this machine
};

// Row order matters: the round-trip test pairs the first five rows with its five values by index,
// so a row moved or inserted there changes which key gets which value.
const KeyCase keyCases[] = {
    {Key::DbName, "DbName", nullptr},
    {Key::EventName, "EventName", "QVX-ZOVK Vantor"},
    {Key::EventLocation, "EventLocation", "Vivizeru"},
    {Key::ExtDrive, "ExtDrive", nullptr},
    {Key::LoadConfigScreen, "LoadConfigScreen", "T"},
    {Key::TimerFormat, "TimerFormat", "marker"},
    {Key::MinRunTime, "MinRunTime", "10"},
    {Key::LiveListen, "LiveListen", "127.0.0.1:8088"},
};

} // namespace

TEST_F(ShellTest, EveryKeyReadsItsDefaultWhenNothingIsStored)
{
    const Settings s;
    for (const KeyCase& c : keyCases) {
        EXPECT_EQ(Settings::keyName(c.key), QLatin1String(c.name));
        // An absent key still yields a value below, so contains() is what tells a default from a
        // stored value.
        EXPECT_FALSE(s.contains(c.key)) << c.name;
        const QString expected = c.key == Key::DbName     ? defaultEventFile()
                                 : c.key == Key::ExtDrive ? defaultResults()
                                                          : QString::fromLatin1(c.defaultValue);
        EXPECT_EQ(s.value(c.key), expected) << c.name;
    }
    // Reading makes no folder.
    EXPECT_FALSE(QFileInfo::exists(h.home() + QStringLiteral("/Documents/Vantor Scoring")));
    EXPECT_TRUE(s.showConfigOnLoad());
}

TEST_F(ShellTest, ValuesComeBackExactlyAsWritten)
{
    const QString values[] = {QStringLiteral("  /srv/events/spring.db  "),
                              QStringLiteral("Spring, Round 2"), QStringLiteral("@home"),
                              QStringLiteral("E:\\"), QStringLiteral("")};
    {
        // The writer's scope ends before the reader is built, so the values are checked through a
        // second object.
        Settings s(settingsPath);
        for (int i = 0; i < 5; ++i)
            s.setValue(keyCases[i].key, values[i]);
        ASSERT_TRUE(s.sync());
    }
    const Settings s(settingsPath);
    for (int i = 0; i < 5; ++i) {
        // The fifth value is empty and goes to LoadConfigScreen: it must count as stored and come
        // back empty, not turn into the default "T".
        EXPECT_TRUE(s.contains(keyCases[i].key));
        EXPECT_EQ(s.value(keyCases[i].key), values[i]) << keyCases[i].name;
    }
}

TEST_F(ShellTest, FileHoldsTheKeysInTheStartUpSection)
{
    store(Key::EventName, QStringLiteral("Spring"));
    const QByteArray text = settingsBytes();
    EXPECT_TRUE(text.startsWith("[StartUp]")) << text.constData();
    EXPECT_TRUE(text.contains("\nEventName=Spring")) << text.constData();
}

TEST_F(ShellTest, HandEditedFileIsReadAsText)
{
    QFile f(settingsPath);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The comma is unquoted, as a person would type it, and the event name must still come back as
    // one string.
    f.write("[StartUp]\nEventName=Spring, Round 2\nLoadConfigScreen=t\nExtDrive=/media/usb/\n");
    f.close();
    const Settings s;
    EXPECT_EQ(s.eventName(), QStringLiteral("Spring, Round 2"));
    EXPECT_EQ(s.loadConfigScreen(), QStringLiteral("t"));
    EXPECT_FALSE(s.showConfigOnLoad());
    EXPECT_EQ(s.extDrive(), QStringLiteral("/media/usb/"));
}

TEST_F(ShellTest, OnlyAnExactUpperCaseTMeansShowTheConfiguration)
{
    const struct
    {
        const char* stored;
        bool show;
    } cases[] = {{"T", true},   {"t", false},    {"F", false}, {" T", false},
                 {"T ", false}, {"True", false}, {"", false}};
    // The stored text is neither trimmed nor case-folded, so " T" and "True" both give false. An
    // empty stored value gives false too, although a missing key gives true through its default.
    for (const auto& c : cases) {
        store(Key::LoadConfigScreen, QString::fromLatin1(c.stored));
        EXPECT_EQ(Settings().showConfigOnLoad(), c.show) << '"' << c.stored << '"';
    }
}

TEST_F(ShellTest, PerUserStoreIsTheVantorScoringIniFile)
{
    // An empty name drops the harness's file, so the next Settings falls back to the per-user
    // store. Only its name is asked for; nothing is written to it.
    Settings::useFile(QString());
    const Settings s;
    EXPECT_TRUE(s.fileName().endsWith(QStringLiteral("/VantorScoring/VantorScoring.ini")))
        << s.fileName().toStdString();
    EXPECT_NE(s.fileName(), settingsPath);
}

TEST_F(ShellTest, UnwritableFileIsReportedBySync)
{
    // A plain file stands where the ini file's folder would be, so the path cannot be created
    // whatever the user's permissions.
    QFile blocker(dir.filePath(QStringLiteral("plain-file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    Settings s(dir.filePath(QStringLiteral("plain-file/settings.ini")));
    s.setEventName(QStringLiteral("Spring"));
    EXPECT_FALSE(s.sync());
}
