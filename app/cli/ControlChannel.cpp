#include "app/cli/ControlChannel.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tarlo::ControlChannel {

namespace {

using Clock = std::chrono::steady_clock;

// Waits for events on fd until deadline; false on time-out or error.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return false;
        pollfd p{fd, events, 0};
        int n = ::poll(&p, 1, static_cast<int>(left));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

} // namespace

namespace {

bool isPrivateFolder(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// Why st, found at folder, is not a private folder of this user's.
std::string notPrivate(const std::string& folder, const struct stat& st) {
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    if (st.st_uid != ::getuid()) return folder + " belongs to another user";
    return folder + " is open to other users";
}

std::string joined(const std::string& folder, const std::string& name) {
    return folder + (folder.back() == '/' ? "" : "/") + name;
}

} // namespace

std::optional<std::string> socketPath(std::string* why) {
    auto refuse = [why](std::string reason) -> std::optional<std::string> {
        if (why) *why = std::move(reason);
        return std::nullopt;
    };
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string folder = runtime && *runtime ? runtime : "/run/user/" + std::to_string(::getuid());
    if (folder.front() != '/') return refuse("the runtime folder " + folder + " is not an absolute path");
    struct stat st {};
    // lstat: a symbolic link could point the socket into a folder someone else controls.
    if (::lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return refuse("the runtime folder " + folder + " is missing or not a folder");
    if (!isPrivateFolder(st)) {
        // Only a folder of our own, or a shared one whose sticky bit keeps others from moving
        // our entries, can hold a private subfolder.
        if (st.st_uid != ::getuid() && !(st.st_mode & S_ISVTX))
            return refuse("the runtime folder " + folder + " belongs to another user");
        folder = joined(folder, "tarlo-" + std::to_string(::getuid()));
        if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
            return refuse("cannot make the private folder " + folder + ": " + std::strerror(errno));
        if (::lstat(folder.c_str(), &st) != 0)
            return refuse("cannot look at the private folder " + folder + ": " + std::strerror(errno));
        if (!isPrivateFolder(st)) return refuse(notPrivate(folder, st));
    }
    std::string path = joined(folder, std::string(kSocketName));
    if (path.size() >= sizeof(sockaddr_un{}.sun_path))
        return refuse("the socket path " + path + " is too long");
    return path;
}

std::string startLockPath(const std::string& socketPath) {
    return socketPath + ".lock";
}

Connection::Connection(Connection&& other) noexcept : result(other.result), fd(other.fd) {
    other.fd = -1;
}

Connection::~Connection() {
    if (fd >= 0) ::close(fd);
}

Connection connectTo(const std::string& path) {
    Connection c;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof(address.sun_path)) return c;
    std::memcpy(address.sun_path, path.data(), path.size());
    c.fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (c.fd < 0) return c;
    if (::connect(c.fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
        c.result = errno == ENOENT         ? ConnectResult::absent
                   : errno == ECONNREFUSED ? ConnectResult::refused
                                           : ConnectResult::failed;
        return c;
    }
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(c.fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::getuid()) return c;
    c.result = ConnectResult::connected;
    return c;
}

std::optional<std::string> exchange(Connection& connection, std::string_view request, std::string& why) {
    if (connection.result != ConnectResult::connected) {
        why = "not connected";
        return std::nullopt;
    }
    int fd = connection.fd;
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    why.clear();
    std::string line(request);
    line += '\n';
    auto deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    for (size_t sent = 0; sent < line.size();) {
        ssize_t n = ::send(fd, line.data() + sent, line.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<size_t>(n);
        } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
            // The server may have refused the request early (too large) and said why.
            why = std::strerror(errno);
            break;
        } else if (!waitFor(fd, POLLOUT, deadline)) {
            why = "timed out sending";
            return std::nullopt;
        }
    }
    deadline = Clock::now() + std::chrono::milliseconds(kTimeoutMs);
    std::string reply;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0) {
            // Only the new bytes are searched: a large reply comes in many pieces.
            const size_t searched = reply.size();
            reply.append(buffer, static_cast<size_t>(n));
            if (size_t end = reply.find('\n', searched); end != std::string::npos) {
                reply.resize(end);
                return reply;
            }
            // A reply of more than one piece gets room up to the limit at once: room not written
            // costs nothing, and the reply is never copied as it grows.
            if (searched == 0) reply.reserve(kMaxReplyBytes + sizeof buffer);
            if (reply.size() > kMaxReplyBytes) {
                why = "reply too large";
                return std::nullopt;
            }
        } else if (n == 0) {
            if (why.empty()) why = reply.empty() ? "connection closed" : "incomplete reply";
            return std::nullopt;
        } else if (errno != EAGAIN && errno != EINTR) {
            why = std::strerror(errno);
            return std::nullopt;
        } else if (!waitFor(fd, POLLIN, deadline)) {
            why = "timed out";
            return std::nullopt;
        }
    }
}

} // namespace tarlo::ControlChannel
