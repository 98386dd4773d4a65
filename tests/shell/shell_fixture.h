#pragma once

#include "shell/settings.h"
#include "support/scripted_dialogs.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Each test gets its own settings file in a fresh folder, empty in-memory settings and
// scripted dialogs, so nothing reaches the operator's store or the screen.
class ShellTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        settingsPath = dir.filePath(QStringLiteral("settings.ini"));
        previousFile = shell::Settings::useFile(settingsPath);
        shell::DbName.clear();
        shell::EventName.clear();
        shell::EventLocation.clear();
        shell::ExtDrive.clear();
    }

    void TearDown() override { shell::Settings::useFile(previousFile); }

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

    QTemporaryDir dir;
    QString settingsPath;
    QString previousFile;
    testkit::ScopedScriptedDialogs dialogs;
};
