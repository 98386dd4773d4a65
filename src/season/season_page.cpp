/*
 * Keeps the last rendered page and a timer; page() hands out the kept bytes until the timer
 * reaches `maxAgeMs_`, then computes the standings anew.
 */
#include "season/season_page.h"

#include "season/season_file.h"
#include "season/season_outputs.h"
#include "season/season_standings.h"
#include "shell/clock.h"

namespace season {

SeasonPage::SeasonPage(QString seasonFile, int maxAgeMs)
    : file_(std::move(seasonFile)), maxAgeMs_(maxAgeMs)
{
}

QByteArray SeasonPage::page()
{
    if (!page_.isEmpty() && age_.isValid() && age_.elapsed() < maxAgeMs_)
        return page_;
    try {
        page_ = standingsPage(computeStandings(readSeasonFile(file_)), shell::currentDateTime());
    } catch (const SeasonFileError& e) {
        page_ = QStringLiteral("<p>The season file cannot be read: %1</p>\r\n")
                    .arg(e.message(file_).toHtmlEscaped())
                    .toLatin1();
    }
    // Started after the work, and after a failure too, so an error page is kept as long as a good
    // one.
    age_.start();
    return page_;
}

} // namespace season
