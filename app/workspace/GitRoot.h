#pragma once
// The repository folder of a document: where a new workspace for a lone document should look.
// Any thread.

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

// The nearest folder above the document holding a ".git" entry (64 levels at most); else the
// document's folder, or its parent when that folder is named "tarlo".
std::string gitRootFolder(const std::string& documentPath);

// git's trimmed output, run with args in folder (never through a shell); nothing on any failure
// or after the deadline.
std::optional<std::string> runGit(const std::vector<std::string>& args, const std::string& folder,
                                  std::chrono::milliseconds deadline = std::chrono::seconds(30));

} // namespace tarlo
