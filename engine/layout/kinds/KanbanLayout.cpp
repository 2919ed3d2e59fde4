/*
 * Stacks cards from top to bottom in fixed-width columns and sizes the board to the tallest one. A
 * running y moves down each column as its cards are measured, while the lowest foot seen so far is
 * kept. Only after the last column can that shared height be written into the column frames.
 */
#include "engine/layout/kinds/KanbanLayout.h"

#include <algorithm>

namespace tarlo::DiagramLayout {

LaidOutDiagram layoutKanban(const Diagram& diagram, const LayoutContext& context) {
    LaidOutDiagram out;
    out.kind = DiagramKind::kanban;
    out.title = diagram.title;
    const KanbanData board = diagram.kanban.value_or(KanbanData{});
    LaidOutKanban laid;
    const double cardWidth = kKanbanColumnWidth - 2 * kKanbanInset;
    const double textWidth = cardWidth - 2 * kKanbanCardPadding;
    const double lineHeight = context.measurer.lineHeight(MeasuredFont::nodeBody);
    double tallest = kKanbanTitleHeight + kKanbanInset;
    for (size_t c = 0; c < board.columns.size(); ++c) {
        const KanbanColumn& column = board.columns[c];
        const double x = static_cast<double>(c) * (kKanbanColumnWidth + kKanbanColumnGap);
        laid.columns.push_back(
            {column.title,
             {{x, 0}, {kKanbanColumnWidth, 0}},
             {{x + kKanbanInset, 0}, {kKanbanColumnWidth - 2 * kKanbanInset, kKanbanTitleHeight}}});
        double y = kKanbanTitleHeight;
        for (const KanbanCard& card : column.cards) {
            LaidOutKanbanCard placed{card};
            for (const TextLine& line : context.measurer.lines(card.text, MeasuredFont::nodeBody, textWidth))
                placed.lines.push_back(card.text.substr(line.begin, line.end - line.begin));
            // A card without text still gets the height of one line. The cap limits the frame's
            // height only; placed.lines keeps its full list.
            const double textHeight = std::min(
                kMaxTextHeight, lineHeight * static_cast<double>(std::max<size_t>(1, placed.lines.size())));
            const double left = x + kKanbanInset;
            placed.textFrame = {{left + kKanbanCardPadding, y + kKanbanCardPadding}, {textWidth, textHeight}};
            double height = 2 * kKanbanCardPadding + textHeight;
            if (card.ticket || card.assigned) {
                // The strip starts half a padding above the foot of the text part: text of 20
                // makes a height of 40, the strip runs from 35 to 51, and the card ends at 56.
                placed.metaFrame = Rect{{left + kKanbanCardPadding, y + height - kKanbanCardPadding / 2},
                                        {textWidth, kKanbanMetaHeight}};
                height += kKanbanMetaHeight;
            }
            placed.frame = {{left, y}, {cardWidth, height}};
            placed.link = kanbanTicketLink(board, card);
            laid.cards.push_back(std::move(placed));
            y += height + kKanbanCardGap;
        }
        // y already includes the gap after the last card, which is taken back here. One card of 40
        // gives 30 + 40 + 8 + 8 - 8 = 78; an empty column gives 38.
        tallest = std::max(tallest, y + kKanbanInset - (column.cards.empty() ? 0 : kKanbanCardGap));
    }
    for (LaidOutKanbanColumn& column : laid.columns) column.frame.size.height = tallest;
    out.bounds =
        board.columns.empty()
            ? Rect{{0, 0}, {240, 80}}
            : Rect{{0, 0},
                   {static_cast<double>(board.columns.size()) * (kKanbanColumnWidth + kKanbanColumnGap) -
                        kKanbanColumnGap,
                    tallest}};
    out.kanbanLayout = std::move(laid);
    return out;
}

} // namespace tarlo::DiagramLayout
