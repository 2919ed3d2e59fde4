/*
 * Resolves a hint's target to a path and tells document kinds apart by file name. It works on the
 * text of paths alone: the disk is not consulted, so a result may name a file that does not exist,
 * and symbolic links are not followed.
 */
#include "app/comments/HintTarget.h"

#include <algorithm>
#include <filesystem>

namespace tarlo {

namespace {

std::string lastComponent(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string normalised(const std::filesystem::path& p) {
    std::string s = p.lexically_normal().string();
    // Normalising keeps a final slash, so "/w/docs/." gives "/w/docs/"; without it, both spellings
    // of a folder compare equal. The root "/" stays.
    if (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

} // namespace

std::optional<std::string> HintTarget::resolvedPath() const {
    if (!relativePath || relativePath->empty()) return std::nullopt;
    std::filesystem::path named(*relativePath);
    if (named.is_absolute()) return normalised(named);
    if (baseDir.empty()) return std::nullopt;
    return normalised(std::filesystem::path(baseDir) / named);
}

bool namesDiagramDocument(const std::string& path) {
    return lastComponent(path).ends_with(".tarlo.md");
}

bool namesMarkdownDocument(const std::string& path) {
    if (namesDiagramDocument(path)) return true;
    std::string ext = std::filesystem::path(lastComponent(path)).extension().string();
    // The unsigned char parameter matters: tolower is undefined for negative values, which bytes
    // of non-ASCII names can be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == ".md";
}

} // namespace tarlo
