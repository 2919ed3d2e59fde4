/*
 * Drags a mind-map node to a new parent or place and opens an editor to rename one. Each pointer
 * move goes through dropEvaluation, which finds the target in the unchanged layout; makeRoom then
 * yields shifted positions for the other nodes, kept in preview_. drawBackdrop paints the shifted
 * diagram, and draw adds the ghost and its link on top. On release the target is evaluated afresh,
 * the body lines are rewritten and reported with the side pins. Unlike the member row preview, all
 * of this happens at once, without a worker.
 */
#include "app/drag/MindMapDragLayer.h"

#include "app/diagram/DiagramContentView.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/QtGeometry.h"
#include "app/drag/LivePreview.h"
#include "app/theme/HexColor.h"
#include "engine/layout/records/LayoutConfig.h"

#include <QPainter>
#include <QPainterPath>

namespace tarlo {

MindMapDragLayer::MindMapDragLayer(QGraphicsItem* parent) : DragLayer(parent) {}

std::optional<MindMapEditor::DropTarget> MindMapDragLayer::dropEvaluation(const std::string& node,
                                                                          Point translation) const {
    const LaidOutNode* n = nullptr;
    for (const LaidOutNode& l : laid_.nodes)
        if (l.id == node) n = &l;
    if (!n) return std::nullopt;
    // The target is judged by the node's middle, not by the pointer: a frame at (100, 40) sized 80
    // by 20 and moved by (30, -10) is tested at (170, 40).
    Point at{n->frame.origin.x + n->frame.size.width / 2 + translation.x,
             n->frame.origin.y + n->frame.size.height / 2 + translation.y};
    std::optional<MindMapEditor::DropTarget> target = MindMapEditor::dropTarget(node, at, laid_);
    // A drop that would change nothing counts as no target, so it neither makes room nor rewrites
    // the outline.
    if (!target || MindMapEditor::isNoOpDrop(*target, node, bodyLines(laid_.rawSource), laid_))
        return std::nullopt;
    return target;
}

std::optional<HandleHit> MindMapDragLayer::handleAt(QPointF p) const {
    std::optional<std::string> root = MindMapEditor::rootID(laid_);
    // Later nodes are tried first, and the first one under the point decides: if it can be neither
    // dragged nor renamed, nodes beneath it are not offered.
    for (size_t i = laid_.nodes.size(); i-- > 0;) {
        const LaidOutNode& n = laid_.nodes[i];
        if (!qrect(n.frame).contains(p)) continue;
        // The root has no parent to leave, so it can be renamed but not dragged.
        bool draggable = onReparent && n.id != root;
        bool editable = bool(onLabelEdited);
        if (!draggable && !editable) return std::nullopt;
        return HandleHit{static_cast<int>(i), draggable, editable};
    }
    return std::nullopt;
}

void MindMapDragLayer::press(const HandleHit& hit, QPointF p) {
    pressed_ = static_cast<size_t>(hit.handle);
    tracker_.press({p.x(), p.y()}, DragTracker::mindMapThreshold);
}

void MindMapDragLayer::setPreview(std::optional<Preview> preview) {
    // hidesDrawing follows whether a preview exists, so drawingChanged is sent only when that
    // flips, while the backdrop is refreshed on each call.
    bool hid = preview_.has_value();
    preview_ = std::move(preview);
    if (hid != preview_.has_value()) emit drawingChanged();
    backdropChanged();
}

void MindMapDragLayer::dragChanged() {
    if (!pressed_ || !tracker_.dragging() || *pressed_ >= laid_.nodes.size()) return setPreview(std::nullopt);
    const std::string& id = laid_.nodes[*pressed_].id;
    std::optional<MindMapEditor::DropTarget> target = dropEvaluation(id, tracker_.translation());
    if (!target) return setPreview(std::nullopt);
    // The same node over the same target needs the same room; only the ghost has moved, so a
    // repaint is enough and makeRoom is skipped.
    if (preview_ && preview_->node == id && preview_->target == *target) return update();
    std::optional<MindMapEditor::MakeRoom> room =
        MindMapEditor::makeRoom(id, *target, laid_, LayoutConfig::defaults().mindMapRowGap);
    if (!room) return setPreview(std::nullopt);
    setPreview(Preview{id, *target, *room});
}

void MindMapDragLayer::moveTo(QPointF p) {
    if (!pressed_ || !tracker_.move({p.x(), p.y()})) return;
    dragChanged();
}

void MindMapDragLayer::release(QPointF p) {
    moveTo(p);
    if (pressed_ && tracker_.dragging() && *pressed_ < laid_.nodes.size()) {
        // The id is copied because it is still needed once the lines are rewritten, and the pins
        // are worked out before abandon ends the drag. The report comes last, from a copied
        // callback, so the host may replace the layout or the callback while it runs.
        std::string id = laid_.nodes[*pressed_].id;
        if (auto target = dropEvaluation(id, tracker_.translation())) {
            Lines lines = bodyLines(laid_.rawSource);
            if (auto moved = MindMapEditor::moveNode(id, *target, lines)) {
                MindMapEditor::SidePins pins = MindMapEditor::sidePins(*moved, id, target->side, laid_);
                auto report = onReparent;
                abandon();
                if (report) report(*moved, pins);
                return;
            }
        }
    }
    abandon();
}

void MindMapDragLayer::abandon() {
    pressed_.reset();
    tracker_.reset();
    // Both the pressed node and the tracker must be reset by now; dragChanged then finds no drag
    // and clears the preview.
    dragChanged();
}

void MindMapDragLayer::doubleClick(const HandleHit& hit) {
    if (!onLabelEdited || hit.handle < 0 || static_cast<size_t>(hit.handle) >= laid_.nodes.size()) return;
    const LaidOutNode& n = laid_.nodes[static_cast<size_t>(hit.handle)];
    editingNodeID_ = n.id;
    QFont font = n.depth <= 1 ? diagramFont(14.5, FontWeight::medium) : diagramFont(12.5);
    // The editor closes later, when laid_ may hold another layout, so id and shape are captured by
    // value and not through n.
    std::string id = n.id;
    NodeShape shape = n.node.shape;
    openEditor(qrect(n.frame), QString::fromStdString(n.node.label), font,
               [this, id, shape](const QString& text) {
                   editingNodeID_.reset();
                   if (auto report = onLabelEdited) report(id, text.toStdString(), shape);
               });
}

void MindMapDragLayer::draw(QPainter& p) {
    if (!pressed_ || *pressed_ >= laid_.nodes.size() || !tracker_.dragging()) return;
    const LaidOutNode& n = laid_.nodes[*pressed_];
    const Appearance& a = appearance();
    QColor branch = n.branch ? mindMapBranchColor(static_cast<int>(*n.branch), a) : a.secondary;
    QRectF home = qrect(n.frame);
    // A translucent layer of the window colour fades the node at its home place, so the ghost
    // reads as the moving one.
    QColor cover = a.windowBackground;
    cover.setAlphaF(0.6f);
    QPainterPath coverPath;
    coverPath.addRoundedRect(home, 8, 8);
    p.fillPath(coverPath, cover);
    Point t = tracker_.translation();
    QRectF moved = home.translated(t.x, t.y);
    QPen dashed(branch, 1.5, Qt::CustomDashLine);
    // Qt counts dash lengths in pen widths, so dividing by the width of 1.5 gives dashes of 5 and
    // gaps of 3 units.
    dashed.setDashPattern({5 / 1.5, 3 / 1.5});
    dashed.setMiterLimit(10);
    if (preview_) {
        for (const LaidOutNode& parent : laid_.nodes) {
            if (parent.id != preview_->target.parentID) continue;
            QRectF from = qrect(parent.frame);
            // A target that names a side fixes where the link leaves the parent; otherwise the
            // ghost's middle decides, with a tie going right.
            bool right = preview_->target.side ? *preview_->target.side == BranchSide::right
                                               : from.center().x() <= moved.center().x();
            QPointF start(right ? from.right() : from.left(), from.center().y());
            QPointF end(right ? moved.left() : moved.right(), moved.center().y());
            // Both control points share the halfway x, so the link leaves and arrives
            // horizontally: from x 100 to 180 they lie at 140.
            double cx = start.x() + (end.x() - start.x()) * 0.5;
            QPainterPath link(start);
            link.cubicTo(QPointF(cx, start.y()), QPointF(cx, end.y()), end);
            QColor linkColor = branch;
            linkColor.setAlphaF(0.7f);
            QPen linkPen = dashed;
            linkPen.setColor(linkColor);
            p.strokePath(link, linkPen);
            break;
        }
    }
    // Drawn with or without a target; over a place that accepts no drop the ghost simply has no
    // link.
    QPainterPath ghost;
    ghost.addRoundedRect(moved, 8, 8);
    QColor fill = branch;
    fill.setAlphaF(0.08f);
    p.fillPath(ghost, fill);
    p.strokePath(ghost, dashed);
    QColor text = a.primary;
    text.setAlphaF(0.55f);
    QFont font = n.depth == 1 ? diagramFont(14.5, FontWeight::medium) : diagramFont(12.5);
    drawText(p, moved.adjusted(6, 0, -6, 0), n.node.label, font, text, Qt::AlignCenter);
}

// The existing layout with room made where the node would land.
void MindMapDragLayer::drawBackdrop(QPainter& p) {
    if (!preview_) return;
    // Room is made in a copy, because laid_ remains the base for hit tests and for the next drop
    // evaluation.
    LaidOutDiagram room = laid_;
    for (LaidOutNode& m : room.nodes)
        if (auto o = preview_->room.overrides.find(m.id); o != preview_->room.overrides.end())
            m.frame.origin = {o->second.x - m.frame.size.width / 2, o->second.y - m.frame.size.height / 2};
    drawVisible(p, room);
}

} // namespace tarlo
