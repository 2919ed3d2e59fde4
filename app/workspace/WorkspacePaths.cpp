/*
 * Holds the rules by which paths are compared and names are formed, and finds the app's data
 * folder. canonicalPath brings a path into the form that isWithin expects, and scanRoot and
 * collapseNestedPaths build on isWithin. The name functions work on text alone and do not look at
 * the disk. moveOldAppData does change the disk: it merges two older folders into appDataFolder
 * through mergeInto.
 */
#include "app/workspace/WorkspacePaths.h"

#include "engine/Tarlo.h"
#include "engine/text/Text.h"

#include <QDir>
#include <QString>
#include <algorithm>
#include <array>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace tarlo {

namespace {

// "~/x" takes the current home folder, "~name/x" that of the account called name; a "~" further on
// is left alone. The part after the name keeps its slash, so it can be appended directly.
std::string expandTilde(const std::string& path) {
    if (path.empty() || path[0] != '~') return path;
    size_t slash = path.find('/');
    std::string user = path.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
    std::string home;
    if (user.empty()) {
        home = QDir::homePath().toStdString();
    } else if (const passwd* pw = ::getpwnam(user.c_str())) {
        home = pw->pw_dir;
    } else {
        return path; // an unknown user: left as written
    }
    return slash == std::string::npos ? home : home + path.substr(slash);
}

std::string withoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

// Only the name's ASCII letters are lowered, so the suffix must be passed in lower case.
bool isLowerSuffix(std::string_view name, std::string_view suffix) {
    if (name.size() < suffix.size()) return false;
    for (size_t i = 0; i < suffix.size(); ++i) {
        char c = name[name.size() - suffix.size() + i];
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

} // namespace

std::string canonicalPath(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The error_code forms keep failures from throwing. When the path cannot be made absolute,
    // work goes on with the expanded text.
    fs::path p = fs::absolute(fs::path(expandTilde(path)), ec);
    if (ec) p = fs::path(expandTilde(path));
    // weakly_canonical resolves the longest existing prefix and normalises the rest.
    fs::path canonical = fs::weakly_canonical(p, ec);
    // The fallback tidies "." and ".." in the text but leaves links unresolved.
    if (ec) canonical = p.lexically_normal();
    return withoutTrailingSlash(canonical.string());
}

// The slash test keeps "/work" out of "/w". The folder must come without a trailing slash: "/w/"
// would not hold "/w/a.md".
bool isWithin(std::string_view path, std::string_view folder) {
    return path == folder ||
           (path.size() > folder.size() && startsWith(path, folder) && path[folder.size()] == '/');
}

std::string scanRoot(const std::string& path, const std::vector<std::string>& folders) {
    const std::string* best = nullptr;
    for (const std::string& folder : folders)
        if (isWithin(path, folder) && (!best || folder.size() > best->size())) best = &folder;
    return best ? *best : std::string();
}

std::vector<std::string> collapseNestedPaths(std::vector<std::string> folders) {
    // An ancestor is shorter than what lies below it, so it is already in kept when its
    // descendants come up and one pass is enough: "/a/b", "/a", "/c" are taken as "/a", "/c",
    // "/a/b", and the last is dropped. Ordering equal lengths by text puts duplicates side by
    // side, as unique needs.
    std::sort(folders.begin(), folders.end(), [](const std::string& a, const std::string& b) {
        return a.size() != b.size() ? a.size() < b.size() : a < b;
    });
    folders.erase(std::unique(folders.begin(), folders.end()), folders.end());
    std::vector<std::string> kept;
    for (std::string& folder : folders)
        if (std::none_of(kept.begin(), kept.end(), [&](const std::string& k) { return isWithin(folder, k); }))
            kept.push_back(std::move(folder));
    return kept;
}

bool pathHasSkippedComponent(std::string_view path, bool ignoringLast) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    // At the last component slash becomes the path's length, and start then passes it and ends the
    // loop. Leading, doubled and trailing slashes add no part.
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == std::string_view::npos) slash = path.size();
        if (slash > start) parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    if (ignoringLast && !parts.empty()) parts.pop_back();
    return std::any_of(parts.begin(), parts.end(), isSkippedFolderName);
}

bool isDocumentFileName(std::string_view name) {
    return isLowerSuffix(name, ".md");
}

