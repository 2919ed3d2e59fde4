#pragma once
// Finding and reading the palette file of a document. No colours here, so the command-line tool
// can carry a palette's text without Qt.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

// Paths where a palette file would apply to path, nearest first (at most 64, up to the
// repository's top folder).
std::vector<std::string> paletteConfigCandidates(const std::string& path);

// The first candidate that exists, if any.
std::optional<std::string> findPaletteConfig(const std::string& path);

// The text of the palette file at path, read as every palette is: a regular file of the user's
// own, of at most 1 MiB of UTF-8 text, not reached through a link leading out of its folder.
// Throws FileError whose reason says why not.
std::string readPaletteConfigFile(const std::string& path);

// The whole text of the palette file that applies to a document, unless missing, unreadable,
// blank, not a regular file of the user's own, or a link leading out of the folder it sits in.
std::optional<std::string> readPaletteConfigText(const std::string& documentPath);

// A palette text's colour entries, one "name = value" line each, everything else left out:
// what exports and publishing carry, so no other text of the file ever leaves the machine.
std::string paletteConfigEntries(std::string_view text);
// The entries of the palette file that applies to a document; none when it has none.
std::optional<std::string> readPaletteConfigEntries(const std::string& documentPath);
// The palette file whose entries readPaletteConfigEntries gives, if any.
std::optional<std::string> usablePaletteConfig(const std::string& documentPath);

} // namespace tarlo
