#include "engine/parse/DiagramParseCache.h"

#include <functional>
#include <string_view>

namespace tarlo {

namespace {

uint64_t mix(uint64_t h, uint64_t v) {
    // boost-style combine widened to 64 bits, then a final avalanche in finish().
    return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

uint64_t finish(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

uint64_t contentHash(ParseSite site, const std::vector<std::string>& body) {
    uint64_t h = finish(static_cast<uint64_t>(site) + 1);
    for (const std::string& line : body) h = mix(h, std::hash<std::string_view>{}(line));
    return finish(mix(h, body.size()));
}

} // namespace

void DiagramParseCache::beginPass() {
    liveThisPass_.clear();
    occurrenceCounts_.clear();
    lastReused_ = 0;
    lastParsed_ = 0;
}

Diagram DiagramParseCache::diagram(ParseSite site, const std::vector<std::string>& body,
                                   ParseOperation parse) {
    uint64_t content = contentHash(site, body);
    int64_t occurrence = occurrenceCounts_[content]++;
    uint64_t key = finish(mix(content, static_cast<uint64_t>(occurrence)));
    liveThisPass_.insert(key);

    auto found = store_.find(key);
    if (found != store_.end() && found->second.site == site && found->second.body == body) {
        ++lastReused_;
        return found->second.diagram;
    }
    Diagram parsed = parse(body);
    store_.insert_or_assign(key, Entry{site, body, parsed});
    ++lastParsed_;
    return parsed;
}

void DiagramParseCache::endPass() {
    if (liveThisPass_.empty()) return;
    std::erase_if(store_, [&](const auto& entry) { return !liveThisPass_.contains(entry.first); });
}

} // namespace tarlo
