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
    std::vector<Comment> comments{};              // sorted by number, stably
    std::optional<std::string> unreadableBytes{}; // the bytes of a file that exists but does not decode
    bool oversized = false; // a regular file too large to read, to be moved aside before a save
};

// Reads a sidecar; a missing, non-regular or unreadable file gives no comments. A symbolic link
// is never followed: a cloned repository could aim one at a file that must not be copied.
SidecarContents readCommentSidecar(const std::string& sidecarPath);

// Keeps a sidecar's old contents beside it under a name of their own ("X.unreadable", then
// "X.unreadable-2", ...): the bytes given, or, without bytes, the file itself moved there.
// Returns false when nothing could be kept.
bool keepSidecarAside(const std::string& sidecarPath, const std::optional<std::string>& bytes);

// Stable sort by ascending number.
void sortByNumber(std::vector<Comment>& comments);

} // namespace tarlo
