#pragma once
// A review comment: a numbered note pinned to a point, to a card or to quoted prose.

#include "engine/export/ProseAnchor.h"

#include <QPointF>
#include <cstdint>
#include <optional>
#include <string>

namespace tarlo {

// Where a comment sits inside a card's outer frame, as fractions of its width and height.
struct CommentBlockAnchor {
    int64_t blockOffset = 0;
    QPointF unitPoint{};
};

// The block offset of a card comment whose block was removed from the document: kept in the
// sidecar as it is, so the comment is never read back onto whichever block took its index.
inline constexpr int64_t kDetachedBlockOffset = -1;

// Whether a point belongs only to a card that contains it, or to the nearest card.
enum class PointAnchorPolicy { containingCard, nearestCard };

struct Comment {
    std::string id{}; // upper-case UUID text
    int64_t number = 0;
    QPointF point{}; // content coordinates, y down
    std::string text{};
    std::optional<ProseAnchor> anchor{};
    std::optional<CommentBlockAnchor> block{};

    bool isProse() const { return anchor.has_value(); }
    // A card comment whose block is gone: its pin stays at point until it is moved or deleted.
    bool isDetached() const { return !anchor && block && block->blockOffset < 0; }
};

// Exact comparisons: QPointF's own operator== is fuzzy.
bool samePoint(const QPointF& a, const QPointF& b);
bool operator==(const CommentBlockAnchor& a, const CommentBlockAnchor& b);
bool operator==(const Comment& a, const Comment& b);

} // namespace tarlo
