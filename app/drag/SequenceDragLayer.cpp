/*
 * Lets messages, fragments, participants and notes of a sequence diagram be dragged to a new
 * place, and messages and participants be renamed in an editor. handles() derives the grab areas
 * from the current layout and the callbacks that are set; press() keeps a copy of one. Each move
 * turns that handle's origin plus the drag translation into a PreviewKey naming the drop slot, and
 * the preview for it is built from edited body lines. release() works out the key afresh and hands
 * the new lines to the callback, while abandon() clears the drag, the preview and the cursor.
 */
#include "app/drag/SequenceDragLayer.h"

#include "app/diagram/DiagramContentView.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/EdgeRendering.h"
#include "app/diagram/QtGeometry.h"

#include <QCursor>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tarlo {

SequenceDragLayer::SequenceDragLayer(QGraphicsItem* parent) : DragLayer(parent) {
    followPreview(preview_, reordering_);
    preview_.onApplied = [this] {
        backdropChanged();
        // The new preview fades in over 0.15 s.
        fade_.stop();
        // Starting a running animation does nothing in Qt, so the stop above is what makes a
        // preview arriving in mid-fade begin again from 0.
        fade_.start();
    };
    fade_.setDuration(150);
    fade_.setStartValue(0.0);
    fade_.setEndValue(1.0);
    fade_.setEasingCurve(QEasingCurve::InOutQuad);
    connect(&fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        opacity_ = v.toDouble();
        update();
    });
}

// The override cursor belongs to the whole application, so a layer destroyed during a drag has to
// take its own back.
SequenceDragLayer::~SequenceDragLayer() {
    setGrabCursor(false);
}

void SequenceDragLayer::setLaid(const LaidOutDiagram& laid) {
    DragLayer::setLaid(laid);
    // Hover state is held as plain indexes, which must not reach past the end of the new layout.
    if (hoveredMessage_ && *hoveredMessage_ >= static_cast<int64_t>(laid_.edges.size()))
        hoveredMessage_.reset();
    if (hoveredNote_ && *hoveredNote_ >= static_cast<int64_t>(laid_.notes.size())) hoveredNote_.reset();
    // The edited message is looked up by identity, so the editor stays open when the message
    // merely moved and closes when it is gone.
    if (editingMessage_ && !messageIndex(*editingMessage_)) closeEditor();
}

// The box spans the path and its label, widened by 8 on each side. A path from (50, 100) to (200,
// 100) without a label gives x 42 to 208 and y 92 to 108, before the minimum height applies.
std::optional<QRectF> SequenceDragLayer::messageHitRect(const LaidOutEdge& edge) {
    if (edge.path.empty()) return std::nullopt;
    double x0 = edge.path[0].x, x1 = x0, y0 = edge.path[0].y, y1 = y0;
    for (Point p : edge.path) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    QRectF r(x0, y0, x1 - x0, y1 - y0);
    if (edge.labelPoint && edge.labelSize) {
        QRectF label(edge.labelPoint->x - edge.labelSize->width / 2,
                     edge.labelPoint->y - edge.labelSize->height / 2, edge.labelSize->width,
                     edge.labelSize->height);
        r = r.united(label);
    }
    r.adjust(-8, -8, 8, 8);
    // Grows the box about its middle, so a thin row stays centred on its message.
    if (r.height() < minRowHandleHeight) {
        double c = r.center().y();
        r.setTop(c - minRowHandleHeight / 2);
        r.setHeight(minRowHandleHeight);
    }
    return r;
}

