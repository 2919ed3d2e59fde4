// Where a comment's pin stands and what it stands on: the cards under a point, the element a card
// comment was placed on as the shown document draws it, and the pins of every comment.

#include "app/comments/CommentStore.h"
#include "app/comments/CommentStoreRegistry.h"

#include "app/comments/BlockMapping.h"
#include "app/comments/CommentElement.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/records/LayoutConfig.h"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <unordered_set>

namespace tarlo {

namespace {

// Measured from the right edge of a card's inner frame, so a quote's pin stands beside the card
// and not on its text.
constexpr double kProsePinGap = 24;
// The least vertical distance pinPoints keeps between two quote pins with the same x.
constexpr double kProsePinSpacing = 30;

// Minimum edges inside, maximum edges outside.
bool contains(const QRectF& r, QPointF p) {
    return r.left() <= p.x() && p.x() < r.right() && r.top() <= p.y() && p.y() < r.bottom();
}

// Zero for a point inside or on an edge, otherwise the straight line to the nearest edge or
// corner. For a frame 100 wide and 50 high at the origin, the point (103, 54) gives dx 3 and dy 4,
// so 5.
double distance(const QRectF& r, QPointF p) {
    double dx = std::max({r.left() - p.x(), 0.0, p.x() - r.right()});
    double dy = std::max({r.top() - p.y(), 0.0, p.y() - r.bottom()});
    return std::hypot(dx, dy);
}

// The smallest frame containing p; else, when asked, the nearest one.
const FrameMap::value_type* chooseCard(const FrameMap& frames, QPointF p, bool fallBackToNearest) {
    // The result points into the caller's map and holds only while that map is unchanged. Of two
    // containing frames with equal area, the one met first stays, because the comparison is
    // strict.
    const FrameMap::value_type* best = nullptr;
    for (const auto& entry : frames) {
        if (!contains(entry.second, p)) continue;
        double area = entry.second.width() * entry.second.height();
        if (!best || area < best->second.width() * best->second.height()) best = &entry;
    }
    if (best || !fallBackToNearest) return best;
    // Reached only when no frame contains p. The zero is never compared, since the first frame is
    // taken while best is still null; the result is null only for an empty map.
    double bestDistance = 0;
    for (const auto& entry : frames) {
        double d = distance(entry.second, p);
        if (!best || d < bestDistance) best = &entry, bestDistance = d;
    }
    return best;
}

} // namespace

// Without a recorded document name, or in a store bound to no file, a comment counts as placed
// here. Otherwise the file names must match; the folder plays no part.
bool CommentStore::placedHere(const Comment& c) const {
    return !c.placedOn || c.placedOn->document.empty() || !documentPath_ ||
           c.placedOn->document == documentName_;
}

// Keyed by the diagram's source text, so blocks with identical source share one entry, and an
// unchanged diagram keeps its layout when a new document arrives. Asking for an unknown diagram
// creates an empty entry, which the other methods fill as needed.
CommentStore::DiagramFacts& CommentStore::factsOf(const Diagram& diagram) const {
    return diagrams_[diagram.rawSource];
}

// Null when no document is shown, when the offset is outside it, or when the block is not a
// diagram. Callers that get a pointer may therefore dereference that block's diagram() without a
// check.
CommentStore::DiagramFacts* CommentStore::factsOf(int64_t offset) const {
    if (!lastDocument_ || offset < 0 || size_t(offset) >= lastDocument_->blocks.size()) return nullptr;
    // After a clear the sizes differ, so the list is made again here with one empty slot per
    // block, each filled on its first request.
    if (blockFacts_.size() != lastDocument_->blocks.size())
        blockFacts_.assign(lastDocument_->blocks.size(), nullptr);
    DiagramFacts*& facts = blockFacts_[size_t(offset)];
    if (!facts)
        if (const Diagram* diagram = lastDocument_->blocks[size_t(offset)].diagram())
            facts = &factsOf(*diagram);
    return facts;
}

void CommentStore::keepShownFacts() {
    // These pointers lead into diagrams_, so they go before any entry is erased there.
    blockFacts_.clear();
    if (diagrams_.empty()) return; // a long document shows thousands, none worked out
    // The views refer to text owned by lastDocument_, which stays put for the length of this call.
    // With no document the set is empty and every entry is dropped.
    std::unordered_set<std::string_view> shown;
    if (lastDocument_)
        for (const DocBlock& b : lastDocument_->blocks)
            if (const Diagram* d = b.diagram()) shown.insert(d->rawSource);
    std::erase_if(diagrams_, [&](const auto& e) { return !shown.count(e.first); });
}

// Laid out on first use and then kept in the facts, so the reference lives as long as that entry.
// The diagram must be the one the facts were looked up for, or its layout would be stored under
// another source.
const LaidOutDiagram& CommentStore::laidOutIn(DiagramFacts& facts, const Diagram& diagram) const {
    // The built-in constants, as the context text lays diagrams out: every view names alike.
    if (!facts.laidOut) facts.laidOut = DiagramLayout::layout(diagram, LayoutConfig::defaults(), measurer_);
    return *facts.laidOut;
}

const LaidOutDiagram& CommentStore::layoutOfDiagram(const Diagram& diagram) const {
    return laidOutIn(factsOf(diagram), diagram);
}

const LaidOutDiagram& CommentStore::layoutOf(const Diagram& diagram) const {
    return layoutOfDiagram(diagram);
}

const LaidOutDiagram* CommentStore::layoutOf(int64_t offset) const {
    DiagramFacts* facts = factsOf(offset);
    return facts ? &laidOutIn(*facts, *lastDocument_->blocks[size_t(offset)].diagram()) : nullptr;
}

// Phase bands, and diagrams without a valid body start line, are worked out afresh by
// Tarlo::sourceLines; other targets use the kept index.
std::optional<int64_t> CommentStore::sourceLineOf(const SourceTarget& target, const Diagram& diagram) const {
    if (std::holds_alternative<SourceTarget::PhaseBand>(target.value) || diagram.bodyStartLine < 1)
        return Tarlo::sourceLines(target, diagram);
    DiagramFacts& facts = factsOf(diagram);
    if (!facts.lines) facts.lines = SourceTarget::bodyLines(diagram);
    auto it = facts.lineIndex.find(target);
    if (it == facts.lineIndex.end())
        it = facts.lineIndex.emplace(target, target.lineIndex(*facts.lines)).first;
    // What is kept is an index into the body's lines, not a document line: the diagram at hand
    // turns it into one, so identical diagrams at different places can share the index.
    return SourceTarget::documentLine(diagram, it->second);
}

ElementMatch CommentStore::findElementIn(const CommentElement& element, DiagramFacts& facts,
                                         const Diagram& diagram) const {
    // The key holds what the search depends on in the record and leaves out the pin's offset, so
    // comments at different spots of one element share a search. A failed or ambiguous match is
    // kept as well.
    auto it = facts.found.find(std::tie(element.target, element.rowCell, element.taskId, element.siblings));
    if (it == facts.found.end())
        it = facts.found
                 .emplace(std::tuple(element.target, element.rowCell, element.taskId, element.siblings),
                          findElement(element, laidOutIn(facts, diagram), diagram))
                 .first;
    return it->second;
}

// The layout must already be in the facts, as it is read here without a check. Callers come here
// after findElementIn or laidOutIn has filled it. A target without a frame is remembered too.
std::optional<Rect> CommentStore::frameIn(const SourceTarget& target, DiagramFacts& facts) const {
    auto it = facts.frames.find(target);
    if (it == facts.frames.end())
        it = facts.frames.emplace(target, elementFrame(target, *facts.laidOut)).first;
    return it->second;
}

double CommentStore::cardScale(int64_t offset) const {
    return cardFrames_ ? cardFrames_->scale(offset) : 1.0;
}

// Only for a card comment of this document whose element is recorded and not marked lost. The
// diagram and layout pointers refer to lastDocument_ and the kept facts, so the result must not
// outlast either.
std::optional<PlacedElement> CommentStore::placedElement(const Comment& c) const {
    if (c.anchor || !c.block || c.isLost() || !c.placedOn || !c.placedOn->element || !placedHere(c))
        return std::nullopt;
    int64_t offset = c.block->blockOffset;
    DiagramFacts* facts = factsOf(offset);
    if (!facts) return std::nullopt;
    const Diagram& diagram = *lastDocument_->blocks[size_t(offset)].diagram();
    const LaidOutDiagram* laid = &laidOutIn(*facts, diagram);
    std::optional<SourceTarget> target = findElementIn(*c.placedOn->element, *facts, diagram).target;
    if (!target) return std::nullopt;
    // The stored point is the pin until the element's place on a framed card can be worked out.
    PlacedElement placed{*target, &diagram, laid, c.point};
    if (std::optional<QPointF> pin = pinOnElement(*c.placedOn->element, *target, *facts, offset))
        placed.pin = *pin;
    return placed;
}

std::optional<QPointF> CommentStore::pinOnElement(const CommentElement& element, const SourceTarget& target,
                                                  DiagramFacts& facts, int64_t offset) const {
    auto inner = frames().find(offset);
    std::optional<Rect> r = inner == frames().end() ? std::nullopt : frameIn(target, facts);
    if (!r) return std::nullopt;
    // The offset counts from the element's centre in diagram units, so the pin follows an element
    // that moves or grows. An element at (10, 20), 40 by 20, with offset (5, 0) gives (35, 30); at
    // scale 2 on a card whose inner corner is (100, 200) the pin is (170, 260).
    QPointF local(r->origin.x + r->size.width / 2 + element.offset.x(),
                  r->origin.y + r->size.height / 2 + element.offset.y());
    return inner->second.topLeft() + local * cardScale(offset);
}

// The offset counts blocks of the earlier document, and the frames must still be that document's.
// That is why checkElements passes the offset saved before followBlocks moved the comment.
std::optional<QPointF> CommentStore::pinBefore(const Comment& c, const TarloDocument* before,
                                               int64_t offset) const {
    if (!before || !placedHere(c) || c.anchor) return std::nullopt;
    // A detached comment has no card to work from: its stored point is already its place.
    if (c.isDetached() || offset < 0) return c.point;
    const Diagram* diagram =
        size_t(offset) < before->blocks.size() ? before->blocks[size_t(offset)].diagram() : nullptr;
    if (diagram && !c.lostElement() && c.placedOn && c.placedOn->element) {
        // This may create facts for a diagram that is no longer shown; resolveAnchors calls
        // keepShownFacts afterwards, which drops them.
        DiagramFacts& facts = factsOf(*diagram);
        std::optional<SourceTarget> target = findElementIn(*c.placedOn->element, facts, *diagram).target;
        if (target && frames().count(offset))
            return pinOnElement(*c.placedOn->element, *target, facts, offset).value_or(c.point);
    }
    // With no element to go by, the pin comes from its fraction of the card, or from the stored
    // point when that card has no usable frame.
    return anchoredPoint(offset, c.block->unitPoint).value_or(c.point);
}

std::optional<QRectF> CommentStore::placedRect(const Comment& c) const {
    // A quote: its card, whose pin stands beside it.
    if (c.anchor) {
        auto r = resolutions_.find(c.id);
        const auto* resolved = r == resolutions_.end() ? nullptr : r->second.resolved();
        auto frame = resolved ? outerFrames().find(resolved->blockOffset) : outerFrames().end();
        return frame == outerFrames().end() ? std::nullopt : std::optional<QRectF>(frame->second);
    }
    // A card comment gives its element's rectangle, not its card's, and nothing when the element
    // cannot be found.
    std::optional<PlacedElement> placed = placedElement(c);
    if (!placed) return std::nullopt;
    int64_t offset = c.block->blockOffset;
    auto inner = frames().find(offset);
    std::optional<Rect> r =
        inner == frames().end() ? std::nullopt : frameIn(placed->target, *factsOf(offset));
    if (!r) return std::nullopt;
    double s = cardScale(offset);
    return QRectF(inner->second.topLeft() + QPointF(r->origin.x, r->origin.y) * s,
                  QSizeF(r->size.width * s, r->size.height * s));
}

// The block a point on it was placed on, and the element under it.
std::optional<CommentPlacement> CommentStore::placementAt(QPointF point, const CommentBlockAnchor& block,
                                                          const std::vector<BlockFingerprint>* prints) const {
    if (!lastDocument_ || block.blockOffset < 0 || size_t(block.blockOffset) >= lastDocument_->blocks.size())
        return std::nullopt;
    CommentPlacement p;
    p.document = documentName_;
    // Describing blocks covers the whole document, so a caller with several comments passes the
    // descriptions in. They must be those of lastDocument_, as they are indexed by its offsets.
    p.block = prints ? (*prints)[size_t(block.blockOffset)]
                     : fingerprints(lastDocument_->blocks)[size_t(block.blockOffset)];
    auto inner = frames().find(block.blockOffset);
    if (const LaidOutDiagram* laid = layoutOf(block.blockOffset); laid && inner != frames().end()) {
        // The reverse of pinOnElement: with the corner at (100, 200) and scale 2, the point (170,
        // 260) becomes (35, 30) in the diagram.
        QPointF local = (point - inner->second.topLeft()) / cardScale(block.blockOffset);
        if (std::optional<SourceTarget> hit = commentHit(*laid, {local.x(), local.y()})) {
            DiagramFacts& facts = *factsOf(block.blockOffset);
            // What is worked out for the hit target is kept and shared; at() then makes the record
            // for this particular point. A hit with no such result leaves the element unset, and
            // the placement still names the block.
            auto it = facts.placed.find(*hit);
            if (it == facts.placed.end())
                it = facts.placed
                         .emplace(*hit,
                                  placedTarget(*hit, *laid,
                                               *lastDocument_->blocks[size_t(block.blockOffset)].diagram()))
                         .first;
            if (it->second) p.element = it->second->at({local.x(), local.y()});
        }
    }
    return p;
}

std::optional<CommentBlockAnchor> CommentStore::blockAnchor(QPointF p, PointAnchorPolicy policy) const {
    const auto* card = chooseCard(outerFrames(), p, policy == PointAnchorPolicy::nearestCard);
    // A card without width or height would make the divisions below meaningless.
    if (!card || card->second.width() <= 0 || card->second.height() <= 0) return std::nullopt;
    const QRectF& r = card->second;
    // Stored as fractions of the outer frame, which anchoredPoint turns back. On a card starting
    // at x 100 and 400 wide, x 300 gives 0.5. Under nearestCard the point may lie outside: x 60
    // gives -0.1.
    return CommentBlockAnchor{card->first,
                              QPointF((p.x() - r.left()) / r.width(), (p.y() - r.top()) / r.height())};
}

std::optional<int64_t> CommentStore::cardContaining(QPointF p) const {
    // Inner frames here, unlike blockAnchor: a point on a card's outer margin is in no card.
    const auto* card = chooseCard(frames(), p, false);
    return card ? std::optional<int64_t>(card->first) : std::nullopt;
}

std::optional<int64_t> CommentStore::cardOffset(QPointF p) const {
    // Falls back to the nearest card, so it is empty only when there are no frames.
    const auto* card = chooseCard(frames(), p, true);
    return card ? std::optional<int64_t>(card->first) : std::nullopt;
}

// Since the unit point is a fraction, the result moves and stretches with the card: 0.5 on a card
// at x 100 and 400 wide is 300. Callers fall back to the comment's own point when this is empty.
std::optional<QPointF> CommentStore::anchoredPoint(int64_t blockOffset, QPointF unit) const {
    const FrameMap& outer = outerFrames();
    auto it = outer.find(blockOffset);
    if (it == outer.end() || it->second.width() <= 0 || it->second.height() <= 0) return std::nullopt;
    const QRectF& o = it->second;
    return QPointF(o.left() + unit.x() * o.width(), o.top() + unit.y() * o.height());
}

std::map<std::string, QPointF> CommentStore::pinPositions(bool showsBackgroundPins) const {
    std::map<std::string, QPointF> result;
    std::vector<std::optional<QPointF>> points = pinPoints(showsBackgroundPins);
    for (size_t i = 0; i < points.size(); ++i)
        if (points[i]) result.insert_or_assign(comments_[i].id, *points[i]);
    return result;
}

// A quote gets nothing here because its pin depends on its neighbours; pinPoints places it. A
// comment tied to no block is a background pin and shows only on request.
std::optional<QPointF> CommentStore::pinPoint(const Comment& c, bool showsBackgroundPins) const {
    if (!placedHere(c) || c.anchor) return std::nullopt;
    if (c.isDetached()) return c.point;
    if (c.block) {
        // The element decides while it can be found and its card is framed; otherwise the fraction
        // of the card does.
        std::optional<PlacedElement> placed = placedElement(c);
        return placed && frames().count(c.block->blockOffset)
                   ? placed->pin
                   : anchoredPoint(c.block->blockOffset, c.block->unitPoint).value_or(c.point);
    }
    return showsBackgroundPins ? std::optional<QPointF>(c.point) : std::nullopt;
}

std::vector<std::optional<QPointF>> CommentStore::pinPoints(bool showsBackgroundPins) const {
    // One slot per comment, in the order of comments_; pinPositions relies on that to match points
    // to ids. An empty slot means no pin.
    std::vector<std::optional<QPointF>> result(comments_.size());
    std::vector<size_t> prosePins;
    for (size_t i = 0; i < comments_.size(); ++i) {
        const Comment& c = comments_[i];
        // Placed on another document that shares the sidecar: its place is not on these cards.
        if (!placedHere(c)) continue;
        if (c.anchor) {
            auto resolution = resolutions_.find(c.id);
            auto highlight = highlightRects_.find(c.id);
            const auto* resolved = resolution == resolutions_.end() ? nullptr : resolution->second.resolved();
            const FrameMap& inner = frames();
            auto frame = resolved ? inner.find(resolved->blockOffset) : inner.end();
            // All three are needed: the quote found, its highlight measured and its card framed.
            // Until then the pin stays at its stored point and takes no part in the spacing below.
            if (resolved && highlight != highlightRects_.end() && frame != inner.end()) {
                // The highlight's height counts from the top of the card, hence the sum.
                result[i] = QPointF(frame->second.right() + kProsePinGap,
                                    frame->second.top() + highlight->second.center().y());
                prosePins.push_back(i);
            } else {
                result[i] = c.point;
            }
        } else {
            result[i] = pinPoint(c, showsBackgroundPins);
        }
    }
    // Pins beside one card share its x; keep them apart in the order of their heights.
    std::stable_sort(prosePins.begin(), prosePins.end(),
                     [&](size_t a, size_t b) { return result[a]->y() < result[b]->y(); });
    // The last height given out for each x, so cards with different right edges do not push each
    // other's pins.
    std::map<double, double> lastY;
    for (size_t i : prosePins) {
        QPointF& p = *result[i];
        double y = p.y();
        // Pins only move down, and in sorted order one pass is enough: heights 100, 110 and 120
        // become 100, 130 and 160.
        if (auto it = lastY.find(p.x()); it != lastY.end()) y = std::max(y, it->second + kProsePinSpacing);
        lastY[p.x()] = y;
        p.setY(y);
    }
    return result;
}

void CommentStore::setCardFrames(const CardFrames* frames) {
    // Only the pointer is kept: the frames must outlive this use or be replaced by null, as
    // release() does.
    cardFrames_ = frames;
}

const FrameMap& CommentStore::frames() const {
    // An empty map stands in when no frames are set, so callers can search without a null check
    // and simply find no card.
    static const FrameMap none;
    return cardFrames_ ? cardFrames_->inner() : none;
}

bool CommentStore::framesOfColumn() const {
    return cardFrames_ && cardFrames_->column();
}

const FrameMap& CommentStore::outerFrames() const {
    static const FrameMap none;
    return cardFrames_ ? cardFrames_->outer() : none;
}

} // namespace tarlo
