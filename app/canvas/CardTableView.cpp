/*
 * Keeps one interactive layer over a card whose drawing is a table with columns, made, refreshed
 * or deleted by sync, while a coordinator set before the layer exists is remembered for it.
 */
#include "app/canvas/CardTableView.h"

namespace tarlo {

CardTableView::CardTableView(QGraphicsObject* card, std::function<void()> resized)
    : card_(card), resized_(std::move(resized)) {}

bool CardTableView::sync(const LaidOutDiagram* drawn, const std::function<DiagramGestures()>& gestures,
                         ColorScheme scheme, bool commentMode, QPointF at) {
    if (!drawn || !drawn->table || drawn->table->data->columns.empty()) {
        if (!view_) return false;
        delete view_;
        view_ = nullptr;
        // The removal counts as a change; false is returned only when there was no layer either.
        return true;
    }
    if (!view_) {
        view_ = new MarkdownTableInteractionView(card_);
        view_->setZValue(2); // header cells and the restore button over the hover toolbar
        QObject::connect(view_, &MarkdownTableInteractionView::viewStateChanged, card_, resized_);
    }
    // Asked for at each sync, so the layer gets the current callbacks rather than those from when
    // it was made.
    DiagramGestures g = gestures();
    view_->setPos(at);
    view_->setCoordinator(coordinator_);
    view_->setColorScheme(scheme);
    // In comment mode the layer takes neither clicks nor hover, leaving both to the items beneath.
    view_->setAcceptedMouseButtons(commentMode ? Qt::NoButton : Qt::LeftButton | Qt::RightButton);
    view_->setAcceptHoverEvents(!commentMode);
    view_->setTable(*drawn->table,
                    {g.onTableCellEdited, g.onTableCellColorChanged, g.onTableColumnWidthsChanged,
                     g.onTableRowAppended, g.onTableRowInserted, g.onTableRowDeleted, g.onTableLinkOpened});
    return true;
}

void CardTableView::place(QPointF at) {
    if (view_) view_->setPos(at);
}

void CardTableView::setCoordinator(MarkdownTableSelectionCoordinator* coordinator) {
    coordinator_ = coordinator;
    if (view_) view_->setCoordinator(coordinator);
}

} // namespace tarlo
