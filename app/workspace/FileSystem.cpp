/*
 * Thin wrappers over POSIX calls that turn each failure into its errno value and undo a half-done
 * step before returning it. The shared real instance holds no state of its own, so calls depend
 * only on what is on disk.
 */
#include "app/workspace/FileSystem.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarlo {

int FileSystem::renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two errors mean the flag is unsupported; EEXIST and the rest are final answers.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // A file system without the flag: link refuses an existing target just the same.
    if (::link(from.c_str(), to.c_str()) != 0) return errno;
    if (::unlink(from.c_str()) != 0) {
        // The errno is saved first because the clean-up unlink may overwrite it; dropping the new
        // link leaves the file under its old name only.
        int error = errno;
        ::unlink(to.c_str());
        return error;
    }
    return 0;
}

int FileSystem::createNew(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return errno;
    size_t written = 0;
    while (written < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, so it is reported as EIO instead of a stale
            // value.
            int error = n < 0 ? errno : EIO;
            ::close(fd);
            ::unlink(path.c_str());
            return error;
        }
        written += size_t(n);
    }
    // Some file systems report a failed write only at close, so the file counts as created only
    // after this succeeds.
    if (::close(fd) != 0) {
        int error = errno;
        ::unlink(path.c_str());
        return error;
    }
    return 0;
}

int FileSystem::removeFile(const std::string& path) {
    return ::unlink(path.c_str()) == 0 ? 0 : errno;
}

FileSystem& FileSystem::real() {
    static FileSystem fs;
    return fs;
}

bool entryExists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

} // namespace tarlo
