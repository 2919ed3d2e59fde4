#pragma once
// Finding and reading the palette file of a document. No colours here, so the command-line tool
// can carry a palette's text without Qt.

#include <optional>
#include <string>
#include <vector>

namespace tarlo {

// Paths where a palette file would apply to path, nearest first (at most 64, up to the
// repository's top folder).
std::vector<std::string> paletteConfigCandidates(const std::string& path);

// The first candidate that exists, if any.
std::optional<std::string> findPaletteConfig(const std::string& path);

// The whole text of the palette file that applies to a document, unless missing, unreadable
// or blank.
std::optional<std::string> readPaletteConfigText(const std::string& documentPath);

} // namespace tarlo
