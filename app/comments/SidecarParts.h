#pragma once
// The comments sidecar's text in parts, one per comment, as the latest save made them: a save
// shares the parts of comments that did not change, and a change of one comment replaces its part
// alone. Main thread; the parts themselves are encoded on whichever thread first asks.

#include "app/comments/Comment.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace tarlo {

class SidecarPart;
using SidecarParts = std::vector<std::shared_ptr<const SidecarPart>>;

// The sidecar's text: the parts in one array; empty for no parts.
std::string joinParts(const SidecarParts& parts);

class SidecarPartCache {
  public:
    // The parts of the list, less the comments left out (not written yet), carrying nextNumber as
    // encodeComments does: on the first comment when no comment shows it, alone when none is left.
    // None when a comment cannot be encoded.
    std::shared_ptr<const SidecarParts> partsOf(const std::vector<Comment>& comments,
                                                const std::function<bool(const Comment&)>& leftOut,
                                                int64_t nextNumber);
    // The latest parts with the comment at index made anew; none unless they hold the list one part
    // per comment, changed since only through this call, and that part carries nothing else.
    std::shared_ptr<const SidecarParts> withChanged(const std::vector<Comment>& comments, size_t index);
    // The list changed other than through one comment.
    void listChanged() { inSync_ = false; }

  private:
    std::unordered_map<std::string, std::shared_ptr<const SidecarPart>> byId_; // each comment's latest part
    std::shared_ptr<const SidecarParts> latest_;
    bool carrier_ = false; // latest_'s first part carries the next number
    bool inSync_ = false;  // latest_ holds the list, one part per comment
};

} // namespace tarlo
