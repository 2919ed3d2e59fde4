#pragma once
// Copies of text that did not reach its document, kept in the app-data folder "Recovered" (or,
// when that cannot be made, in a private folder of this user under the temporary folder). Each
// copy gets a name of its own: one never replaces another, even for two documents of the same
// file name kept in the same second. A copy remembers the document it was kept for.

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace tarlo {

// Keeps text in a new copy named after the time and the file name of documentPath (shortened to
// fit the file system); its path, or none when no folder could take it (said on standard error).
std::optional<QString> keepRecoveryCopy(const std::string& documentPath, const std::string& text);
// Replaces the text of a copy this process made (newer typing of the same held text).
bool updateRecoveryCopy(const QString& path, const std::string& text);
// The copies kept for the document at documentPath that are newer than its file, newest first.
std::vector<QString> newerRecoveryCopies(const std::string& documentPath);

} // namespace tarlo
