/*
 * Works out a folder's git directory and current branch by reading ".git" and HEAD directly,
 * without running git. info chains the steps: gitDirectory resolves the location, branch reads
 * HEAD inside it, and helpText words the result. Nothing is cached, so each call sees the files as
 * they are then.
 */
#include "app/navigation/GitRepo.h"

#include "engine/io/FileIO.h"
#include "engine/text/Text.h"

#include <filesystem>
#include <sys/stat.h>

namespace tarlo::GitRepo {

namespace {

// ".git" files and HEAD are a line or two; anything larger is not one of them.
constexpr size_t kMaxGitFileBytes = 64 * 1024;

// A FileError and text that is not UTF-8 both end as nullopt, so callers have one failure to
// handle.
std::optional<std::string> readSmall(const std::string& path) {
    try {
        std::string text = readRegularFile(path, kMaxGitFileBytes);
        if (!isValidUtf8(text)) return std::nullopt;
        return text;
    } catch (const FileError&) {
        return std::nullopt;
    }
}

bool isLineBreak(char c) {
    return c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// For a string that is all blank, b meets e and the result is empty.
std::string trim(const std::string& s, bool (*blank)(char)) {
    size_t b = 0, e = s.size();
    while (b < e && blank(s[b])) ++b;
    while (e > b && blank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// "/home/u/proj/" gives "proj"; "/" keeps its slash in the loop and gives an empty string.
std::string lastComponent(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.find_last_of('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

} // namespace

std::optional<std::string> gitDirectory(const std::string& folder) {
    std::string dotGit = folder + "/.git";
    struct stat st {};
    // stat follows symbolic links, so a ".git" link to a directory counts as a directory.
    if (::stat(dotGit.c_str(), &st) != 0) return std::nullopt;
    if (S_ISDIR(st.st_mode)) return dotGit;
    std::optional<std::string> text = readSmall(dotGit);
    if (!text) return std::nullopt;
    // Leading line breaks are skipped and only the first line with content is kept.
    size_t begin = 0;
    while (begin < text->size() && isLineBreak((*text)[begin])) ++begin;
    size_t end = begin;
    while (end < text->size() && !isLineBreak((*text)[end])) ++end;
    std::string first = text->substr(begin, end - begin);
    static constexpr std::string_view prefix = "gitdir:";
    if (first.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
    std::string target = trim(first.substr(prefix.size()), [](char c) { return c == ' ' || c == '\t'; });
    if (target.empty()) return std::nullopt;
    // A relative target starts from folder: in "/w/x", "gitdir: ../.git/modules/x" resolves to
    // "/w/.git/modules/x".
    std::filesystem::path resolved =
        target.front() == '/' ? std::filesystem::path(target) : std::filesystem::path(folder) / target;
    // Normalizing is purely textual: it neither follows links nor checks that the target exists.
    // It keeps a trailing slash, which the loop removes, stopping short of a bare "/".
    std::string normal = resolved.lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

std::optional<std::string> branch(const std::string& gitDirectory) {
    std::optional<std::string> text = readSmall(gitDirectory + "/HEAD");
    if (!text) return std::nullopt;
    std::string head = trim(*text, [](char c) { return c == ' ' || c == '\t' || isLineBreak(c); });
    if (head.empty()) return std::nullopt;
    static constexpr std::string_view ref = "ref: ", heads = "refs/heads/";
    if (head.compare(0, ref.size(), ref) == 0) {
        std::string rest = head.substr(ref.size());
        // "refs/heads/feature/a" becomes "feature/a"; a ref outside refs/heads/ keeps its full
        // name.
        if (rest.compare(0, heads.size(), heads) == 0) rest.erase(0, heads.size());
        return rest;
    }
    return head.substr(0, 7);
}

std::optional<Info> info(const std::string& folder) {
    std::optional<std::string> dir = gitDirectory(folder);
    if (!dir) return std::nullopt;
    // An unreadable HEAD leaves only the branch absent; the folder still counts as a repository.
    return Info{lastComponent(folder), branch(*dir)};
}

std::string helpText(const Info& info) {
    if (info.branch) return "Git repository: " + info.name + " — on " + *info.branch;
    return "Git repository: " + info.name;
}

} // namespace tarlo::GitRepo
