#pragma once
// A diagram block shown as a card: an optional header (title and subtitle) above the drawing,
// drawn from the zoom-step images of CachedCard. The card wires the classes that do its jobs: its
// layout (CardLayout), frame (CardChrome), painting (CardDrawing), reported lines
// (CardUnreadLines), hover toolbar and hints (CardOverlays), held drops (HeldElements), gestures
// (DiagramGestures), table layer (CardTableView) and drag layers (CardDragLayers). It offers the
// gestures as the window's capabilities allow (none in comment mode), and copies or saves its
// image from the toolbar and a right-click menu.

#include "app/canvas/CachedCard.h"
#include "app/canvas/CardChrome.h"
#include "app/canvas/CardDragLayers.h"
#include "app/canvas/CardDrawing.h"
#include "app/canvas/CardLayout.h"
#include "app/canvas/CardOverlays.h"
#include "app/canvas/CardTableView.h"
#include "app/canvas/CardUnreadLines.h"
#include "app/canvas/DiagramGestures.h"
#include "app/canvas/DiagramImageActions.h"
#include "app/canvas/HeldElements.h"
#include "app/document/CanvasEdit.h"
#include "app/tables/TableInteractionView.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/model/Diagram.h"

#include <QUrl>
#include <cstdint>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

class QMenu;
class QWidget;

namespace tarlo {

class DiagramHoverToolbar;
class HintBadgeLayer;

class DiagramCard : public CachedCard {
    Q_OBJECT
  public:
    static constexpr double padding = CardChrome::padding;
    static constexpr double tableChromeInset = 20;

    explicit DiagramCard(int blockOffset, QGraphicsItem* parent = nullptr);
    ~DiagramCard() override;

    // A changed diagram lays out again when its layout key changed, and lets go of the elements
    // held at their drop points.
    // The diagram is shared with the document it comes from (see fillBlockCard), not copied.
    void setDiagram(std::shared_ptr<const Diagram> diagram);
    void setDiagram(const Diagram& diagram) { setDiagram(std::make_shared<const Diagram>(diagram)); }
    const Diagram& diagram() const { return *diagram_; }
    const std::optional<LaidOutDiagram>& laidOut() const { return layout_.laid(); }
    // Why the card shows a line of text in place of a drawing (too large, nothing to draw).
    const std::optional<std::string>& notice() const { return layout_.notice(); }
    // A worker lays the diagram out: until it lands the card shows its placeholder at an
    // estimated size (a diagram quick to lay out, or one drawn off screen, lays out at once).
    bool layingOut() const { return layout_.layingOut(); }

    // Where the card sits among the document's diagrams, for present mode and file names.
    struct Placement {
        std::optional<std::string> documentTitle;
        int diagramIndex = 0;
        bool showsPresent = false;
        std::function<void(int diagramIndex)> onPresent;
        std::string fileStem; // the image file's name without extension; empty: from the title
    };
    void setPlacement(Placement placement);

    // The window's edit channel (null: none), the edit kinds gestures may use, comment mode.
    void setEditing(CanvasEditChannel* channel, CanvasEditCapabilities capabilities, bool commentMode);
    bool commentMode() const { return commentMode_; }
    // The gestures the drawing offers now, each sending its edit through the channel.
    DiagramGestures gestures();
    // Elements shown at their drop point until the edited diagram arrives, by id.
    const std::map<std::string, Point>& dragOverrides() const { return held_.overrides(); }
    // Node drops whose position is still being solved.
    int solvesInFlight() const { return held_.solvesInFlight(); }
    // Once a node dropped into or out of a group is drawn at its new laid-out place: how far
    // that place lies from the drop point, in the canvas content's units, taken once; nothing
    // before or after.
    std::optional<QPointF> takeLandingShift();

    // The page's table selection, shared by its table cards (null: each table keeps its own).
    void setTableSelectionCoordinator(MarkdownTableSelectionCoordinator* coordinator) {
        table_.setCoordinator(coordinator);
    }
    // The interactive layer of a table card on screen; null for other kinds and off screen.
    MarkdownTableInteractionView* tableView() const { return table_.view(); }

    // The card's name for image files: its title, else the document's, else its kind's.
    std::string displayTitle() const;
    static const char* kindTitle(DiagramKind kind);
    // A table moves by its 20-point chrome (its cells take the clicks); other kinds anywhere.
    CardDragHandle dragHandle() const;

