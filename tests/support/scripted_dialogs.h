#pragma once

#include "shell/dialogs.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace testkit {

// One message box the program asked for.
struct RecordedMessage
{
    QString text;
    QString title; // as shown: an empty title becomes the application title
    shell::Dialogs::Buttons buttons = shell::Dialogs::Buttons::Ok;
    shell::Dialogs::Icon icon = shell::Dialogs::Icon::None;
    shell::Dialogs::Answer defaultAnswer = shell::Dialogs::Answer::Ok;
    shell::Dialogs::Answer answer = shell::Dialogs::Answer::Ok; // what the script answered
};

// One file dialog the program asked for.
struct RecordedFileDialog
{
    QString caption;
    QStringList filters;
    QString startFolder;
    std::optional<QString> answer; // nullopt: cancelled
    bool mayBeNew = false;         // openOrNewFile: a name that does not exist is taken
    QString defaultSuffix;         // openOrNewFile only
};

// Dialogs for tests: nothing is shown; every request is recorded and answered from a script.
// - Questions (Yes/No) take the next queued answer; with none queued they get the question
//   default (setQuestionDefault), or, if that is unset, the box's own default button.
// - OK boxes always answer Ok and take nothing from the queue.
// - File dialogs of both kinds take the next queued path as it is; with none queued they are
//   cancelled.
class ScriptedDialogs : public shell::Dialogs
{
public:
    void queueAnswer(Answer answer) { answers_.push_back(answer); }
    void setQuestionDefault(std::optional<Answer> answer) { questionDefault_ = answer; }
    void queueFile(std::optional<QString> path) { files_.push_back(std::move(path)); }
    // Called for each message as it is "shown" (e.g. to look at a screen while the box is up).
    void onMessage(std::function<void(const RecordedMessage&)> hook) { hook_ = std::move(hook); }

    const QList<RecordedMessage>& messages() const { return messages_; }
    const QList<RecordedFileDialog>& fileDialogs() const { return fileDialogs_; }
    // The texts of all messages so far, in order.
    QStringList texts() const;
    int pendingAnswers() const { return int(answers_.size()); }
    int pendingFiles() const { return int(files_.size()); }
    void clear();

    Answer message(const QString& text, const QString& title, Buttons buttons, Icon icon,
                   Answer defaultAnswer) override;
    std::optional<QString> openFile(const QString& caption, const QStringList& filters,
                                    const QString& startFolder) override;
    std::optional<QString> openOrNewFile(const QString& caption, const QStringList& filters,
                                         const QString& startFolder,
                                         const QString& defaultSuffix) override;

private:
    std::optional<QString> fileDialog(RecordedFileDialog f);

    std::deque<Answer> answers_;
    std::deque<std::optional<QString>> files_;
    std::optional<Answer> questionDefault_;
    std::function<void(const RecordedMessage&)> hook_;
    QList<RecordedMessage> messages_;
    QList<RecordedFileDialog> fileDialogs_;
};

// For EXPECT_TRUE(noMessageShown(dialogs)): true when no message box was asked for; otherwise
// the failure names the texts of those that were.
::testing::AssertionResult noMessageShown(const ScriptedDialogs& dialogs);

// Installs a ScriptedDialogs for its lifetime and puts back the previous dialogs after.
class ScopedScriptedDialogs
{
public:
    ScopedScriptedDialogs() : previous_(shell::setDialogs(&dialogs_)) {}
    ~ScopedScriptedDialogs() { shell::setDialogs(previous_); }
    ScopedScriptedDialogs(const ScopedScriptedDialogs&) = delete;
    ScopedScriptedDialogs& operator=(const ScopedScriptedDialogs&) = delete;

    ScriptedDialogs& operator*() { return dialogs_; }
    ScriptedDialogs* operator->() { return &dialogs_; }
    ScriptedDialogs& get() { return dialogs_; }

private:
    ScriptedDialogs dialogs_;
    shell::Dialogs* previous_;
};

} // namespace testkit
