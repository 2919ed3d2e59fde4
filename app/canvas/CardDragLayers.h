#pragma once
// The drag layers over a card's drawing: made by the diagram's kind and the gestures offered,
// stacked bottom to top (node, group, edge label, mind map, journey, timeline, sequence, member
// row, edge end, Gantt, quadrant), fed the layout and what is held, and given the pointer by the
// arbiter. Their reports go through the gestures of the moment, which carry the current body line.

#include "app/canvas/DiagramGestures.h"
#include "app/canvas/HeldElements.h"
#include "app/drag/DragLayer.h"
#include "app/theme/ColorScheme.h"
#include "app/theme/TarloTheme.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <QPointer>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QGraphicsObject;

namespace tarlo {

class CardDragLayers {
  public:
    struct Host {
        QGraphicsObject* card;                     // the layers' parent
        std::function<DiagramGestures()> gestures; // those of the moment; none once the card is gone
        QPointer<HeldElements> held;
        std::function<QPointF(Point)> toCanvas; // a drawing point, in the canvas content's units
        std::function<void()> changed;          // a layer's drawing changed
    };
    explicit CardDragLayers(Host host);

    // Keeps the layers the drawing calls for (none without one), fed a new layout when serial
    // changed.
    void sync(const LaidOutDiagram* drawn, int64_t serial, const TarloTheme& theme, ColorScheme scheme);
    bool synced() const { return synced_; }
    const std::vector<DragLayer*>& layers() const { return arbiter_.layers(); }
    template <class Layer> Layer* layer() const {
        for (DragLayer* layer : arbiter_.layers())
            if (auto* l = dynamic_cast<Layer*>(layer)) return l;
        return nullptr;
    }
    // The layers sit over the drawing's top left corner.
    void place(QPointF drawingAt);
    // What is held changed.
    void heldChanged();

    // Pointer routing, in scene coordinates; true where a layer took the event.
    bool press(QPointF scenePos);
    bool move(QPointF scenePos);
    bool release(QPointF scenePos);
    bool doubleClick(QPointF scenePos);
    void abandon();
    void hover(std::optional<QPointF> scenePos);
    // The cursor of the movable handle under a point.
    std::optional<Qt::CursorShape> cursorAt(QPointF scenePos) const;
    // The commands of the handle under a point, which replace the card's menu.
    std::vector<HandleCommand> commandsAt(QPointF scenePos) const;

    // Elements a layer moves or previews, which the drawing leaves out.
    std::set<std::string> hidden() const;
    // A layer's preview shows in place of the whole drawing.
    bool hidesDrawing() const;

  private:
    Host host_;
    DragArbiter arbiter_;
    std::optional<DragArbiter::Route> grabbed_; // the handle a press went to
    int64_t serial_ = -1;                       // the layout the layers have
    bool synced_ = false;
};

} // namespace tarlo
