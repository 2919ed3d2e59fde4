#pragma once
// Stable integer ids for the items of successive lists (the cards of a re-parsed document), by
// each item's key: equal keys keep their ids, then free ids pass on by position, and only then
// are ids made.

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

namespace tarlo {

class IdentityTracker {
  public:
    // The ids of the items whose keys these are, in order; the keys are remembered for the next
    // call. A tracker starts with no previous list and a next fresh id of 0.
    std::vector<int64_t> assignStableIDs(const std::vector<int64_t>& keys) {
        std::vector<bool> taken(previous_.size(), false);
        std::vector<std::optional<int64_t>> ids(keys.size());

        // Previous entries by key, in list order, each list consumed from the front.
        std::unordered_map<int64_t, std::pair<size_t, std::vector<size_t>>> byKey;
        for (size_t k = 0; k < previous_.size(); ++k) byKey[previous_[k].first].second.push_back(k);
        for (size_t i = 0; i < keys.size(); ++i) {
            auto found = byKey.find(keys[i]);
            if (found == byKey.end()) continue;
            auto& [next, entries] = found->second;
            if (next == entries.size()) continue;
            size_t k = entries[next++];
            taken[k] = true;
            ids[i] = previous_[k].second;
        }

        // The cursor only moves forward: a free entry behind it is not handed out again.
        size_t cursor = 0;
        for (size_t i = 0; i < keys.size(); ++i) {
            if (ids[i]) continue;
            while (cursor < previous_.size() && taken[cursor]) ++cursor;
            if (cursor < previous_.size()) {
                taken[cursor] = true;
                ids[i] = previous_[cursor++].second;
            } else {
                ids[i] = nextID_++;
            }
        }

        std::vector<int64_t> result;
        result.reserve(ids.size());
        previous_.clear();
        for (size_t i = 0; i < ids.size(); ++i) {
            result.push_back(*ids[i]);
            previous_.emplace_back(keys[i], *ids[i]);
        }
        return result;
    }

    // The next fresh id.
    int64_t nextID() const { return nextID_; }

  private:
    std::vector<std::pair<int64_t, int64_t>> previous_; // (key, id) of the last list
    int64_t nextID_ = 0;
};

} // namespace tarlo