std::string cleanDocumentBaseName(std::string_view typed) {
    QString name = QString::fromUtf8(typed.data(), qsizetype(typed.size())).trimmed();
    // Checked after trimming, so a line break at the end of the typed text is dropped, while one
    // in the middle rejects the name.
    for (QChar c : name)
        if (c.unicode() < 0x20) return {};
    std::string base = name.toStdString();
    // Only one extension goes: "plan.md.md" becomes "plan.md". The longer one is tested first, or
    // "plan.tarlo.md" would end as "plan.tarlo".
    if (endsWith(base, Tarlo::documentExtension))
        base.resize(base.size() - Tarlo::documentExtension.size());
    else if (isLowerSuffix(base, ".md"))
        base.resize(base.size() - 3);
    // Without this a typed "a/b" would point into a folder "a"; it becomes "a-b".
    std::replace(base.begin(), base.end(), '/', '-');
    std::replace(base.begin(), base.end(), ':', '-');
    // A second trim is needed because removing the extension can bare a space, as in "plan .md". A
    // lone ".md" leaves nothing and gives the empty result.
    size_t first = base.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return base.substr(first, base.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> defaultScanRoots() {
    static constexpr std::array<std::string_view, 9> names = {
        "Code", "code", "Developer", "Projects", "projects", "src", "git", "work", "repos"};
    std::string home = QDir::homePath().toStdString();
    std::vector<std::string> roots;
    for (std::string_view name : names) {
        std::string candidate = home + "/" + std::string(name);
        if (::access(candidate.c_str(), F_OK) != 0) continue;
        // Links are resolved before comparing, so "code" linked to "Code" adds one root. The roots
        // keep the order of names.
        std::string canonical = canonicalPath(candidate);
        if (std::find(roots.begin(), roots.end(), canonical) == roots.end()) roots.push_back(canonical);
    }
    return roots;
}

// The folder is split off first, so the dot in "/a.b/plan" is not taken for an extension.
std::string legacyCommentSidecarPath(const std::string& documentPath) {
    size_t slash = documentPath.rfind('/');
    std::string folder = slash == std::string::npos ? "" : documentPath.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? documentPath : documentPath.substr(slash + 1);
    if (endsWith(name, Tarlo::documentExtension)) {
        name.resize(name.size() - Tarlo::documentExtension.size());
    } else if (size_t dot = name.rfind('.'); dot != std::string::npos && dot > 0) {
        // A leading dot starts a hidden name, not an extension.
        name.resize(dot);
    }
    return folder + name + ".tarlo.comments.json";
}

std::string commentSidecarPath(const std::string& documentPath) {
    size_t slash = documentPath.rfind('/');
    std::string folder = slash == std::string::npos ? "" : documentPath.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? documentPath : documentPath.substr(slash + 1);
    // "x.tarlo.md" keeps "x.tarlo.comments.json"; every other name is kept whole, so no two
    // documents meet: a kept base never ends in ".md", a whole name always does.
    if (endsWith(name, Tarlo::documentExtension)) {
        std::string base = name.substr(0, name.size() - Tarlo::documentExtension.size());
        // "plan.md.tarlo.md" has the base "plan.md", and cutting it would give the sidecar name
        // that belongs to "plan.md". It keeps its whole name and gets
        // "plan.md.tarlo.md.tarlo.comments.json".
        if (!isLowerSuffix(base, ".md")) name = std::move(base);
    }
    return folder + name + ".tarlo.comments.json";
}

// The result is a view into the given text and must not outlive it. A path ending in a slash gives
// an empty name.
std::string_view lastPathComponent(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A name without a slash gives an empty string. "/" is its own parent, so a loop that climbs must
// also stop when the parent equals the current folder.
std::string parentPath(std::string_view path) {
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos) return {};
    return slash == 0 ? std::string("/") : std::string(path.substr(0, slash));
}

} // namespace tarlo

#include <QStandardPaths>

namespace tarlo {

namespace {

std::string dataHome() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return base.isEmpty() ? QDir::homePath().toStdString() : base.toStdString();
}

// Moves what from holds into to, entry by entry: what to lacks goes over by rename, a folder both
// have is merged the same way, and a file both have stays where it is, so nothing is overwritten
// or lost; from goes once it is empty.
void mergeInto(const std::filesystem::path& from, const std::filesystem::path& to) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // symlink_status does not follow links, so a link in place of the old folder is left alone. A
    // missing folder returns here too, before to is created, which makes later runs harmless
    // repeats.
    if (!fs::is_directory(fs::symlink_status(from, ec))) return;
    fs::create_directories(to, ec);
    // An entry whose rename fails stays in from, and the loop goes on with the next.
    for (const fs::directory_entry& entry : fs::directory_iterator(from, ec)) {
        fs::path target = to / entry.path().filename();
        std::error_code missing;
        // Links are not followed here either: one whose target is gone still counts as present,
        // where the rename would otherwise replace it.
        fs::file_status there = fs::symlink_status(target, missing);
        if (!fs::exists(there))
            fs::rename(entry.path(), target, ec);
        else if (fs::is_directory(there) && entry.is_directory(ec) && !entry.is_symlink(ec))
            mergeInto(entry.path(), target);
    }
    fs::remove(from, ec); // only when empty
}

} // namespace

std::string appDataFolder() {
    return dataHome() + "/tarlo";
}

std::string recoveredCopiesFolder() {
    return appDataFolder() + "/Recovered";
}

void moveOldAppData() {
    std::string home = dataHome();
    // mergeInto leaves clashing files behind, so the order decides which wins: what is already in
    // place first, then "app.tarlo", then "tarlo/tarlo".
    mergeInto(home + "/app.tarlo", appDataFolder());
    mergeInto(home + "/tarlo/tarlo", appDataFolder());
}

} // namespace tarlo
