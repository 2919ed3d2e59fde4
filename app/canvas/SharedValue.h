#pragma once
// Values the host hands every card alike (the environment, the edit capabilities): the cards share
// one copy of each (the theme alone is a map of colours) rather than each keeping its own.

#include <memory>
#include <mutex>

namespace tarlo {

// The copy last made when it equals value, else a new one, which becomes the last.
template <class T> std::shared_ptr<const T> sharedValue(const T& value) {
    static std::mutex lock;
    static std::weak_ptr<const T> last;
    std::lock_guard guard(lock);
    if (std::shared_ptr<const T> known = last.lock(); known && *known == value) return known;
    auto made = std::make_shared<const T>(value);
    last = made;
    return made;
}

// A first value, made once and kept apart from sharedValue's so it does not push the host's out.
template <class T> const std::shared_ptr<const T>& initialValue(const T& value) {
    static const auto* made = new std::shared_ptr<const T>(std::make_shared<const T>(value));
    return *made;
}

} // namespace tarlo
