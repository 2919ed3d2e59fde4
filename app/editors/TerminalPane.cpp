#include "app/editors/TerminalPane.h"

#include "app/editors/DiagramHighlighter.h"

#include <QMouseEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdlib>

namespace tarlo {

TerminalPane::TerminalPane(TarloTerminalView* view, ColorScheme scheme, QWidget* parent)
    : QWidget(parent), view_(view) {
    auto* layout = new QVBoxLayout(this);
    // The pane's divider reaches this far over the pane's left edge: the terminal's first column
    // starts clear of it, so a drag there selects rather than moves the divider.
    layout->setContentsMargins(kDividerReach, 0, 0, 0);
    setAutoFillBackground(true);
    if (view_) layout->addWidget(view_);
    setScheme(scheme);
}

// The view outlives its host: a document switch builds the new pane, which takes the view, before
// the old one goes.
TerminalPane::~TerminalPane() {
    if (!view_ || view_->parentWidget() != this) return;
    view_->hide();
    view_->setParent(nullptr);
}

void TerminalPane::mousePressEvent(QMouseEvent* event) {
    if (view_ && view_->parentWidget() == this) {
        view_->setFocus(Qt::MouseFocusReason);
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void TerminalPane::setScheme(ColorScheme scheme) {
    if (applied_ == scheme || !view_) return;
    applyAppearance(*view_, scheme);
    QPalette p = palette();
    p.setColor(QPalette::Window, EditorTheme::of(scheme).background);
    setPalette(p);
    applied_ = scheme;
}

namespace {

// Whether c reads as the hue (degrees): near it on the colour wheel and coloured enough to tell.
bool hasHue(const QColor& c, int hue) {
    int h = c.hsvHue();
    if (h < 0 || c.hsvSaturationF() < 0.3) return false;
    int distance = std::abs(h - hue) % 360;
    return std::min(distance, 360 - distance) <= 30;
}

} // namespace

// Programs pick slots 1 to 6 by meaning (red removed, green added, ...): a theme colour serves a
// slot only when it has the slot's hue, else a standard colour of that hue readable on the
// theme's background does.
std::array<QColor, 16> TerminalPane::ansiPalette(ColorScheme scheme) {
    const EditorTheme& t = EditorTheme::of(scheme);
    bool dark = scheme == ColorScheme::dark;
    struct Slot {
        QColor theme;
        int hue;
        QColor standardDark, standardLight;
    };
    const Slot meanings[6] = {
        {dark ? QColor(0xE0, 0x6C, 0x75) : QColor(0xC0, 0x39, 0x2B), 0, QColor(0xE0, 0x6C, 0x75),
         QColor(0xC0, 0x39, 0x2B)},
        {t.string, 120, QColor(0x7C, 0xC4, 0x7F), QColor(0x28, 0x7D, 0x3C)},
        {t.number, 60, QColor(0xE5, 0xC0, 0x7B), QColor(0x8C, 0x6C, 0x00)},
        {t.keyword, 240, QColor(0x7A, 0xA2, 0xF7), QColor(0x1F, 0x5F, 0xD1)},
        {t.caseColor, 300, QColor(0xDA, 0x7F, 0xDA), QColor(0xA0, 0x3C, 0xA0)},
        {t.type, 180, QColor(0x56, 0xC8, 0xD8), QColor(0x0B, 0x7A, 0x86)},
    };
    std::array<QColor, 16> p;
    p[0] = dark ? QColor(0x3A, 0x3A, 0x40) : QColor(0x2A, 0x2A, 0x2E);
    for (size_t i = 0; i < 6; ++i) {
        const Slot& s = meanings[i];
        p[i + 1] = hasHue(s.theme, s.hue) ? s.theme : dark ? s.standardDark : s.standardLight;
    }
    p[7] = t.text;
    p[8] = dark ? QColor(0x6B, 0x6B, 0x73) : QColor(0x9A, 0x9A, 0xA0);
    for (int i = 9; i < 16; ++i) p[size_t(i)] = p[size_t(i - 8)];
    return p;
}

void TerminalPane::applyAppearance(TarloTerminalView& view, ColorScheme scheme) {
    const EditorTheme& t = EditorTheme::of(scheme);
    view.setTerminalFont(EditorTheme::font());
    TarloTerminalView::Colors c;
    c.foreground = t.text;
    c.background = t.background;
    c.caret = t.cursor;
    c.caretText = t.background;
    c.selection = t.selection;
    c.palette = ansiPalette(scheme);
    view.setColors(c);
}

} // namespace tarlo