// The position in this list is the handle number in a HandleHit. press() and doubleClick() build
// the list again, so the number only means the same thing while layout and callbacks stay the
// same. Order is also priority: later entries win in handleAt(), which puts notes over
// participants, fragments and messages.
std::vector<SequenceDragLayer::Handle> SequenceDragLayer::handles() const {
    std::vector<Handle> out;
    // The origin takes its y from the start of the path, not from the box, because a label above
    // the line would pull the box's centre off the row.
    if (onMessageMoved || onMessageTextEdited)
        for (size_t i = 0; i < laid_.edges.size(); ++i)
            if (auto r = messageHitRect(laid_.edges[i]))
                out.push_back({{Kind::message, static_cast<int64_t>(i), {}},
                               *r,
                               {r->center().x(), laid_.edges[i].path.front().y}});
    if (onFragmentMoved) {
        // Frames and spans are paired by position, the first frame with the first span in the
        // source; the loop stops at the shorter list. The opening line then identifies the
        // fragment.
        std::vector<SequenceEditor::FragmentSpan> spans =
            SequenceEditor::fragmentSpans(bodyLines(laid_.rawSource));
        for (size_t i = 0; i < laid_.frames.size() && i < spans.size(); ++i) {
            // Only the tab at the frame's top left corner is a handle, which leaves the messages
            // inside the frame free to be grabbed.
            QRectF tab(laid_.frames[i].rect.origin.x, laid_.frames[i].rect.origin.y, fragmentTabWidth,
                       fragmentTabHeight);
            out.push_back(
                {{Kind::fragment, spans[i].openLine, {}}, tab, {tab.center().x(), tab.center().y()}});
        }
    }
    if (onParticipantMoved || onParticipantRenamed)
        for (const Lifeline& l : laid_.lifelines) {
            QRectF head = qrect(l.headFrame);
            out.push_back({{Kind::participant, 0, l.id}, head, {head.center().x(), head.center().y()}});
        }
    if (onMessageMoved)
        for (size_t i = 0; i < laid_.notes.size(); ++i) {
            QRectF r = qrect(laid_.notes[i].frame);
            out.push_back({{Kind::note, static_cast<int64_t>(i), {}}, r, {r.center().x(), r.center().y()}});
        }
    return out;
}

// Notes share the callback of messages. The result may be empty, which handleAt() takes as not
// draggable and release() as nothing to report.
std::function<void(const SequenceDragLayer::Lines&)> SequenceDragLayer::callbackOf(Kind kind) const {
    switch (kind) {
    case Kind::message:
    case Kind::note: return onMessageMoved;
    case Kind::fragment: return onFragmentMoved;
    case Kind::participant: return onParticipantMoved;
    }
    return nullptr;
}

std::optional<HandleHit> SequenceDragLayer::handleAt(QPointF p) const {
    std::vector<Handle> all = handles();
    // Searches backwards so that the handle added last wins where areas overlap.
    for (size_t i = all.size(); i-- > 0;) {
        if (!all[i].rect.contains(p)) continue;
        const DragKind& k = all[i].kind;
        bool rename = (k.kind == Kind::message && onMessageTextEdited) ||
                      (k.kind == Kind::participant && onParticipantRenamed);
        // A handle drags only with its move callback; a rename-only one lets the card drag.
        return HandleHit{static_cast<int>(i), bool(callbackOf(k.kind)), rename};
    }
    return std::nullopt;
}

// The key's fields depend on the kind: a is the target slot for a message or participant, the
// opening line for a fragment and the note's own index for a note. A fragment's destination is in
// b and a note's in row. None means the point names no drop slot.
std::optional<SequenceDragLayer::PreviewKey> SequenceDragLayer::dropKey(const LaidOutDiagram& laid,
                                                                        const DragKind& kind, Point p) {
    switch (kind.kind) {
    case Kind::message:
        if (auto t = SequenceEditor::messageDropTarget(laid, kind.index, p))
            return PreviewKey{Kind::message, t->index, 0, {}, {}};
        return std::nullopt;
    case Kind::fragment:
        if (auto t = SequenceEditor::fragmentDropTarget(laid, kind.index, p))
            return PreviewKey{Kind::fragment, kind.index, t->beforeMessage, {}, {}};
        return std::nullopt;
    case Kind::participant:
        if (auto i = SequenceEditor::participantDropIndex(laid, kind.id, p))
            return PreviewKey{Kind::participant, *i, 0, kind.id, {}};
        return std::nullopt;
    case Kind::note:
        if (auto t = SequenceEditor::noteDropTarget(laid, kind.index, p))
            return PreviewKey{Kind::note, kind.index, 0, {}, t->beforeRow};
        return std::nullopt;
    }
    return std::nullopt;
}

std::optional<SequenceDragLayer::Lines> SequenceDragLayer::edited(const LaidOutDiagram& laid,
                                                                  const PreviewKey& key, const Lines& body) {
    switch (key.kind) {
    case Kind::message: return std::nullopt; // needs the dragged order; see the callers
    case Kind::fragment: return SequenceEditor::moveFragment(key.a, key.b, body);
    case Kind::participant: {
        std::vector<std::string> order;
        // The participants' current order is taken from the laid out nodes.
        for (const LaidOutNode& n : laid.nodes) order.push_back(n.id);
        return SequenceEditor::moveParticipant(key.id, key.a, order, body);
    }
    case Kind::note: return SequenceEditor::moveNote(key.a, key.row, body);
    }
    return std::nullopt;
}

