/*
 * Keeps the start-up settings as strings in one section of an INI file and answers with a built-in
 * default for a key that is absent. Which file that is gets decided when a Settings is
 * constructed, from the path shared through fileOverride(). The global strings are separate from
 * the store: nothing here copies between the two. The fault functions return an empty text for
 * input they accept; setValue() does not call them, so a caller checks first and stores
 * afterwards.
 */
#include "shell/settings.h"

#include "serial/timer_formats/timer_format.h"
#include "store/run_time.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

namespace shell {

QString DbName;
QString EventName;
QString EventLocation;
QString ExtDrive;
QString TimerFormatForRun;

namespace {

// A static inside the function is made on first use, so a Settings constructed during static
// initialisation finds it ready.
QString& fileOverride()
{
    static QString path;
    return path;
}

// "Vantor Scoring" in the user's documents, asked each time: tests move the documents folder.
QString programFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The platform may know no documents folder; an empty path would make the defaults relative to
    // the working directory.
    if (documents.isEmpty())
        documents = QDir::homePath();
    return QDir(documents).filePath(QStringLiteral("Vantor Scoring"));
}

} // namespace

QString Settings::keyName(Key key)
{
    switch (key) {
    case Key::DbName:
        return QStringLiteral("DbName");
    case Key::EventName:
        return QStringLiteral("EventName");
    case Key::EventLocation:
        return QStringLiteral("EventLocation");
    case Key::ExtDrive:
        return QStringLiteral("ExtDrive");
    case Key::LoadConfigScreen:
        return QStringLiteral("LoadConfigScreen");
    case Key::TimerFormat:
        return QStringLiteral("TimerFormat");
    case Key::MinRunTime:
        return QStringLiteral("MinRunTime");
    case Key::LiveListen:
        return QStringLiteral("LiveListen");
    }
    return {};
}

QString Settings::defaultValue(Key key)
{
    switch (key) {
    case Key::DbName:
        return QDir::toNativeSeparators(programFolder() + QStringLiteral("/event.db"));
    case Key::EventName:
        return QStringLiteral("QVX-ZOVK Vantor");
    case Key::EventLocation:
        return QStringLiteral("Vivizeru");
    case Key::ExtDrive:
        // With its final separator: the result file names are glued to it.
        return QDir::toNativeSeparators(programFolder() + QStringLiteral("/results/"));
    case Key::LoadConfigScreen:
        return QStringLiteral("T");
    case Key::TimerFormat:
        return serial::kDefaultTimerFormat;
    case Key::MinRunTime:
        return QStringLiteral("10");
    case Key::LiveListen:
        // This machine only until the crew chooses to share the pages with phones.
        return QStringLiteral("127.0.0.1:8088");
    }
    return {};
}

bool Settings::makeDefaultFolder(Key key, const QString& value)
{
    // The comparison is by exact text: the default results folder typed without its final
    // separator counts as the operator's own, and the answer is true with nothing made.
    if ((key != Key::DbName && key != Key::ExtDrive) || value != defaultValue(key))
        return true;
    // The event file's value names a file, so its parent is made; mkpath also succeeds when the
    // folder is already there.
    const QString folder = key == Key::DbName ? QFileInfo(value).absolutePath() : value;
    return QDir().mkpath(folder);
}

Settings::Settings()
{
    const QString& path = fileOverride();
    if (path.isEmpty())
        store_ = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                             organizationName(), applicationName());
    else
        store_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

Settings::Settings(const QString& filePath)
    : store_(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
}

// Defined here because the header only declares QSettings, and unique_ptr needs the complete type
// to delete it.
Settings::~Settings() = default;

static QString fullKey(Settings::Key key)
{
    // QSettings takes the part before the slash as the section: "StartUp/DbName" is DbName under
    // [StartUp].
    return Settings::section() + QLatin1Char('/') + Settings::keyName(key);
}

QString Settings::value(Key key) const
{
    const QVariant v = store_->value(fullKey(key));
    // Only an absent key gets the default; a string stored empty is valid and comes back empty.
    if (!v.isValid())
        return defaultValue(key);
    // A hand-edited file with an unquoted comma ("Spring, Round 2") reads as a list; give the
    // text back rather than an empty string.
    if (v.userType() == QMetaType::QStringList)
        return v.toStringList().join(QStringLiteral(", "));
    return v.toString();
}

void Settings::setValue(Key key, const QString& text)
{
    store_->setValue(fullKey(key), text);
}

bool Settings::contains(Key key) const
{
    return store_->contains(fullKey(key));
}

bool Settings::sync()
{
    // QSettings also writes by itself at times, but the status tells of a failed write only once
    // the writing has been tried, hence the explicit sync first.
    store_->sync();
    return store_->status() == QSettings::NoError;
}

QString Settings::fileName() const
{
    return store_->fileName();
}

QString Settings::useFile(const QString& filePath)
{
    // Copied before the assignment, so that a caller can hand it back to useFile() and restore the
    // earlier choice.
    QString previous = fileOverride();
    fileOverride() = filePath;
    return previous;
}

QString Settings::fileInUse()
{
    return fileOverride();
}

QString timerFormatInUse()
{
    if (!TimerFormatForRun.isEmpty())
        return TimerFormatForRun;
    // Read from the store at each call, so a format changed and synced by another Settings is
    // picked up without a restart.
    return Settings().timerFormat().trimmed();
}

QString minRunTimeFault(const QString& seconds)
{
    // One to three digits, then at most three decimals: "9.5" and "10." match, while an empty
    // text, "-1" and ".5" do not. The shape is tested first, so fromText() sees only such texts;
    // "999" has the shape and is refused by the limit.
    static const QRegularExpression shape(QStringLiteral("^\\s*\\d{1,3}(\\.\\d{0,3})?\\s*$"));
    if (!shape.match(seconds).hasMatch() ||
        store::RunTime::fromText(seconds) > store::RunTime::fromTicks(300 * store::RunTime::kScale))
        return QStringLiteral("The minimum run time \"%1\" is no number of seconds from 0 to 300.")
            .arg(seconds);
    return {};
}

QString timerFormatFault(const QString& name)
{
    // The format made here serves only as the test of the name and is dropped at once.
    if (serial::makeTimerFormat(name))
        return {};
    return QStringLiteral("Unknown timer format \"%1\" (known: %2).")
        .arg(name, serial::timerFormatNames().join(QStringLiteral(", ")));
}

QString liveListenFault(const QString& address)
{
    // Groups 1 to 4 are the parts of an IPv4 address and stay empty for a bracketed one; group 5
    // is the port in both cases.
    static const QRegularExpression shape(QStringLiteral(
        "^(?:(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})\\.(\\d{1,3})|\\[[0-9A-Fa-f:.]+\\]):(\\d{1,5})$"));
    const QRegularExpressionMatch m = shape.match(address.trimmed());
    bool ok = m.hasMatch();
    for (int part = 1; ok && part <= 4; ++part)
        ok = m.captured(part).isEmpty() || m.captured(part).toInt() <= 255;
    // Without a match this is 0. Five digits at most fit an int, so 70000 is read whole and
    // refused by the range below.
    const int port = m.captured(5).toInt();
    if (ok && port >= 1 && port <= 65535)
        return {};
    return QStringLiteral("The live results address \"%1\" is no address and port such as "
                          "0.0.0.0:8088 (phones on the network) or 127.0.0.1:8088 (this machine "
                          "only).")
        .arg(address);
}

} // namespace shell
