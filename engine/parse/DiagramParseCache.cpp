/*
 * Hands out a diagram for each body met in a scan and runs the parser only for bodies it has not
 * kept. A scan calls beginPass, then diagram for each body in turn, then endPass, which drops the
 * entries whose keys were not asked for. The 64-bit key only finds a candidate; the site and the
 * full text are compared before the entry is reused.
 */
#include "engine/parse/DiagramParseCache.h"

#include <functional>
#include <string_view>

namespace tarlo {

namespace {

uint64_t mix(uint64_t h, uint64_t v) {
    // boost-style combine widened to 64 bits, then a final avalanche in finish().
    return h ^ (v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2));
}

// Every step can be undone (a shift-xor, an odd multiplier), so two different inputs never end up
// equal here.
uint64_t finish(uint64_t h) {
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    h ^= h >> 33;
    h *= 0xc4ceb9fe1a85ec53ULL;
    return h ^ (h >> 33);
}

uint64_t contentHash(ParseSite site, const std::vector<std::string>& body) {
    // The 1 added keeps the first site, whose value is 0, from seeding with 0, which finish maps
    // to 0.
    uint64_t h = finish(static_cast<uint64_t>(site) + 1);
    for (const std::string& line : body) h = mix(h, std::hash<std::string_view>{}(line));
    return finish(mix(h, body.size()));
}

// Whether raw is the lines joined by line feeds.
bool spells(const std::string& raw, const std::vector<std::string>& lines) {
    // at never passes raw.size(), so the subtraction below cannot wrap.
    size_t at = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) {
            if (at >= raw.size() || raw[at] != '\n') return false;
            ++at;
        }
        if (raw.size() - at < lines[i].size() || raw.compare(at, lines[i].size(), lines[i]) != 0)
            return false;
        at += lines[i].size();
    }
    return at == raw.size();
}

} // namespace

void DiagramParseCache::beginPass() {
    liveThisPass_.clear();
    occurrenceCounts_.clear();
    lastReused_ = 0;
    lastParsed_ = 0;
}

Boxed<Diagram> DiagramParseCache::diagram(ParseSite site, const std::vector<std::string>& body,
                                          ParseOperation parse, int64_t bodyStartLine) {
    uint64_t content = contentHash(site, body);
    // Equal bodies in one pass count 0, 1, 2 and so on, which gives each its own key and its own
    // diagram.
    int64_t occurrence = occurrenceCounts_[content]++;
    uint64_t key = finish(mix(content, static_cast<uint64_t>(occurrence)));
    liveThisPass_.insert(key);

    auto found = store_.find(key);
    if (found != store_.end()) {
        Entry& entry = found->second;
        if (entry.site == site &&
            (entry.ownBody ? entry.body == body : spells(entry.diagram->rawSource, body))) {
            ++lastReused_;
            // A body that moved gets a diagram at its new line; the older documents keep theirs.
            if (entry.diagram->bodyStartLine != bodyStartLine) {
                entry.diagram = std::make_shared<Diagram>(*entry.diagram);
                entry.diagram->bodyStartLine = bodyStartLine;
            }
            return Boxed<Diagram>(entry.diagram);
        }
    }
    auto parsed = std::make_shared<Diagram>(parse(body));
    parsed->bodyStartLine = bodyStartLine;
    bool ownBody = !spells(parsed->rawSource, body);
    // Assigning matters: an entry under this key that failed the comparison above is replaced.
    store_.insert_or_assign(key, Entry{site, ownBody, ownBody ? body : std::vector<std::string>(), parsed});
    ++lastParsed_;
    return Boxed<Diagram>(std::move(parsed));
}

void DiagramParseCache::endPass() {
    if (liveThisPass_.empty()) return;
    std::erase_if(store_, [&](const auto& entry) { return !liveThisPass_.contains(entry.first); });
}

} // namespace tarlo