void SequenceDragLayer::press(const HandleHit& hit, QPointF p) {
    std::vector<Handle> all = handles();
    if (hit.handle < 0 || static_cast<size_t>(hit.handle) >= all.size()) return;
    // A copy, so the drag keeps the kind and origin it started with even if the handles change
    // meanwhile.
    pressed_ = all[static_cast<size_t>(hit.handle)];
    tracker_.press({p.x(), p.y()}, DragTracker::sequenceThreshold);
}

void SequenceDragLayer::moveTo(QPointF p) {
    if (!pressed_ || !tracker_.move({p.x(), p.y()})) return;
    dragChanged();
}

namespace {

// The new body lines of a drop; the message key carries the slot, the kind the dragged order.
std::optional<std::vector<std::string>> linesFor(const LaidOutDiagram& laid,
                                                 const SequenceDragLayer::DragKind& kind,
                                                 const SequenceDragLayer::PreviewKey& key,
                                                 const std::vector<std::string>& body) {
    // The key holds only the target slot, so the message being moved has to come from the drag's
    // kind.
    if (kind.kind == SequenceDragLayer::Kind::message)
        return SequenceEditor::moveMessage(kind.index, key.a, body);
    return SequenceDragLayer::edited(laid, key, body);
}

} // namespace

// Also called by abandon() with nothing pressed; it then releases the cursor and cancels the
// preview.
void SequenceDragLayer::dragChanged() {
    setGrabCursor(pressed_ && tracker_.dragging());
    if (!pressed_ || !tracker_.dragging()) return preview_.cancel();
    Point t = tracker_.translation();
    // The drop point follows the handle's origin, not the pointer, so the result doesn't depend on
    // where the handle was grabbed. An origin of (125, 100) and a translation of (10, 50) give
    // (135, 150).
    Point at{pressed_->origin.x + t.x, pressed_->origin.y + t.y};
    std::optional<PreviewKey> key = dropKey(laid_, pressed_->kind, at);
    if (!key) return preview_.cancel();
    // A message preview is keyed by its slot: within one drag the slot alone names the edit.
    preview_.scheduleMade(*key, [&]() -> PreviewBuild {
        // The build holds its own copies of the layout, kind, key and body, so a later drag step
        // or layout can't change its input.
        return [laid = laid_, kind = pressed_->kind, k = *key, body = bodyLines(laid_.rawSource),
                measurer = preview_.measurer()]() {
            auto lines = linesFor(laid, kind, k, body);
            // The editor refused the move, so there is no layout to preview.
            if (!lines) return std::optional<LaidOutDiagram>();
            return layoutPreview(*lines, measurer);
        };
    });
    update();
}

// The key and the lines are computed here and not taken from the preview, so a drop counts even
// when its preview isn't ready yet.
void SequenceDragLayer::release(QPointF p) {
    moveTo(p);
    if (pressed_ && tracker_.dragging()) {
        Point t = tracker_.translation();
        Point at{pressed_->origin.x + t.x, pressed_->origin.y + t.y};
        DragKind kind = pressed_->kind;
        auto report = callbackOf(kind.kind);
        if (report) {
            if (auto key = dropKey(laid_, kind, at))
                if (auto lines = linesFor(laid_, kind, *key, bodyLines(laid_.rawSource))) {
                    // The drag is cleared before the report, so a callback that sets a new layout
                    // finds no drag under way. Everything the report needs is in locals by then.
                    abandon();
                    report(*lines);
                    return;
                }
        }
    }
    // Reached by a plain click, a kind without a callback, a point with no drop slot and a refused
    // edit; none of them reports.
    abandon();
}

// The press and the tracker must be cleared first, because dragChanged() reads both to decide that
// the drag is over.
void SequenceDragLayer::abandon() {
    pressed_.reset();
    tracker_.reset();
    dragChanged();
    update();
}

void SequenceDragLayer::setGrabCursor(bool on) {
    // Qt keeps override cursors on a stack, so every push needs exactly one restore. dragChanged()
    // calls this on each move, and the check keeps that to a single push per drag.
    if (on == grabCursorPushed_) return;
    grabCursorPushed_ = on;
    if (on) {
        ++pushes_;
        QGuiApplication::setOverrideCursor(QCursor(Qt::ClosedHandCursor));
    } else {
        QGuiApplication::restoreOverrideCursor();
    }
}

