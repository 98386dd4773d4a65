#pragma once

#include "season/season_standings.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace season {

// The season screen: a season file opened or made, the event in use added to it, its
// standings as the text file shows them, the names that look alike joined or confirmed as two
// drivers, and the standings printed or written as files beside the season file.
class frmSeason : public QWidget
{
    Q_OBJECT

public:
    explicit frmSeason(QWidget* parent = nullptr);

    // Opens the season file at `path`, making it with the usual rules when it does not exist;
    // false (the operator told why) when it cannot be read.
    bool openSeason(const QString& path);

    // The handler steps, callable as the buttons run them.
    void cmdOpenSeason_Click();
    void cmdAddEvent_Click();
    void cmdJoin_Click();
    void cmdDifferent_Click();
    void cmdPrint_Click();
    void cmdWriteFiles_Click();

    const SeasonStandings& standings() const { return standings_; }

private:
    // Reads the season file and its events again and shows the standings.
    bool refresh();
    // The selected look-alike's two names written to the season file as one driver or two.
    void resolve(bool same);
    void tell(const QString& text);

    QString file_;
    SeasonStandings standings_;
    bool loaded_ = false;
    QLineEdit* txtSeasonFile;
    QPushButton* cmdOpenSeason;
    QPushButton* cmdAddEvent;
    QPlainTextEdit* txtStandings;
    QListWidget* lstLookAlikes;
    QPushButton* cmdJoin;
    QPushButton* cmdDifferent;
    QPushButton* cmdPrint;
    QPushButton* cmdWriteFiles;
    QPushButton* cmdClose;
    QLabel* lblStatus;
};

} // namespace season
