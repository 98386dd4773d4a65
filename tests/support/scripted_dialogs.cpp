/*
 * Stands in for the program's message boxes and file dialogs, taking replies from two separate
 * queues and logging what was asked. Messages pick their answer, are recorded, then reach the
 * hook; both kinds of file dialog go through one helper. Replies are used up in request order, so
 * a test queues them before triggering the code that asks.
 */
#include "support/scripted_dialogs.h"

namespace testkit {

QStringList ScriptedDialogs::texts() const
{
    QStringList out;
    for (const RecordedMessage& m : messages_)
        out << m.text;
    return out;
}

::testing::AssertionResult noMessageShown(const ScriptedDialogs& dialogs)
{
    if (dialogs.messages().isEmpty())
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "messages shown: " << dialogs.texts().join(QStringLiteral(" | ")).toStdString();
}

// Drops unused replies and the records, but the question default and the message hook stay in
// force.
void ScriptedDialogs::clear()
{
    answers_.clear();
    files_.clear();
    messages_.clear();
    fileDialogs_.clear();
}

shell::Dialogs::Answer ScriptedDialogs::message(const QString& text, const QString& title,
                                                Buttons buttons, Icon icon, Answer defaultAnswer)
{
    RecordedMessage m;
    m.text = text;
    m.title = title.isEmpty() ? applicationTitle() : title;
    m.buttons = buttons;
    m.icon = icon;
    if (buttons == Buttons::Ok) {
        m.defaultAnswer = Answer::Ok;
        m.answer = Answer::Ok;
    } else {
        // The real box presses No for anything but Yes.
        m.defaultAnswer = defaultAnswer == Answer::No ? Answer::No : Answer::Yes;
        if (!answers_.empty()) {
            m.answer = answers_.front();
            answers_.pop_front();
        } else {
            // With no question default set, a caller's default of Ok has already become Yes, so
            // Yes is returned.
            m.answer = questionDefault_.value_or(m.defaultAnswer);
        }
    }
    // Recorded before the hook runs, so the hook finds this message last in messages(); an answer
    // it queues serves a later question.
    messages_.append(m);
    if (hook_)
        hook_(m);
    return m.answer;
}

std::optional<QString> ScriptedDialogs::openFile(const QString& caption, const QStringList& filters,
                                                 const QString& startFolder)
{
    return fileDialog({caption, filters, startFolder, std::nullopt, false, QString()});
}

std::optional<QString> ScriptedDialogs::openOrNewFile(const QString& caption,
                                                      const QStringList& filters,
                                                      const QString& startFolder,
                                                      const QString& defaultSuffix)
{
    return fileDialog({caption, filters, startFolder, std::nullopt, true, defaultSuffix});
}

std::optional<QString> ScriptedDialogs::fileDialog(RecordedFileDialog f)
{
    // A queued nullopt is used up too, cancelling this dialog while later paths wait.
    if (!files_.empty()) {
        f.answer = files_.front();
        files_.pop_front();
    }
    fileDialogs_.append(f);
    return f.answer;
}

} // namespace testkit
