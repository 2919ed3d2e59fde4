#include "app/editors/TerminalPane.h"

#include "app/editors/DiagramHighlighter.h"

#include <QVBoxLayout>

namespace tarlo {

TerminalPane::TerminalPane(TarloTerminalView* view, ColorScheme scheme, QWidget* parent)
    : QWidget(parent), view_(view) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (view_) layout->addWidget(view_);
    setScheme(scheme);
}

void TerminalPane::setScheme(ColorScheme scheme) {
    if (applied_ == scheme || !view_) return;
    applyAppearance(*view_, scheme);
    applied_ = scheme;
}

std::array<QColor, 16> TerminalPane::ansiPalette(ColorScheme scheme) {
    const EditorTheme& t = EditorTheme::of(scheme);
    bool dark = scheme == ColorScheme::dark;
    std::array<QColor, 16> p;
    p[0] = dark ? QColor(0x3A, 0x3A, 0x40) : QColor(0x2A, 0x2A, 0x2E);
    p[1] = dark ? QColor(0xE0, 0x6C, 0x75) : QColor(0xC0, 0x39, 0x2B);
    p[2] = t.string;
    p[3] = t.number;
    p[4] = t.keyword;
    p[5] = t.caseColor;
    p[6] = t.type;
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
