#include "app/comments/SidecarCopies.h"

#include "app/comments/CommentSidecar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tarlo {

namespace {

// Whether a file holds exactly these bytes (a copy kept before need not be kept again).
bool holds(const std::string& path, const std::string& bytes) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    std::string read;
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && uint64_t(st.st_size) == bytes.size() &&
                readToEnd(fd, bytes.size(), read) && read == bytes;
    ::close(fd);
    return same;
}

} // namespace

std::optional<std::string> keepSidecarAside(const std::string& sidecarPath,
                                            const std::optional<std::string>& bytes) {
    constexpr int kMaxCopies = 1000;
    for (int n = 1; n <= kMaxCopies; ++n) {
        std::string aside = sidecarPath + ".unreadable" + (n == 1 ? "" : "-" + std::to_string(n));
        if (!bytes) {
            // A second name, so the file stays readable where it is until a save replaces it;
            // link() never replaces what is there, so an older copy is not lost.
            if (::link(sidecarPath.c_str(), aside.c_str()) == 0) return aside;
            if (errno != EEXIST) return std::nullopt;
            struct stat file {
            }, kept{};
            if (::lstat(sidecarPath.c_str(), &file) == 0 && ::lstat(aside.c_str(), &kept) == 0 &&
                file.st_dev == kept.st_dev && file.st_ino == kept.st_ino)
                return aside; // kept already, when the document was last opened
            continue;
        }
        int fd = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0) {
            if (errno != EEXIST) return std::nullopt;
            if (holds(aside, *bytes)) return aside; // kept already, when the document was last opened
            continue;
        }
        bool written = true;
        for (size_t at = 0; written && at < bytes->size();) {
            ssize_t n = ::write(fd, bytes->data() + at, bytes->size() - at);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0)
                written = false;
            else
                at += static_cast<size_t>(n);
        }
        written = ::fsync(fd) == 0 && written;
        ::close(fd);
        if (!written) {
            ::unlink(aside.c_str());
            return std::nullopt;
        }
        return aside;
    }
    return std::nullopt;
}

} // namespace tarlo
