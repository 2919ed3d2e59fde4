/*
 * Stamps times in UTC, tests for blank text and compares comments field by field, with points
 * compared exactly at every level.
 */
#include "app/comments/Comment.h"

#include "engine/text/Text.h"

#include <ctime>

namespace tarlo {

std::string commentTimeNow() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[32];
    // strftime returns the length without the terminator, here 20, which sizes the string and fits
    // the buffer of 32.
    return std::string(text, std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc));
}

bool isBlankText(const std::string& text) {
    return trimWithLineBreaks(text).empty();
}

bool samePoint(const QPointF& a, const QPointF& b) {
    return a.x() == b.x() && a.y() == b.y();
}

bool operator==(const CommentBlockAnchor& a, const CommentBlockAnchor& b) {
    return a.blockOffset == b.blockOffset && samePoint(a.unitPoint, b.unitPoint);
}

bool operator==(const CommentElement& a, const CommentElement& b) {
    return a.target == b.target && a.rowCell == b.rowCell && samePoint(a.offset, b.offset) &&
           a.label == b.label && a.taskId == b.taskId && a.siblings == b.siblings;
}

bool operator==(const CommentPlacement& a, const CommentPlacement& b) {
    return a.document == b.document && a.block == b.block && a.paragraph == b.paragraph &&
           a.quote == b.quote && a.element == b.element && a.ambiguous == b.ambiguous &&
           a.elementRemoved == b.elementRemoved && a.elementAmbiguous == b.elementAmbiguous;
}

// Written out because a defaulted comparison would take QPointF's fuzzy one. A field added to
// Comment must be added here too, or two comments that differ only in it count as equal.
bool operator==(const Comment& a, const Comment& b) {
    return a.id == b.id && a.number == b.number && samePoint(a.point, b.point) && a.text == b.text &&
           a.anchor == b.anchor && a.block == b.block && a.placedOn == b.placedOn && a.author == b.author &&
           a.time == b.time && a.resolved == b.resolved && a.replies == b.replies;
}

} // namespace tarlo
