#pragma once
// A review comment: a numbered note pinned to a point, to a card or to quoted prose. Its number
// is the id people and agents name it by: given once, never changed, never given again.

#include "app/comments/BlockMapping.h"
#include "engine/edit/SourceTarget.h"
#include "engine/export/ProseAnchor.h"

#include <QPointF>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

// Where a comment sits inside a card's outer frame, as fractions of its width and height.
struct CommentBlockAnchor {
    int64_t blockOffset = 0;
    QPointF unitPoint{};
};

// The block offset of a card comment whose block was removed from the document: kept in the
// sidecar as it is, so the comment is never read back onto whichever block took its index.
inline constexpr int64_t kDetachedBlockOffset = -1;

// What tells an element from its look-alikes (an edge or message from the others between the same
// ends, a row from the others with the same first cell, a task, step, period, note, frame or phase
// from the others with the same title): what else it shows, and its order among the siblings that
// show the same.
struct ElementSiblings {
    // An edge's label; a row's cells; a task's, step's or period's section; where a note stands;
    // a frame's branches; a phase's caption.
    std::vector<std::string> texts{};
    int64_t rank = 0;   // among the siblings showing the same texts, from 0
    int64_t copies = 1; // how many siblings showed the same texts
    int64_t count = 1;  // how many siblings there were, itself included
    // A task's, step's or period's section's place among the diagram's sections, from 0: where
    // it is found when its section is renamed.
    std::optional<int64_t> section{};
    // A step's or period's place among all of the diagram's, from 0, and how many there were: where
    // it is found when it is renamed.
    std::optional<int64_t> place{};
    int64_t places = 0;
    auto operator<=>(const ElementSiblings&) const = default;
};

// The element of a diagram a card comment's pin was placed on, and where the pin stands from it.
struct CommentElement {
    SourceTarget target{};
    std::string rowCell{}; // a table row's first cell, which names the row wherever it moves
    QPointF offset{};      // from the element's centre, in the drawing's own units
    std::string label{};   // the element's label when it was placed ("[A \"Alpha\"]")
    // Absent for nodes and groups, and in records written before siblings were told apart.
    std::optional<ElementSiblings> siblings{};
    std::string taskId{}; // a gantt task's own id as written, which stays when its title changes
};

// What a card comment was placed on, in a form that survives the document changing while no
// window shows it: the document, the block told apart from its copies, the element under the pin.
struct CommentPlacement {
    std::string document{}; // the file name of the document (documents may share one sidecar)
    std::optional<BlockFingerprint> block{};
    std::optional<CommentElement> element{};
    bool ambiguous = false;      // detached because identical copies cannot be told apart
    bool elementRemoved = false; // the block is there, the element is not
    // The block is there, but the element cannot be told from a sibling that looks the same.
    bool elementAmbiguous = false;
    // A quote's paragraph in its block, told from identical paragraphs beside it.
    std::optional<ProseParagraph> paragraph{};
    // Which of the quote's look-alikes in its block it is.
    std::optional<QuoteOccurrence> quote{};
};

// Which look-alike of its block a found quote is; none when it was found only approximately.
inline std::optional<QuoteOccurrence> quoteOccurrence(const ProseAnchorResolution::Resolved& found) {
    if (!found.occurrence || !found.copies) return std::nullopt;
    return QuoteOccurrence{*found.occurrence, *found.copies};
}

// Whether a point belongs only to a card that contains it, or to the nearest card.
enum class PointAnchorPolicy { containingCard, nearestCard };

// An answer under a comment, as code review keeps them.
struct CommentReply {
    std::string author{};
    std::string time{}; // UTC, "2026-12-17T07:05:00Z"
    std::string text{};
    bool operator==(const CommentReply&) const = default;
};

struct Comment {
    std::string id{};   // upper-case UUID text
    int64_t number = 0; // the id shown and named: never changes

    QPointF point{}; // content coordinates, y down
    std::string text{};
    std::optional<ProseAnchor> anchor{};
    std::optional<CommentBlockAnchor> block{};
    std::optional<CommentPlacement> placedOn{}; // card comments only
    std::string author{};                       // empty in files written before authors were kept
    std::string time{};                         // when it was made, as CommentReply::time
    bool resolved = false;
    std::vector<CommentReply> replies{};

    bool isProse() const { return anchor.has_value(); }
    // A card comment whose block is gone: its pin stays at point until it is moved or deleted.
    bool isDetached() const { return !anchor && block && block->blockOffset < 0; }
    // Detached because its block cannot be told from an identical copy.
    bool isAmbiguous() const { return isDetached() && placedOn && placedOn->ambiguous; }
    // On its block still, but the element it was placed on is gone or cannot be told apart.
    bool lostElement() const {
        return !anchor && block && !isDetached() && placedOn &&
               (placedOn->elementRemoved || placedOn->elementAmbiguous);
    }
    // Either way its pin no longer points at what it was placed on.
    bool isLost() const { return isDetached() || lostElement(); }
};

// The present moment in the form comments and replies keep.
std::string commentTimeNow();

// Text of nothing but white space and line breaks: a comment with it has no text.
bool isBlankText(const std::string& text);

// Exact comparisons: QPointF's own operator== is fuzzy.
bool samePoint(const QPointF& a, const QPointF& b);
bool operator==(const CommentBlockAnchor& a, const CommentBlockAnchor& b);
bool operator==(const CommentElement& a, const CommentElement& b);
bool operator==(const CommentPlacement& a, const CommentPlacement& b);
bool operator==(const Comment& a, const Comment& b);

} // namespace tarlo
