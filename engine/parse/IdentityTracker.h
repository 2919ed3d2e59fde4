#pragma once
// Stable integer ids for the items of successive lists (the cards of a re-parsed document), by
// each item's key: equal keys keep their ids, then free ids pass on by position, and only then
// are ids made.

#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarlo {

class IdentityTracker {
  public:
    // The ids of the items whose keys these are, in order; the keys are remembered for the next
    // call. A tracker starts with no previous list and a next fresh id of 0.
    std::vector<int64_t> assignStableIDs(const std::vector<int64_t>& keys) {
        constexpr int64_t none = -1; // ids are never negative
        std::vector<int64_t> ids(keys.size(), none);
        if (!previousIDs_.empty()) {
            std::vector<bool> taken(previousIDs_.size(), false);
            // Previous entries by key, in list order, each list consumed from the front.
            std::unordered_map<int64_t, std::pair<size_t, std::vector<size_t>>> byKey;
            for (size_t k = 0; k < previousKeys_.size(); ++k) byKey[previousKeys_[k]].second.push_back(k);
            for (size_t i = 0; i < keys.size(); ++i) {
                auto found = byKey.find(keys[i]);
                if (found == byKey.end()) continue;
                auto& [next, entries] = found->second;
                if (next == entries.size()) continue;
                size_t k = entries[next++];
                taken[k] = true;
                ids[i] = previousIDs_[k];
            }
            // The cursor only moves forward: a free entry behind it is not handed out again.
            size_t cursor = 0;
            for (int64_t& id : ids) {
                if (id != none) continue;
                while (cursor < previousIDs_.size() && taken[cursor]) ++cursor;
                if (cursor == previousIDs_.size()) break;
                taken[cursor] = true;
                id = previousIDs_[cursor++];
            }
        }
        for (int64_t& id : ids)
            if (id == none) id = nextID_++;
        previousKeys_ = keys;
        previousIDs_ = ids;
        return ids;
    }

    // The next fresh id.
    int64_t nextID() const { return nextID_; }

  private:
    // The last list's keys and ids.
    std::vector<int64_t> previousKeys_;
    std::vector<int64_t> previousIDs_;
    int64_t nextID_ = 0;
};

} // namespace tarlo
