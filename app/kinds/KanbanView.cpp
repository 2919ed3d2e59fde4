/*
 * Draws a kanban board in two passes, all column panels with their titles first and then all
 * cards, so that cards lie over the panels. Positions and line breaks come ready from the layout;
 * the code here picks colours, divides each card's text frame into rows and places the ticket and
 * assignee. Without a layout or columns it draws a placeholder and stops.
 */
#include "app/kinds/KanbanView.h"

#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/diagram/KindText.h"
#include "app/diagram/QtGeometry.h"
#include "charts/ChartPalette.h"

#include <QPainter>

namespace tarlo {

namespace {

constexpr double kStripe = 4;

// The palette colour of a priority: red, orange, blue, then teal for the least urgent.
std::optional<QColor> priorityColor(const std::optional<std::string>& priority, bool dark) {
    if (!priority) return std::nullopt;
    // The match is exact, so any other text, even "high" in lower case, gets index 6. Only a
    // missing priority leaves the card without a stripe.
    const int64_t index = *priority == "Very High" ? 5 : *priority == "High" ? 2 : *priority == "Low" ? 0 : 6;
    return ChartPalette::color(index, dark);
}

} // namespace

void drawKanbanView(QPainter& p, const LaidOutDiagram& laid, const KindEnv& env) {
    if (!laid.kanbanLayout || laid.kanbanLayout->columns.empty()) {
        drawPlaceholder(p, QRectF(0, 0, laid.bounds.size.width, laid.bounds.size.height), "No columns",
                        env.a.secondary, true);
        return;
    }
    const LaidOutKanban& board = *laid.kanbanLayout;
    const QFont title = diagramFont(12, FontWeight::semibold), text = measuredFont(MeasuredFont::nodeBody),
                meta = diagramFont(11);
    p.save();
    for (const LaidOutKanbanColumn& column : board.columns) {
        p.setPen(linePen(withAlpha(env.a.secondary, 0.25), 1));
        p.setBrush(withAlpha(env.a.secondary, 0.06));
        p.drawRoundedRect(qrect(column.frame), 8, 8);
        drawLine(p, qrect(column.titleFrame), column.title, title, env.a.primary,
                 Qt::AlignLeft | Qt::AlignVCenter);
    }
    for (const LaidOutKanbanCard& card : board.cards) {
        const QRectF box = qrect(card.frame);
        p.setPen(linePen(withAlpha(env.a.secondary, 0.35), 1));
        p.setBrush(env.a.textBackground);
        p.drawRoundedRect(box, 6, 6);
        if (const auto stripe = priorityColor(card.card.priority, env.dark())) {
            p.setPen(Qt::NoPen);
            p.setBrush(*stripe);
            // The stripe stops 4 units short of the card's top and bottom, clear of its rounded
            // corners: a card 60 tall gets a stripe 52 tall.
            p.drawRoundedRect(QRectF(box.left() + 1, box.top() + 4, kStripe, box.height() - 8), 2, 2);
        }
        const QRectF lines = qrect(card.textFrame);
        // Lines share the text frame's height equally, so 3 lines in 48 units get 16 each. A card
        // with no lines skips the division by zero.
        const double pitch = card.lines.empty() ? lines.height() : lines.height() / double(card.lines.size());
        for (size_t i = 0; i < card.lines.size(); ++i)
            drawLine(p, QRectF(lines.left(), lines.top() + double(i) * pitch, lines.width(), pitch),
                     card.lines[i], text, env.a.primary, Qt::AlignLeft | Qt::AlignVCenter);
        if (!card.metaFrame) continue;
        const QRectF row = qrect(*card.metaFrame);
        // Ticket and assignee share one row, aligned to opposite ends, and either may be missing.
        if (card.card.ticket)
            drawLine(p, row, *card.card.ticket, meta, card.link ? env.a.accent : env.a.secondary,
                     Qt::AlignLeft | Qt::AlignVCenter);
        if (card.card.assigned)
            drawLine(p, row, *card.card.assigned, meta, env.a.secondary, Qt::AlignRight | Qt::AlignVCenter);
    }
    p.restore();
}

} // namespace tarlo
