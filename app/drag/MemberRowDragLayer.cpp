/*
 * Lets a member row be dragged to another place in its own box and turns the drop into rewritten
 * body lines. setLaid derives the row rectangles from the layout, press remembers one by its index
 * in rows_, and moveFor translates the drag distance into a from/to pair. While the pointer moves,
 * that pair is the key of a background preview; on release the same pair is worked out again and
 * the edit is made directly, so a drop does not wait for a running build.
 */
#include "app/drag/MemberRowDragLayer.h"

#include "app/diagram/DiagramContentView.h"
#include "engine/edit/GraphMemberEditor.h"
#include "engine/layout/geometry/NodeOutline.h"

#include <cmath>

namespace tarlo {

std::vector<MemberRowFrame> memberRowFrames(const LaidOutDiagram& laid) {
    std::vector<MemberRowFrame> rows;
    for (const LaidOutNode& n : laid.nodes) {
        // The layout records the box's header and row pitch for every member box it sized.
        if (n.node.members.empty() || !n.memberHeaderHeight) continue;
        // Rows start below the header: with a box at y 100 and a header of 30, offsets from
        // rowOffset count from 130. A box without a recorded pitch falls back to the default one.
        double top = n.frame.origin.y + *n.memberHeaderHeight;
        double pitch = n.memberRowPitch.value_or(MemberBox::kRowPitch);
        for (size_t i = 0; i < n.node.members.size(); ++i)
            rows.push_back(
                {n.id,
                 static_cast<int64_t>(i),
                 {{n.frame.origin.x + MemberBox::kRowInset, top + MemberBox::rowOffset(n.node, i, pitch)},
                  {n.frame.size.width - 2 * MemberBox::kRowInset, pitch}}});
    }
    return rows;
}

MemberRowDragLayer::MemberRowDragLayer(QGraphicsItem* parent) : DragLayer(parent) {
    followPreview(preview_, reordering_);
}

void MemberRowDragLayer::setLaid(const LaidOutDiagram& laid) {
    DragLayer::setLaid(laid);
    // Row indices from an earlier layout mean nothing in this one, so the list is rebuilt right
    // after the base class takes the new layout.
    rows_ = memberRowFrames(laid_);
}

// With row middles at 30, 50 and 70, y 41 picks index 1 (distance 9 against 11). At y 40 the
// distances tie and the earlier row stays, as only a smaller distance replaces it.
int64_t MemberRowDragLayer::nearestRowIndex(const std::string& nodeID, double y) const {
    std::optional<int64_t> best;
    double distance = 0;
    for (const MemberRowFrame& r : rows_) {
        if (r.nodeID != nodeID) continue;
        double d = std::abs(r.frame.origin.y + r.frame.size.height / 2 - y);
        if (!best || d < distance) {
            best = r.index;
            distance = d;
        }
    }
    return best.value_or(0);
}

std::optional<MemberRowDragLayer::RowMoveKey> MemberRowDragLayer::moveFor(size_t row, double dy) const {
    if (row >= rows_.size()) return std::nullopt;
    const MemberRowFrame& r = rows_[row];
    // Only rows of the same node are compared, so a drag far past the box ends at its first or
    // last row.
    int64_t to = nearestRowIndex(r.nodeID, r.frame.origin.y + r.frame.size.height / 2 + dy);
    if (to == r.index) return std::nullopt;
    return RowMoveKey{r.nodeID, r.index, to};
}

std::optional<HandleHit> MemberRowDragLayer::handleAt(QPointF p) const {
    if (!onReorder) return std::nullopt;
    // Searched from the end, so where rows of overlapping boxes cover the point the later one is
    // taken.
    for (size_t i = rows_.size(); i-- > 0;) {
        const Rect& f = rows_[i].frame;
        if (QRectF(f.origin.x, f.origin.y, f.size.width, f.size.height).contains(p))
            return HandleHit{static_cast<int>(i), true, false};
    }
    return std::nullopt;
}

void MemberRowDragLayer::press(const HandleHit& hit, QPointF p) {
    pressed_ = static_cast<size_t>(hit.handle);
    tracker_.press({p.x(), p.y()}, DragTracker::rowThreshold);
}

void MemberRowDragLayer::dragChanged() {
    if (!pressed_ || !tracker_.dragging()) return preview_.cancel();
    std::optional<RowMoveKey> key = moveFor(*pressed_, tracker_.translation().y);
    if (!key) return preview_.cancel();
    // The build runs on a worker, so it captures copies of the body, kind and key and does not
    // touch the layer. If the edit is refused the empty result is not applied, and a preview
    // already on screen stays.
    preview_.schedule(*key, [body = bodyLines(laid_.rawSource), kind = laid_.kind, k = *key] {
        auto lines = GraphMemberEditor::moveMember(body, k.nodeID, kind, k.from, k.to);
        return lines ? layoutPreview(*lines) : std::optional<LaidOutDiagram>();
    });
}

void MemberRowDragLayer::moveTo(QPointF p) {
    if (!pressed_ || !tracker_.move({p.x(), p.y()})) return;
    dragChanged();
}

void MemberRowDragLayer::release(QPointF p) {
    // Brings the translation up to the release point before the target row is computed.
    moveTo(p);
    if (pressed_ && tracker_.dragging()) {
        auto report = onReorder;
        if (auto key = moveFor(*pressed_, tracker_.translation().y))
            if (auto lines = GraphMemberEditor::moveMember(bodyLines(laid_.rawSource), key->nodeID,
                                                           laid_.kind, key->from, key->to)) {
                // The drag is ended before the report, so a host that installs a new layout from
                // it finds no row pressed. The lines are computed first because abandon clears the
                // pressed row.
                abandon();
                if (report) report(*lines);
                return;
            }
    }
    abandon();
}

void MemberRowDragLayer::abandon() {
    pressed_.reset();
    tracker_.reset();
    // With no row pressed this takes the cancel branch, which drops the preview.
    dragChanged();
}

void MemberRowDragLayer::drawBackdrop(QPainter& p) {
    if (preview_.laid()) drawVisible(p, *preview_.laid());
}

} // namespace tarlo
