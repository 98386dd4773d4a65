/*
 * Builds the season window and runs its buttons. The season file is the master copy: adding an
 * event or settling two names writes to the file, then refresh() reads it back, recomputes
 * standings_ and fills the text and the look-alike list from the result. file_ is empty until a
 * season is chosen, and loaded_ says whether the last read worked. Printing and writing files also
 * go through refresh() first and stop when it returns false. Trouble is told in a message box,
 * success in the status label.
 */
#include "season/frmSeason.h"

#include "results/print_destination.h"
#include "results/print_failures.h"
#include "results/printer.h"
#include "results/whole_file.h"
#include "season/season_file.h"
#include "season/season_outputs.h"
#include "shell/clock.h"
#include "shell/dialogs.h"
#include "shell/settings.h"
#include "store/event_database.h"
#include "store/text_rules.h"

#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace season {

namespace {

const QString kTitle = QStringLiteral("Season");

// Sets the object name and hands the same pointer back, so a widget can be created, named and
// stored in one expression. The object names repeat the member names, and code that looks a child
// up by name depends on them.
template <typename W> W* named(W* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

// Every widget gets this window as its parent, so Qt deletes them with it and the raw member
// pointers need no cleanup. The closing refresh() touches most of them, so it must stay after
// their creation; with file_ still empty it puts the window in its "no season" state.
frmSeason::frmSeason(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("frmSeason"));
    setWindowTitle(QStringLiteral("Season Standings"));
    txtSeasonFile = named(new QLineEdit(this), "txtSeasonFile");
    txtSeasonFile->setReadOnly(true);
    cmdOpenSeason =
        named(new QPushButton(QStringLiteral("&Open or New..."), this), "cmdOpenSeason");
    cmdAddEvent =
        named(new QPushButton(QStringLiteral("&Add the Event in Use"), this), "cmdAddEvent");
    txtStandings = named(new QPlainTextEdit(this), "txtStandings");
    txtStandings->setReadOnly(true);
    // The standings are columns lined up with spaces: a wrapped line or a proportional font would
    // break the alignment.
    txtStandings->setLineWrapMode(QPlainTextEdit::NoWrap);
    txtStandings->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    lstLookAlikes = named(new QListWidget(this), "lstLookAlikes");
    lstLookAlikes->setMaximumHeight(110);
    cmdJoin = named(new QPushButton(QStringLiteral("&Join: One Driver"), this), "cmdJoin");
    cmdDifferent = named(new QPushButton(QStringLiteral("&Two Drivers"), this), "cmdDifferent");
    cmdPrint = named(new QPushButton(QStringLiteral("&Print"), this), "cmdPrint");
    cmdWriteFiles = named(new QPushButton(QStringLiteral("&Write Files"), this), "cmdWriteFiles");
    cmdClose = named(new QPushButton(QStringLiteral("&Close"), this), "cmdClose");
    lblStatus = named(new QLabel(this), "lblStatus");
    lblStatus->setWordWrap(true);

    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Season file:"), this));
    top->addWidget(txtSeasonFile, 1);
    top->addWidget(cmdOpenSeason);
    top->addWidget(cmdAddEvent);
    auto* names = new QHBoxLayout;
    names->addWidget(lstLookAlikes, 1);
    auto* nameButtons = new QVBoxLayout;
    nameButtons->addWidget(cmdJoin);
    nameButtons->addWidget(cmdDifferent);
    nameButtons->addStretch();
    names->addLayout(nameButtons);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblStatus, 1);
    bottom->addWidget(cmdPrint);
    bottom->addWidget(cmdWriteFiles);
    bottom->addWidget(cmdClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(txtStandings, 1);
    layout->addWidget(new QLabel(QStringLiteral("Names that look alike:"), this));
    layout->addLayout(names);
    layout->addLayout(bottom);
    resize(980, 640);

    connect(cmdOpenSeason, &QPushButton::clicked, this, &frmSeason::cmdOpenSeason_Click);
    connect(cmdAddEvent, &QPushButton::clicked, this, &frmSeason::cmdAddEvent_Click);
    connect(cmdJoin, &QPushButton::clicked, this, &frmSeason::cmdJoin_Click);
    connect(cmdDifferent, &QPushButton::clicked, this, &frmSeason::cmdDifferent_Click);
    connect(cmdPrint, &QPushButton::clicked, this, &frmSeason::cmdPrint_Click);
    connect(cmdWriteFiles, &QPushButton::clicked, this, &frmSeason::cmdWriteFiles_Click);
    connect(cmdClose, &QPushButton::clicked, this, &QWidget::close);
    refresh();
}

void frmSeason::tell(const QString& text)
{
    lblStatus->setText(text);
}

// Ends in one of three ways: no season chosen (a hint, false), a season that cannot be read (its
// message in the text area and a box, false), or fresh standings (true). Callers that go on to use
// standings_ must check the result.
bool frmSeason::refresh()
{
    const bool open = !file_.isEmpty();
    // With no season chosen the early return below leaves these buttons as set here; otherwise the
    // outcome of the read sets them again.
    for (QPushButton* b : {cmdAddEvent, cmdPrint, cmdWriteFiles})
        b->setEnabled(open && loaded_);
    lstLookAlikes->clear();
    if (!open) {
        txtStandings->setPlainText(QStringLiteral("Open a season file, or make one."));
        cmdJoin->setEnabled(false);
        cmdDifferent->setEnabled(false);
        return false;
    }
    try {
        // If either call throws, the assignment does not happen and standings_ keeps the result of
        // the last good read, which is why loaded_ is tracked separately.
        standings_ = computeStandings(readSeasonFile(file_));
    } catch (const SeasonFileError& e) {
        loaded_ = false;
        for (QPushButton* b : {cmdAddEvent, cmdPrint, cmdWriteFiles})
            b->setEnabled(false);
        txtStandings->setPlainText(e.message(QFileInfo(file_).fileName()));
        shell::msgBox(e.message(QFileInfo(file_).fileName()), kTitle,
                      shell::Dialogs::Icon::Warning);
        return false;
    }
    loaded_ = true;
    for (QPushButton* b : {cmdAddEvent, cmdPrint, cmdWriteFiles})
        b->setEnabled(true);
    QString text;
    // These are the same lines cmdPrint_Click sends to the printer.
    for (const results::ReportLine& line : standingsLines(standings_))
        text += store::visibleText(line.text) + QLatin1Char('\n');
    txtStandings->setPlainText(text);
    // Rows go in unsorted, so row n of the list is element n of standings_.lookAlikes; resolve()
    // relies on that match.
    for (const LookAlike& l : standings_.lookAlikes)
        lstLookAlikes->addItem(lookAlikeText(l));
    if (lstLookAlikes->count() > 0)
        lstLookAlikes->setCurrentRow(0);
    cmdJoin->setEnabled(lstLookAlikes->count() > 0);
    cmdDifferent->setEnabled(lstLookAlikes->count() > 0);
    return true;
}

bool frmSeason::openSeason(const QString& path)
{
    // The event file in use is never written here, even if the path test finds no such file: it
    // goes on to refresh(), where readSeasonFile refuses it with a message.
    if (!store::isOpenEventFile(path) && !QFileInfo::exists(path)) {
        // A new season is named after its file: "Club 2027.ini" gives the name "Club 2027". If the
        // file cannot be made, the season shown before stays open.
        if (const QString reason = results::writeWholeFile(
                path, newSeasonText(QFileInfo(path).completeBaseName()).toUtf8());
            !reason.isEmpty()) {
            shell::msgBox(
                QStringLiteral("Cannot make the season file \"%1\": %2").arg(path, reason), kTitle,
                shell::Dialogs::Icon::Warning);
            return false;
        }
    }
    // Set before the read, so a file that turns out broken still becomes the current one: its path
    // is shown and the next file dialog starts in its folder.
    file_ = path;
    txtSeasonFile->setText(QDir::toNativeSeparators(path));
    const bool read = refresh();
    if (read)
        tell(QStringLiteral("After %1 of %2 events.")
                 .arg(standings_.held)
                 .arg(standings_.events.size()));
    return read;
}

void frmSeason::cmdOpenSeason_Click()
{
    // The dialog starts beside the event in use until a season is open, then beside that season.
    const QString folder =
        file_.isEmpty() ? QFileInfo(shell::DbName).absolutePath() : QFileInfo(file_).absolutePath();
    const std::optional<QString> chosen = shell::dialogs().openOrNewFile(
        QStringLiteral("Open or Make a Season File"),
        {QStringLiteral("Season Files (*.ini)"), QStringLiteral("All Files (*)")}, folder,
        QStringLiteral("ini"));
    // No choice means the dialog was left without a file, and the open season stays as it is.
    if (chosen)
        openSeason(*chosen);
}

void frmSeason::cmdAddEvent_Click()
{
    const QString event = shell::DbName.trimmed();
    if (event.isEmpty()) {
        shell::msgBox(QStringLiteral("No event is in use: choose its file in the configuration."),
                      kTitle, shell::Dialogs::Icon::Information);
        return;
    }
    SeasonEvent added;
    // The event is dated today by the program's clock; nothing is read from the event file for it.
    added.date = shell::currentDateTime().date();
    added.source = listedSource(file_, event);
    added.title = shell::EventName.trimmed();
    EventAdded how = EventAdded::Listed;
    try {
        // Throws before anything is written when, for example, the event is listed already; the
        // window then keeps what it showed.
        how = addEventToSeasonFile(file_, added);
    } catch (const SeasonFileError& e) {
        shell::msgBox(e.message(QFileInfo(file_).fileName()), kTitle,
                      shell::Dialogs::Icon::Warning);
        return;
    }
    refresh();
    // A filled-in event may keep the title the season gave it, so that message names the source
    // and date and not the whole line.
    tell(how == EventAdded::FilledIn ? QStringLiteral("Listed %1 as the event of %2, held now.")
                                           .arg(added.source, added.date.toString(Qt::ISODate))
                                     : QStringLiteral("Added %1.").arg(eventLine(added)));
}

void frmSeason::resolve(bool same)
{
    const int row = lstLookAlikes->currentRow();
    // The row is -1 when the list is empty, as it is after a failed read, so no names from older
    // standings can be written.
    if (row < 0 || std::size_t(row) >= standings_.lookAlikes.size())
        return;
    // A copy, not a reference: refresh() replaces standings_, and the names are still needed for
    // the status text after it.
    const LookAlike pair = standings_.lookAlikes[std::size_t(row)];
    try {
        addDriversToSeasonFile(file_, same, pair.first, pair.second);
    } catch (const SeasonFileError& e) {
        shell::msgBox(e.message(QFileInfo(file_).fileName()), kTitle,
                      shell::Dialogs::Icon::Warning);
        return;
    }
    refresh();
    tell(same ? QStringLiteral("Joined \"%1\" and \"%2\": one driver.").arg(pair.first, pair.second)
              : QStringLiteral("\"%1\" and \"%2\" are two drivers.").arg(pair.first, pair.second));
}

void frmSeason::cmdJoin_Click()
{
    resolve(true);
}

void frmSeason::cmdDifferent_Click()
{
    resolve(false);
}

void frmSeason::cmdPrint_Click()
{
    // Reads the file again, so changes made to it or to its events since the last refresh are in
    // the print.
    if (!refresh())
        return;
    const results::PrintDestinations destinations(results::printer());
    const QStringList failures = results::printDocument(results::printer(), standingsPrintSetup(),
                                                        standingsLines(standings_));
    results::tellPrintFailures(QStringLiteral("Print"), failures);
    QString folder;
    // The status line reports a destination only when the print had no failures.
    if (failures.isEmpty())
        tell(destinations.line(&folder));
}

void frmSeason::cmdWriteFiles_Click()
{
    if (!refresh())
        return;
    const QString folder = QFileInfo(file_).absolutePath();
    // An empty text means the files were written. They go beside the season file, computed from
    // the standings just refreshed.
    if (const QString problem = writeStandingsFiles(standings_, folder, shell::currentDateTime());
        !problem.isEmpty()) {
        shell::msgBox(problem, kTitle, shell::Dialogs::Icon::Warning);
        return;
    }
    tell(QStringLiteral("Wrote season.txt, season.htm and season.csv to %1.")
             .arg(QDir::toNativeSeparators(folder)));
}

} // namespace season
