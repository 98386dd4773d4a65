// The announcer window: showing it, rebuilding it from the screen and the entries, and its
// button in the "Reports" frame.
#include "timing/frmAnn.h"
#include "timing/frmTiming.h"
#include "timing/shown_box.h"

#include "results/announcer_view.h"
#include "shell/dialogs.h"
#include "shell/field_box.h"
#include "shell/work_area.h"
#include "store/db_error.h"
#include "store/event_handles.h"
#include "store/recordset.h"
#include "store/schema.h"
#include "store/text_rules.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHash>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QWindow>
#include <algorithm>
#include <optional>
#include <stdexcept>

namespace timing {

namespace {

// The texts of one rebuild of the window, worked out in the order of the steps below and put on
// the window at the end, each box set only when its text changes (a box lays its text out and
// paints it again on every change, and most of a rebuild repeats what the window shows). What
// the texts are is the announcer view's (results/announcer_view.h); this puts them in boxes.
class Announcement
{
public:
    Announcement(const frmTiming& t, const frmAnn& a, store::Recordset& rs) : t(t), a(a), rs(rs) {}

    void build()
    {
        ftd_ = results::fastestTimeOfDay(rs);
        putFastest(a.ftd, ftd_);
        fpd_ = results::fastestPaxOfDay(rs);
        putFastest(a.fpd, fpd_);
        currentPanel();
        previousPanel();
        nextPanel();
    }

    QString text(const ShownBox* box) const { return texts_.value(box); }

private:
    void put(const ShownBox* box, const QString& text) { texts_.insert(box, text); }

    void putFastest(const frmAnn::Fastest& boxes, const results::AnnouncerFastest& row)
    {
        put(boxes.numb, row.numb);
        put(boxes.cls, row.cls);
        put(boxes.driver, row.driver);
        put(boxes.car, row.car);
        put(boxes.time, row.time);
    }

    void putPanel(const frmAnn::Panel& boxes, const results::AnnouncerPanel& p)
    {
        put(boxes.carNumb, p.carNumb);
        put(boxes.carClass, p.carClass);
        put(boxes.driver, p.driver);
        put(boxes.car, p.car);
        put(boxes.best, p.best);
        put(boxes.pax, p.pax);
        for (std::size_t i = 0; i < std::size_t(store::kRunCount); ++i) {
            put(boxes.pylons[i], p.pylons[i]);
            put(boxes.runs[i], p.runs[i]);
        }
        put(boxes.paxPos, p.paxPos);
        put(boxes.ovrPos, p.ovrPos);
        put(boxes.classPos, p.classPos);
        put(boxes.delta1st, p.delta1st);
        put(boxes.deltaPax, p.deltaPax);
        put(boxes.deltaFTD, p.deltaFTD);
    }

    // The current car as the screen holds it (hand edits not yet saved included).
    void currentPanel()
    {
        results::AnnouncerPanel c;
        // What was worked out before a failing read is shown all the same.
        const auto shown = qScopeGuard([&] { putPanel(a.current, c); });
        c.carNumb = t.txtCurrentNumber->text();
        c.carClass = t.txtCurrentClass->text();
        c.driver = t.txtCurrentDriver->text();
        c.car = t.txtCurrentCar->text();
        c.best = t.txtCurrentBest->text();
        c.pax = t.txtCurrentBestPax->text();
        for (std::size_t i = 0; i < 6; ++i) {
            c.pylons[i] = t.txtCurrentPylon[i]->text();
            c.runs[i] = t.txtCurrentTime[i]->text();
        }
        results::gapsToTheFastest(c, ftd_, fpd_);
        if (!results::gapToTheClassLeader(rs, c, t.txtCurrentClassGroup->text(),
                                          t.txtCurrentBump->text()))
            shell::msgBox(QStringLiteral("No cars in this class"));
        results::placesOf(c, t.txtCurrentBump->text());
    }

    void previousPanel()
    {
        if (store::trimBlanks(t.txtLastCarnumb->text()).isEmpty())
            return;
        if (!results::seekAnnouncedCar(rs, t.txtLastCarnumb->text(), t.txtLastClass->text())) {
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
            found = results::seekAnnouncedCar(rs, number, cls);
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
    void panelFromRow(const frmAnn::Panel& boxes)
    {
        results::AnnouncerPanel p;
        const auto shown = qScopeGuard([&] { putPanel(boxes, p); });
        switch (results::panelFromEntry(rs, p, ftd_, fpd_)) {
        case results::PanelFault::CarLost:
            shell::msgBox(QStringLiteral("Bad error- can't find current car"));
            break;
        case results::PanelFault::NoClassLeader:
            shell::msgBox(QStringLiteral("No car is 1st in class??"));
            break;
        case results::PanelFault::None:
            break;
        }
    }

    const frmTiming& t;
    const frmAnn& a;
    store::Recordset& rs;
    results::AnnouncerFastest ftd_;
    results::AnnouncerFastest fpd_;
    QHash<const ShownBox*, QString> texts_;
};

// Brings the announcer in front once, when the screen it watches first becomes the active window.
class RaiseOnActivation : public QObject
{
public:
    RaiseOnActivation(QWidget* announcer, QObject* parent) : QObject(parent), announcer_(announcer)
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::WindowActivate) {
            if (announcer_ && announcer_->isVisible())
                announcer_->raise();
            watched->removeEventFilter(this);
            deleteLater();
        }
        return false;
    }

private:
    QPointer<QWidget> announcer_;
};

} // namespace

void frmTiming::showAnnouncer()
{
    // No transient of the timing screen: a window manager keeps a transient above its parent,
    // and where both share one screen the announcer would hide the timing screen for good.
    announcer->winId();
    announcer->windowHandle()->setTransientParent(nullptr);
    QScreen* own = screen() ? screen() : QGuiApplication::primaryScreen();
    const QList<QScreen*> screens = QGuiApplication::screens();
    const auto other =
        std::find_if(screens.begin(), screens.end(), [own](const QScreen* s) { return s != own; });
    if (other != screens.end()) {
        QScreen* second = *other;
        // The announcer's own screen, all of it.
        announcer->setScreen(second);
        announcer->move(shell::workArea(second).topLeft());
        announcer->showMaximized();
    } else {
        // Wholly on the one screen, at the left edge of what its taskbar leaves.
        announcer->setScreen(own);
        shell::fitToWorkArea(announcer, own);
        announcer->showNormal();
    }
    announcer->raise();
    if (!isVisible()) {
        // Shown as the timing screen opens, which the window manager then puts on top: the
        // announcer comes in front again once the screen is up, without taking its keys.
        installEventFilter(new RaiseOnActivation(announcer, this));
    }
}

void frmTiming::UpdateAnnounce()
{
    frmAnn& a = *announcer;
    // Every box is emptied first; the "Last Run Info" boxes get nothing more until the next
    // time or cone key.
    a.txtTimerDisplay->clear();
    a.txtPylonCount->clear();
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
    for (ShownBox* box : a.textBoxes()) {
        if (box != a.txtTimerDisplay && box != a.txtPylonCount)
            box->setText(built ? built->text(box) : QString());
    }
}

void frmTiming::cmdUpdateAnnounce_Click()
{
    // A window closed, minimised or hidden behind others comes back with the button that
    // refreshes it.
    if (!announcer->isVisible())
        showAnnouncer();
    else if (announcer->isMinimized())
        announcer->setWindowState(announcer->windowState() & ~Qt::WindowMinimized);
    announcer->raise();
    announcer->activateWindow();
    UpdateAnnounce();
}

} // namespace timing
