#pragma once

#include "results/print_document.h"
#include "results/result_files.h"
#include "season/season_standings.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace season {

// A pair of names that look alike, as the standings tell it: "A" and "B": the reason.
QString lookAlikeText(const LookAlike& lookAlike);

// The standings as text, in the style of the event's result files: the line and whether it is
// a heading (printed bold).
QList<results::ReportLine> standingsLines(const SeasonStandings& standings);

// The season's page, in the style of the event's results page.
QByteArray standingsPage(const SeasonStandings& standings, const QDateTime& writtenAt);

// "season.txt", "season.htm" and "season.csv" (CR LF, Latin-1 as the event's files).
QList<results::ResultFile> standingsFiles(const SeasonStandings& standings,
                                          const QDateTime& writtenAt);

// Writes the three files into `folder`, each whole or not at all; returns the reason of the
// first that failed, or an empty text.
QString writeStandingsFiles(const SeasonStandings& standings, const QString& folder,
                            const QDateTime& writtenAt);

// The printed report's setup: the event reports' face and size.
results::DocumentSetup standingsPrintSetup();

} // namespace season
