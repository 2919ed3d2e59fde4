#pragma once
// A parse cache keyed by each diagram body's site and content: it hands back the very same
// Diagram (same id) for every body that did not change since the last scan. The document and
// the cache share each diagram rather than each holding one, and the body is kept apart only
// when the diagram's raw source does not spell it.

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/model/Boxed.h"
#include "engine/model/Diagram.h"

#include <memory>

namespace tarlo {

// Where a diagram body comes from; equal bodies at different sites never share an entry.
enum class ParseSite { mermaidFence, architectureFence, promotedTable, diffFence };

// Remembers the parser output of each body for one document; serves one scan at a time.
class DiagramParseCache {
  public:
    using ParseOperation = Diagram (*)(const std::vector<std::string>&);

    // Starts a pass: clears the pass's bookkeeping and counters; the store stays.
    void beginPass();
    // The diagram for this body, its body starting at that 1-based line: the stored one when site
    // and body are unchanged, else parsed anew.
    Boxed<Diagram> diagram(ParseSite site, const std::vector<std::string>& body, ParseOperation parse,
                           int64_t bodyStartLine);
    // Ends a pass: evicts entries the pass did not use (unless it met no diagram at all).
    void endPass();

    int64_t lastReused() const { return lastReused_; }
    int64_t lastParsed() const { return lastParsed_; }

  private:
    struct Entry {
        ParseSite site;
        bool ownBody; // the diagram's raw source does not spell the body: body holds it
        std::vector<std::string> body;
        std::shared_ptr<Diagram> diagram; // never changed once stored
    };
    std::unordered_map<uint64_t, Entry> store_;
    std::unordered_set<uint64_t> liveThisPass_;
    std::unordered_map<uint64_t, int64_t> occurrenceCounts_;
    int64_t lastReused_ = 0;
    int64_t lastParsed_ = 0;
};

} // namespace tarlo
