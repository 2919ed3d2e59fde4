#pragma once
// The looks the launcher and the welcome share, taken from the app's palette so that light and
// dark both follow the appearance setting: foreground levels, fonts and button styles.

#include "app/theme/Appearance.h"

#include <QFont>

class QLabel;
class QPushButton;
class QWidget;

namespace tarlo {

// The colour table matching the widget's palette (dark when its window colour is dark).
const Appearance& launcherAppearance(const QWidget* widget);

enum class ButtonLook {
    prominent, // filled with the accent blue, white text
    bordered,  // the gray bordered button
    plain,     // text only, in the secondary colour
    warning,   // text only, in red
};
// Styles button; capsule rounds its ends, large makes it taller.
void styleButton(QPushButton* button, ButtonLook look, const Appearance& colors, bool capsule = false,
                 bool large = false);
// Sets a label's text colour.
void setTextColor(QLabel* label, const QColor& color);

// The base font scaled and weighted: headline (bold), callout (smaller), caption (smallest).
QFont headlineFont(QFont base);
QFont calloutFont(QFont base);
QFont captionFont(QFont base);

} // namespace tarlo
