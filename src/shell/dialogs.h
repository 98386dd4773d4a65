#pragma once

#include <QString>
#include <QStringList>
#include <optional>

class QWidget;

namespace shell {

// Every message box, question and file dialog of the program goes through this interface.
// The real one shows Qt dialogs; tests install a scripted one (tests/support) that records each
// message and gives preset answers. No other code calls QMessageBox or QFileDialog.
class Dialogs
{
public:
    enum class Buttons { Ok, YesNo };
    enum class Icon { None, Information, Warning, Critical, Question };
    enum class Answer { Ok, Yes, No, Cancel };

    // The title the program's message boxes show when they have none of their own.
    static QString applicationTitle() { return QStringLiteral("Vantor Timing"); }

    virtual ~Dialogs() = default;

    // Shows a modal message; an empty title shows applicationTitle(). `defaultAnswer` is the
    // button Enter presses (Ok for Buttons::Ok; Yes unless told otherwise for YesNo).
    virtual Answer message(const QString& text, const QString& title = {},
                           Buttons buttons = Buttons::Ok, Icon icon = Icon::None,
                           Answer defaultAnswer = Answer::Yes) = 0;

    // File-open dialog. `filters` are Qt name filters, the first one selected, e.g.
    // {"Event Files (*.db *.sqlite)", "All Files (*)"}. Returns the chosen full path, or
    // nullopt when the operator cancels.
    virtual std::optional<QString> openFile(const QString& caption, const QStringList& filters,
                                            const QString& startFolder) = 0;
    // The same, but the operator may also name a file that does not exist yet (to have it
    // made); a name typed without an extension gets `defaultSuffix`. Choosing an existing file
    // asks nothing: choosing writes nothing.
    virtual std::optional<QString> openOrNewFile(const QString& caption, const QStringList& filters,
                                                 const QString& startFolder,
                                                 const QString& defaultSuffix) = 0;

    // Parent for dialogs the real implementation shows; may be null.
    void setParentWidget(QWidget* parent) { parent_ = parent; }

protected:
    QWidget* parent_ = nullptr;
};

// The dialogs in use. Until one is installed, the Qt dialogs are used.
Dialogs& dialogs();
// Installs `d` (not owned; nullptr goes back to the Qt dialogs). Returns the previous one.
Dialogs* setDialogs(Dialogs* d);

// Shorthand for the most common case: a message with an OK button.
inline void msgBox(const QString& text, const QString& title = {},
                   Dialogs::Icon icon = Dialogs::Icon::None)
{
    dialogs().message(text, title, Dialogs::Buttons::Ok, icon, Dialogs::Answer::Ok);
}

} // namespace shell
