#pragma once

#include "shell/settings.h"
#include "support/screen_harness.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QLineEdit>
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

    // Where the event file and the results go by default: the program's folder in the documents
    // of the test's own home.
    QString defaultEventFile() const
    {
        return h.home() + QStringLiteral("/Documents/Vantor Scoring/event.db");
    }
    QString defaultResults() const
    {
        return h.home() + QStringLiteral("/Documents/Vantor Scoring/results/");
    }

    QByteArray settingsBytes() const
    {
        QFile f(settingsPath);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return f.readAll();
    }

    // The screen's control of that name (a failed expectation when there is none).
    template <class T> static T* child(const QWidget* w, const char* name)
    {
        T* found = w ? w->findChild<T*>(QLatin1String(name)) : nullptr;
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    static QString text(const QWidget* w, const char* name)
    {
        const auto* box = child<QLineEdit>(w, name);
        return box ? box->text() : QStringLiteral("<missing>");
    }
    static void setText(const QWidget* w, const char* name, const QString& value)
    {
        if (auto* box = child<QLineEdit>(w, name))
            box->setText(value);
    }
    static void click(const QWidget* w, const char* name)
    {
        if (auto* button = child<QAbstractButton>(w, name))
            button->click();
    }
    static bool checked(const QWidget* w)
    {
        const auto* box = child<QCheckBox>(w, "chkLoadConfigForm");
        return box && box->isChecked();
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
