#include "app/comments/SidecarSplit.h"

#include "app/comments/CommentSidecar.h"
#include "app/workspace/FileSystem.h"
#include "app/workspace/WorkspacePaths.h"
#include "engine/Tarlo.h"
#include "engine/io/FileIO.h"
#include "engine/text/Json.h"

#include <algorithm>
#include <functional>
#include <set>
#include <unistd.h>

namespace tarlo {

namespace {

const std::string& placedDocument(const Comment& c) {
    static const std::string none;
    return c.placedOn ? c.placedOn->document : none;
}

bool readable(const SidecarContents& s) {
    return !s.openFailure && !s.unreadableBytes && !s.oversized;
}

// Moves the comments of `from` that `moves` picks into `to` (one it holds already by id is not
// added twice). `to` is written first: a failure between the two writes leaves a comment in both
// files, never in neither. A file that cannot be read is left as it is.
void moveComments(const std::string& from, const std::string& to,
                  const std::function<bool(const Comment&)>& moves) {
    if (from == to) return;
    SidecarContents source = readCommentSidecar(from);
    if (!readable(source)) return;
    std::vector<Comment> moving, staying;
    for (Comment& c : source.comments) (moves(c) ? moving : staying).push_back(std::move(c));
    if (moving.empty()) return;
    SidecarContents target = readCommentSidecar(to);
    if (!readable(target)) return;
    std::set<std::string> held;
    for (const Comment& c : target.comments) held.insert(c.id);
    for (Comment& c : moving)
        if (!held.contains(c.id)) target.comments.push_back(std::move(c));
    sortByNumber(target.comments);
    try {
        // Numbers given in the shared file are never given again in either.
        writeFileAtomically(to,
                            encodeComments(target.comments, std::max(target.nextNumber, source.nextNumber)));
        if (staying.empty() && source.nextNumber == 0)
            ::unlink(from.c_str());
        else
            writeFileAtomically(from, encodeComments(staying, source.nextNumber));
    } catch (const FileError&) {
    } catch (const JsonError&) {}
}

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

} // namespace

void takeOwnCommentsFromSharedSidecar(const std::string& documentPath) {
    std::string own = commentSidecarPath(documentPath), shared = legacyCommentSidecarPath(documentPath);
    if (own == shared || entryExists(own) || !entryExists(shared)) return;
    std::string name(lastPathComponent(documentPath));
    // The document the shared name belongs to now: "plan.tarlo.comments.json" is "plan.tarlo.md"'s.
    std::string stem = shared.substr(0, shared.size() - std::string_view(".tarlo.comments.json").size());
    bool siblingExists = entryExists(stem + std::string(Tarlo::documentExtension));
    moveComments(shared, own, [&](const Comment& c) {
        const std::string& placed = placedDocument(c);
        return placed == name || (placed.empty() && !siblingExists);
    });
}

bool holdsOtherDocuments(const std::vector<Comment>& comments, const std::string& documentName) {
    return std::any_of(comments.begin(), comments.end(), [&](const Comment& c) {
        const std::string& placed = placedDocument(c);
        return !placed.empty() && placed != documentName && placed.find('/') == std::string::npos;
    });
}

void handOutOtherDocuments(const std::string& documentPath) {
    std::string own = commentSidecarPath(documentPath), folder = folderOf(documentPath);
    std::string name(lastPathComponent(documentPath));
    SidecarContents contents = readCommentSidecar(own);
    std::set<std::string> others;
    for (const Comment& c : contents.comments) {
        const std::string& placed = placedDocument(c);
        if (!placed.empty() && placed != name && placed.find('/') == std::string::npos) others.insert(placed);
    }
    for (const std::string& other : others)
        moveComments(own, commentSidecarPath(folder + other),
                     [&](const Comment& c) { return placedDocument(c) == other; });
}

} // namespace tarlo
