/*
 * Finds the palette file that applies to a document and reads its text. The search climbs from the
 * document's folder through its parents, and the first candidate present is the one read, even if
 * a usable file lies further up. Read errors and unusable text come back as no value, so callers
 * need not catch anything.
 */
#include "app/theme/PaletteFiles.h"

#include "engine/io/FileIO.h"
#include "engine/text/Text.h"

#include <filesystem>
#include <set>

namespace tarlo {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxCandidates = 64;
// A palette file is a few lines; the cap keeps a hostile file from exhausting memory.
constexpr size_t kMaxConfigBytes = 1 << 20;

std::optional<std::string> readConfig(const std::string& path) {
    try {
        std::string text = readRegularFile(path, kMaxConfigBytes);
        if (!isValidUtf8(text)) return std::nullopt;
        return text;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

} // namespace

std::vector<std::string> paletteConfigCandidates(const std::string& path) {
    std::error_code ec;
    fs::path start = fs::absolute(fs::path(path), ec);
    if (ec) return {};
    // A path that is not an existing folder, such as an unsaved document, starts the search at its
    // parent.
    fs::path folder = fs::is_directory(start, ec) ? start : start.parent_path();
    folder = folder.lexically_normal();
    std::vector<std::string> candidates;
    std::set<std::string> visited;
    while (candidates.size() < kMaxCandidates) {
        std::string key = folder.string();
        // Without this, "/a/b/" and its parent "/a/b" would count as two folders and give the same
        // candidate twice.
        if (key.size() > 1 && key.back() == '/') key.pop_back();
        if (!visited.insert(key).second) break;
        candidates.push_back((fs::path(key) / "tarlo.config").string());
        // Tested after the candidate is added, so the repository's top folder still counts.
        if (fs::exists(fs::path(key) / ".git", ec)) break;
        fs::path parent = fs::path(key).parent_path();
        if (parent.string() == key) break;
        folder = parent.lexically_normal();
    }
    return candidates;
}

std::optional<std::string> findPaletteConfig(const std::string& path) {
    for (const std::string& candidate : paletteConfigCandidates(path)) {
        std::error_code ec;
        // The status is that of the link itself, so a link leading nowhere still counts as
        // present.
        if (fs::symlink_status(candidate, ec).type() != fs::file_type::not_found && !ec) return candidate;
    }
    return std::nullopt;
}

std::optional<std::string> readPaletteConfigText(const std::string& documentPath) {
    std::optional<std::string> file = findPaletteConfig(documentPath);
    if (!file) return std::nullopt;
    std::optional<std::string> text = readConfig(*file);
    if (!text || trimWithLineBreaks(*text).empty()) return std::nullopt;
    return text;
}

} // namespace tarlo
