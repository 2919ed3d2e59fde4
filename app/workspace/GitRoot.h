#pragma once
// The repository folder of a document: where a new workspace for a lone document should look.
// Any thread.

#include <string>

namespace tarlo {

// The nearest folder above the document holding a ".git" entry (64 levels at most); else the
// document's folder, or its parent when that folder is named "tarlo".
std::string gitRootFolder(const std::string& documentPath);

} // namespace tarlo
