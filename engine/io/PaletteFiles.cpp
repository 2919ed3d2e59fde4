/*
 * Climbs from a document's folder towards the file system root looking for tarlo.config, reads the
 * nearest one found, and reduces its text to checked colour entries. The choice is made on
 * existence alone, before the file is read, so a nearest file that is refused, blank or without
 * valid entries ends the search with no palette instead of giving way to one higher up.
 * readPaletteConfigFile throws on failure, while the functions that start from a document return
 * an empty optional. No result is kept between calls: each one searches and reads afresh.
 */
#include "engine/io/PaletteFiles.h"

#include "engine/io/FileIO.h"
#include "engine/text/Text.h"

#include <cctype>
#include <filesystem>
#include <set>

namespace tarlo {

namespace {

namespace fs = std::filesystem;

constexpr size_t kMaxCandidates = 64;
// A palette file is a few lines; the cap keeps a hostile file from exhausting memory.
constexpr size_t kMaxConfigBytes = 1 << 20;

// Turns a refusal into "no palette" for callers that start from a document. Only FileError is
// absorbed; other exceptions pass through.
std::optional<std::string> readConfig(const std::string& path) {
    try {
        return readPaletteConfigFile(path);
    } catch (const FileError&) {
        return std::nullopt;
    }
}

bool isKeyName(std::string_view name) {
    // The cast matters here and below: passing a negative char to the cctype functions is
    // undefined, and bytes of non-ASCII text can be negative.
    if (name.empty() || name.size() > 64 || !std::islower(static_cast<unsigned char>(name[0]))) return false;
    for (char c : name)
        if (!std::islower(static_cast<unsigned char>(c)) && !std::isdigit(static_cast<unsigned char>(c)) &&
            c != '-' && c != '_')
            return false;
    return true;
}

// A colour value: "#" and 3, 6 or 8 hexadecimal digits, or a built-in colour's name.
bool isColorValue(std::string_view value) {
    static const std::set<std::string, std::less<>> kNames = {
        "red",  "orange", "yellow", "green", "mint",  "teal",  "cyan",    "blue",      "indigo", "purple",
        "pink", "brown",  "gray",   "grey",  "black", "white", "primary", "secondary", "accent"};
    // The empty test must come before value[0]; an empty value then fails the name lookup. Names
    // match in any letter case.
    if (value.empty() || value[0] != '#') return kNames.contains(lowercased(value));
    std::string_view digits = value.substr(1);
    // "#1e90ff" has six digits and goes on to the digit check; "#abcd" has four and is refused
    // here.
    if (digits.size() != 3 && digits.size() != 6 && digits.size() != 8) return false;
    for (char c : digits)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
    return true;
}

} // namespace

// A palette file is read only when it is a regular file of the user's own whose real place lies
// inside the folder it was found in: a link a cloned repository aims at a secret elsewhere, or a
// file another user planted, is not a palette.
std::string readPaletteConfigFile(const std::string& path) {
    std::string text = readRepositoryFile(path, kMaxConfigBytes, true);
    if (!isValidUtf8(text))
        throw FileError("cannot read " + path + ": not valid UTF-8 text", "not valid UTF-8 text");
    return text;
}

std::vector<std::string> paletteConfigCandidates(const std::string& path) {
    std::error_code ec;
    fs::path start = fs::absolute(fs::path(path), ec);
    if (ec) return {};
    // A path that is not an existing folder, such as a document not yet saved, starts the search
    // in its parent.
    fs::path folder = fs::is_directory(start, ec) ? start : start.parent_path();
    folder = folder.lexically_normal();
    std::vector<std::string> candidates;
    std::set<std::string> visited;
    while (candidates.size() < kMaxCandidates) {
        std::string key = folder.string();
        // "/a/b/" and "/a/b" must give the same key, or the visited check would miss a repeat. The
        // length test keeps the root "/" intact.
        if (key.size() > 1 && key.back() == '/') key.pop_back();
        if (!visited.insert(key).second) break;
        candidates.push_back((fs::path(key) / "tarlo.config").string());
        // Tested after the push so that the repository's top folder still contributes its own
        // candidate: with /r/.git, the document /r/docs/a.md gives /r/docs/tarlo.config, then
        // /r/tarlo.config. A .git file ends the climb just as a folder does.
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
        // Looks at the link itself, so a dangling link counts as found and stops the search there.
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

std::string paletteConfigEntries(std::string_view text) {
    std::string out;
    size_t start = 0;
    // The bound is inclusive because start may equal the size after a final line break, which
    // yields one empty line; the last line sets start past the size and ends the loop. A CR LF
    // pair also produces an empty line, skipped below.
    while (start <= text.size()) {
        size_t end = text.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = text.size();
        std::string line = trim(text.substr(start, end - start));
        start = end + 1;
        size_t eq = line.find('=');
        if (line.empty() || line[0] == '#' || eq == std::string::npos) continue;
        std::string name = lowercased(trim(std::string_view(line).substr(0, eq)));
        std::string value = trim(std::string_view(line).substr(eq + 1));
        // The value ends at its first space or tab, so "Accent = #1E90FF dark" becomes "accent =
        // #1E90FF": the name is lowercased, the value keeps its case. Repeated names are all kept,
        // in file order.
        value = value.substr(0, value.find_first_of(" \t"));
        if (isKeyName(name) && isColorValue(value)) out += name + " = " + value + "\n";
    }
    return out;
}

std::optional<std::string> readPaletteConfigEntries(const std::string& documentPath) {
    std::optional<std::string> text = readPaletteConfigText(documentPath);
    if (!text) return std::nullopt;
    std::string entries = paletteConfigEntries(*text);
    if (entries.empty()) return std::nullopt;
    return entries;
}

std::optional<std::string> usablePaletteConfig(const std::string& documentPath) {
    std::optional<std::string> file = findPaletteConfig(documentPath);
    // A file that exists but yields no valid entry counts as none, so a returned path had usable
    // entries when it was read.
    if (!file || !readPaletteConfigEntries(documentPath)) return std::nullopt;
    return file;
}

} // namespace tarlo
