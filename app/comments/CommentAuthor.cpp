/*
 * Answers with an author name from the test hook if one is set, else from a per-folder cache that
 * is filled by git or, failing that, by the system's login name.
 */
#include "app/comments/CommentAuthor.h"

#include "app/workspace/GitRoot.h"

#include <chrono>
#include <filesystem>
#include <map>
#include <pwd.h>
#include <unistd.h>

namespace tarlo {

namespace {

std::function<std::string(const std::string&)>& testAuthor() {
    static std::function<std::string(const std::string&)> author;
    return author;
}

std::string loginName() {
    if (const passwd* user = ::getpwuid(::geteuid()); user && user->pw_name) return user->pw_name;
    const char* name = ::getlogin();
    return name ? name : "";
}

} // namespace

std::string commentAuthor(const std::string& documentPath) {
    // Stands before the cache, so names from the hook are never stored in it.
    if (testAuthor()) return testAuthor()(documentPath);
    std::string folder = std::filesystem::path(documentPath).parent_path().string();
    static std::map<std::string, std::string> byFolder;
    auto it = byFolder.find(folder);
    if (it != byFolder.end()) return it->second;
    // A folder that is not there (an unsaved document) asks no repository.
    std::error_code ec;
    std::optional<std::string> name;
    // With an error_code a failed check counts as no folder instead of throwing.
    if (!folder.empty() && std::filesystem::is_directory(folder, ec))
        name = runGit({"config", "user.name"}, folder, std::chrono::seconds(2));
    // The login name is kept too, so a folder where git gave no name is not asked again.
    return byFolder.emplace(folder, name ? *name : loginName()).first->second;
}

void setCommentAuthorForTesting(std::function<std::string(const std::string&)> author) {
    testAuthor() = std::move(author);
}

} // namespace tarlo
