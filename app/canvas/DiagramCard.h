#pragma once
// A diagram block shown as a card: an optional header (title and subtitle) above the drawing,
// laid out once per layout key and layout constants (a prose edit elsewhere, or a move of the
// card, lays out nothing), drawn from the zoom-step images of CachedCard. The card offers the
// drawing's edit gestures as the window's capabilities allow (none in comment mode), keeps a
// dropped element where it was dropped until the edited diagram arrives, and copies or saves
// its image from a hover toolbar and a right-click menu.

#include "app/canvas/CachedCard.h"
#include "app/canvas/CardNotices.h"
#include "app/canvas/DiagramGestures.h"
#include "app/canvas/DiagramImageActions.h"
#include "app/document/CanvasEdit.h"
#include "app/drag/DragLayer.h"
#include "app/tables/TableInteractionView.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/model/Diagram.h"

#include <QPointer>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

class QMenu;
class QWidget;

namespace tarlo {

struct Appearance;
class DiagramHoverToolbar;
class HintBadgeLayer;
class UnreadLinesBadge;
struct ResolvedDiagram;

// laid with every held element centred on its drop point (a held group carries its members),
// the edges with a moved end re-routed with their labels at their fraction, and dropped labels
// at their offsets.
LaidOutDiagram heldLayout(LaidOutDiagram laid, const std::map<std::string, Point>& overrides,
                          const std::map<std::string, Point>& labelOffsets);

class DiagramCard : public CachedCard {
    Q_OBJECT
  public:
    static constexpr double padding = 20;
    static constexpr double tableChromeInset = 20;

    explicit DiagramCard(int blockOffset, QGraphicsItem* parent = nullptr);
    ~DiagramCard() override;

    // A changed diagram lays out again when its layout key changed, and lets go of the elements
    // held at their drop points.
    // The diagram is shared with the document it comes from (see fillBlockCard), not copied.
    void setDiagram(std::shared_ptr<const Diagram> diagram);
    void setDiagram(const Diagram& diagram) { setDiagram(std::make_shared<const Diagram>(diagram)); }
    const Diagram& diagram() const { return *diagram_; }
    const std::optional<LaidOutDiagram>& laidOut() const { return laid_; }
    // Why the card shows a line of text in place of a drawing (too large, nothing to draw).
    const std::optional<std::string>& notice() const { return unavailable_; }
    // A worker lays the diagram out: until it lands the card shows its placeholder at an
    // estimated size (a diagram quick to lay out, or one drawn off screen, lays out at once).
    bool layingOut() const { return layingOut_; }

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
    const std::map<std::string, Point>& dragOverrides() const { return overrides_; }
    // Node drops whose position is still being solved.
    int solvesInFlight() const { return static_cast<int>(inFlight_.size()); }
    // Once a node dropped into or out of a group is drawn at its new laid-out place: how far
    // that place lies from the drop point, in the canvas content's units, taken once; nothing
    // before or after.
    std::optional<QPointF> takeLandingShift();

    // The page's table selection, shared by its table cards (null: each table keeps its own).
    void setTableSelectionCoordinator(MarkdownTableSelectionCoordinator* coordinator);
    // The interactive layer of a table card on screen; null for other kinds and off screen.
    MarkdownTableInteractionView* tableView() const { return tableView_; }

    // The card's name for image files: its title, else the document's, else its kind's.
    std::string displayTitle() const;
    static const char* kindTitle(DiagramKind kind);
    // A table moves by its 20-point chrome (its cells take the clicks); other kinds anywhere.
    CardDragHandle dragHandle() const;

    void copyImage() const;
    void saveImage() const;
    // The file a save proposes: the diagram's file stem, as PNG, in the document's folder.
    QString proposedImageFile() const;
    // "Copy Image" and "Save Image…", built afresh each time.
    QMenu* contextMenu(QWidget* parent) const;
    bool toolbarShown() const;
    // Each of these three is made on first use.
    DiagramHoverToolbar* hoverToolbar() const;
    // The live hint badges over the drawing.
    HintBadgeLayer* hintLayer() const;
    // The count of the lines the diagram's parser could not read, on the card's bottom edge.
    UnreadLinesBadge* unreadBadge() const;
    // Shows a 1-based document line in the source; the unread lines' list offers it.
    void setOnRevealLine(std::function<void(int64_t line)> onRevealLine);
    // The first drag on a card while canvas editing is off says how to turn it on, once a run.
    static constexpr const char* canvasEditNote =
        "Canvas editing is off. To drag nodes and cards, tick Edit \u25B8 Enable Canvas Edit "
        "(Experimental).";
    static bool canvasEditNoteShown();
    // Kinds the canvas cannot edit yet: with canvas editing on, the first drag on one says so,
    // once a run.
    static bool hasCanvasGestures(DiagramKind kind);
    static QString viewOnlyKindNote(DiagramKind kind);
    static void resetCanvasEditNoteForTesting();
    // An element of the drawing is being dragged: the badges give way until it ends.
    void setAnyDragActive(bool active);

    QSizeF size() const override { return size_; }
    QRectF innerRect() const override { return inner_; }
    void setEnvironment(const CardEnvironment& env) override;
    void setAvailableWidth(double) override {} // diagrams keep their natural size

    // Layouts made since the process started (each a "layout" interval).
    static int64_t layoutCount();

