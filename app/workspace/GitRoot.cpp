/*
 * Walks up from a document's folder looking for a repository, and runs git as a child process
 * whose every failure becomes an empty optional.
 */
#include "app/workspace/GitRoot.h"

#include "app/workspace/FileSystem.h"
#include "app/workspace/WorkspacePaths.h"
#include "engine/text/Text.h"

#include <QProcess>
#include <QStringList>

#include <filesystem>
#include <unordered_set>

namespace tarlo {

namespace {

constexpr int kMaxGitLevels = 64;

std::string standardised(const std::string& path) {
    // Purely lexical: "/a/./b/../c/" becomes "/a/c", without touching the disk or resolving links.
    std::string normal = std::filesystem::path(path).lexically_normal().string();
    while (normal.size() > 1 && normal.back() == '/') normal.pop_back();
    return normal;
}

} // namespace

std::string gitRootFolder(const std::string& documentPath) {
    std::string folder = parentPath(standardised(documentPath));
    const std::string start = folder.empty() ? std::string(1, '/') : folder;
    std::string current = start;
    std::unordered_set<std::string> seen;
    for (int examined = 1;; ++examined) {
        // A folder met twice ends the walk, whatever parentPath returns for odd input.
        if (!seen.insert(current).second) break;
        std::string probe = current;
        // The root already ends in a slash, so it gives "/.git" and not "//.git".
        probe.append(current == "/" ? ".git" : "/.git");
        if (entryExists(probe)) return current;
        std::string parent = parentPath(current);
        if (parent.empty() || parent == current || examined >= kMaxGitLevels) break;
        current = parent;
    }
    // Reached only when no repository was found: "/home/u/Tarlo/a.md" gives "/home/u", whatever
    // the case of the folder's name.
    if (start != "/" && lowercased(lastPathComponent(start)) == "tarlo") return parentPath(start);
    return start;
}

std::optional<std::string> runGit(const std::vector<std::string>& args, const std::string& folder,
                                  std::chrono::milliseconds deadline) {
    QStringList argv = {"-C", QString::fromStdString(folder)};
    for (const std::string& a : args) argv << QString::fromStdString(a);
    QProcess git;
    git.setStandardErrorFile(QProcess::nullDevice());
    git.start("/usr/bin/git", argv);
    if (!git.waitForStarted()) return std::nullopt;
    // The deadline counts from here, after the process has started.
    if (!git.waitForFinished(static_cast<int>(deadline.count()))) {
        git.kill();
        // Waits for the killed child to end, so that the QProcess is not destroyed while it still
        // runs.
        git.waitForFinished();
        return std::nullopt;
    }
    if (git.exitStatus() != QProcess::NormalExit || git.exitCode() != 0) return std::nullopt;
    std::string out = git.readAllStandardOutput().toStdString();
    if (!isValidUtf8(out)) return std::nullopt;
    std::string trimmed = trimWithLineBreaks(out);
    // Blank output counts as a failure, so a returned string is never empty.
    if (trimmed.empty()) return std::nullopt;
    return trimmed;
}

} // namespace tarlo
