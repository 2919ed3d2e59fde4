#pragma once
// A parse cache keyed by each diagram body's site and content: it hands back the very same
// Diagram (same id) for every body that did not change since the last scan.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/model/Diagram.h"

namespace tarlo {

// Where a diagram body comes from; equal bodies at different sites never share an entry.
enum class ParseSite { mermaidFence, architectureFence, promotedTable, diffFence };

// Remembers the parser output of each body for one document; serves one scan at a time.
class DiagramParseCache {
  public:
    using ParseOperation = Diagram (*)(const std::vector<std::string>&);

    // Starts a pass: clears the pass's bookkeeping and counters; the store stays.
    void beginPass();
    // The diagram for this body: the stored one when site and body are unchanged, else parsed anew.
    Diagram diagram(ParseSite site, const std::vector<std::string>& body, ParseOperation parse);
    // Ends a pass: evicts entries the pass did not use (unless it met no diagram at all).
    void endPass();

    int64_t lastReused() const { return lastReused_; }
    int64_t lastParsed() const { return lastParsed_; }

  private:
    struct Entry {
        ParseSite site;
        std::vector<std::string> body;
        Diagram diagram;
    };
    std::unordered_map<uint64_t, Entry> store_;
    std::unordered_set<uint64_t> liveThisPass_;
    std::unordered_map<uint64_t, int64_t> occurrenceCounts_;
    int64_t lastReused_ = 0;
    int64_t lastParsed_ = 0;
};

} // namespace tarlo
