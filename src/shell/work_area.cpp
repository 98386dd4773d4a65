#include "shell/work_area.h"

#include <QApplication>
#include <QLayout>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>
#include <optional>

namespace shell {

namespace {

// A title bar and borders as the usual window managers draw them, for when no framed window
// can tell.
constexpr QMargins kFrameGuess(8, 40, 8, 8);

std::optional<QMargins> shownFrame(const QWidget* w)
{
    // A window just shown may not be framed yet; a maximised one may have lost its borders.
    if (!w->isVisible() || !w->windowHandle() || w->windowState() != Qt::WindowNoState)
        return std::nullopt;
    const QRect frame = w->frameGeometry();
    const QRect inner = w->geometry();
    if (frame == inner)
        return std::nullopt;
    return QMargins(inner.left() - frame.left(), inner.top() - frame.top(),
                    frame.right() - inner.right(), frame.bottom() - inner.bottom());
}

} // namespace

QRect workArea(const QScreen* screen)
{
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

QMargins frameRoom(const QWidget* window)
{
    if (const auto own = shownFrame(window))
        return *own;
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (const QWidget* w : windows) {
        if (const auto other = shownFrame(w))
            return *other;
    }
    return kFrameGuess;
}

QRect fitToWorkArea(QWidget* window, const QScreen* screen)
{
    const QRect area = workArea(screen);
    const QMargins frame = frameRoom(window);
    // The layout sets the smallest size the window can have; before it is shown it has not.
    if (QLayout* layout = window->layout())
        layout->activate();
    const QSize wanted =
        window->testAttribute(Qt::WA_Resized) ? window->size() : window->sizeHint();
    window->resize(wanted.boundedTo(area.size().shrunkBy(frame)));
    window->move(area.topLeft());
    return QRect(area.topLeft(), window->size().grownBy(frame));
}

void centreInWorkArea(QWidget* window, const QScreen* screen)
{
    const QRect area = workArea(screen);
    QRect frame = fitToWorkArea(window, screen);
    frame.moveCenter(area.center());
    // One too big for the area keeps its top left corner on it.
    window->move(std::max(frame.left(), area.left()), std::max(frame.top(), area.top()));
}

} // namespace shell
