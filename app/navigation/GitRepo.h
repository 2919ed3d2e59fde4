#pragma once
// The git repository a sidebar folder header shows: its git directory (a ".git" folder, or the
// folder a ".git" file names) and the branch HEAD points at. Reads files each call; nothing
// blocks on a FIFO or reads more than a small cap.

#include <optional>
#include <string>

namespace tarlo::GitRepo {

struct Info {
    std::string name; // the repository folder's last path component
    std::optional<std::string> branch;
    friend bool operator==(const Info&, const Info&) = default;
};

// The folder's git directory, or nothing. Only the folder itself is tested, never its parents.
std::optional<std::string> gitDirectory(const std::string& folder);
// The branch HEAD names ("ref: refs/heads/x" gives "x"), the first 7 characters of a detached
// commit, or nothing when HEAD is unreadable or empty.
std::optional<std::string> branch(const std::string& gitDirectory);
// Both together for a header: nothing when the folder is no repository.
std::optional<Info> info(const std::string& folder);

// The badge's help text.
std::string helpText(const Info& info);

} // namespace tarlo::GitRepo
