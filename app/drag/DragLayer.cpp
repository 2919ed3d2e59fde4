/*
 * Paints overlay feedback through an off-screen image at device scale, keeps one inline text
 * editor, and finds the layer whose handle lies under a point. paint crops to the part in view,
 * notes it in visible_, refreshes the kept backdrop picture if it is stale, and then calls draw on
 * top. drawVisible reads visible_, so it belongs inside draw or drawBackdrop during a paint. A new
 * layout or a changed look drops the resolved diagram, which is made again on demand. The arbiter
 * walks its layers from last to first, so the last in the list wins.
 */
#include "app/drag/DragLayer.h"

#include "app/drag/InlineTextEditor.h"

#include "app/diagram/DiagramPasses.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/ImageMemory.h"

#include <QPainter>
#include <QPointer>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace tarlo {

DragLayer::DragLayer(QGraphicsItem* parent) : QGraphicsObject(parent) {
    // Input reaches the layer through the card's arbiter, never straight from the scene.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    // Qt fills in a fine-grained exposedRect only with this flag; without it paint would get the
    // whole bounding rectangle and could not crop to the exposed part.
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
}

DragLayer::~DragLayer() = default;

void DragLayer::replaceDrag(std::optional<ActiveDrag>& held, std::optional<ActiveDrag> next,
                            std::function<void(const std::optional<std::string>&)> report) {
    auto id = [](const std::optional<ActiveDrag>& d) { return d ? std::optional(d->id) : std::nullopt; };
    // Compares ids, not translations: a drag that only moves repaints the layer but neither
    // reports nor makes the host redraw.
    bool changed = id(next) != id(held);
    // Stored before the report and the signal, so that listeners asking the layer see the new
    // state.
    held = std::move(next);
    if (changed) {
        if (report) report(id(held));
        emit drawingChanged();
    }
    update();
}

void DragLayer::setLook(const TarloTheme& theme, ColorScheme scheme) {
    if (!(theme == theme_) || scheme != scheme_) {
        resolved_.reset();
        // Moves only on a real change, so that what a layer resolved for this serial stays valid
        // when the host sets the same look again.
        ++lookSerial_;
    }
    theme_ = theme;
    scheme_ = scheme;
    backdropChanged();
}

void DragLayer::setLaid(const LaidOutDiagram& laid) {
    // Must come before laid_ changes, because boundingRect reads laid_ and the scene needs the old
    // bounds to update its index.
    prepareGeometryChange();
    laid_ = laid;
    resolved_.reset();
    backdropChanged();
}

const ResolvedDiagram& DragLayer::resolvedLaid() {
    if (!resolved_) resolved_ = resolveDiagram(laid_, theme_, appearance());
    return *resolved_;
}

void DragLayer::backdropChanged() {
    // Starts at 1 while the empty backdrop_ holds 0, so the first paint finds it stale and draws
    // it.
    ++backdropSerial_;
    update();
}

const Appearance& DragLayer::appearance() const {
    return Appearance::of(scheme_);
}

QRectF DragLayer::boundingRect() const {
    return QRectF(0, 0, laid_.bounds.size.width, laid_.bounds.size.height);
}

