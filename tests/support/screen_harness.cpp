/*
 * Runs the program's screens inside a test by swapping the process-wide settings file, home
 * folder, clock, printer and link factory for ones the harness controls. The constructor saves
 * what it replaces where the destructor needs it, and the destructor closes the screens before
 * putting things back. Because these are globals, two harnesses alive at once would share them.
 * The input helpers send events straight to widgets, so a screen has to be shown and focused
 * first.
 */
#include "support/screen_harness.h"

#include "results/printer.h"
#include "shell/settings.h"
#include "store/event_handles.h"

#include <QCoreApplication>
#include <QEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QTest>
#include <gtest/gtest.h>

namespace testkit {

ScreenHarness::ScreenHarness() : now_(QDate(2026, 6, 14), QTime(14, 5, 0))
{
    eventPath_ = dir_.filePath(QStringLiteral("event.db"));
    previousSettings_ = shell::Settings::useFile(dir_.filePath(QStringLiteral("settings.ini")));
    // Read before the next line overwrites it, so that the destructor can put the old value back.
    previousHome_ = qgetenv("HOME");
    qputenv("HOME", home().toLocal8Bit());
    shell::DbName = eventPath_;
    shell::EventName = QStringLiteral("Test Event");
    shell::EventLocation = QStringLiteral("Test Lot");
    shell::ExtDrive = dir_.path() + QLatin1Char('/');
    previousPrinter_ = results::setPrinter(&printer_);
    // The lambda reads now_ at each call, so changing that member moves the program's time. It
    // holds this, hence the clock must be reset before the harness is gone.
    previousClock_ = shell::setClock([this] { return now_; });
    serial::setLinkFactory([this](QObject* parent, const QString& name) -> serial::Link* {
        auto* link = new serial::ScriptedLink(parent);
        link->setObjectName(name);
        links_.emplace_back(link);
        // The hook runs before the caller gets the link, so a test can prepare its answers before
        // the screen first uses it.
        if (linkHook_)
            linkHook_(*link);
        return link;
    });
}

ScreenHarness::~ScreenHarness()
{
    // Screens go first, while the clock, printer and links they may use are still in place, and
    // the database is closed after its users.
    closeScreens();
    store::CloseEventDatabase();
    serial::setLinkFactory({});
    shell::setClock(std::move(previousClock_));
    results::setPrinter(previousPrinter_);
    shell::Settings::useFile(previousSettings_);
    qputenv("HOME", previousHome_);
    shell::DbName.clear();
    shell::EventName.clear();
    shell::EventLocation.clear();
    shell::ExtDrive.clear();
}

EventFixture& ScreenHarness::event()
{
    // The file is created on first use at the path then set. A later useEventFile() does not move
    // a fixture that already exists.
    if (!fixture_)
        fixture_ = std::make_unique<EventFixture>(eventPath_);
    return *fixture_;
}

void ScreenHarness::useEventFile(const QString& path)
{
    eventPath_ = path;
    shell::DbName = path;
}

void ScreenHarness::freshEvent(const std::function<void(EventFixture&)>& build)
{
    // Open screens are closed before the database name changes under them. The counter gives each
    // call a new file, starting with event1.db, and the builder's connection is closed before a
    // screen opens it.
    closeScreens();
    const QString path = folder() + QStringLiteral("/event%1.db").arg(++freshEvents_);
    useEventFile(path);
    EventFixture f(path);
    build(f);
    f.close();
}

void ScreenHarness::closeScreens()
{
    // A screen that has already deleted itself leaves a null QPointer, and deleting null does
    // nothing.
    for (QPointer<QWidget>& s : screens_)
        delete s.data();
    screens_.clear();
    processEvents();
}

serial::ScriptedLink* ScreenHarness::link(const QString& name) const
{
    // Searches from the newest link back, so a name opened twice gives the latest one. Links
    // already destroyed are passed over.
    for (auto it = links_.rbegin(); it != links_.rend(); ++it) {
        if (*it && (*it)->objectName() == name)
            return it->data();
    }
    return nullptr;
}

void ScreenHarness::useRealLinks()
{
    serial::setLinkFactory({});
}

void ScreenHarness::processEvents()
{
    // Deferred deletions are sent explicitly because processEvents() alone does not carry them
    // out, and closed widgets would linger.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void ScreenHarness::typeKeys(const QString& keys)
{
    QWidget* target = QApplication::focusWidget();
    // A failed assertion leaves this helper only, so the calling test runs on with the failure
    // recorded.
    ASSERT_NE(target, nullptr) << "nothing has the focus";
    QTest::keyClicks(target, keys);
}

void ScreenHarness::pressEnter()
{
    QWidget* target = QApplication::focusWidget();
    ASSERT_NE(target, nullptr) << "nothing has the focus";
    QTest::keyClick(target, Qt::Key_Return);
}

void ScreenHarness::doubleClick(QListWidget* list, int row)
{
    QWidget* viewport = list->viewport();
    // The item's rectangle is in viewport coordinates, and the viewport is the widget that
    // receives the mouse. The row must exist and be scrolled into view.
    const QPointF at(list->visualItemRect(list->item(row)).center());
    const QPointF global(viewport->mapToGlobal(at));
    const auto send = [&](QEvent::Type type) {
        // The button state after a release no longer includes the released button.
        QMouseEvent e(type, at, global, Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QApplication::sendEvent(viewport, &e);
    };
    // A real double click arrives as this sequence, with the second press replaced by the
    // double-click event.
    send(QEvent::MouseButtonPress);
    send(QEvent::MouseButtonRelease);
    send(QEvent::MouseButtonDblClick);
    send(QEvent::MouseButtonRelease);
}

void ScreenHarness::show(QWidget* screen)
{
    screen->show();
    // The offscreen platform activates nothing by itself; focus moves need an active window.
    QApplication::setActiveWindow(screen);
    processEvents();
}

} // namespace testkit
