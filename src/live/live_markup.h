#pragma once

#include "results/result_files.h"
#include "results/result_row.h"
#include "results/web_page.h"
#include "store/run_time.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <utility>
#include <vector>

namespace live {

// What the live pages show, made to be read on a phone: rows that wrap instead of a wide table,
// every time with three decimals, a dash where a car has no time yet.

// Text from the event file for a page: every mark-up character escaped.
QString escaped(const QString& text);

// A time as a spectator reads it: "##0.000", or a dash for no run (0) and no best (999.999).
QString timeText(store::RunTime time);
// A time stored as text ("46", "43.21", "999.999"), read by its leading number.
QString timeText(const QString& stored);
// The cones of a run: the count, "DNF" for 99, nothing for a run not made.
QString conesText(store::RunTime run, int cones);

// The top of every page: the event's name, date and place, the links between the pages and the
// box to type a car's number in.
QByteArray pageHead(const results::ResultPageInfo& info);

// The standings, each part what one kind of page shows: a class index, each class (its cars in
// place order with their trophy marks, best, PAX and gap to the class leader) by the id of its
// section, and the PAX and the best-time order. A page that is open takes again only the parts
// that changed.
struct StandingsParts
{
    QByteArray index;
    std::vector<std::pair<QString, QByteArray>> classes; // in class order
    QByteArray pax;
    QByteArray overall;
    QByteArray whole() const; // the index and every class, as the standings page shows them
};
StandingsParts standingsParts(const std::vector<results::ResultRow>& classPax,
                              const std::vector<results::ResultRow>& bestPax,
                              const std::vector<results::ResultRow>& bestTime,
                              const QHash<QString, results::ClassInfo>& classes,
                              const std::vector<std::pair<QString, int>>& counts);

// The page the crew prints and pins up at the grid: the event's name, the address a phone opens
// and its QR code ("/qr.svg"), large.
QByteArray posterPage(const results::ResultPageInfo& info, const QString& address);

// The one style sheet of the pages and their icon, served as they are.
const QByteArray& styleSheet();
const QByteArray& iconSvg();

} // namespace live