    // The drag layers over the drawing, bottom to top (none in comment mode or render mode).
    const std::vector<DragLayer*>& dragLayers() const { return arbiter_.layers(); }
    template <class Layer> Layer* dragLayer() const {
        for (DragLayer* layer : arbiter_.layers())
            if (auto* l = dynamic_cast<Layer*>(layer)) return l;
        return nullptr;
    }
    // Label offsets of dropped edge labels, shown until the edited diagram arrives.
    const std::map<std::string, Point>& labelOffsets() const { return labelOffsets_; }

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
    struct Chrome {
        QSizeF size;
        DiagramKind kind;
        std::optional<std::string> title, subtitle;
        double titleHeight, subtitleHeight;
    };
    Chrome chrome() const;
    static void drawChrome(QPainter& painter, const Chrome& chrome, const Appearance& appearance);
    void relayout();
    void layOutElsewhere();
    void landLayout(uint64_t ticket, LaidOutDiagram laid);
    void measure();
    void placeToolbar();
    void setToolbarActions();
    void stackAsMadeFirst(QGraphicsItem* item) const;
    void placeHints();
    void placeUnreadBadge();
    void findUnreadLines();
    // A drag while canvas editing is off: the note that says how to turn it on.
    void noteDragWhileEditingOff(QPointF scenePos);
    void setHovering(bool hovering);
    bool allows(CanvasEditKind kind) const;
    void send(const CanvasEdit& edit) const;
    void hold(const std::string& id, Point drop);
    void sendHolding(const CanvasEdit& edit, const std::string& id);
    void handleNodeDrop(const std::string& id, Point drop);
    struct PrelaidDrop;
    void finishNodeDrop(const std::string& id, uint64_t ticket, int64_t bodyStartLine, Point solved,
                        std::shared_ptr<PrelaidDrop> prelaid);
    static std::shared_ptr<PrelaidDrop> layOutDrop(const Diagram& diagram, const std::string& id,
                                                   Point solved, const LayoutConfig& config,
                                                   const TextMeasuring& measurer);
    std::optional<LaidOutDiagram> takePrelaid(const Diagram& key);
    void clearPendingOverrides();
    DiagramImageRequest imageRequest() const;
    void syncTableView();
    QSizeF drawingSize() const;
    // Drag layer hosting.
    void syncDragLayers();
    void placeDragLayers();
    void labelOffsetsChanged();
    void overridesChanged();
    void layersChanged();
    bool pressLayer(QGraphicsSceneMouseEvent* event);
    void hoverLayers(std::optional<QPointF> scenePoint);
    std::set<std::string> hiddenByLayers() const;
    bool layersHideDrawing() const;

    std::shared_ptr<const Diagram> diagram_; // never null
    bool hasDiagram_ = false;
    std::shared_ptr<const CardEnvironment> env_; // never null
    std::optional<LaidOutDiagram> laid_;
    std::optional<std::string> unavailable_;         // why the diagram is not drawn
    std::shared_ptr<const Diagram> laidFrom_;        // the diagram laid_ was made from (its layout key)
    std::shared_ptr<const CardEnvironment> laidEnv_; // the one whose config laid_ was made with
    // Kept across layouts of a larger diagram (see relayout), shared with the worker laying it
    // out; none for a small one.
    std::shared_ptr<const CachingTextMeasurer> measurer_;
    bool layingOut_ = false;
    QSizeF pendingSize_; // the drawing's size shown while a worker lays it out
    // The ticket of the layout the card wants: a worker's layout of an older one is dropped,
    // and one not begun is never made.
    std::shared_ptr<std::atomic<uint64_t>> layoutWanted_ = std::make_shared<std::atomic<uint64_t>>(0);
    QSizeF size_;
    QRectF inner_;
    double titleHeight_ = 0, subtitleHeight_ = 0;

    Placement placement_;
    CanvasEditChannel* channel_ = nullptr;
    std::shared_ptr<const CanvasEditCapabilities> capabilities_; // never null
    bool commentMode_ = false;
    std::map<std::string, Point> overrides_;
    std::set<std::string> pendingClear_;
    std::map<std::string, uint64_t> dropTickets_; // the latest drop of each id wins
    std::set<std::string> inFlight_;
    struct Landing {
        std::string id;
        QPointF at; // the drop point, in the canvas content's units
    };
    std::optional<Landing> landing_;
    // The drop's edited diagram, laid out by the worker that solved it, while its edit is sent.
    std::shared_ptr<PrelaidDrop> prelaid_;
    mutable DiagramHoverToolbar* toolbar_ = nullptr;
    mutable HintBadgeLayer* hints_ = nullptr;
    mutable UnreadLinesBadge* unreadBadge_ = nullptr;
    bool layersSynced_ = false, anyDragActive_ = false;
    std::vector<UnreadLinesBadge::Line> unreadLines_;
    std::function<void(int64_t line)> onRevealLine_;
    std::string unreadSource_; // the body the unread lines were found in
    int64_t unreadStart_ = -1;
    std::optional<QPointF> pressedAt_; // a press the canvas-edit note may follow, in the scene
    MarkdownTableInteractionView* tableView_ = nullptr;
    QPointer<MarkdownTableSelectionCoordinator> tableCoordinator_;
    DragArbiter arbiter_;
    std::optional<DragArbiter::Route> grabbed_; // the handle a press went to
    std::map<std::string, Point> labelOffsets_;
    std::set<std::string> pendingLabels_;
    int64_t laidSerial_ = 0, layersLaidSerial_ = -1; // layouts made, and the one the layers have
    // The layout resolved against the card's look, made once for every tile drawn of it.
    mutable std::unique_ptr<const ResolvedDiagram> resolved_;
    mutable int64_t resolvedSerial_ = -1;
    // The layout as the workers that draw a slow card read it.
    mutable std::shared_ptr<const LaidOutDiagram> shared_;
    mutable int64_t sharedSerial_ = -1;
};

} // namespace tarlo
