/*
 * Paints a laid-out diff panel by panel. drawDiffContent either writes a short notice or hands the
 * layout to a DiffPainter, which clips to each file's rounded frame and paints the cells that meet
 * it. Each cell gets a background by kind, then its highlights, line numbers, marker and text, so
 * later layers lie on top of earlier ones. The text of the cells goes through drawLine, which
 * turns a vertical centre into a baseline.
 */
#include "app/diagram/DiffContentView.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/NodeOutlinePath.h"
#include "app/diagram/QtGeometry.h"

#include <QPainter>

namespace tarlo {

namespace {

// Says which part of the text lies on the given x: its left end, its right end or its middle.
enum class Anchor { leading, trailing, centre };

// One unwrapped line whose vertical centre is at y.
void drawLine(QPainter& p, const QString& text, const QFont& font, const QColor& color, QPointF at,
              Anchor anchor) {
    // Measuring against the painter's own device keeps the width in step with what is drawn there,
    // which trailing and centred text depend on.
    QFontMetricsF m(font, p.device());
    double w = m.horizontalAdvance(text);
    double x = anchor == Anchor::leading ? at.x() : anchor == Anchor::trailing ? at.x() - w : at.x() - w / 2;
    p.setFont(font);
    p.setPen(color);
    // drawText wants the baseline, so half the height goes up to the top of the line and the
    // ascent comes back down. With a height of 14, an ascent of 11 and y at 100, the baseline is
    // 104.
    p.drawText(QPointF(x, at.y() - m.height() / 2 + m.ascent()), text);
}

// Lives for one draw call and holds references only, so the layout, theme and appearance must
// outlast it. The colours below are initialised from theme and a, which therefore have to be
// declared before them.
struct DiffPainter {
    QPainter& p;
    const LaidOutDiff& diff;
    const TarloTheme& theme;
    const Appearance& a;
    QColor green = theme.color("green", a.scheme).value_or(a.green);
    QColor red = theme.color("red", a.scheme).value_or(a.red);
    bool dark = a.scheme == ColorScheme::dark;

    void numberAt(int64_t n, double x, double y) {
        drawLine(p, QString::number(n), diagramFont(10.5, FontWeight::regular, true),
                 withAlpha(a.secondary, 0.85), {x, y}, Anchor::trailing);
    }

    void cell(const LaidOutDiffCell& c) {
        QRectF f = qrect(c.frame);
        if (std::optional<QColor> bg = diffCellBackground(c.kind, theme, a)) p.fillRect(f, *bg);
        double midY = f.center().y();
        QString text = qtext(c.text);
        switch (c.kind) {
        case DiffCellKind::fileHeader: {
            drawLine(p, text, diagramFont(12, FontWeight::semibold, true), a.primary, {c.textX, midY},
                     Anchor::leading);
            // A missing count is taken as 0, and a header with no changed lines shows no counts.
            int64_t add = c.additions.value_or(0), del = c.deletions.value_or(0);
            if (add + del > 0) {
                QFont font = diagramFont(11, FontWeight::medium, true);
                QString plus = add > 0 ? QStringLiteral("+%1").arg(add) : QString();
                // The two leading spaces are the gap between the counts. They belong to the minus
                // text, so its measured width already contains the gap.
                QString minus =
                    del > 0 ? QString(add > 0 ? "  " : "") + QChar(0x2212) + QString::number(del) : QString();
                QFontMetricsF m(font, p.device());
                double right = f.right() - 12;
                drawLine(p, minus, font, red, {right, midY}, Anchor::trailing);
                // The plus count ends where the minus text begins. With right at 488 and a minus
                // text 30 wide, it ends at 458; with no deletions the width is 0 and it ends at
                // 488.
                drawLine(p, plus, font, green, {right - m.horizontalAdvance(minus), midY}, Anchor::trailing);
            }
            p.fillRect(QRectF(f.left(), f.bottom() - 1, f.width(), 1), withAlpha(a.secondary, 0.15));
            break;
        }
        case DiffCellKind::hunkHeader:
            drawLine(p, text, diagramFont(11, FontWeight::regular, true), withAlpha(a.secondary, 0.8),
                     {c.textX, midY}, Anchor::leading);
            break;
        case DiffCellKind::collapsed:
            drawLine(p, text, diagramFont(11), a.secondary, f.center(), Anchor::centre);
            break;
        case DiffCellKind::empty: break;
        case DiffCellKind::context:
        case DiffCellKind::add:
        case DiffCellKind::remove: {
            QColor mark = c.kind == DiffCellKind::add ? green : red;
            for (const Rect& h : c.highlights)
                p.fillPath(roundedRectPath(qrect(h), 2), withAlpha(mark, dark ? 0.38 : 0.28));
            if (c.oldNumber) numberAt(*c.oldNumber, f.left() + diff.gutterWidth - 9, midY);
            // Numbers end 9 short of their gutter's right edge. With a gutter of 40, the old
            // number ends at 31; the new one also ends at 31 in a split diff, but at 71 in a
            // unified one, where it has a second gutter.
            if (c.newNumber)
                numberAt(*c.newNumber, f.left() + (diff.isSplit ? 1 : 2) * diff.gutterWidth - 9, midY);
            if (c.markerX && c.kind != DiffCellKind::context)
                drawLine(p, c.kind == DiffCellKind::add ? QStringLiteral("+") : QString(QChar(0x2212)),
                         diagramFont(12, FontWeight::semibold, true), mark, {*c.markerX, midY},
                         Anchor::leading);
            if (!text.isEmpty())
                drawLine(p, text, measuredFont(MeasuredFont::diffCode), a.primary, {c.textX, midY},
                         Anchor::leading);
            break;
        }
        }
    }