    void copyImage() const { copyDiagramImage(imageRequest()); }
    void saveImage() const { saveDiagramImage(imageRequest(), proposedImageFile(), displayTitle()); }
    // The file a save proposes: the diagram's file stem, as PNG, in the document's folder.
    QString proposedImageFile() const;
    // "Copy Image" and "Save Image…", built afresh each time.
    QMenu* contextMenu(QWidget* parent) const {
        return diagramImageMenu(imageRequest(), proposedImageFile(), displayTitle(), parent);
    }
    bool toolbarShown() const { return overlays_.toolbarShown(); }
    // Each of these three is made on first use.
    DiagramHoverToolbar* hoverToolbar() const { return overlays_.toolbar(); }
    // The live hint badges over the drawing.
    HintBadgeLayer* hintLayer() const;
    // The count of the lines the diagram's parser could not read, on the card's bottom edge.
    UnreadLinesBadge* unreadBadge() const { return unread_.badge(); }
    // Shows a 1-based document line in the source; the unread lines' list offers it.
    void setOnRevealLine(std::function<void(int64_t line)> onRevealLine) {
        unread_.setOnReveal(std::move(onRevealLine));
    }
    // Where a link followed in the drawing (a table cell's) goes.
    void setOnLink(std::function<void(const QUrl& url)> onLink) { onLink_ = std::move(onLink); }
    // The first drag on a card while canvas editing is off says how to turn it on, once a run.
    static constexpr const char* canvasEditNote = DragNotes::canvasEditOff;
    static bool canvasEditNoteShown() { return DragNotes::canvasEditOffShown(); }
    // Kinds the canvas cannot edit yet: with canvas editing on, the first drag on one says so,
    // once a run.
    static bool hasCanvasGestures(DiagramKind kind);
    static QString viewOnlyKindNote(DiagramKind kind);
    static void resetCanvasEditNoteForTesting() { DragNotes::resetForTesting(); }
    // An element of the drawing is being dragged: the badges give way until it ends.
    void setAnyDragActive(bool active) { overlays_.setDragActive(active); }

    QSizeF size() const override { return chrome_.size; }
    QRectF innerRect() const override { return chrome_.inner; }
    void setEnvironment(const CardEnvironment& env) override;
    void setAvailableWidth(double) override {} // diagrams keep their natural size

    // Layouts made since the process started (each a "layout" interval).
    static int64_t layoutCount() { return CardLayout::count(); }

    // The drag layers over the drawing, bottom to top (none in comment mode or render mode).
    const std::vector<DragLayer*>& dragLayers() const { return layers_.layers(); }
    template <class Layer> Layer* dragLayer() const { return layers_.layer<Layer>(); }
    // Label offsets of dropped edge labels, shown until the edited diagram arrives.
    const std::map<std::string, Point>& labelOffsets() const { return held_.labelOffsets(); }

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  protected:
    void drawContent(QPainter& painter) const override;
    Drawing slowDrawing() const override;
    void drawPlaceholder(QPainter& painter) const override;
    bool wantsHover() const override { return !staticRender_; }
    void hoverEnterEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverMoveEvent(QGraphicsSceneHoverEvent* event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent* event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    bool sceneEvent(QEvent* event) override;
    void contextMenuEvent(QGraphicsSceneContextMenuEvent* event) override;

  private:
    void relayout();
    void landed();
    void measure();
    void placeHints();
    // A drag while canvas editing is off: the note that says how to turn it on.
    void noteDragWhileEditingOff(QPointF scenePos);
    void setHovering(bool hovering);
    bool allows(CanvasEditKind kind) const { return !commentMode_ && capabilities_->allows(kind); }
    void send(const CanvasEdit& edit) const {
        if (channel_ && channel_->send) channel_->send(edit);
    }
    void redraw() {
        invalidate();
        update();
    }
    DiagramImageRequest imageRequest() const;
    // now: the card is being drawn on screen, so a table's layer is made even if it waited.
    void syncTableView(bool now = false);
    bool onShownView() const;
    QSizeF drawingSize() const;
    void syncDragLayers();
    void layersChanged();
    void hoverLayers(std::optional<QPointF> scenePoint);

    std::shared_ptr<const Diagram> diagram_; // never null
    bool hasDiagram_ = false;
    std::shared_ptr<const CardEnvironment> env_; // never null
    CardLayout layout_;
    CardChrome chrome_;
    Placement placement_;
    CanvasEditChannel* channel_ = nullptr;
    std::shared_ptr<const CanvasEditCapabilities> capabilities_; // never null
    bool commentMode_ = false;
    // A table far from every view has no interactive layer yet: it is made once the card is drawn.
    bool tableWaits_ = false, tableQueued_ = false;
    HeldElements held_;
    CardDragLayers layers_;
    mutable CardOverlays overlays_;
    CardTableView table_;
    std::function<void(const QUrl& url)> onLink_;
    mutable CardUnreadLines unread_;
    std::optional<QPointF> pressedAt_; // a press the canvas-edit note may follow, in the scene
    CardDrawing drawing_;
};

} // namespace tarlo
