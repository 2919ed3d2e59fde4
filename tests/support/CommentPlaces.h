#pragma once
// Where the elements comments are placed on stand in a shown view.

#include "app/comments/CommentElement.h"
#include "app/comments/CommentStore.h"

#include <QPointF>

#include <optional>

namespace tarlo::test {

// Where an element of a block stands in the shown view, by the store's own layout and frames.
inline QPointF elementCentre(const CommentStore& store, int64_t block, const SourceTarget& target) {
    const LaidOutDiagram* laid = store.layoutOf(block);
    std::optional<Rect> r = laid ? elementFrame(target, *laid) : std::nullopt;
    if (!r || !store.frames().count(block)) return {-1e6, -1e6};
    return store.frames().at(block).topLeft() +
           QPointF(r->origin.x + r->size.width / 2, r->origin.y + r->size.height / 2) *
               store.cardScale(block);
}

} // namespace tarlo::test
