#pragma once
// Drawn cards at zoom steps, shared by every card of the process under one byte budget; the
// least recently used image goes first. Main thread only.

#include <QImage>

#include <cstdint>
#include <optional>

namespace tarlo::CardImageCache {

// The image owner drew at step (tile -1: the whole card), if still kept.
const QImage* find(const void* owner, int step, int tile = -1);
// The whole-card image of owner at the step nearest step (the sharper on a tie), or none.
struct Near {
    const QImage* image = nullptr;
    int step = 0;
};
Near nearest(const void* owner, int step);
void put(const void* owner, int step, QImage image, int tile = -1);
// Drops every image of owner (its look changed, or it is gone), or those at one step.
void drop(const void* owner);
void drop(const void* owner, int step);
// Images drawn since the process started (a measure of rebuilds).
int64_t builds();
// The bytes the images kept now take (at most the budget, 384 MB, or one larger image).
qsizetype bytes();

} // namespace tarlo::CardImageCache
