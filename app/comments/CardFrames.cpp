/*
 * Swaps newly laid out rectangles for the kept ones and signals what differs, while lookups by
 * block offset answer a missing card with nothing, with scale 1 or with an exception.
 */
#include "app/comments/CardFrames.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace tarlo {

bool sameRect(const QRectF& a, const QRectF& b) {
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

bool sameFrames(const FrameMap& a, const FrameMap& b) {
    // Sizes go first: std::equal walks b for as long as a lasts and would run past a shorter b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](const auto& x, const auto& y) {
               return x.first == y.first && sameRect(x.second, y.second);
           });
}

const QRectF& FrameMap::at(int64_t key) const {
    auto it = find(key);
    if (it == end()) throw std::out_of_range("no frame for block " + std::to_string(key));
    return it->second;
}

CardFrames::CardFrames(QObject* parent) : QObject(parent) {}

std::optional<QRectF> CardFrames::outerFrame(int64_t blockOffset) const {
    auto it = outer_.find(blockOffset);
    if (it == outer_.end()) return std::nullopt;
    return it->second;
}

double CardFrames::scale(int64_t blockOffset) const {
    auto it = scales_.find(blockOffset);
    return it == scales_.end() ? 1.0 : it->second;
}

void CardFrames::exchange(FrameMap& inner, FrameMap& outer, std::map<int64_t, double> scales) {
    // Compared before the move and the swaps, which overwrite the old state.
    bool innerSame = sameFrames(inner, inner_) && scales == scales_;
    scales_ = std::move(scales);
    bool outerSame = sameFrames(outer, outer_);
    std::swap(inner_, inner);
    std::swap(outer_, outer);
    inner.clear();
    outer.clear();
    // Signals go last, so a slot of either one already reads the new maps and scales together.
    if (!innerSame) emit innerChanged();
    if (!outerSame) emit outerChanged();
}

} // namespace tarlo
