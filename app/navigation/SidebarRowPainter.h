#pragma once
// Paints one sidebar row: indentation, disclosure mark, symbol (filled in the accent colour when
// unseen), title shortened in the middle, unseen dot, repository badge and pin mark; and finds
// the help text under a point. The accent is the palette's Highlight.

#include "app/navigation/SidebarView.h"

#include <QPalette>
#include <QRect>
#include <QString>

class QPainter;

namespace tarlo {

inline constexpr int kSidebarRowHeight = 26;
inline constexpr int kSidebarIndent = 14;

void paintSidebarRow(QPainter& painter, const QRect& rect, const SidebarRowLook& look,
                     const QPalette& palette);
// "No diagrams found" at a depth, and the list's "No matches".
void paintSidebarNote(QPainter& painter, const QRect& rect, int depth, const QString& text,
                      const QPalette& palette, bool centred);
// The symbol alone, as the name field's row shows it.
void paintSidebarSymbol(QPainter& painter, const QRect& rect, SidebarRowLook::Symbol symbol, bool filled,
                        const QColor& color);
// Where the name field goes in a row of this depth.
QRect sidebarTitleRect(const QRect& rect, int depth);
// The help text at pos: the dot's, the badge's, the pin's, else the row's own.
QString sidebarRowHelp(const QRect& rect, const SidebarRowLook& look, const QPoint& pos);

} // namespace tarlo