// The drawing code sizes its text for 72-dpi devices (points are diagram units), so the layer
// paints the part in view into such an image at the device's scale and shows that.
void DragLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    if (drawsNothing() && !hasBackdrop()) return;
    QRectF part = boundingRect();
    if (option) part = part.intersected(option->exposedRect);
    // Only what reaches the device: an exposed rectangle can be the whole (large) layer. A
    // widget's painter can be redirected into its window with an offset that the device transform
    // carries and the widget's own size does not: the combined transform leaves it out.
    if (QPaintDevice* device = painter->device()) {
        QRectF onDevice(0, 0, device->width(), device->height());
        bool invertible = false;
        QTransform back = painter->combinedTransform().inverted(&invertible);
        if (invertible) part = part.intersected(back.mapRect(onDevice));
    }
    if (part.isEmpty()) return;
    const QTransform& t = painter->deviceTransform();
    // The length of the transformed x unit, which a rotation leaves alone: a zoom of 1.5 on a
    // display of ratio 2 gives 3.
    double scale = std::hypot(t.m11(), t.m12());
    if (!(scale > 0)) return;
    visible_ = part;
    QRectF pixels(part.topLeft() * scale, part.size() * scale);
    // Grows outward to whole pixels: a part from 0.3 to 10.2 at scale 2 spans 0.6 to 20.4 and
    // becomes pixels 0 up to 21.
    QRect whole = pixels.toAlignedRect();
    // Beyond 64 * 1024 * 1024 pixels, 256 MiB at four bytes each, the layer paints nothing in this
    // pass.
    if (whole.isEmpty() || static_cast<qint64>(whole.width()) * whole.height() > 64LL * 1024 * 1024) return;
    // The kept picture fits only the same content, pixel rectangle and scale; scrolling or zooming
    // makes a new one, a pointer move alone does not.
    if (hasBackdrop() &&
        (backdrop_.serial != backdropSerial_ || backdrop_.pixels != whole || backdrop_.scale != scale)) {
        QImage picture = reusedImage(whole.width(), whole.height(), QImage::Format_ARGB32_Premultiplied);
        prepareDiagramImage(picture);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The shift is in pixels and so comes before the scale: diagram point q lands at q * scale
        // - whole.topLeft().
        p.translate(-whole.topLeft());
        p.scale(scale, scale);
        drawBackdrop(p);
        p.end();
        backdrop_ = {backdropSerial_, whole, scale, std::move(picture)};
    }
    // A frame's image in the memory of the last one: fresh pages cost a trap on their first write.
    QImage image = reusedImage(whole.width(), whole.height(), QImage::Format_ARGB32_Premultiplied);
    prepareDiagramImage(image);
    image.fill(Qt::transparent);
    {
        // The scope ends this painter before the image is drawn to the device.
        QPainter p(&image);
        if (hasBackdrop()) {
            p.setOpacity(backdropOpacity());
            p.drawImage(0, 0, backdrop_.image);
            p.setOpacity(1);
        }
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(-whole.topLeft());
        p.scale(scale, scale);
        draw(p);
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    // The target is whole, not part, divided by the scale: the image covers the outward rounding
    // too, and drawing it into part would squeeze it slightly.
    painter->drawImage(QRectF(QPointF(whole.topLeft()) / scale, QSizeF(whole.size()) / scale), image);
    painter->restore();
}

bool drawsGraphSurface(DiagramKind kind) {
    switch (kind) {
    case DiagramKind::flowchart:
    case DiagramKind::architecture:
    case DiagramKind::classDiagram:
    case DiagramKind::er:
    case DiagramKind::state:
    case DiagramKind::requirement:
    case DiagramKind::c4:
    case DiagramKind::sequence:
    case DiagramKind::mindMap:
    case DiagramKind::conceptMap: return true;
    default: return false;
    }
}

std::map<std::string, QRectF> elementBounds(const LaidOutDiagram& laid) {
    std::map<std::string, QRectF> bounds;
    auto take = [&](const std::string& id, const QRectF& r) {
        // The first mark under an id sets the bounds and later ones widen them, whichever list
        // they come from.
        auto [it, added] = bounds.try_emplace(id, r);
        if (!added) it->second = it->second.united(r);
    };
    auto rect = [](const Rect& r) { return QRectF(r.origin.x, r.origin.y, r.size.width, r.size.height); };
    // Points and lines get a sliver of area, so a union and an intersection see them.
    auto point = [](Point q) { return QRectF(QPointF(q.x, q.y), QSizeF(0.001, 0.001)); };
    for (const LaidOutNode& n : laid.nodes) take(n.id, rect(n.frame));
    for (const LaidOutGroup& g : laid.groups) take(g.id, rect(g.frame));
    for (const LaidOutNote& n : laid.notes) {
        take(n.id, rect(n.frame).united(rect(n.anchorFrame)));
        if (n.leaderTo) take(n.id, point(*n.leaderTo));
    }
    for (const LaidOutFrame& f : laid.frames) take(f.id, rect(f.rect));
    for (const Lifeline& l : laid.lifelines)
        take(l.id, rect(l.headFrame).united(QRectF(l.x - 1, l.top, 2, l.bottom - l.top)));
    for (const LaidOutEdge& e : laid.edges) {
        if (e.path.empty()) continue;
        QRectF box = point(e.path[0]);
        for (Point q : e.path) box = box.united(point(q));
        // The label rectangle is centred on labelPoint, so a label at (50, 20) sized 30 by 10
        // covers 35 to 65 across and 15 to 25 down.
        if (e.labelPoint && e.labelSize)
            box = box.united(QRectF(e.labelPoint->x - e.labelSize->width / 2,
                                    e.labelPoint->y - e.labelSize->height / 2, e.labelSize->width,
                                    e.labelSize->height));
        take(e.id, box);
    }
    return bounds;
}

