#pragma once
// The path and name rules every workspace part shares, so a folder, a document or a change
// notice is recognised the same way wherever it is compared. Paths compare as exact bytes.

#include "engine/io/FileIO.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

// "~" expanded, made absolute, links resolved; a path that does not exist is canonicalised
// through its longest existing prefix, the rest normalised. No trailing "/" except for "/".
std::string canonicalPath(const std::string& path);

// P lies within F when P equals F or begins with F followed by "/".
bool isWithin(std::string_view path, std::string_view folder);
// The deepest folder holding the path (earliest of equal length), or empty.
std::string scanRoot(const std::string& path, const std::vector<std::string>& folders);
// The outermost folders, shortest first, none within another.
std::vector<std::string> collapseNestedPaths(std::vector<std::string> folders);

// isSkippedFolderName (engine/io/FileIO.h) names the folders never scanned nor watched.
bool pathHasSkippedComponent(std::string_view path, bool ignoringLast);
// Ends in ".md" in any case.
bool isDocumentFileName(std::string_view name);
// A typed document name cleaned for a file name; empty when no usable name was typed
// (nothing left, or a control character U+0000-U+001F inside).
std::string cleanDocumentBaseName(std::string_view typed);

// The usual code folders under the home folder that exist, canonical, without duplicates.
std::vector<std::string> defaultScanRoots();

// The comments sidecar beside a document, one per document: "plan.tarlo.md" has
// "plan.tarlo.comments.json", "plan.md" has "plan.md.tarlo.comments.json".
std::string commentSidecarPath(const std::string& documentPath);
// The sidecar a document had when "plan.md" and "plan.tarlo.md" shared "plan.tarlo.comments.json".
std::string legacyCommentSidecarPath(const std::string& documentPath);

// The last path component and the folder before it ("/" for a top-level name).
std::string_view lastPathComponent(std::string_view path);
std::string parentPath(std::string_view path);

} // namespace tarlo

namespace tarlo {

// The one folder of the app's data: "$XDG_DATA_HOME/tarlo" (or its usual default, under the
// home folder when none can be found).
std::string appDataFolder();
// Where text that could not be written to its document is kept.
std::string recoveredCopiesFolder();
// Brings what earlier versions kept under two other names ("app.tarlo", and "tarlo/tarlo") into
// appDataFolder, overwriting nothing; run at start, before anything reads the data.
void moveOldAppData();

} // namespace tarlo
