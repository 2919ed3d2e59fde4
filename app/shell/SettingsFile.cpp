/*
 * Tests each settings path by type, size and a trial open, and renames those that fail so that a
 * later reader finds no file there. Paths that pass or do not exist stay as they are.
 */
#include "app/shell/SettingsFile.h"

#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarlo {

namespace {

// Why the file cannot be used, or empty when it can (or does not exist).
std::string unusable(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return {};
    // lstat describes the link itself; for a link, stat refills st, so the checks below judge its
    // target.
    if (S_ISLNK(st.st_mode) && ::stat(path.c_str(), &st) != 0) return "it is a broken link";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    // The limit is 4 << 20 = 4194304 bytes: a file of exactly that size passes, one byte more is
    // reported as larger than 4 MB.
    if (st.st_size > kMaxSettingsBytes)
        return "it is larger than " + std::to_string(kMaxSettingsBytes >> 20) + " MB";
    // Opening tests the real permissions. O_NONBLOCK keeps the call from waiting if the path has
    // become a FIFO since the check.
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::strerror(errno);
    ::close(fd);
    return {};
}

} // namespace

std::vector<std::string> settingsFilePaths() {
    std::string config =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation).toStdString();
    return {config + "/tarlo/tarlo.conf", config + "/tarlo.conf"};
}

std::vector<std::string> setAsideUnusableSettings(std::ostream& err) {
    std::vector<std::string> moved;
    for (const std::string& path : settingsFilePaths()) {
        std::string why = unusable(path);
        if (why.empty()) continue;
        std::string aside = path + ".unreadable";
        // rename moves a link itself, not its target. A failed move is reported, left out of the
        // result, and the next path is still tried.
        if (std::rename(path.c_str(), aside.c_str()) != 0) {
            err << "tarlo: the settings file " << path << " cannot be used (" << why
                << ") nor moved aside: " << std::strerror(errno) << '\n';
            continue;
        }
        err << "tarlo: the settings file " << path << " cannot be used (" << why << "); it was kept as "
            << aside << " and default settings are used\n";
        moved.push_back(path);
    }
    return moved;
}

} // namespace tarlo
