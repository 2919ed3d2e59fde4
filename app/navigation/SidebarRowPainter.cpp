/*
 * Paints one sidebar row, or a note in place of a row, and finds the tooltip for a point in a row.
 * The functions keep no state: everything comes from the rectangle, the look and the palette
 * passed in. Painting and tooltips both take their rectangles from layOut, so what is hovered
 * matches what is drawn as long as both get the same rectangle and look. The public painting
 * functions save and restore the painter, while the local helpers change its pen and brush and
 * leave them changed.
 */
#include "app/navigation/SidebarRowPainter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

#include <cmath>

namespace tarlo {

namespace {

// Sizes along the row: leading margin, chevron slot and symbol from the left; trailing margin, pin
// and dot from the right. The symbol, dot and pin are squares.
constexpr int kLeading = 6, kTrailing = 8, kSlot = 12, kSymbol = 16, kSpacing = 4, kDot = 6, kPin = 10;
constexpr int kBadgeMax = 140;

QFont rowCaptionFont(const QFont& base) {
    QFont f = base;
    // A 10-point font becomes 8.2 points; a font sized in pixels reports -1 and falls back to 8.
    f.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.82 : 8);
    return f;
}

QColor secondary(const QPalette& p, bool selected) {
    QColor c = p.color(selected ? QPalette::HighlightedText : QPalette::WindowText);
    c.setAlphaF(selected ? 0.85f : 0.55f);
    return c;
}

QColor tertiary(const QPalette& p, bool selected) {
    QColor c = p.color(selected ? QPalette::HighlightedText : QPalette::WindowText);
    c.setAlphaF(selected ? 0.7f : 0.4f);
    return c;
}

struct RowParts {
    QRect slot, symbol, title, dot, badge, pin;
};

QString badgeText(const GitRepo::Info& repo) {
    return repo.branch ? QString::fromStdString(*repo.branch) : QString();
}

// Places fixed parts from the left and optional ones from the right, and the title gets what
// remains. For a rectangle at x 0, 200 wide, at depth 0, the slot starts at 6, the symbol at 22
// and the title at 42. The right edge is 199 - 8 = 191; a pin moves it to 177, a badge without a
// branch to 161 and a dot to 151, leaving the title 109. Parts that are off keep a null rectangle,
// so test the flag before using one.
RowParts layOut(const QRect& rect, const SidebarRowLook& look) {
    RowParts parts;
    int x = rect.left() + kLeading + look.depth * kSidebarIndent;
    int cy = rect.center().y();
    // The slot is reserved even for rows without a chevron, so symbols and titles line up at equal
    // depth.
    parts.slot = QRect(x, rect.top(), kSlot, rect.height());
    x += kSlot + kSpacing;
    parts.symbol = QRect(x, cy - kSymbol / 2, kSymbol, kSymbol);
    x += kSymbol + kSpacing;
    int right = rect.right() - kTrailing;
    if (look.isPinned) {
        parts.pin = QRect(right - kPin, cy - kPin / 2, kPin, kPin);
        right -= kPin + kSpacing;
    }
    if (look.repo) {
        // Measured in the application's default font because no painter is at hand here; painting
        // and tooltips thus get the same badge width. The 12 holds the glyph and the 3 is the gap
        // before the name, so the name starts at 15, as paintSidebarRow expects. The cap leaves it
        // at most 125.
        QFontMetrics fm(rowCaptionFont(QFont()));
        int width = 12 + (look.repo->branch ? 3 + fm.horizontalAdvance(badgeText(*look.repo)) : 0);
        width = std::min(width, kBadgeMax);
        parts.badge = QRect(right - width, rect.top(), width, rect.height());
        right -= width + kSpacing;
    }
    if (look.showsUnseenDot) {
        parts.dot = QRect(right - kDot, cy - kDot / 2, kDot, kDot);
        right -= kDot + kSpacing;
    }
    parts.title = QRect(x, rect.top(), std::max(0, right - x), rect.height());
    return parts;
}

void chevron(QPainter& p, const QRect& slot, bool down, const QColor& color) {
    QPointF c = slot.center() + QPointF(0.5, 0.5);
    QPainterPath path;
    if (down) {
        path.moveTo(c + QPointF(-3.5, -1.75));
        path.lineTo(c + QPointF(0, 1.75));
        path.lineTo(c + QPointF(3.5, -1.75));
    } else {
        path.moveTo(c + QPointF(-1.75, -3.5));
        path.lineTo(c + QPointF(1.75, 0));
        path.lineTo(c + QPointF(-1.75, 3.5));
    }
    p.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// A trunk with a curve joining it from the right. The filled dot sits at the side end, or at the
// foot of the trunk when pull is set, which paintSidebarRow does for a repository without a
// branch.
void branchGlyph(QPainter& p, const QRectF& r, const QColor& color, bool pull) {
    p.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    QPointF top(r.left() + 3, r.top() + 2), bottom(r.left() + 3, r.bottom() - 2);
    QPointF side(r.right() - 2, r.top() + 4);
    p.drawLine(top, bottom);
    QPainterPath arc;
    arc.moveTo(side);
    arc.quadTo(QPointF(side.x(), r.center().y() + 1), QPointF(top.x(), r.center().y() + 3));
    p.drawPath(arc);
    p.setBrush(color);
    p.drawEllipse(pull ? bottom : side, 1.4, 1.4);
}

} // namespace

void paintSidebarSymbol(QPainter& p, const QRect& rect, SidebarRowLook::Symbol symbol, bool filled,
                        const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A 16 by 16 rectangle leaves 13 by 11 for the drawing, and the shapes below are fitted to
    // that.
    QRectF r = QRectF(rect).adjusted(1.5, 2.5, -1.5, -2.5);
    p.setPen(QPen(color, 1.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(filled ? QBrush(color) : QBrush(Qt::NoBrush));
    switch (symbol) {
    case SidebarRowLook::Symbol::folder: {
        QPainterPath path;
        path.moveTo(r.left(), r.bottom());
        path.lineTo(r.left(), r.top());
        path.lineTo(r.left() + r.width() * 0.38, r.top());
        path.lineTo(r.left() + r.width() * 0.5, r.top() + 2);
        path.lineTo(r.right(), r.top() + 2);
        path.lineTo(r.right(), r.bottom());
        path.closeSubpath();
        p.drawPath(path);
        break;
    }
    case SidebarRowLook::Symbol::markdownDocument: {
        QRectF page = r.adjusted(2, -1, -2, 1);
        p.drawRoundedRect(page, 1.5, 1.5);
        QColor ink = filled ? QColor(255, 255, 255) : color;
        p.setPen(QPen(ink, 1.0));
        for (int i = 0; i < 3; ++i) {
            qreal y = page.top() + 3 + i * 3;
            p.drawLine(QPointF(page.left() + 2.5, y), QPointF(page.right() - 2.5, y));
        }
        break;
    }
    case SidebarRowLook::Symbol::tarloDocument: {
        // Three stacked sheets: the back two show their top and left edges, the front one whole.
        qreal w = r.width() - 4, h = r.height() - 3.6;
        for (int k = 0; k < 2; ++k) {
            QPointF corner(r.left() + k * 2, r.top() + k * 1.8);
            p.drawPolyline(QPolygonF{corner + QPointF(0, h - 1.5), corner, corner + QPointF(w - 1.5, 0)});
        }
        p.drawRoundedRect(QRectF(r.left() + 4, r.top() + 3.6, w, h), 1.5, 1.5);
        break;
    }
    case SidebarRowLook::Symbol::star: {
        QPainterPath star;
        QPointF c = r.center();
        // For the 13 by 11 area, the points reach 11 / 2 + 1 = 6.5 from the centre and the notches
        // 2.925.
        qreal outer = std::min(r.width(), r.height()) / 2 + 1, inner = outer * 0.45;
        for (int i = 0; i < 10; ++i) {
            // Ten corners, 36 degrees apart, start straight up, since y grows downwards; even ones
            // are points and odd ones notches.
            qreal a = -M_PI / 2 + i * M_PI / 5;
            qreal radius = i % 2 ? inner : outer;
            QPointF pt = c + QPointF(std::cos(a) * radius, std::sin(a) * radius);
            i == 0 ? star.moveTo(pt) : star.lineTo(pt);
        }
        star.closeSubpath();
        p.drawPath(star);
        break;
    }
    }
    p.restore();
}

// The left edge repeats the sum in layOut, so a change to the spacing there must be made here too.
// The width ignores the pin, badge and dot: a 200-wide row at depth 0 gives 149 even when they are
// shown.
QRect sidebarTitleRect(const QRect& rect, int depth) {
    int x = rect.left() + kLeading + depth * kSidebarIndent + kSlot + kSpacing + kSymbol + kSpacing;
    return QRect(x, rect.top() + 2, rect.right() - kTrailing - x, rect.height() - 4);
}

void paintSidebarRow(QPainter& p, const QRect& rect, const SidebarRowLook& look, const QPalette& palette) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QColor accent = palette.color(QPalette::Highlight);
    if (look.isTargeted) {
        QColor tint = accent;
        tint.setAlphaF(0.15f);
        p.fillRect(rect, tint);
    }
    if (look.isSelected) {
        p.setPen(Qt::NoPen);
        p.setBrush(accent);
        p.drawRoundedRect(QRectF(rect).adjusted(3, 1, -3, -1), 5, 5);
    }
    bool sel = look.isSelected;
    RowParts parts = layOut(rect, look);
    if (look.isExpanded) chevron(p, parts.slot, *look.isExpanded, secondary(palette, sel));
    // On a selected row the accent would vanish against the accent background, so an unseen symbol
    // takes the highlighted text colour; the dot below follows the same rule.
    QColor symbolColor =
        look.isUnseen ? (sel ? palette.color(QPalette::HighlightedText) : accent) : secondary(palette, sel);
    paintSidebarSymbol(p, parts.symbol, look.symbol, look.isUnseen, symbolColor);
    if (!look.isEditing) {
        p.setPen(palette.color(sel ? QPalette::HighlightedText : QPalette::WindowText));
        QFontMetrics fm(p.font());
        // Must come before the badge, which sets the smaller caption font on the painter.
        p.drawText(parts.title, Qt::AlignVCenter | Qt::AlignLeft,
                   fm.elidedText(QString::fromStdString(look.title), Qt::ElideMiddle, parts.title.width()));
    }
    if (look.showsUnseenDot) {
        p.setPen(Qt::NoPen);
        p.setBrush(sel ? palette.color(QPalette::HighlightedText) : accent);
        p.drawEllipse(parts.dot);
    }
    QFont caption = rowCaptionFont(p.font());
    if (look.repo) {
        QColor ink = tertiary(palette, sel);
        QRectF glyph(parts.badge.left(), parts.badge.center().y() - 5, 10, 10);
        branchGlyph(p, glyph, ink, !look.repo->branch);
        if (look.repo->branch) {
            p.setFont(caption);
            p.setPen(ink);
            QRect text = parts.badge.adjusted(15, 0, 0, 0);
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft,
                       QFontMetrics(caption).elidedText(QString::fromStdString(*look.repo->branch),
                                                        Qt::ElideRight, text.width()));
        }
    }
    if (look.isPinned) {
        // A pin: a round head on a short needle.
        QColor ink = tertiary(palette, sel);
        // In the 10 by 10 square, the head covers 0 to 7 from the top and the needle runs from 5
        // to 11, so the two overlap without a gap.
        QRectF r = parts.pin;
        p.setPen(QPen(ink, 1.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(r.center().x(), r.center().y()), QPointF(r.center().x(), r.bottom() + 1));
        p.setPen(Qt::NoPen);
        p.setBrush(ink);
        p.drawEllipse(QRectF(r.left() + 1.5, r.top(), r.width() - 3, r.width() - 3));
    }
    p.restore();
}

void paintSidebarNote(QPainter& p, const QRect& rect, int depth, const QString& text, const QPalette& palette,
                      bool centred) {
    p.save();
    QFont f = centred ? p.font() : rowCaptionFont(p.font());
    p.setFont(f);
    p.setPen(centred ? secondary(palette, false) : tertiary(palette, false));
    QRect r = rect.adjusted(kLeading + depth * kSidebarIndent, 0, -kTrailing, 0);
    p.drawText(r, Qt::AlignVCenter | (centred ? Qt::AlignHCenter : Qt::AlignLeft), text);
    p.restore();
}

// pos must be in the same coordinates as rect. The small dot and pin get 3 extra on each side,
// making the dot's target 12 wide instead of 6. When the two are neighbours these margins overlap
// slightly, and the dot, tested first, wins.
QString sidebarRowHelp(const QRect& rect, const SidebarRowLook& look, const QPoint& pos) {
    RowParts parts = layOut(rect, look);
    if (look.showsUnseenDot && parts.dot.adjusted(-3, -3, 3, 3).contains(pos))
        return QStringLiteral("Contains changed documents you haven't viewed");
    if (look.repo && parts.badge.contains(pos)) return QString::fromStdString(GitRepo::helpText(*look.repo));
    if (look.isPinned && parts.pin.adjusted(-3, -3, 3, 3).contains(pos)) return QStringLiteral("Pinned");
    return QString::fromStdString(look.help);
}

} // namespace tarlo
