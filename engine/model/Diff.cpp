/*
 * Classifies a diff's file from its two paths alone and picks the label shown for it, then maps
 * the diff's structs to JSON. The path tests read no hunks or counts, so they hold for binary
 * files too.
 */
#include "engine/model/Diff.h"

namespace tarlo {
namespace {
// Git-style diffs write this in place of the path on the side where the file does not exist.
constexpr std::string_view devNull = "/dev/null";
}

// Needs the exact marker: an empty old path does not count as new.
bool DiffFile::isNewFile() const {
    return oldPath == devNull;
}
bool DiffFile::isDeletedFile() const {
    return newPath == devNull;
}

bool DiffFile::isRename() const {
    return oldPath != devNull && newPath != devNull && !oldPath.empty() && !newPath.empty() &&
           oldPath != newPath;
}

std::string DiffFile::displayPath() const {
    if (isRename()) return oldPath + " \u2192 " + newPath;
    // A deleted "a.c" has the marker as its new path, so this takes the old one; an empty new path
    // also falls back to it.
    const std::string& path = newPath == devNull ? oldPath : (newPath.empty() ? oldPath : newPath);
    // Still the marker when neither side names a file, such as an old path of "/dev/null" with an
    // empty new one.
    return path == devNull ? std::string() : path;
}

namespace {

constexpr auto kDiffTokenRange = jsonRecord<DiffTokenRange>("DiffTokenRange", //
                                                            jsonField("start", &DiffTokenRange::start),
                                                            jsonField("length", &DiffTokenRange::length));

// The quoted keys are separate from the member names, so renaming a member need not change the
// JSON.
constexpr auto kDiffLine =
    jsonRecord<DiffLine>("DiffLine", //
                         jsonField("kind", &DiffLine::kind), jsonField("oldLine", &DiffLine::oldLine),
                         jsonField("newLine", &DiffLine::newLine), jsonField("text", &DiffLine::text),
                         jsonField("highlights", &DiffLine::highlights));

constexpr auto kDiffHunk =
    jsonRecord<DiffHunk>("DiffHunk", //
                         jsonField("header", &DiffHunk::header), jsonField("lines", &DiffHunk::lines));

constexpr auto kDiffFile = jsonRecord<DiffFile>(
    "DiffFile", //
    jsonField("oldPath", &DiffFile::oldPath), jsonField("newPath", &DiffFile::newPath),
    jsonField("additions", &DiffFile::additions), jsonField("deletions", &DiffFile::deletions),
    jsonField("hunks", &DiffFile::hunks), jsonField("isBinary", &DiffFile::isBinary));

constexpr auto kDiffData =
    jsonRecord<DiffData>("DiffData", //
                         jsonField("files", &DiffData::files), jsonField("split", &DiffData::split),
                         jsonField("collapseContext", &DiffData::collapseContext));

} // namespace

TARLO_JSON_CODING(DiffTokenRange, kDiffTokenRange)
TARLO_JSON_CODING(DiffLine, kDiffLine)
TARLO_JSON_CODING(DiffHunk, kDiffHunk)
TARLO_JSON_CODING(DiffFile, kDiffFile)
TARLO_JSON_CODING(DiffData, kDiffData)

} // namespace tarlo
