#pragma once
// The base of the overlays a diagram card stacks over its drawing. A layer draws its feedback
// (moved elements, previews, editors) as a child item at the drawing's origin, so its
// coordinates are the laid-out diagram's; pointer input reaches it through the card's
// DragArbiter, which asks every layer for the handle under a press.

#include "app/diagram/DiagramPasses.h"
#include "app/drag/DragTracker.h"
#include "app/theme/Appearance.h"
#include "app/theme/TarloTheme.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <QGraphicsObject>
#include <QImage>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tarlo {

class InlineTextEditor;

// Whether the kind draws on the graph surface, whose passes draw element by element.
bool drawsGraphSurface(DiagramKind kind);
// The bounds of the graph surface's elements by id, in diagram units; an id shared by several
// marks (a participant's head, lifeline and bars) gets their union. Marks without an id, and ids
// of marks not listed here, are missing.
std::map<std::string, QRectF> elementBounds(const LaidOutDiagram& laid);

// A handle under the pointer: which one (the layer's own numbering) and what it offers.
struct HandleHit {
    int handle = 0;
    bool movable = false;   // a drag moves it (its move callback is present)
    bool renamable = false; // a double click opens an editor
    bool operator==(const HandleHit&) const = default;
};

// A command a handle offers on a right click.
struct HandleCommand {
    QString title;
    std::function<void()> run;
};

class DragLayer : public QGraphicsObject {
    Q_OBJECT
  public:
    // A moving element: its id and how far it has moved.
    struct ActiveDrag {
        std::string id;
        Point translation;
        bool operator==(const ActiveDrag&) const = default;
    };

    explicit DragLayer(QGraphicsItem* parent = nullptr);
    ~DragLayer() override;

    // What the layer draws with; set by the host, also when the appearance changes.
    void setLook(const TarloTheme& theme, ColorScheme scheme);
    // The layout the layer works on; the host replaces it after every re-layout.
    virtual void setLaid(const LaidOutDiagram& laid);
    const LaidOutDiagram& laid() const { return laid_; }

    // The topmost handle at p (layer coordinates), if any.
    virtual std::optional<HandleHit> handleAt(QPointF p) const = 0;
    // A press on a movable handle; moves and the release follow until reset.
    virtual void press(const HandleHit& hit, QPointF p) = 0;
    virtual void moveTo(QPointF p) = 0;
    virtual void release(QPointF p) = 0;
    // The press ended without a drop (grab lost, layer removed).
    virtual void abandon() = 0;
    virtual void doubleClick(const HandleHit&) {}
    virtual std::vector<HandleCommand> commands(const HandleHit&) const { return {}; }
    // The pointer hovers at p (none: it left the drawing).
    virtual void hover(std::optional<QPointF>) {}
    // The cursor over a handle.
    virtual Qt::CursorShape cursor(const HandleHit& hit) const {
        return hit.movable ? Qt::OpenHandCursor : Qt::ArrowCursor;
    }

    // What the host leaves out of its own drawing meanwhile (laid-out ids), and whether it
    // hides its drawing altogether (a preview shows in its place).
    virtual std::set<std::string> hiddenIDs() const { return {}; }
    virtual bool hidesDrawing() const { return false; }
    // The editor shown, if any.
    InlineTextEditor* editor() const { return editor_; }

    QRectF boundingRect() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

  signals:
    // The host's drawing must change (hidden ids, hiding).
    void drawingChanged();

  protected:
    // Holds next in held; an element taken up or put down is reported (to a copy of report: a
    // report can rebuild the layers) and the drawing changes.
    void replaceDrag(std::optional<ActiveDrag>& held, std::optional<ActiveDrag> next,
                     std::function<void(const std::optional<std::string>&)> report);
    // Draws the layer's feedback in diagram coordinates.
    virtual void draw(QPainter&) {}
    // Whether draw would paint anything now.
    virtual bool drawsNothing() const { return false; }
    // A picture under the feedback that changes far less often than the pointer moves (a
    // preview of the whole diagram): drawn once per backdropChanged() and kept as an image.
    virtual bool hasBackdrop() const { return false; }
    virtual void drawBackdrop(QPainter&) {}
    virtual double backdropOpacity() const { return 1; }
    void backdropChanged();
    // Wires a live preview to the layer: shown follows whether a preview stands, the drawing
    // changing with it, and every applied preview redraws the backdrop.
    template <class Preview> void followPreview(Preview& preview, bool& shown) {
        preview.onFlag = [this, &shown](bool on) {
            if (on == shown) return;
            shown = on;
            backdropChanged();
            emit drawingChanged();
        };
        preview.onApplied = [this] { backdropChanged(); };
    }
    const Appearance& appearance() const;
    const TarloTheme& theme() const { return theme_; }
    // The laid-out diagram resolved against the look, made on first use after a new layout (a
    // layer asks at press, so a drag's first frame finds it made).
    const ResolvedDiagram& resolvedLaid();
    // Counts the changes of theme or scheme, for what a layer resolves itself.
    uint64_t lookSerial() const { return lookSerial_; }
    // Shows an editor over frame; the commit or cancel action runs after it is taken down.
    // Draws a whole diagram (a preview) as the host would, only what lies in the part in view.
    void drawVisible(QPainter& p, const LaidOutDiagram& laid,
                     const std::function<bool(const std::string&)>& also = {}) const;
    void openEditor(QRectF frame, const QString& text, const QFont& font,
                    std::function<void(const QString&)> onCommit);
    void closeEditor();

    LaidOutDiagram laid_;
    TarloTheme theme_;
    ColorScheme scheme_ = ColorScheme::light;
    DragTracker tracker_;

  private:
    InlineTextEditor* editor_ = nullptr;
    std::optional<ResolvedDiagram> resolved_;
    uint64_t lookSerial_ = 0;
    QRectF visible_; // the part being painted, in layer coordinates
    uint64_t backdropSerial_ = 1;
    struct Backdrop {
        uint64_t serial = 0;
        QRect pixels;
        double scale = 0;
        QImage image;
    } backdrop_;
};

// Routes a card's pointer input to its layers: a press goes to the topmost handle, else to the
// card's own drag; a handle that only renames lets the card drag, and takes the double click.
class DragArbiter {
  public:
    struct Route {
        DragLayer* layer = nullptr;
        HandleHit hit;
    };
    // Layers bottom to top.
    void setLayers(std::vector<DragLayer*> layers) { layers_ = std::move(layers); }
    const std::vector<DragLayer*>& layers() const { return layers_; }

    // The topmost handle under a point given in scene coordinates.
    std::optional<Route> handleAt(QPointF scenePoint) const;
    // The route of a press: a movable handle, or none (the card drags).
    std::optional<Route> pressRoute(QPointF scenePoint) const;
    // The route of a double click: the topmost handle that renames.
    std::optional<Route> doubleClickRoute(QPointF scenePoint) const;

  private:
    std::vector<DragLayer*> layers_;
};

} // namespace tarlo
