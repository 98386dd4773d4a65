#pragma once

#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;

namespace shell {

// One line at the foot of a screen that tells where the last print or the last written files
// went ("6 files written to /media/usb/"), with a button that opens that folder. Not a box:
// the crew reads it when they look, and the next command goes on meanwhile. Hidden until the
// first message.
class StatusLine : public QWidget
{
    Q_OBJECT

public:
    explicit StatusLine(QWidget* parent = nullptr);

    // Shows `text`; the button opens `folder`, and is hidden when there is none.
    void say(const QString& text, const QString& folder = QString());
    QString text() const;
    QString folder() const { return folder_; }

    QLabel* lblStatus = nullptr;
    QPushButton* cmdOpenFolder = nullptr;

private:
    QString folder_;
};

// How a folder is opened for the operator: the desktop's file manager. Tests put their own in.
using FolderOpener = std::function<void(const QString& folder)>;
FolderOpener setFolderOpener(FolderOpener opener);

// A path as the crew reads it: inside the home folder without it ("Documents/Vantor
// Scoring/vantor-20270101-143000-001.pdf"), else whole; with the platform's separators.
QString shownPath(const QString& path);

} // namespace shell