void DragLayer::drawVisible(QPainter& p, const LaidOutDiagram& laid,
                            const std::function<bool(const std::string&)>& also) const {
    if (!drawsGraphSurface(laid.kind)) return drawDiagram(p, laid, theme_, appearance());
    // Elements are drawn when their bounds meet the part in view (a large preview is mostly off
    // screen).
    QRectF view = visible_.adjusted(-40, -40, 40, 40);
    // The 40 units around the view keep elements whose strokes or decorations reach past their
    // bounds. An empty rectangle never intersects in Qt, so a frame without area is found by its
    // corner instead.
    std::set<std::string> shown;
    for (const auto& [id, r] : elementBounds(laid))
        if (r.intersects(view) || view.contains(r.topLeft())) shown.insert(id);
    p.save();
    // An id without bounds in elementBounds is never in shown, so the filter turns it down
    // whatever also says.
    drawGraphSurface(p, laid, DiagramPaint(theme_, appearance()),
                     [&](const std::string& id) { return shown.count(id) && (!also || also(id)); });
    p.restore();
}

void DragLayer::openEditor(QRectF frame, const QString& text, const QFont& font,
                           std::function<void(const QString&)> onCommit) {
    closeEditor();
    QPointer<DragLayer> self(this);
    // Shared by commit and cancel. The guarded pointer covers a layer deleted before the editor
    // calls back, and editor_ is cleared before hide so that a second call during hiding returns
    // at once. deleteLater is needed because the call comes from the editor's own code.
    auto takeDown = [self] {
        if (!self || !self->editor_) return;
        InlineTextEditor* editor = self->editor_;
        self->editor_ = nullptr;
        editor->hide();
        editor->deleteLater();
    };
    editor_ = new InlineTextEditor(
        frame, text, font,
        [takeDown, onCommit = std::move(onCommit)](const QString& committed) {
            // Taken down first, since the commit can lead to a new layout or another editor.
            takeDown();
            onCommit(committed);
        },
        takeDown, this);
}

void DragLayer::closeEditor() {
    if (!editor_) return;
    InlineTextEditor* editor = editor_;
    // Cleared before cancel, so a cancel callback that reaches takeDown finds no editor and does
    // not take it down a second time.
    editor_ = nullptr;
    editor->cancel();
    editor->hide();
    editor->deleteLater();
}

// Hidden layers and null entries are passed over; each layer gets the point in its own
// coordinates.
std::optional<DragArbiter::Route> DragArbiter::handleAt(QPointF scenePoint) const {
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
        DragLayer* layer = *it;
        if (!layer || !layer->isVisible()) continue;
        if (auto hit = layer->handleAt(layer->mapFromScene(scenePoint))) return Route{layer, *hit};
    }
    return std::nullopt;
}

std::optional<DragArbiter::Route> DragArbiter::pressRoute(QPointF scenePoint) const {
    auto route = handleAt(scenePoint);
    // Only the topmost handle counts: one that cannot move blocks a movable handle beneath it, and
    // the card drags.
    if (route && route->hit.movable) return route;
    return std::nullopt;
}

std::optional<DragArbiter::Route> DragArbiter::doubleClickRoute(QPointF scenePoint) const {
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
        DragLayer* layer = *it;
        if (!layer || !layer->isVisible()) continue;
        auto hit = layer->handleAt(layer->mapFromScene(scenePoint));
        // Unlike pressRoute, the search goes on below a handle that cannot be renamed.
        if (hit && hit->renamable) return Route{layer, *hit};
    }
    return std::nullopt;
}

} // namespace tarlo
