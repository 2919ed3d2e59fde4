#pragma once
// Documents a window should select once its store lists them: goto leaves a path under a
// workspace's key for 15 seconds, and the workspace's window takes it when its scan finds it.
// Main thread only.

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace tarlo {

class RepoStore;

// The key requests for a store's window are left under: its record's id, else its first folder,
// else "".
std::string workspaceKey(const RepoStore& store);

class PendingReveal {
  public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::seconds lifetime{15};

    static PendingReveal& shared();

    // Replaces any earlier request under the key.
    void add(const std::string& key, const std::string& path);
    // The requested path once the store lists it (the request is then gone); nothing while it
    // does not, or after the request expired (then it is gone too).
    std::optional<std::string> takePath(const std::string& key, const RepoStore& store);
    bool hasPending(const std::string& key) const;

    // Tests move time on through this.
    void setClock(std::function<Clock::time_point()> now);

  private:
    struct Entry {
        std::string path;
        Clock::time_point expiresAt;
    };
    Clock::time_point now() const;

    std::map<std::string, Entry> entries_;
    std::function<Clock::time_point()> now_;
};

} // namespace tarlo
