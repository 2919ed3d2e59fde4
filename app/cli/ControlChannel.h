#pragma once
// The control channel's wire, shared by the app's server and the tool's client: a local socket
// in the user's own runtime folder carrying one compact JSON line each way.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tarlo::ControlChannel {

inline constexpr std::string_view kSocketName = "app.tarlo.control";
// A request longer than this is refused, so a peer cannot make the app buffer without end.
inline constexpr size_t kMaxRequestBytes = 64 * 1024;
// Replies carry whole documents' node lists, so they may be larger.
inline constexpr size_t kMaxReplyBytes = 16 * 1024 * 1024;
// Each connection, and each direction of the client's exchange, ends after this long.
inline constexpr int kTimeoutMs = 5000;

// The socket's path: "app.tarlo.control" in $XDG_RUNTIME_DIR, else /run/user/<uid>. When that
// folder is not private to this user (group or other permissions, or a shared sticky folder),
// the socket goes in a private 0700 subfolder "tarlo-<uid>" made in it. Nothing when neither
// can be had; why then says what is wrong.
std::optional<std::string> socketPath(std::string* why = nullptr);
// The lock file that serialises start-ups, beside the socket.
std::string startLockPath(const std::string& socketPath);

enum class ConnectResult {
    connected,
    absent,  // no socket file: no instance was ever started here
    refused, // a socket file that nobody listens on: an instance ended without removing it
    failed,  // anything else (not ours, permissions, too many connections)
};

// One client connection; closes its descriptor when destroyed.
class Connection {
  public:
    Connection() = default;
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&&) = delete;
    Connection(const Connection&) = delete;
    ~Connection();

    ConnectResult result = ConnectResult::failed;
    int fd = -1;
};

// Connects to the socket at path; a listener run by another user counts as failed.
Connection connectTo(const std::string& path);

// Sends request (one line, without its line feed) and returns the reply line, or nothing when
// the reply does not come within the time-out; why tells the reason.
std::optional<std::string> exchange(Connection& connection, std::string_view request, std::string& why);

} // namespace tarlo::ControlChannel
