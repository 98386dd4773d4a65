#pragma once

#include <QString>
#include <memory>

class QSettings;

namespace store {
class EventDatabase;
}

namespace shell {

// The start-up settings: strings in the section "StartUp" of the per-user store of
// "VantorScoring". Key names and defaults live here and nowhere else.
//
// The per-user store is an INI file (~/.config/VantorScoring/VantorScoring.ini on Linux).
// Settings::useFile() points every Settings made afterwards at another file (the command line's
// --settings, or a test's temporary file).
//
// The event file and the results folder default to the program's folder in the user's
// documents ("Vantor Scoring/event.db" and "Vantor Scoring/results/"); a value stored by an
// earlier version ("E:\") is used exactly as stored.
class Settings
{
public:
    enum class Key {
        DbName,
        EventName,
        EventLocation,
        ExtDrive,
        LoadConfigScreen,
        TimerFormat, // the format the timer on port 1 speaks (serial::timerFormatNames())
        MinRunTime,  // seconds: a finish sooner after its start is a false trip
        LiveListen,  // ADDR:PORT the timing screen's live results server listens on
    };

    static QString applicationName() { return QStringLiteral("VantorScoring"); }
    static QString organizationName() { return QStringLiteral("VantorScoring"); }
    static QString section() { return QStringLiteral("StartUp"); }
    static QString keyName(Key key);
    static QString defaultValue(Key key);
    // Makes the folder of `value` when it is the key's default (the folder of the default event
    // file, the default results folder): those are the program's own and made on first use. A
    // folder the operator named is never made: an unplugged stick must fail, not turn into a
    // folder on the laptop's own disk. False only when a default folder could not be made.
    static bool makeDefaultFolder(Key key, const QString& value);

    // The store in use: the file given to useFile(), else the per-user store.
    Settings();
    // The INI file at `filePath` (created on the first write).
    explicit Settings(const QString& filePath);
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    // The stored string, or the key's default when it is absent. Never fails.
    QString value(Key key) const;
    // Creates or replaces the key's string (in memory until sync()).
    void setValue(Key key, const QString& text);
    bool contains(Key key) const;

    QString dbName() const { return value(Key::DbName); }
    QString eventName() const { return value(Key::EventName); }
    QString eventLocation() const { return value(Key::EventLocation); }
    QString extDrive() const { return value(Key::ExtDrive); }
    QString loadConfigScreen() const { return value(Key::LoadConfigScreen); }
    // Only an exact "T" means yes: "t", "True" or " T" do not.
    bool showConfigOnLoad() const { return loadConfigScreen() == QLatin1String("T"); }
    QString timerFormat() const { return value(Key::TimerFormat); }
    QString minRunTime() const { return value(Key::MinRunTime); }
    QString liveListen() const { return value(Key::LiveListen); }

    void setDbName(const QString& text) { setValue(Key::DbName, text); }
    void setEventName(const QString& text) { setValue(Key::EventName, text); }
    void setEventLocation(const QString& text) { setValue(Key::EventLocation, text); }
    void setExtDrive(const QString& text) { setValue(Key::ExtDrive, text); }
    void setTimerFormat(const QString& name) { setValue(Key::TimerFormat, name); }
    void setMinRunTime(const QString& seconds) { setValue(Key::MinRunTime, seconds); }
    void setLiveListen(const QString& address) { setValue(Key::LiveListen, address); }
    void setLoadConfigScreen(bool show)
    {
        setValue(Key::LoadConfigScreen, show ? QStringLiteral("T") : QStringLiteral("F"));
    }

    // Writes pending changes to the file. False when the file could not be written.
    bool sync();
    QString fileName() const;

    // Makes every Settings constructed afterwards without a path use `filePath`; an empty path
    // goes back to the per-user store. Returns the previous file.
    static QString useFile(const QString& filePath);
    static QString fileInUse();

private:
    std::unique_ptr<QSettings> store_;
};

// The in-memory settings every screen reads. They start empty; the main menu load fills
// DbName, EventName and EventLocation (trimmed); the configuration load fills EventName,
// EventLocation and ExtDrive (as stored); the configuration Save sets all four to its boxes.
extern QString DbName;
extern QString EventName;
extern QString EventLocation;
extern QString ExtDrive;
// The timer format for this run only (--timer-format); empty: the stored setting.
extern QString TimerFormatForRun;

// The timer format the timing screen reads port 1 in: the command line's, else the stored one.
QString timerFormatInUse();
// Why a minimum run time text is refused, or an empty text: seconds from 0 to 300, as
// "10" or "9.5".
QString minRunTimeFault(const QString& seconds);
// Why a timer format name is refused ("Unknown timer format ..."), or an empty text.
QString timerFormatFault(const QString& name);
// Why a live results address is refused, or an empty text: ADDR:PORT as `vantor serve
// --listen` takes it, an IPv4 address ("0.0.0.0:8088" shares the pages with every network
// the machine is on) or an IPv6 one in brackets, and a port from 1 to 65535.
QString liveListenFault(const QString& address);

// Opens the event file named by DbName and its three cursors (store::OpenEventDatabase).
// Throws store::OpenError naming the path and the reason; the old handles stay then. A file
// that does not exist is told with the way to make one.
void OpenEventDatabase();
// The event file at `path` on a connection of its own, checked as the screens check it (the
// same messages as OpenEventDatabase).
std::unique_ptr<store::EventDatabase> openEventFile(const QString& path);

} // namespace shell
