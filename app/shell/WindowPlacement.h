#pragma once
// Where a new window goes: wholly inside the available area of its screen (the desktop's panels
// and docks left free), shrunk when its default size does not fit.

#include <QMargins>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace tarlo {

// The client rectangle for a window of the wanted client size whose frame adds the given margins:
// beside the active window (down and right of it) when that fits, else centred on the area; its
// frame lies inside the area, the size shrunk to fit (never below minimum, which the window cannot
// go under).
QRect placeWindow(QSize wanted, QSize minimum, QMargins frame, QRect available,
                  std::optional<QRect> beside = std::nullopt);

// Places a window that was never shown on the screen of the active window (else the primary
// screen), by placeWindow; a window shown before keeps where the user put it.
void placeOnScreen(QWidget* window);

} // namespace tarlo
