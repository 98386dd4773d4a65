#pragma once

#include "shell/settings.h"
#include "support/screen_harness.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <gtest/gtest.h>

// Each test runs in the screen harness (its own settings file in a fresh folder, scripted
// dialogs and serial links), with the in-memory settings empty as at the start of a run, so
// nothing reaches the operator's store or the screen.
class ShellTest : public ::testing::Test
{
protected:
    // The harness's folder, under the name the tests use.
    struct Folder
    {
        const testkit::ScreenHarness& h;
        QString path() const { return h.folder(); }
        QString filePath(const QString& name) const { return h.folder() + QLatin1Char('/') + name; }
        bool isValid() const { return !h.folder().isEmpty(); }
    };

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settingsPath = shell::Settings::fileInUse();
        shell::DbName.clear();
        shell::EventName.clear();
        shell::EventLocation.clear();
        shell::ExtDrive.clear();
    }

    // Writes keys straight into the settings file, as an earlier run would have.
    void store(shell::Settings::Key key, const QString& value)
    {
        shell::Settings s(settingsPath);
        s.setValue(key, value);
        ASSERT_TRUE(s.sync());
    }

    QString stored(shell::Settings::Key key) const
    {
        return shell::Settings(settingsPath).value(key);
    }
    bool isStored(shell::Settings::Key key) const
    {
        return shell::Settings(settingsPath).contains(key);
    }

    QByteArray settingsBytes() const
    {
        QFile f(settingsPath);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }

    // Runs the deletions that closed WA_DeleteOnClose screens have posted.
    static void flushDeletes()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    testkit::ScreenHarness h;
    Folder dir{h};
    QString settingsPath;
    testkit::ScriptedDialogs* dialogs = &h.dialogs();
};