// Names a message by its ends, its label and how many equal messages come before it, so it can be
// found again after a relayout. If messages 0, 2 and 5 all go from A to B with the label ping,
// index 5 gets occurrence 2.
std::optional<SequenceDragLayer::MessageIdentity> SequenceDragLayer::messageIdentity(int64_t index) const {
    if (index < 0 || index >= static_cast<int64_t>(laid_.edges.size())) return std::nullopt;
    const Edge& e = laid_.edges[static_cast<size_t>(index)].edge;
    MessageIdentity id{e.from, e.to, e.label, 0};
    for (int64_t i = 0; i < index; ++i) {
        const Edge& o = laid_.edges[static_cast<size_t>(i)].edge;
        if (o.from == e.from && o.to == e.to && o.label == e.label) ++id.occurrence;
    }
    return id;
}

std::optional<int64_t> SequenceDragLayer::messageIndex(const MessageIdentity& identity) const {
    int64_t count = 0;
    for (size_t i = 0; i < laid_.edges.size(); ++i) {
        const Edge& e = laid_.edges[i].edge;
        if (e.from != identity.from || e.to != identity.to || e.label != identity.label) continue;
        // Compares before counting up, so occurrence 0 is the first match and occurrence 2 the
        // third. With fewer matches the result is none.
        if (count++ == identity.occurrence) return static_cast<int64_t>(i);
    }
    return std::nullopt;
}

void SequenceDragLayer::doubleClick(const HandleHit& hit) {
    std::vector<Handle> all = handles();
    if (hit.handle < 0 || static_cast<size_t>(hit.handle) >= all.size()) return;
    const DragKind& k = all[static_cast<size_t>(hit.handle)].kind;
    if (k.kind == Kind::message && onMessageTextEdited) {
        // Keeps the identity because the index may point at another message by the time the text
        // is committed.
        editingMessage_ = messageIdentity(k.index);
        openMessageEditor();
    } else if (k.kind == Kind::participant && onParticipantRenamed) {
        const Lifeline* lifeline = nullptr;
        for (const Lifeline& l : laid_.lifelines)
            if (l.id == k.id) {
                lifeline = &l;
                break;
            }
        if (!lifeline) return;
        editingParticipantID_ = k.id;
        // The id stands in as the text when no laid out node carries it.
        std::string label = k.id;
        for (const LaidOutNode& n : laid_.nodes)
            if (n.id == k.id) {
                label = n.node.label;
                break;
            }
        // Copied for the callback, because k refers into the local handle list, which is gone by
        // then.
        std::string id = k.id;
        openEditor(qrect(lifeline->headFrame), QString::fromStdString(label),
                   diagramFont(12, FontWeight::medium), [this, id](const QString& text) {
                       editingParticipantID_.reset();
                       if (auto report = onParticipantRenamed) report(id, text.toStdString());
                   });
    }
}

void SequenceDragLayer::openMessageEditor() {
    if (!editingMessage_) return;
    std::optional<int64_t> k = messageIndex(*editingMessage_);
    if (!k) return;
    const LaidOutEdge& e = laid_.edges[static_cast<size_t>(*k)];
    if (e.path.empty()) return;
    // A message without a label gets a box of 180 by 20, centred across the diagram and 14 above
    // its line. With the line at y 100 the box runs from 76 to 96.
    Size size = e.labelSize.value_or(Size{180, 20});
    Point c = e.labelPoint.value_or(Point{laid_.bounds.size.width / 2, e.path.front().y - 14});
    QRectF frame(c.x - size.width / 2, c.y - size.height / 2, size.width, size.height);
    MessageIdentity identity = *editingMessage_;
    openEditor(frame, QString::fromStdString(e.edge.label.value_or("")), diagramFont(11),
               [this, identity](const QString& text) {
                   // The index is resolved against the layout on screen at commit.
                   std::optional<int64_t> index = messageIndex(identity);
                   // Cleared only after the index was looked up, and before the report, so a
                   // layout set by the callback doesn't try to close an editor that has already
                   // committed.
                   editingMessage_.reset();
                   auto report = onMessageTextEdited;
                   // If the message vanished while it was being edited, the text is dropped
                   // without a report.
                   if (index && report) report(*index, text.toStdString());
               });
}

// Without a point both hovers are cleared. The loop runs on to the end, so the last match of each
// kind wins, and a message and a note can be hovered together.
void SequenceDragLayer::hover(std::optional<QPointF> p) {
    std::optional<int64_t> message, note;
    if (p)
        for (const Handle& h : handles()) {
            if (!h.rect.contains(*p)) continue;
            if (h.kind.kind == Kind::message) message = h.kind.index;
            if (h.kind.kind == Kind::note) note = h.kind.index;
        }
    // Repaints only on a change, since this runs for pointer moves that mostly stay on the same
    // handle.
    if (message != hoveredMessage_ || note != hoveredNote_) {
        hoveredMessage_ = message;
        hoveredNote_ = note;
        update();
    }
}

