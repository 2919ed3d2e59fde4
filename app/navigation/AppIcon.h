#pragma once
// The application's icon, drawn from the same artwork the desktop entry installs: the window
// icon, the empty workspace and the welcome show it.

#include <QIcon>
#include <QPixmap>

namespace tarlo {

// The icon at side logical pixels for a screen of this pixel ratio, on a transparent ground.
QPixmap applicationIconPixmap(int side, qreal ratio);
// The icon at the usual window-icon sizes.
QIcon applicationIcon();

} // namespace tarlo
