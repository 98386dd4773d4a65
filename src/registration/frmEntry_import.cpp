// Import Entries: the cars of a downloaded entry file (or of an online-registration export, through
// its column mapping), each typed into the entry form and added as the operator would, so every
// one passes the same exit steps, checks and messages.
#include "registration/column_map.h"
#include "registration/entry_import.h"
#include "registration/frmEntry.h"

#include "shell/dialogs.h"
#include "shell/event_backup.h"
#include "shell/settings.h"
#include "store/db_error.h"
#include "store/event_handles.h"

#include <QDir>
#include <QFileInfo>

namespace registration {

namespace {

// The screen as the import drives it: its own New and Add, its boxes showing the form.
class ScreenImport : public ImportDriver
{
public:
    explicit ScreenImport(frmEntry& screen) : screen_(screen) {}

    EntryForm& form() override { return screen_.form(); }
    void pressNew() override { screen_.cmdClearEntry_Click(); }
    void fieldsPut() override { screen_.showForm(); }
    bool pressAdd(const ImportLine&, const QString& name) override
    {
        return screen_.AddEntry(name);
    }
    void skipLine(const ImportLine& line, const QString& reason) override
    {
        shell::msgBox(skippedLineMessage(line, reason), wrongFieldCountTitle());
    }
    // In the words and the box of every other failure of the file on this screen.
    void fileFailed(const QString& name, const QString& reason) override
    {
        shell::msgBox(aboutRecord(name, reason), QStringLiteral("Error"));
    }

private:
    frmEntry& screen_;
};

// The dialogs while an import runs: before a message box shows, the entry list catches up with
// the entries added since the last one.
class CatchingUpDialogs : public shell::Dialogs
{
public:
    explicit CatchingUpDialogs(frmEntry& screen)
        : screen_(screen), inner_(shell::dialogs()), previous_(shell::setDialogs(this))
    {
        screen_.deferEntryList(true);
    }
    ~CatchingUpDialogs() override
    {
        shell::setDialogs(previous_);
        try {
            screen_.deferEntryList(false);
        } catch (const store::DbError&) {
            // Only when a failure of the event file ends the import, which tells it itself.
        }
    }
    CatchingUpDialogs(const CatchingUpDialogs&) = delete;
    CatchingUpDialogs& operator=(const CatchingUpDialogs&) = delete;

    Answer message(const QString& text, const QString& title, Buttons buttons, Icon icon,
                   Answer defaultAnswer) override
    {
        settleImportBatch();
        screen_.catchUpEntryList();
        return inner_.message(text, title, buttons, icon, defaultAnswer);
    }
    std::optional<QString> openFile(const QString& caption, const QStringList& filters,
                                    const QString& startFolder) override
    {
        return inner_.openFile(caption, filters, startFolder);
    }
    std::optional<QString> openOrNewFile(const QString& caption, const QStringList& filters,
                                         const QString& startFolder,
                                         const QString& defaultSuffix) override
    {
        return inner_.openOrNewFile(caption, filters, startFolder, defaultSuffix);
    }

private:
    frmEntry& screen_;
    shell::Dialogs& inner_;
    shell::Dialogs* previous_;
};

// Where the file dialog starts: the external drive's folder, where entry files come on the
// stick (the default results folder is made on first use, as Write to File makes it). When that
// folder is not there (a stick not plugged in, or no configuration loaded in this run), the
// event file's folder, rather than wherever the platform's dialog would start.
QString importStartFolder()
{
    shell::Settings::makeDefaultFolder(shell::Settings::Key::ExtDrive, shell::ExtDrive);
    if (!shell::ExtDrive.trimmed().isEmpty() && QFileInfo(shell::ExtDrive).isDir())
        return shell::ExtDrive;
    const QString event = store::dbEvent ? store::dbEvent->path() : shell::DbName;
    if (!store::isServerEvent(event)) {
        const QFileInfo folder(QFileInfo(event).absolutePath());
        if (!event.trimmed().isEmpty() && folder.isDir())
            return folder.absoluteFilePath();
    }
    return QDir::homePath();
}

} // namespace

void frmEntry::deferEntryList(bool defer)
{
    entryListDeferred_ = defer;
    if (!defer)
        catchUpEntryList();
}

void frmEntry::catchUpEntryList()
{
    const bool deferred = entryListDeferred_;
    entryListDeferred_ = false;
    showForm();
    if (entryListOutOfDate_) {
        entryListOutOfDate_ = false;
        LoadEntryList();
    }
    entryListDeferred_ = deferred;
}

void frmEntry::cmdImport_Click()
{
    const std::optional<QString> path = shell::dialogs().openFile(
        QStringLiteral("Import Entries"),
        {QStringLiteral("Text Files(*.csv)"), QStringLiteral("All Files (*)")},
        importStartFolder());
    if (!path || path->isEmpty())
        return;
    if (store::isOpenEventFile(*path)) {
        shell::msgBox(QStringLiteral("%1 is the event file itself. Choose the file of entries to "
                                     "import.")
                          .arg(QDir::toNativeSeparators(*path)));
        return;
    }

    // The file of entries the operator chose, refused above when it is the open event file.
    const store::TextFile file = readImportFile(*path);
    if (file.fault == store::TextFile::Fault::TooLarge) {
        shell::msgBox(importTooLargeMessage(QFileInfo(*path).fileName(), file.reason),
                      wrongFieldCountTitle());
        return;
    }
    if (!file.isRead()) {
        shell::msgBox(importOpenErrorMessage(int(file.fileError())));
        close();
        return;
    }
    std::vector<ImportLine> records = readImportLines(importFileText(file.bytes));
    // An export with a line of column names reads through the mapping file beside the event
    // file; one that cannot be read is told before anything is stored.
    std::optional<ColumnLayout> columns;
    try {
        columns = screenImportLayout(
            records, columnMapBeside(store::dbEvent ? store::dbEvent->path() : shell::DbName),
            QFileInfo(*path).fileName());
    } catch (const ColumnMapError& e) {
        shell::msgBox(e.message(), wrongFieldCountTitle());
        return;
    }
    if (!records.empty())
        records.erase(records.begin());

    // A copy of the event as it was, before the first entry goes in.
    shell::backupEventFile();
    const CatchingUpDialogs catchingUp(*this);
    ScreenImport driver(*this);
    const ImportOutcome outcome =
        columns ? importEntries(driver, records, *columns) : importEntries(driver, records);
    shell::msgBox(importCountMessage(outcome, QFileInfo(*path).fileName()));
}

} // namespace registration
