#pragma once
// The comments sidecar beside a document: its compact JSON array of comments, and how the file is
// read.

#include "app/comments/Comment.h"
#include "app/comments/CommentJson.h"
#include "app/comments/SidecarCopies.h"
#include "app/workspace/WorkspacePaths.h"

#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

// The compact JSON array; throws JsonError for a value JSON cannot hold (a non-finite number).
// nextNumber, the number the next comment gets, is kept on the first element when no comment
// shows it (the highest numbers were deleted), so that a number is never given twice; a list
// emptied by deletes keeps it in an element of its own, [{"nextNumber":4}].
std::string encodeComments(const std::vector<Comment>& comments, int64_t nextNumber = 0);

// One element of that array, encoded when first asked for, on whichever thread asks first: a save
// costs the main thread a copy of each changed comment, never its encoding. Without a comment, the
// element carries only nextNumber.
class SidecarPart {
  public:
    explicit SidecarPart(std::optional<Comment> comment, int64_t nextNumber = 0)
        : comment_(std::move(comment)), nextNumber_(nextNumber) {}
    const std::optional<Comment>& comment() const { return comment_; }
    // Call only for an encodable() comment.
    const std::string& text() const;

  private:
    std::optional<Comment> comment_;
    int64_t nextNumber_ = 0; // written when above 0
    mutable std::once_flag encoded_;
    mutable std::string text_;
};

// The comments of a sidecar text, or nothing when any part of it breaks the format. nextNumber,
// when given, is raised to the largest one the text carries.
std::optional<std::vector<Comment>> decodeComments(std::string_view text, int64_t* nextNumber = nullptr);

// The largest sidecar read. The app writes about 550 bytes a comment with its author, time and
// records, so 10^6 comments fit with room to spare; a larger file is kept aside, not read.
inline constexpr size_t kMaxCommentSidecarBytes = size_t{1} << 30;

struct SidecarContents {
    std::vector<Comment> comments{};              // sorted by number, stably
    int64_t nextNumber = 0;                       // as the file carries it; 0 when it does not
    std::optional<std::string> unreadableBytes{}; // the bytes of a file that exists but does not decode
    bool oversized = false; // a regular file too large to read, to be kept aside before a save
    // Why a file that may hold comments could not be opened or read (permission, too many open
    // files, an I/O error): nothing may replace it.
    std::optional<std::string> openFailure{};
};

// Reads a sidecar; a missing or non-regular file gives no comments. A symbolic link is never
// followed: a cloned repository could aim one at a file that must not be copied.
SidecarContents readCommentSidecar(const std::string& sidecarPath);
// Reads fd to its end, at most cap bytes. False on a read error, and with errno EFBIG when more
// than cap bytes come.
bool readToEnd(int fd, size_t cap, std::string& out);
// Tests: every sidecar open fails with this error from now on (0: opens as usual).
void setSidecarOpenFailureForTesting(int error);

// Which file a path names and how it last changed; equal stamps mean no change was seen.
struct FileStamp {
    uint64_t device = 0, inode = 0, size = 0;
    int64_t modifiedNs = 0, changedNs = 0;
    bool regular = true; // a plain file, not a folder, a link or a device
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the entry at a path, a link not followed; none when there is none.
std::optional<FileStamp> fileStamp(const std::string& path);

// Stable sort by ascending number.
void sortByNumber(std::vector<Comment>& comments);

} // namespace tarlo
