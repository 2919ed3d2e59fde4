/*
 * Keeps rendered card images in memory, keyed by owner, step and tile, and drops the least
 * recently used ones when they exceed a byte budget. A map finds the images and a list holds their
 * order of use; the two must change together. Nothing here locks, so calls belong on one thread.
 */
#include "app/canvas/CardImageCache.h"

#include <climits>
#include <cstdlib>
#include <list>
#include <map>
#include <tuple>
#include <utility>

namespace tarlo::CardImageCache {

namespace {

constexpr qsizetype kBudgetBytes = qsizetype{384} << 20;

struct Cache {
    using Key = std::tuple<const void*, int, int>;
    std::list<Key> order; // most recent first
    std::map<Key, std::pair<QImage, std::list<Key>::iterator>> images;
    qsizetype bytes = 0;
    int64_t builds = 0;

    void erase(std::map<Key, std::pair<QImage, std::list<Key>::iterator>>::iterator it) {
        // The size and the list position are read from the map entry, so the entry itself goes
        // last.
        bytes -= it->second.first.sizeInBytes();
        order.erase(it->second.second);
        images.erase(it);
    }
};

Cache& cache() {
    static Cache* c = new Cache; // images outlive no application: cards drop theirs when destroyed
    return *c;
}

} // namespace

const QImage* find(const void* owner, int step, int tile) {
    Cache& c = cache();
    auto it = c.images.find({owner, step, tile});
    if (it == c.images.end()) return nullptr;
    // splice moves the node without invalidating the iterator stored in the map. The returned
    // pointer lasts until its entry is replaced, dropped or evicted.
    c.order.splice(c.order.begin(), c.order, it->second.second);
    return &it->second.first;
}

Near nearest(const void* owner, int step) {
    Cache& c = cache();
    Near best;
    long bestDistance = LONG_MAX;
    for (auto it = c.images.lower_bound({owner, INT_MIN, INT_MIN});
         it != c.images.end() && std::get<0>(it->first) == owner; ++it) {
        int s = std::get<1>(it->first), tile = std::get<2>(it->first);
        if (tile != -1 || s == INT_MAX) continue; // tiles and the exact-scale copy stand for no step
        long distance = std::labs(long{s} - step);
        // On a tie the higher step wins: for step 3, with images at 1 and 5, it picks 5.
        if (distance < bestDistance || (distance == bestDistance && s > best.step)) {
            best = {&it->second.first, s};
            bestDistance = distance;
        }
    }
    // Called for its side effect: an image that stands in for another step counts as used.
    if (best.image) find(owner, best.step);
    return best;
}

void put(const void* owner, int step, QImage image, int tile) {
    Cache& c = cache();
    Cache::Key key{owner, step, tile};
    // Removing the old image first keeps its bytes from being counted twice.
    if (auto it = c.images.find(key); it != c.images.end()) c.erase(it);
    ++c.builds;
    c.bytes += image.sizeInBytes();
    // The newest goes in front and eviction takes from the back. The loop stops at one entry, so
    // an image larger than the whole budget is still kept.
    c.order.push_front(key);
    c.images.emplace(key, std::make_pair(std::move(image), c.order.begin()));
    while (c.bytes > kBudgetBytes && c.order.size() > 1) c.erase(c.images.find(c.order.back()));
}

void drop(const void* owner) {
    Cache& c = cache();
    // Keys sort by owner first, so an owner's images are adjacent. it++ steps on before the entry
    // is erased.
    for (auto it = c.images.lower_bound({owner, INT_MIN, INT_MIN});
         it != c.images.end() && std::get<0>(it->first) == owner;)
        c.erase(it++);
}

void drop(const void* owner, int step) {
    Cache& c = cache();
    // Starting at INT_MIN takes in tile -1 as well as the numbered tiles of this step.
    for (auto it = c.images.lower_bound({owner, step, INT_MIN});
         it != c.images.end() && std::get<0>(it->first) == owner && std::get<1>(it->first) == step;)
        c.erase(it++);
}

int64_t builds() {
    return cache().builds;
}

qsizetype bytes() {
    return cache().bytes;
}

} // namespace tarlo::CardImageCache
