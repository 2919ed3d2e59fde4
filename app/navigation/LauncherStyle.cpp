/*
 * Turns the app's colour table into Qt style sheets and derives the smaller and bolder fonts from
 * a base font. A caller first picks the table with launcherAppearance, then hands it to
 * styleButton. The colours are written into the sheet as text, so a styled widget keeps them until
 * it is styled again; a palette change therefore needs a new call.
 */
#include "app/navigation/LauncherStyle.h"

#include <QLabel>
#include <QPushButton>

namespace tarlo {

const Appearance& launcherAppearance(const QWidget* widget) {
    bool dark = widget->palette().color(QPalette::Window).lightness() < 128;
    return Appearance::of(dark ? ColorScheme::dark : ColorScheme::light);
}

namespace {

QString css(const QColor& c) {
    // HexArgb writes #AARRGGBB, which style sheets read with the alpha first. The default name
    // format would drop the alpha and turn the faint fills solid.
    return c.name(QColor::HexArgb);
}

} // namespace

void styleButton(QPushButton* button, ButtonLook look, const Appearance& colors, bool capsule, bool large) {
    int height = large ? 30 : 24;
    QString radius = QString::number(capsule ? height / 2 : 6);
    QString padding = large ? "6px 18px" : "3px 12px";
    QString sheet;
    switch (look) {
    case ButtonLook::prominent: {
        QColor pressed = colors.blue.darker(115);
        QColor disabled = colors.blue;
        disabled.setAlphaF(0.3);
        // Each arg call fills the lowest markers still open: the first takes %1 to %3, the height
        // %4 and the last %5 to %7, so the order of the calls matters. For a small button, 18px of
        // content and 3px of padding above and below make 24px.
        sheet = QString("QPushButton { background: %1; color: white; border: none; border-radius: %2px; "
                        "padding: %3; min-height: %4px; }"
                        "QPushButton:pressed { background: %5; }"
                        "QPushButton:disabled { background: %6; color: %7; }")
                    .arg(css(colors.blue), radius, padding)
                    .arg(height - 6)
                    .arg(css(pressed), css(disabled), css(QColor(255, 255, 255, 115)));
        break;
    }
    case ButtonLook::bordered: {
        QColor fill = colors.gray;
        fill.setAlphaF(0.18);
        QColor pressed = colors.gray;
        pressed.setAlphaF(0.32);
        sheet = QString("QPushButton { background: %1; color: %2; border: none; border-radius: %3px; "
                        "padding: %4; min-height: %5px; }"
                        "QPushButton:pressed { background: %6; }"
                        "QPushButton:disabled { color: %7; }")
                    .arg(css(fill), css(colors.primary), radius, padding)
                    .arg(height - 6)
                    .arg(css(pressed), css(colors.tertiary));
        break;
    }
    case ButtonLook::plain:
    case ButtonLook::warning: {
        QColor text = look == ButtonLook::warning ? colors.red : colors.secondary;
        sheet =
            QString("QPushButton { background: transparent; color: %1; border: none; padding: 2px 0; }"
                    "QPushButton:hover { color: %2; }"
                    "QPushButton:disabled { color: %3; }")
                .arg(css(text), css(look == ButtonLook::warning ? colors.red.lighter(115) : colors.primary),
                     css(colors.tertiary));
        break;
    }
    }
    button->setStyleSheet(sheet);
    button->setCursor(Qt::PointingHandCursor);
}

void setTextColor(QLabel* label, const QColor& color) {
    label->setStyleSheet(QString("color: %1;").arg(css(color)));
}

QFont headlineFont(QFont base) {
    base.setWeight(QFont::Bold);
    return base;
}

namespace {

QFont scaled(QFont font, double factor) {
    // A font is sized in points or in pixels, and the unused one reads as -1, so only the one in
    // use is scaled. A 20 pixel font at 0.85 becomes 17.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qRound(font.pixelSize() * factor));
    return font;
}

} // namespace

QFont calloutFont(QFont base) {
    return scaled(base, 0.92);
}

QFont captionFont(QFont base) {
    return scaled(base, 0.85);
}

} // namespace tarlo
