#pragma once
// The repository folder of a document, and the keys (unique readable relative paths) that
// give every document of a workspace its place when the workspace is published. Any thread.

#include "app/workspace/TarloDocRef.h"

#include <string>
#include <utility>
#include <vector>

namespace tarlo {

using DocumentIndex = std::vector<std::pair<std::string, TarloDocRef>>;

// The nearest folder above the document holding a ".git" entry (64 levels at most); else the
// document's folder, or its parent when that folder is named "tarlo".
std::string gitRootFolder(const std::string& documentPath);

// Keys: the path below the deepest root holding the document, prefixed with the root's label
// when there are two roots or more; loose documents by file name. Sorted by key, made unique.
DocumentIndex workspaceDocumentIndex(const std::vector<std::string>& roots, const std::vector<TarloDocRef>& docs,
                                     const std::vector<TarloDocRef>& looseDocs);
// The index of the documents below folders, scanned as a workspace is.
DocumentIndex collectWorkspaceDocuments(const std::vector<std::string>& folders);
// "a.tarlo.md" with 2 gives "a-2.tarlo.md"; "a.md" "a-2.md"; "README" "README-2".
std::string numberedDocumentKey(const std::string& key, int number);

} // namespace tarlo
