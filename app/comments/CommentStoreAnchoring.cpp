// Comments following their document: card comments after their blocks and elements, quotes after
// their paragraphs, each newly parsed document at a time; what is lost says so.

#include "app/comments/CommentStore.h"
#include "app/comments/CommentStoreRegistry.h"

#include "app/comments/BlockMapping.h"
#include "app/comments/CommentElement.h"

#include <algorithm>
#include <map>

namespace tarlo {

namespace {

// Whether an element record names a title and was written before look-alikes were told apart:
// it names the first element with that title, whichever the comment was placed on.
bool namesATitleOnly(const CommentElement& e) {
    return !e.siblings && std::visit(
                              [](const auto& v) {
                                  return requires {
                                      v.rank;
                                  };
                              },
                              e.target.value);
}

// The same kind and title, whatever the order among look-alikes.
bool sameTitle(SourceTarget a, SourceTarget b) {
    auto unranked = [](SourceTarget& t) {
        std::visit(
            [](auto& v) {
                if constexpr (requires { v.rank; }) v.rank = 0;
            },
            t.value);
    };
    unranked(a);
    unranked(b);
    return a == b;
}

} // namespace

// Frames change often: a call that attaches and records nothing leaves the saved list as it is.
void CommentStore::attachBlockAnchors() {
    bool attached = false;
    for (Comment& c : comments_) {
        if (c.anchor || c.block) continue;
        if (auto block = blockAnchor(c.point, PointAnchorPolicy::containingCard)) {
            c.block = block;
            c.placedOn = placementAt(c.point, *block);
            attached = true;
        }
    }
    recordElements();
    if (attached) emit commentsChanged();
    if (attached || unsavedRecords_) save();
}

void CommentStore::resolveAnchors(std::shared_ptr<const TarloDocument> shared) {
    if (!shared) return;
    const TarloDocument& document = *shared;
    parts_.listChanged(); // the list changes other than through one comment
    std::optional<BlockAlignment> alignment;
    // Each card comment's block before; where its pin stood is worked out only for a comment that
    // loses what it was on, which keeps its place.
    std::vector<int64_t> cardsBefore(comments_.size(), kDetachedBlockOffset);
    for (size_t i = 0; i < comments_.size(); ++i)
        if (!comments_[i].anchor && comments_[i].block) cardsBefore[i] = comments_[i].block->blockOffset;
    // Aligning costs every block's text: only for comments to follow.
    if (lastDocument_ && !comments_.empty()) alignment = alignBlocks(lastDocument_->blocks, document.blocks);
    // The offsets below refer to this document from here on; a sibling that takes the list
    // takes the document with it.
    std::shared_ptr<const TarloDocument> before = std::exchange(lastDocument_, std::move(shared));
    blockFacts_.clear();
    bool followed = followBlocks(alignment ? &*alignment : nullptr, before.get());
    followed = checkElements(before.get(), cardsBefore) || followed;
    // What was worked out for diagrams the document no longer shows goes.
    keepShownFacts();
    // The frames are this document's only while no other was shown before it.
    if (!before) recordElements();
    // A block that may have become either of two copies gives no hint: the quote's context decides.
    std::vector<std::optional<size_t>> moves;
    if (alignment)
        for (size_t i = 0; i < alignment->to.size(); ++i)
            moves.push_back(alignment->uncertain[i] ? std::nullopt : alignment->to[i]);
    resolveProse(moves);
    // Records made for an older file are written at once: a quit must not lose them.
    if (followed || unsavedRecords_) save();
}

// Card comments move with their blocks. A block whose move is certain is followed; any other is
// looked for by what it showed and what stood beside it (the file may have changed while nobody
// watched, or next to identical copies). A comment whose block is gone or cannot be told from a
// copy keeps its pin where it stood and says so, never handed to the block that took its place.
// Only the document a comment was placed on moves it.
bool CommentStore::followBlocks(const BlockAlignment* alignment, const TarloDocument* before) {
    // Describing every block of a long document costs its whole text: only for a card comment.
    if (std::none_of(comments_.begin(), comments_.end(),
                     [&](const Comment& c) { return !c.anchor && c.block && placedHere(c); }))
        return false;
    const std::vector<DocBlock>& blocks = lastDocument_->blocks;
    std::vector<BlockFingerprint> prints = fingerprints(blocks), printsBefore;
    if (before) printsBefore = fingerprints(before->blocks);
    std::vector<bool> certain(blocks.size(), false); // a block that is an old block moved
    std::map<uint64_t, size_t> placed;               // where such a block's old content stands now
    if (alignment)
        for (size_t i = 0; i < alignment->to.size(); ++i)
            if (alignment->to[i] && !alignment->uncertain[i]) {
                certain[*alignment->to[i]] = true;
                if (i < printsBefore.size()) placed.emplace(printsBefore[i].digest, *alignment->to[i]);
            }

    bool changed = false;
    std::vector<Comment*> sought;
    std::vector<BlockFingerprint> wanted;
    for (Comment& c : comments_) {
        if (c.anchor || !c.block || !placedHere(c)) continue;
        int64_t offset = c.block->blockOffset;
        std::optional<BlockFingerprint> print = c.placedOn ? c.placedOn->block : std::nullopt;
        if (offset >= 0 && alignment) {
            if (size_t(offset) >= alignment->to.size()) continue; // not a block of the document we knew
            if (alignment->to[size_t(offset)] && !alignment->uncertain[size_t(offset)]) {
                int64_t to = int64_t(*alignment->to[size_t(offset)]);
                changed = changed || to != offset;
                c.block->blockOffset = to;
                continue;
            }
            print = printsBefore[size_t(offset)];
        }
        if (!print) continue; // written before blocks were described: its offset stands
        if (!c.placedOn) c.placedOn = CommentPlacement{documentName_};
        c.placedOn->block = print;
        sought.push_back(&c);
        wanted.push_back(*print);
    }
    auto holds = [&](size_t k, size_t j) {
        const Comment& c = *sought[k];
        if (!c.placedOn->element) return 0;
        const Diagram* d = blocks[j].diagram();
        if (!d) return -1;
        ElementMatch match = findElementIn(*c.placedOn->element, factsOf(*d), *d);
        return match.target ? 1 : match.ambiguous ? 0 : -1;
    };
    std::vector<BlockLocation> found = locateBlocks(wanted, blocks, holds, placed);
    for (size_t k = 0; k < sought.size(); ++k) {
        Comment& c = *sought[k];
        const BlockLocation& at = found[k];
        // A block that is an old block moved is not one this comment's block became.
        bool there = at.status == BlockLocation::Status::found && !certain[at.offset];
        if (there) {
            changed = changed || c.block->blockOffset != int64_t(at.offset) || c.placedOn->ambiguous;
            c.block->blockOffset = int64_t(at.offset);
            c.placedOn->ambiguous = false;
            continue;
        }
        bool ambiguous = at.status == BlockLocation::Status::ambiguous;
        if (!c.isDetached()) {
            if (std::optional<QPointF> shown = pinBefore(c, before, c.block->blockOffset)) c.point = *shown;
            c.block->blockOffset = kDetachedBlockOffset;
            changed = true;
        }
        changed = changed || c.placedOn->ambiguous != ambiguous;
        c.placedOn->ambiguous = ambiguous;
    }

    // What each attached comment's block looks like now, so the next change is followed too.
    // A description only made now (an older file) waits for the next save.
    for (Comment& c : comments_) {
        if (c.anchor || !c.block || c.isDetached() || !placedHere(c) ||
            size_t(c.block->blockOffset) >= blocks.size())
            continue;
        const BlockFingerprint& now = prints[size_t(c.block->blockOffset)];
        if (!c.placedOn) c.placedOn = CommentPlacement{documentName_};
        if (c.placedOn->block == now) continue;
        changed = changed || c.placedOn->block.has_value();
        unsavedRecords_ = unsavedRecords_ || !c.placedOn->block;
        c.placedOn->block = now;
    }
    if (changed) emit commentsChanged();
    return changed;
}

// A comment placed on an element that the diagram no longer has, or that cannot be told from a
// sibling any more, says so and keeps its pin where it stood on the card; one whose element comes
// back points at it again. A found element's record follows it, so the next edit is told from this
// one (it reaches the file with the next save).
bool CommentStore::checkElements(const TarloDocument* before, const std::vector<int64_t>& cardsBefore) {
    bool changed = false;
    for (size_t i = 0; i < comments_.size(); ++i) {
        Comment& c = comments_[i];
        if (c.anchor || !c.block || c.isDetached() || !c.placedOn || !c.placedOn->element || !placedHere(c))
            continue;
        const LaidOutDiagram* laid = layoutOf(c.block->blockOffset);
        ElementMatch match;
        if (laid) {
            DiagramFacts& facts = *factsOf(c.block->blockOffset);
            match = findElementIn(*c.placedOn->element, facts,
                                  *lastDocument_->blocks[size_t(c.block->blockOffset)].diagram());
            // A title-only record stays one until its pin can tell which element it is on.
            if (match.target && !namesATitleOnly(*c.placedOn->element)) {
                auto siblings = facts.siblings.find(*match.target);
                if (siblings == facts.siblings.end())
                    siblings = facts.siblings.emplace(*match.target, siblingsOf(*match.target, *laid)).first;
                c.placedOn->element->target = *match.target;
                c.placedOn->element->siblings = siblings->second;
            }
        }
        bool gone = !match.target && !match.ambiguous;
        if (gone == c.placedOn->elementRemoved && match.ambiguous == c.placedOn->elementAmbiguous) continue;
        bool wasLost = c.lostElement();
        std::optional<QPointF> shown =
            gone || match.ambiguous ? pinBefore(c, before, cardsBefore[i]) : std::nullopt;
        c.placedOn->elementRemoved = gone;
        c.placedOn->elementAmbiguous = match.ambiguous;
        changed = true;
        if (!c.lostElement() || wasLost) continue;
        // The frames still stand where the previous document put its cards.
        std::optional<QRectF> card = cardFrames_ ? cardFrames_->outerFrame(cardsBefore[i]) : std::nullopt;
        if (shown && card && card->width() > 0 && card->height() > 0) {
            c.point = *shown;
            c.block->unitPoint = QPointF((shown->x() - card->left()) / card->width(),
                                         (shown->y() - card->top()) / card->height());
        }
    }
    if (changed) emit commentsChanged();
    return changed;
}

// A card comment from a file written before elements were recorded takes the element under its
// pin the first time its document is shown with it; the caller writes it.
void CommentStore::recordElements() {
    if (!lastDocument_) return;
    bool recorded = false;
    std::vector<BlockFingerprint> prints;
    for (Comment& c : comments_) {
        const CommentElement* had = c.placedOn && c.placedOn->element ? &*c.placedOn->element : nullptr;
        if (c.anchor || !c.block || c.isDetached() || !placedHere(c) || (had && !namesATitleOnly(*had)) ||
            elementsSought_.count(c.id))
            continue;
        int64_t offset = c.block->blockOffset;
        std::optional<QPointF> pin = anchoredPoint(offset, c.block->unitPoint);
        if (!pin || !frames().count(offset) || size_t(offset) >= lastDocument_->blocks.size())
            continue; // not shown yet
        elementsSought_.insert(c.id);
        if (prints.empty()) prints = fingerprints(lastDocument_->blocks); // once, not per comment
        // A title-only record is made again from its pin while its block is as it was placed: the
        // pin then stands on the very element.
        if (had && c.placedOn->block != prints[size_t(offset)]) continue;
        std::optional<CommentPlacement> at = placementAt(*pin, *c.block, &prints);
        if (!at || !at->element || (had && !sameTitle(had->target, at->element->target))) continue;
        if (!c.placedOn) c.placedOn = CommentPlacement{documentName_};
        c.placedOn->element = at->element;
        if (!c.placedOn->block) c.placedOn->block = at->block;
        recorded = true;
    }
    if (!recorded) return;
    unsavedRecords_ = true;
    emit commentsChanged();
}

// Each quote is looked for from the block it stood in: where that block went, else the block its
// record describes, told from identical copies. A quote found here records this document and its
// block, so the next change is followed too (the record reaches the file with the next save).
void CommentStore::resolveProse(const std::vector<std::optional<size_t>>& moves) {
    if (!lastDocument_) return;
    std::vector<ProseAnchorItem<std::string>> items;
    std::vector<Comment*> prose;
    std::vector<BlockFingerprint> prints;
    for (Comment& c : comments_) {
        if (!c.anchor || !placedHere(c)) continue; // another document's quote is not in this text
        if (prints.empty()) prints = fingerprints(lastDocument_->blocks);
        std::optional<int64_t> hint;
        if (auto it = resolutions_.find(c.id); it != resolutions_.end()) {
            if (auto* r = it->second.resolved())
                hint = r->blockOffset;
            else
                hint = it->second.orphaned()->lastKnownBlockOffset;
        }
        // The hint names a block of the previous document: look where that block went.
        if (hint && *hint >= 0 && *hint < int64_t(moves.size()))
            hint =
                moves[size_t(*hint)] ? std::optional<int64_t>(int64_t(*moves[size_t(*hint)])) : std::nullopt;
        if (!hint && c.placedOn && c.placedOn->block)
            if (std::optional<size_t> at = placeAmongCopies(*c.placedOn->block, prints)) hint = int64_t(*at);
        items.push_back({c.id, *c.anchor, hint, c.placedOn ? c.placedOn->paragraph : std::nullopt,
                         c.placedOn ? c.placedOn->quote : std::nullopt});
        prose.push_back(&c);
    }
    if (items.empty()) return;
    setResolutions(ProseAnchorResolver::resolve(items, *lastDocument_, &anchorIndex_));
    for (Comment* c : prose) {
        const auto* found = resolutions_.at(c->id).resolved();
        if (!found || found->blockOffset < 0 || size_t(found->blockOffset) >= prints.size()) continue;
        if (!c->placedOn) {
            if (!documentPath_) continue;
            c->placedOn = CommentPlacement{documentName_}; // an older file's: this document's now
        }
        // Found word for word, it is this look-alike from now on; found approximately, the record
        // of which it was stays.
        std::optional<QuoteOccurrence> quote = found->moved ? c->placedOn->quote : quoteOccurrence(*found);
        if (c->placedOn->block == prints[size_t(found->blockOffset)] &&
            c->placedOn->paragraph == found->paragraph && c->placedOn->quote == quote)
            continue;
        c->placedOn->block = prints[size_t(found->blockOffset)];
        c->placedOn->paragraph = found->paragraph;
        c->placedOn->quote = quote;
        unsavedRecords_ = true;
    }
}

} // namespace tarlo
