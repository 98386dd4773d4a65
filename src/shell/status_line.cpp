/*
 * Shows the latest message with a button for its folder, and shortens paths for display. say()
 * sets text, folder and visibility together, so the button opens the folder of the message on
 * show. The opener is one function shared by every status line and looked up at the click, so a
 * replacement also reaches lines already built.
 */
#include "shell/status_line.h"

#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>

namespace shell {

namespace {

FolderOpener& opener()
{
    static FolderOpener open = [](const QString& folder) {
        QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
    };
    return open;
}

} // namespace

FolderOpener setFolderOpener(FolderOpener next)
{
    // The old opener is handed back so that the caller can restore it later.
    FolderOpener previous = std::move(opener());
    opener() = std::move(next);
    return previous;
}

QString shownPath(const QString& path)
{
    const QString home = QDir::homePath();
    // cleanPath drops a closing separator, which is why it is put back below.
    QString clean = QDir::cleanPath(path);
    // A folder named with its closing separator keeps it.
    if (path.endsWith(QLatin1Char('/')) && !clean.endsWith(QLatin1Char('/')))
        clean += QLatin1Char('/');
    // The slash keeps a sibling apart: with home "/home/crew", "/home/crew2/a.pdf" stays whole and
    // "/home/crew/a.pdf" becomes "a.pdf".
    if (!home.isEmpty() && clean.startsWith(home + QLatin1Char('/')))
        return QDir::toNativeSeparators(clean.mid(home.size() + 1));
    return QDir::toNativeSeparators(clean);
}

StatusLine::StatusLine(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("statusLine"));
    lblStatus = new QLabel(this);
    lblStatus->setObjectName(QStringLiteral("lblStatus"));
    lblStatus->setTextInteractionFlags(Qt::TextSelectableByMouse);
    cmdOpenFolder = new QPushButton(QStringLiteral("Open Folder"), this);
    cmdOpenFolder->setObjectName(QStringLiteral("cmdOpenFolder"));
    cmdOpenFolder->setFocusPolicy(Qt::NoFocus); // never takes the keys from the timing boxes
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(lblStatus, 1);
    row->addWidget(cmdOpenFolder);
    connect(cmdOpenFolder, &QPushButton::clicked, this, [this] {
        // Calling an empty std::function throws, so an opener set to none makes the click do
        // nothing.
        if (!folder_.isEmpty() && opener())
            opener()(folder_);
    });
    // Hidden explicitly, the line stays so when its parent is shown, until say() brings a text.
    hide();
}

void StatusLine::say(const QString& text, const QString& folder)
{
    folder_ = folder;
    lblStatus->setText(text);
    cmdOpenFolder->setVisible(!folder.isEmpty());
    setVisible(!text.isEmpty());
}

QString StatusLine::text() const
{
    return lblStatus->text();
}

} // namespace shell