void SequenceDragLayer::draw(QPainter& p) {
    // Hover highlights are left out during a drag and while a reordered preview is up, when the
    // rows of laid_ are not what the user sees.
    bool idle = !tracker_.dragging() && !reordering_;
    QColor highlight = scheme_ == ColorScheme::dark ? QColor::fromRgbF(0.92f, 0.92f, 0.92f)
                                                    : QColor::fromRgbF(0.12f, 0.12f, 0.12f);
    if (idle && hoveredMessage_ && *hoveredMessage_ < static_cast<int64_t>(laid_.edges.size())) {
        const LaidOutEdge& e = laid_.edges[static_cast<size_t>(*hoveredMessage_)];
        // The markers below need a neighbouring point for their direction, hence at least two
        // points.
        if (e.path.size() >= 2 && e.edge.line != EdgeLine::invisible) {
            double width = e.edge.style.strokeWidth.value_or(e.edge.line == EdgeLine::thick ? 3 : 1.6);
            QPen pen(highlight, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
            pen.setMiterLimit(10);
            // Qt measures dashes in pen widths, so dividing keeps them at 6 on and 4 off for any
            // width; at 1.6 the pattern is 3.75 and 2.5.
            if (e.edge.line == EdgeLine::dashed) pen.setDashPattern({6 / width, 4 / width});
            QPainterPath line(qpoint(e.path[0]));
            for (size_t i = 1; i < e.path.size(); ++i) line.lineTo(qpoint(e.path[i]));
            p.strokePath(line, pen);
            // Draws one end of the line: tip is the end point and from the path point next to it,
            // which gives the direction.
            auto marker = [&](ArrowKind kind, QPointF tip, QPointF from, bool atTail) {
                QPen stroke(highlight, 1.6, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin);
                stroke.setMiterLimit(10);
                switch (kind) {
                case ArrowKind::none:
                case ArrowKind::filledDiamond:
                case ArrowKind::hollowDiamond: break;
                case ArrowKind::filled: p.fillPath(triangleArrowheadPath(tip, from), highlight); break;
                case ArrowKind::halfTop:
                case ArrowKind::halfBottom:
                    p.fillPath(halfArrowheadPath(kind, tip, from, atTail), highlight);
                    break;
                case ArrowKind::stickTop:
                case ArrowKind::stickBottom:
                    p.strokePath(halfArrowheadPath(kind, tip, from, atTail), stroke);
                    break;
                case ArrowKind::open: p.strokePath(triangleArrowheadPath(tip, from), stroke); break;
                case ArrowKind::async:
                    stroke.setWidthF(1.4);
                    stroke.setCapStyle(Qt::RoundCap);
                    p.strokePath(openArrowheadPath(tip, from), stroke);
                    break;
                case ArrowKind::cross:
                    stroke.setCapStyle(Qt::RoundCap);
                    stroke.setJoinStyle(Qt::MiterJoin);
                    p.strokePath(crossMarkPath(tip, from), stroke);
                    break;
                case ArrowKind::circle: {
                    QPointF d = tip - from;
                    // The lower bound avoids a division by zero when the two points coincide.
                    double len = std::max(std::hypot(d.x(), d.y()), 0.001);
                    // The centre lies one radius back from the tip, so the circle touches it: a
                    // tip at (100, 50) coming from (60, 50) puts the centre at (96, 50).
                    QPointF c = tip - d / len * 4;
                    stroke.setJoinStyle(Qt::MiterJoin);
                    QPainterPath circle;
                    circle.addEllipse(c, 4, 4);
                    p.strokePath(circle, stroke);
                    break;
                }
                }
            };
            size_t n = e.path.size();
            marker(e.edge.arrow, qpoint(e.path[n - 1]), qpoint(e.path[n - 2]), false);
            // At the tail the direction is reversed, from the second point towards the first.
            marker(e.edge.tailArrow, qpoint(e.path[0]), qpoint(e.path[1]), true);
        }
    }
    if (idle && hoveredNote_ && *hoveredNote_ < static_cast<int64_t>(laid_.notes.size())) {
        QColor fill = appearance().secondary;
        fill.setAlphaF(0.12f);
        QPainterPath box;
        box.addRoundedRect(qrect(laid_.notes[static_cast<size_t>(*hoveredNote_)].frame), 6, 6);
        p.fillPath(box, fill);
    }
}

void SequenceDragLayer::drawBackdrop(QPainter& p) {
    // Nothing is painted until a preview layout exists.
    if (preview_.laid()) drawVisible(p, *preview_.laid());
}

} // namespace tarlo
