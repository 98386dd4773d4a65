// The announcer window: showing it, rebuilding it from the screen and the entries, and its
// button in the "Reports" frame.
#include "timing/frmAnn.h"
#include "timing/frmTiming.h"

#include "scoring/standings.h"
#include "shell/dialogs.h"
#include "shell/field_box.h"
#include "store/db_error.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/run_time.h"
#include "store/schema.h"
#include "store/text_rules.h"

#include <QGuiApplication>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <optional>
#include <stdexcept>

namespace timing {

using scoring::GetClassPosition;
using scoring::GetOvlPosition;
using scoring::GetPaxPosition;
using store::RunTime;

namespace {

// The announcer window's left edge lies this far left of the screen's.
constexpr int kAnnouncerLeft = -40;

QString placeText(int place)
{
    return QLatin1Char(' ') + QString::number(place);
}

// The numeric value of a box: its leading number, 0 for an empty text.
RunTime valueOf(const QString& text)
{
    return RunTime::fromText(text);
}

QString gap(RunTime difference)
{
    return difference.format3();
}

QString absoluteGap(RunTime a, RunTime b)
{
    const RunTime d = a - b;
    return gap(d < RunTime() ? -d : d);
}

// The texts of one rebuild of the window, worked out in the order of the steps below and put on
// the window at the end, each box set only when its text changes (a box lays its text out and
// paints it again on every change, and most of a rebuild repeats what the window shows).
class Announcement
{
public:
    Announcement(const frmTiming& t, const frmAnn& a, store::Recordset& rs) : t(t), a(a), rs(rs) {}

    void build()
    {
        fastest("BestTime", "BestTime", a.ftd, QStringLiteral("No FTD Yet"));
        fastest("BestPax", "BestPax", a.fpd, QStringLiteral("No Fastest Pax Yet"));
        currentPanel();
        previousPanel();
        nextPanel();
    }

    QString text(const QLineEdit* box) const { return texts_.value(box); }

private:
    void put(const QLineEdit* box, const QString& text) { texts_.insert(box, text); }

    // The first row of the index: its car when it has a time, and the time in any case.
    void fastest(const char* index, const char* column, const frmAnn::Fastest& row,
                 const QString& none)
    {
        rs.Index(QLatin1String(index));
        rs.MoveFirst();
        put(row.cls, QStringLiteral(" "));
        put(row.car, QStringLiteral(" "));
        put(row.driver, none);
        if (rs.Eof())
            return; // no entries: no time to show
        if (rs.Fields(column).time() != RunTime::noTime()) {
            put(row.numb, rs.Fields("CarNumb").text());
            put(row.cls, rs.Fields("Class").text());
            put(row.driver, rs.Fields("Driver").text());
            put(row.car, rs.Fields("CarDesc").text());
        }
        put(row.time, rs.Fields(column).text());
    }

    void gapsToTheFastest(const frmAnn::Panel& p)
    {
        put(p.deltaFTD, absoluteGap(valueOf(text(a.ftd.time)), valueOf(text(p.best))));
        put(p.deltaPax, absoluteGap(valueOf(text(a.fpd.time)), valueOf(text(p.pax))));
    }

    // The gap to the first row of the class group and bump class (or what sorts next).
    bool gapToTheClassLeader(const frmAnn::Panel& p, const QString& group, const QString& bump)
    {
        rs.Index(QStringLiteral("ClassPax"));
        rs.Seek(QStringLiteral(">="), group, bump);
        if (rs.NoMatch() || rs.Eof())
            return false;
        put(p.delta1st, gap(valueOf(text(p.best)) - rs.Fields("BestTime").time()));
        return true;
    }

    void currentPanel()
    {
        const frmAnn::Panel& c = a.current;
        put(c.carNumb, t.txtCurrentNumber->text());
        put(c.carClass, t.txtCurrentClass->text());
        put(c.driver, t.txtCurrentDriver->text());
        put(c.car, t.txtCurrentCar->text());
        put(c.best, t.txtCurrentBest->text());
        put(c.pax, t.txtCurrentBestPax->text());
        for (std::size_t i = 0; i < 6; ++i) {
            put(c.pylons[i], t.txtCurrentPylon[i]->text());
            put(c.runs[i], t.txtCurrentTime[i]->text());
        }
        gapsToTheFastest(c);
        if (!gapToTheClassLeader(c, t.txtCurrentClassGroup->text(), t.txtCurrentBump->text()))
            shell::msgBox(QStringLiteral("No cars in this class"));
        const QString numb = text(c.carNumb);
        put(c.classPos, placeText(GetClassPosition(numb, t.txtCurrentBump->text())));
        put(c.paxPos, placeText(GetPaxPosition(numb, t.txtCurrentClass->text())));
        put(c.ovrPos, placeText(GetOvlPosition(numb, t.txtCurrentClass->text())));
    }

