#pragma once

#include <QMargins>
#include <QRect>

class QScreen;
class QWidget;

namespace shell {

// Where windows may lie on `screen` (the primary screen when null): the screen less its
// taskbars, docks and panels.
QRect workArea(const QScreen* screen);

// The room the window system's frame (title bar and borders) takes around `window`: its own
// once it is shown framed, else that of another framed window of the program, else a guess
// generous enough for the usual window managers.
QMargins frameRoom(const QWidget* window);

// Gives the top-level `window` the size it asks for (the size set for it, else its size hint),
// less where the work area of `screen` has no room for it with its frame, and moves its frame to
// the work area's top left corner. Returns the frame as it will lie. A window whose layout cannot
// be made that small keeps its smallest size.
QRect fitToWorkArea(QWidget* window, const QScreen* screen);

// The same, with the frame in the middle of the work area.
void centreInWorkArea(QWidget* window, const QScreen* screen);

} // namespace shell
