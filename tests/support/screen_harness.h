#pragma once

#include "results/recording_printer.h"
#include "serial/link_factory.h"
#include "serial/scripted_link.h"
#include "shell/clock.h"
#include "support/event_fixture.h"
#include "support/scripted_dialogs.h"

#include <QApplication>
#include <QDateTime>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

class QListWidget;
#include <functional>
#include <memory>
#include <vector>

namespace testkit {

// Everything a screen test needs around the screen, without the main menu: a temporary folder
// with its own settings file and its own home (so the default event file and results folder of
// the settings lie inside it), an event file (built with event()), scripted serial links in
// place of the real ports, scripted message boxes and file dialogs, a recording printer and a
// clock the test sets. Everything is put back when the harness goes.
//
//   ScreenHarness h;
//   h.event().pax({...}).entries({...});
//   auto& timing = h.open<timing::frmTiming>();
//   h.link("comTimer")->feed(...);
class ScreenHarness
{
public:
    ScreenHarness();
    ~ScreenHarness();
    ScreenHarness(const ScreenHarness&) = delete;
    ScreenHarness& operator=(const ScreenHarness&) = delete;

    QString folder() const { return dir_.path(); }
    // The home folder of the test (HOME): the user's documents are its "Documents".
    QString home() const { return dir_.filePath(QStringLiteral("home")); }
    // The event file the screens open (shell::DbName); made empty on the first event().
    QString eventPath() const { return eventPath_; }
    EventFixture& event();
    // Opens another existing file instead.
    void useEventFile(const QString& path);
    // Closes the screens and makes a new event file, filled by `build`, for the next case of a
    // table, so that what one case files does not meet the next.
    void freshEvent(const std::function<void(EventFixture&)>& build);

    // Makes the screen, runs its load (a load() returning false fails the test's expectation
    // and still returns the screen), shows it and makes it the active window.
    template <class Screen, class... Args> Screen& open(Args&&... args)
    {
        if (fixture_)
            fixture_->close();
        auto* screen = new Screen(std::forward<Args>(args)...);
        screens_.emplace_back(screen);
        if constexpr (requires { screen->load(); })
            loaded_ = screen->load();
        else
            loaded_ = true;
        show(screen);
        return *screen;
    }
    // Whether the last open() loaded.
    bool loaded() const { return loaded_; }
    // Closes and deletes every screen opened so far.
    void closeScreens();

    // The last link made with this objectName ("comTimer", "comLogging"), or null.
    serial::ScriptedLink* link(const QString& name) const;
    serial::ScriptedLink* port1() const { return link(QStringLiteral("comTimer")); }
    serial::ScriptedLink* port2() const { return link(QStringLiteral("comLogging")); }
    // Called for every scripted link as it is made, named but before the screen opens it, e.g.
    // to make one port missing: if (link.objectName() == "comTimer") link.setPortMissing(true).
    void onLinkMade(std::function<void(serial::ScriptedLink&)> hook)
    {
        linkHook_ = std::move(hook);
    }
    // Real serial links from here on (pseudo-terminals through serial::setPortDevice).
    void useRealLinks();

    ScriptedDialogs& dialogs() { return *dialogs_; }
    results::RecordingPrinter& printer() { return printer_; }

    void setNow(const QDateTime& now) { now_ = now; }
    QDateTime now() const { return now_; }

    // Runs what the event loop has queued (posted events, deferred deletes).
    static void processEvents();
    // Keys as the operator types them, and the Enter key, to the widget that has the focus
    // (failing the test when none has it).
    static void typeKeys(const QString& keys);
    static void pressEnter();
    // A double click with the left button on a row of a list, as the mouse sends it: press,
    // release, double click, release (the row becomes the current one on the way).
    static void doubleClick(QListWidget* list, int row);

private:
    void show(QWidget* screen);

    QTemporaryDir dir_;
    QString eventPath_;
    int freshEvents_ = 0; // event files made by freshEvent()
    QString previousSettings_;
    QByteArray previousHome_;
    std::unique_ptr<EventFixture> fixture_;
    ScopedScriptedDialogs dialogs_;
    results::RecordingPrinter printer_;
    results::PrinterDevice* previousPrinter_ = nullptr;
    shell::ClockFunction previousClock_;
    QDateTime now_;
    std::vector<QPointer<serial::ScriptedLink>> links_;
    std::function<void(serial::ScriptedLink&)> linkHook_;
    std::vector<QPointer<QWidget>> screens_;
    bool loaded_ = false;
};

} // namespace testkit
