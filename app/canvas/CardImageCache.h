#pragma once
// Drawn cards at zoom steps, shared by every card of the process under one byte budget; the
// least recently used image goes first. Main thread only.

#include <QImage>

#include <cstdint>
#include <optional>

namespace tarlo::CardImageCache {

// The image owner drew at step, if still kept.
const QImage* find(const void* owner, int step);
void put(const void* owner, int step, QImage image);
// Drops every image of owner (its look changed, or it is gone).
void drop(const void* owner);
// Images drawn since the process started (a measure of rebuilds).
int64_t builds();

} // namespace tarlo::CardImageCache
