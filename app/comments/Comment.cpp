#include "app/comments/Comment.h"

namespace tarlo {

bool samePoint(const QPointF& a, const QPointF& b) {
    return a.x() == b.x() && a.y() == b.y();
}

bool operator==(const CommentBlockAnchor& a, const CommentBlockAnchor& b) {
    return a.blockOffset == b.blockOffset && samePoint(a.unitPoint, b.unitPoint);
}

bool operator==(const Comment& a, const Comment& b) {
    return a.id == b.id && a.number == b.number && samePoint(a.point, b.point) && a.text == b.text &&
           a.anchor == b.anchor && a.block == b.block;
}

} // namespace tarlo
