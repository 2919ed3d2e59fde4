/*
 * Keeps at most one requested path per workspace key, each with its own deadline. A window asks
 * with takePath, which hands a path out once and only while the store has that document. Expired
 * entries are not swept: takePath drops one when it meets it, and hasPending merely reports it as
 * gone.
 */
#include "app/shell/PendingReveal.h"

#include "app/publish/PublishController.h"

#include "app/workspace/RepoStore.h"

namespace tarlo {

std::string workspaceKey(const RepoStore& store) {
    return workspaceKey(store.project() ? std::optional(store.project()->id) : std::nullopt,
                        store.normalizedScanRoots());
}

PendingReveal& PendingReveal::shared() {
    static PendingReveal reveal;
    return reveal;
}

PendingReveal::Clock::time_point PendingReveal::now() const {
    return now_ ? now_() : Clock::now();
}

void PendingReveal::setClock(std::function<Clock::time_point()> now) {
    now_ = std::move(now);
}

void PendingReveal::add(const std::string& key, const std::string& path) {
    entries_.insert_or_assign(key, Entry{path, now() + lifetime});
}

std::optional<std::string> PendingReveal::takePath(const std::string& key, const RepoStore& store) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return std::nullopt;
    // The deadline itself counts as expired: a path added at second 100 can be taken until just
    // before 115.
    if (now() >= it->second.expiresAt) {
        entries_.erase(it);
        return std::nullopt;
    }
    if (!store.doc(it->second.path)) return std::nullopt; // a later scan may still list it
    std::string path = std::move(it->second.path);
    entries_.erase(it);
    return path;
}

bool PendingReveal::hasPending(const std::string& key) const {
    auto it = entries_.find(key);
    return it != entries_.end() && now() < it->second.expiresAt;
}

} // namespace tarlo
