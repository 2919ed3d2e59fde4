// Comments an agent adds by naming a node, a quote or a line, placed where the gestures would
// place them: on the element's card with the element recorded, or on the quoted prose.

#include "app/comments/CommentStore.h"

#include "app/comments/BlockMapping.h"
#include "app/comments/CommentAuthor.h"
#include "app/comments/CommentElement.h"
#include "engine/Tarlo.h"
#include "engine/text/Text.h"

namespace tarlo {

namespace {

// The first line of each block, and the line after the last.
std::vector<int64_t> blockStarts(const std::vector<DocBlock>& blocks) {
    // One entry goes in for each block, in block order, so an index into the result is also an
    // index into the blocks.
    std::vector<int64_t> starts;
    for (const DocBlock& b : blocks) {
        int64_t line = 0;
        if (const auto* prose = b.prose())
            line = prose->line;
        else if (const Diagram* d = b.diagram())
            line = d->bodyStartLine - 1; // its opening fence
        else if (const auto* image = b.image())
            line = image->line;
        // A block that is neither prose, a diagram nor an image keeps 0, which addOnLine passes
        // over because lines count from 1.
        starts.push_back(line);
    }
    return starts;
}

} // namespace

// The common end of addOnCard and addOnProse. They fill in the place (a block or a quote, and
// placedOn). This gives the comment its identity, number, author and time, then lists and saves
// it.
CommentStore::Added CommentStore::addMade(Comment c, const std::string& text, const std::string& author) {
    parts_.listChanged();
    c.id = makeUUID();
    c.number = nextNumber();
    // Moving the counter past the number just given keeps it from being given again after a
    // delete: a comment numbered 7 leaves 8 here.
    nextNumber_ = c.number + 1;
    c.text = text;
    c.author = author.empty() ? commentAuthor(documentPath_.value_or("")) : author;
    c.time = commentTimeNow();
    comments_.push_back(c);
    emit commentsChanged();
    // resolveProse is handed no comment, so the new one has to be in comments_ before this call. A
    // card comment has no quote to look for.
    if (c.anchor && lastDocument_) resolveProse({});
    save();
    return {c, {}};
}

// The offset must be the index of a diagram block in lastDocument_. Neither the block nor its
// layout is checked for null here, so callers look at diagram() first.
CommentStore::Added CommentStore::addOnCard(int64_t offset, const std::optional<SourceTarget>& target,
                                            const std::string& text, const std::string& author) {
    const Diagram& diagram = *lastDocument_->blocks[size_t(offset)].diagram();
    const LaidOutDiagram& laid = *layoutOf(offset);
    Comment c;
    c.placedOn = CommentPlacement{documentName_};
    c.placedOn->block = fingerprints(lastDocument_->blocks)[size_t(offset)];
    // The element's centre in the drawing's own units; the card's middle without one.
    Point local{laid.bounds.size.width / 2, laid.bounds.size.height / 2};
    if (target) {
        std::optional<PlacedTarget> placed = placedTarget(*target, laid, diagram);
        // Leaving here changes nothing, as the comment joins the list only in addMade.
        if (!placed) return {std::nullopt, "it is not drawn"};
        local = placed->centre;
        c.placedOn->element = placed->at(local);
    }
    // With a frame from the shown view, the point is the frame's corner plus the scaled local
    // point: corner (100, 50), local (40, 20) and scale 0.5 give (120, 60).
    auto inner = frames().find(offset);
    if (inner != frames().end()) {
        c.point = inner->second.topLeft() + QPointF(local.x, local.y) * cardScale(offset);
        c.block = blockAnchor(c.point, PointAnchorPolicy::nearestCard);
    }
    // Without a frame there is no block yet, and the nearest card to the point may be another one.
    // Either way the anchor is then built for the block asked for, as fractions of the drawing:
    // (50, 20) in a 200 by 100 layout becomes (0.25, 0.2).
    if (!c.block || c.block->blockOffset != offset) {
        // An empty layout would divide by zero, so a side without length counts as 1.
        double w = laid.bounds.size.width > 0 ? laid.bounds.size.width : 1,
               h = laid.bounds.size.height > 0 ? laid.bounds.size.height : 1;
        c.block = CommentBlockAnchor{offset, QPointF(local.x / w, local.y / h)};
    }
    return addMade(std::move(c), text, author);
}

// The offset must be that of a prose block, and the range counts in its rendered text, not in its
// source.
CommentStore::Added CommentStore::addOnProse(int64_t offset, CharRange range, const std::string& text,
                                             const std::string& author) {
    ProseRenderedProjection projection =
        ProseRenderedProjection::render(lastDocument_->blocks[size_t(offset)].prose()->text);
    std::optional<ProseAnchor> anchor = ProseAnchorResolver::anchor(range, projection.text);
    if (!anchor) return {std::nullopt, "it has no text to quote"};
    Comment c;
    c.anchor = *anchor;
    c.placedOn = CommentPlacement{documentName_};
    c.placedOn->block = fingerprints(lastDocument_->blocks)[size_t(offset)];
    // The new anchor is resolved at once, with its block as the hint, to learn its paragraph and
    // which occurrence of the quote it is. If that fails, the comment is still added, with only
    // its block recorded.
    ProseAnchorResolution r =
        ProseAnchorResolver::resolveAll({{*anchor, offset}}, *lastDocument_, &anchorIndex_)[0];
    if (const auto* found = r.resolved()) {
        c.placedOn->paragraph = found->paragraph;
        c.placedOn->quote = quoteOccurrence(*found);
    }
    return addMade(std::move(c), text, author);
}

// The first exact match in document order wins, nodes before groups within a diagram. A node with
// the id "db" in the third diagram beats one labelled "db" in the first. The id is recorded even
// when the label matched.
CommentStore::Added CommentStore::addOnNode(const std::string& node, const std::string& text,
                                            const std::string& author) {
    if (!lastDocument_) return {std::nullopt, "the document is not read yet"};
    const std::vector<DocBlock>& blocks = lastDocument_->blocks;
    // By id first in every diagram, then by label.
    for (bool byLabel : {false, true})
        for (size_t i = 0; i < blocks.size(); ++i) {
            const Diagram* d = blocks[i].diagram();
            if (!d) continue;
            for (const Node& n : d->nodes)
                if (byLabel ? n.label == node : n.id == node)
                    return addOnCard(int64_t(i), SourceTarget{SourceTarget::Node{n.id}}, text, author);
            for (const Group& g : d->groups)
                if (byLabel ? g.label == node : g.id == node)
                    return addOnCard(int64_t(i), SourceTarget{SourceTarget::Group{g.id}}, text, author);
        }
    return {std::nullopt, "no node or group '" + node + "' in " + documentName_};
}

CommentStore::Added CommentStore::addOnQuote(const std::string& quote, const std::string& text,
                                             const std::string& author) {
    if (!lastDocument_) return {std::nullopt, "the document is not read yet"};
    if (isBlankText(quote)) return {std::nullopt, "the quote is empty"};
    ProseAnchorResolution r = ProseAnchorResolver::resolve(ProseAnchor{quote, "", ""}, *lastDocument_);
    const auto* found = r.resolved();
    // A match reported as moved is not accepted and ends in the "not in the prose" answer below.
    if (found && !found->moved) return addOnProse(found->blockOffset, found->renderedRange, text, author);
    if (r.orphaned() && r.orphaned()->ambiguous)
        return {std::nullopt, "\u201C" + quote + "\u201D stands more than once in " + documentName_ +
                                  "; quote more of its sentence"};
    return {std::nullopt, "\u201C" + quote + "\u201D is not in the prose of " + documentName_};
}

CommentStore::Added CommentStore::addOnLine(int64_t line, const std::string& text,
                                            const std::string& author) {
    if (!lastDocument_) return {std::nullopt, "the document is not read yet"};
    const std::vector<DocBlock>& blocks = lastDocument_->blocks;
    std::vector<int64_t> starts = blockStarts(blocks);
    std::optional<size_t> block;
    for (size_t i = 0; i < blocks.size(); ++i)
        if (starts[i] >= 1 && starts[i] <= line) block = i;
    std::string none = "line " + std::to_string(line) + " of " + documentName_ + " has nothing to comment on";
    if (!block || line < 1) return {std::nullopt, none};
    if (const Diagram* d = blocks[*block].diagram()) {
        // An element whose line is unknown never matches, since an empty optional differs from
        // every number.
        for (const Node& n : d->nodes)
            if (sourceLineOf(SourceTarget{SourceTarget::Node{n.id}}, *d) == line)
                return addOnCard(int64_t(*block), SourceTarget{SourceTarget::Node{n.id}}, text, author);
        for (const Group& g : d->groups)
            if (sourceLineOf(SourceTarget{SourceTarget::Group{g.id}}, *d) == line)
                return addOnCard(int64_t(*block), SourceTarget{SourceTarget::Group{g.id}}, text, author);
        // Lines that declare nothing, such as the fences, place the comment on the card as a
        // whole.
        return addOnCard(int64_t(*block), std::nullopt, text, author);
    }
    const auto* prose = blocks[*block].prose();
    if (!prose) return {std::nullopt, none};
    // The rendered text of that source line, quoted.
    ProseRenderedProjection projection = ProseRenderedProjection::render(prose->text);
    int64_t relative = line - prose->line + 1;
    std::optional<CharRange> range;
    // The range grows to cover every segment touching the line, with the text between them: 5 to 9
    // and 14 to 20 give 5 to 20. A segment spanning several lines counts whole, and empty ones are
    // skipped.
    for (const auto& segment : projection.segments) {
        if (!segment.lines || segment.lines->first > relative || segment.lines->last < relative ||
            segment.range.upper <= segment.range.lower)
            continue;
        if (!range)
            range = segment.range;
        else
            range = CharRange{std::min(range->lower, segment.range.lower),
                              std::max(range->upper, segment.range.upper)};
    }
    // A line that renders to no text, such as a blank one between paragraphs, has nothing to
    // quote.
    if (!range) return {std::nullopt, none};
    return addOnProse(int64_t(*block), *range, text, author);
}

} // namespace tarlo
