#pragma once
// Copies of text that did not reach its document, kept in the app-data folder "Recovered". Each
// copy gets a name of its own: one never replaces another, even for two documents of the same
// file name kept in the same second.

#include <QString>

#include <optional>
#include <string>

namespace tarlo {

// Keeps text in a new copy named after the time and fileName; its path, or none when it could not
// be written (said on standard error).
std::optional<QString> keepRecoveryCopy(const QString& fileName, const std::string& text);
// Replaces the text of a copy this process made (newer typing of the same held text).
bool updateRecoveryCopy(const QString& path, const std::string& text);

} // namespace tarlo
