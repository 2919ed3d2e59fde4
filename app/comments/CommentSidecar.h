#pragma once
// The comments sidecar beside a document: its name, its compact JSON array and how it is read.

#include "app/comments/Comment.h"
#include "app/workspace/WorkspacePaths.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

// The compact JSON array; throws JsonError for a value JSON cannot hold (a non-finite number).
std::string encodeComments(const std::vector<Comment>& comments);
// The comments of a sidecar text, or nothing when any part of it breaks the format.
std::optional<std::vector<Comment>> decodeComments(std::string_view text);

struct SidecarContents {
    std::vector<Comment> comments{}; // sorted by number, stably
    std::optional<std::string> unreadableBytes{}; // the bytes of a file that exists but does not decode
};

// Reads a sidecar; a missing, non-regular or unreadable file gives no comments.
SidecarContents readCommentSidecar(const std::string& sidecarPath);

// Stable sort by ascending number.
void sortByNumber(std::vector<Comment>& comments);

} // namespace tarlo