    // Seeks the car of a panel in CarClass (">=": a car no longer registered gives the next).
    bool seekCar(const QString& number, const QString& cls)
    {
        rs.Index(QStringLiteral("CarClass"));
        rs.Seek(QStringLiteral(">="), number, cls);
        return !rs.NoMatch() && !rs.Eof();
    }

    void previousPanel()
    {
        if (store::trimBlanks(t.txtLastCarnumb->text()).isEmpty())
            return;
        if (!seekCar(t.txtLastCarnumb->text(), t.txtLastClass->text())) {
            shell::msgBox(QStringLiteral("Error - previous driver no found in list"));
            return;
        }
        panelFromRow(a.previous);
    }

    void nextPanel()
    {
        if (t.lstStagedCars->count() == 0)
            return;
        const QString item = t.lstStagedCars->item(0)->text();
        QString number = frmTiming::GetCarNumber(item);
        QString cls = frmTiming::GetCarClass(item);
        bool found = false;
        try {
            store::PadField(number, 4, false);
            store::PadField(cls, 4, true);
            found = seekCar(number, cls);
        } catch (const std::invalid_argument&) {
            // A number or class longer than four characters is no entry's.
        }
        if (!found) {
            shell::msgBox(QStringLiteral("Error - previous driver not found in list"));
            return;
        }
        panelFromRow(a.next);
    }

    // The previous or next panel from the entry the cursor is on.
    void panelFromRow(const frmAnn::Panel& p)
    {
        put(p.carNumb, rs.Fields("CarNumb").text());
        put(p.carClass, rs.Fields("Class").text());
        put(p.driver, rs.Fields("Driver").text());
        put(p.car, rs.Fields("CarDesc").text());
        put(p.best, rs.Fields("BestTime").text());
        put(p.pax, rs.Fields("BestPax").text());
        for (std::size_t i = 0; i < std::size_t(store::kRunCount); ++i) {
            put(p.pylons[i], rs.Fields(store::kConeColumns[i]).text());
            put(p.runs[i], rs.Fields(store::kTimeColumns[i]).text());
        }
        gapsToTheFastest(p);

        const QString numb = text(p.carNumb);
        const QString cls = text(p.carClass);
        if (!seekCar(numb, cls)) {
            shell::msgBox(QStringLiteral("Bad error- can't find current car"));
            return;
        }
        const QString bump = rs.Fields("Bump").text();
        const QString group = rs.Fields("ClassGroup").text();
        if (!gapToTheClassLeader(p, group, bump))
            shell::msgBox(QStringLiteral("No car is 1st in class??"));
        put(p.classPos, placeText(GetClassPosition(numb, bump)));
        put(p.paxPos, placeText(GetPaxPosition(numb, cls)));
        put(p.ovrPos, placeText(GetOvlPosition(numb, cls)));
    }

    const frmTiming& t;
    const frmAnn& a;
    store::Recordset& rs;
    QHash<const QLineEdit*, QString> texts_;
};

void setIfChanged(QLineEdit* box, const QString& text)
{
    if (box->text() != text)
        box->setText(text);
}

} // namespace

void frmTiming::showAnnouncer()
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    const QRect area = s ? s->availableGeometry() : QRect();
    announcer->move(area.left() + kAnnouncerLeft, area.top());
    announcer->show();
}

void frmTiming::UpdateAnnounce()
{
    frmAnn& a = *announcer;
    // Every box is emptied first; the "Last Run Info" boxes get nothing more until the next
    // time or cone key.
    setIfChanged(a.txtTimerDisplay, QString());
    setIfChanged(a.txtPylonCount, QString());
    std::optional<Announcement> built;
    try {
        // The window is rebuilt in any case; a failing read leaves the boxes not yet worked out
        // empty, and the command that rolled the order goes on.
        built.emplace(*this, a, entries());
        built->build();
    } catch (const store::DbError& e) {
        shell::msgBox(e.message(), QStringLiteral("Error"));
    } catch (const std::exception& e) {
        shell::msgBox(QString::fromLocal8Bit(e.what()), QStringLiteral("Error"));
    }
    for (QLineEdit* box : a.textBoxes()) {
        if (box != a.txtTimerDisplay && box != a.txtPylonCount)
            setIfChanged(box, built ? built->text(box) : QString());
    }
}

void frmTiming::cmdUpdateAnnounce_Click()
{
    // A window closed by hand comes back with the button that refreshes it.
    if (!announcer->isVisible())
        showAnnouncer();
    UpdateAnnounce();
}

} // namespace timing