    void files() {
        // Every cell is tested against each panel, so the cells need no grouping by file.
        for (const Rect& fileRect : diff.fileFrames) {
            QRectF F = qrect(fileRect);
            QPainterPath panel = roundedRectPath(F, 8);
            p.save();
            // Intersecting keeps a clip the caller may have set, and the rounded path stops square
            // cell backgrounds from filling the corners.
            p.setClipPath(panel, Qt::IntersectClip);
            p.fillRect(F, a.textBackground);
            for (const LaidOutDiffCell& c : diff.cells)
                if (qrect(c.frame).intersects(F)) cell(c);
            // Separator positions count from the panel's left edge, and the lines start below the
            // file header.
            for (double x : diff.separatorXs)
                p.fillRect(QRectF(F.left() + x - 0.5, F.top() + diff.headerHeight, 1,
                                  F.height() - diff.headerHeight),
                           withAlpha(a.secondary, 0.12));
            // The clip must be gone before the outline is drawn, or the outer half of the border
            // would be cut off.
            p.restore();
            p.setPen(linePen(withAlpha(a.secondary, 0.25), 1));
            p.setBrush(Qt::NoBrush);
            p.drawPath(panel);
        }
    }
};

} // namespace

std::optional<QColor> diffCellBackground(DiffCellKind kind, const TarloTheme& theme, const Appearance& a) {
    bool dark = a.scheme == ColorScheme::dark;
    switch (kind) {
    case DiffCellKind::fileHeader: return withAlpha(a.secondary, 0.07);
    case DiffCellKind::hunkHeader: return withAlpha(a.secondary, 0.05);
    case DiffCellKind::context: return std::nullopt;
    case DiffCellKind::add:
        return withAlpha(theme.color("green", a.scheme).value_or(a.green), dark ? 0.17 : 0.12);
    case DiffCellKind::remove:
        return withAlpha(theme.color("red", a.scheme).value_or(a.red), dark ? 0.17 : 0.12);
    case DiffCellKind::collapsed: return withAlpha(a.secondary, 0.04);
    case DiffCellKind::empty: return withAlpha(a.secondary, 0.05);
    }
    return std::nullopt;
}

void drawDiffContent(QPainter& p, const LaidOutDiagram& laid, const TarloTheme& theme, const Appearance& a) {
    if (!laid.diff || laid.diff->cells.empty()) {
        drawText(p,
                 QRectF(0, 0, std::max(1.0, laid.bounds.size.width), std::max(1.0, laid.bounds.size.height)),
                 "No changes", diagramFont(12), a.secondary, Qt::AlignLeft | Qt::AlignTop, 1);
        return;
    }
    p.save();
    DiffPainter{p, *laid.diff, theme, a}.files();
    p.restore();
}

} // namespace tarlo
