#pragma once
// A table card's interactive layer over its drawing, on screen only: its edits leave through the
// card's gestures, its selection through the page's coordinator.

#include "app/canvas/DiagramGestures.h"
#include "app/tables/TableInteractionView.h"
#include "app/theme/ColorScheme.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <QPointer>

#include <functional>

class QGraphicsObject;

namespace tarlo {

class CardTableView {
  public:
    // resized runs when the layer's frame changed (a ghost row, live widths).
    CardTableView(QGraphicsObject* card, std::function<void()> resized);

    // Keeps the layer while the drawing (none off screen) is a table with columns, fed the
    // gestures of the moment; false when there was nothing to keep or remove.
    bool sync(const LaidOutDiagram* drawn, const std::function<DiagramGestures()>& gestures,
              ColorScheme scheme, bool commentMode, QPointF at);
    void place(QPointF at);
    MarkdownTableInteractionView* view() const { return view_; }
    void setCoordinator(MarkdownTableSelectionCoordinator* coordinator);

  private:
    QGraphicsObject* card_;
    std::function<void()> resized_;
    MarkdownTableInteractionView* view_ = nullptr;
    QPointer<MarkdownTableSelectionCoordinator> coordinator_;
};

} // namespace tarlo
