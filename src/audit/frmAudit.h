#pragma once

#include "audit/audit_listings.h"

#include <QWidget>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace shell {
class StatusLine;
}

namespace audit {

// The results audit: lists the entries with too many or too few runs, the entries changed by
// hand on the timing screen and the no-shows, one listing at a time, deletes the no-shows and
// prints what it shows. It reads the shared Entries cursor the timing screen opened; each
// listing is a snapshot, rebuilt only when its button is pressed again.
class frmAudit : public QWidget
{
    Q_OBJECT

public:
    explicit frmAudit(QWidget* parent = nullptr);
    ~frmAudit() override;

    // The grid back to its header row and one empty row, with the column format.
    void GridHeader();

    // Button handlers.
    void cmdPrintTable_Click();
    void cmdShowRunsDiffs_Click();
    void cmdShowModified_Click();
    void cmdNoShows_Click();
    void cmdDeleteNoShows_Click();
    void cmdExit_Click();

    // The column format of the grid: header texts, each column as wide as its text.
    static const QStringList& columnHeaders();

    // Controls, under their given names (also their objectNames).
    QTableWidget* gridSelectedCars = nullptr;
    QPushButton* cmdPrintTable = nullptr;
    QPushButton* cmdShowRunsDiffs = nullptr;
    QLabel* Label1 = nullptr;
    QLineEdit* txtRunCount = nullptr;
    QPushButton* cmdShowModified = nullptr;
    QPushButton* cmdNoShows = nullptr;
    QPushButton* cmdDeleteNoShows = nullptr;
    QPushButton* cmdExit = nullptr;
    // Where the last Print Table went.
    shell::StatusLine* statusLine = nullptr;

private:
    // Runs one command: a failure of the event file is told, never the end of the program.
    void runGuarded(const std::function<void()>& command);
    void showListing(Listing listing);
    // Empties every cell, header texts included; rows and columns stay.
    void blankAllCells();
    void appendRow(const QStringList& cells);

    // True while the grid holds the one empty row GridHeader leaves, which the first appended
    // row replaces.
    bool emptyRowLeft_ = false;
};

} // namespace audit
