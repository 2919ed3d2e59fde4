/*
 * Paints a small round badge for a hint and gives the side length that goes with it. The hint's
 * target picks one of three symbols, which is drawn in the text background colour over a disc in
 * the secondary colour, all scaled from one design size.
 */
#include "app/diagram/HintBadgeGlyph.h"

#include "app/diagram/DrawingStyle.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <filesystem>

namespace tarlo {

namespace {

enum class Symbol { info, document, code };

// Only the last path component's extension counts, whatever its case: docs/Notes.MD is a document,
// src/main.cpp is not.
bool namesDocument(const std::string& target) {
    std::string name = std::filesystem::path(target).filename().string();
    if (name.size() >= 9 && name.compare(name.size() - 9, 9, ".tarlo.md") == 0) return true;
    std::string ext = std::filesystem::path(name).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".md";
}

Symbol symbolOf(const Hint& hint) {
    if (!hint.target) return Symbol::info;
    return namesDocument(*hint.target) ? Symbol::document : Symbol::code;
}

} // namespace

double hintBadgeSide(bool compact) {
    return compact ? 18 : 24;
}

void drawHintBadgeGlyph(QPainter& p, QPointF c, const Hint& hint, bool compact, const Appearance& a) {
    double symbol = compact ? 12 : 16, r = symbol / 2;
    Symbol kind = symbolOf(hint);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The backing disc fills the cut-outs of the symbol.
    p.setPen(Qt::NoPen);
    p.setBrush(a.textBackground);
    // One point larger in radius than the coloured disc, so a ring of background stays round it:
    // 18 points across in a full badge, 14 in a compact one.
    p.drawEllipse(c, r + 1, r + 1);
    p.setBrush(a.secondary);
    p.drawEllipse(c, r, r);
    QColor ink = a.textBackground;
    // This is 1 for a full badge and 0.75 for a compact one, where the 1.8 stem becomes 1.35.
    double s = r / 8; // glyph unit: the strokes below are designed on a 16-point disc
    switch (kind) {
    case Symbol::info:
        // The dot relies on the pen still being off; the stem's pen is set only afterwards.
        p.setBrush(ink);
        p.drawEllipse(QPointF(c.x(), c.y() - 3.6 * s), 1.1 * s, 1.1 * s);
        p.setPen(linePen(ink, 1.8 * s, Qt::RoundCap));
        p.drawLine(QPointF(c.x(), c.y() - 0.8 * s), QPointF(c.x(), c.y() + 4 * s));
        break;
    case Symbol::document: {
        p.setPen(linePen(ink, 1.6 * s, Qt::RoundCap, Qt::RoundJoin));
        p.drawLine(QPointF(c.x() - 3 * s, c.y() + 3 * s), QPointF(c.x() + 3 * s, c.y() - 3 * s));
        QPainterPath head;
        head.moveTo(c.x() - 1 * s, c.y() - 3 * s);
        head.lineTo(c.x() + 3 * s, c.y() - 3 * s);
        head.lineTo(c.x() + 3 * s, c.y() + 1 * s);
        // The secondary brush is still set and would fill the open head as a triangle, hiding the
        // shaft's end.
        p.setBrush(Qt::NoBrush);
        p.drawPath(head);
        break;
    }
    case Symbol::code: {
        p.setPen(linePen(ink, 1.4 * s, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        QPainterPath glyph;
        glyph.moveTo(c.x() - 2.5 * s, c.y() - 2.5 * s);
        glyph.lineTo(c.x() - 5 * s, c.y());
        glyph.lineTo(c.x() - 2.5 * s, c.y() + 2.5 * s);
        glyph.moveTo(c.x() + 2.5 * s, c.y() - 2.5 * s);
        glyph.lineTo(c.x() + 5 * s, c.y());
        glyph.lineTo(c.x() + 2.5 * s, c.y() + 2.5 * s);
        glyph.moveTo(c.x() + 1 * s, c.y() - 3 * s);
        glyph.lineTo(c.x() - 1 * s, c.y() + 3 * s);
        p.drawPath(glyph);
        break;
    }
    }
    p.restore();
}

} // namespace tarlo
