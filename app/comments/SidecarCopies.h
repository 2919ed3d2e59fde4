#pragma once
// Copies of a comments sidecar kept beside it before a save replaces it: a file that exists but
// could not be read keeps what it held.

#include <optional>
#include <string>

namespace tarlo {

// Keeps a sidecar's old contents beside it under a name of their own ("X.unreadable", then
// "X.unreadable-2", ...): the bytes given, or, without bytes, the file itself under a second name
// (it stays where it is until a save replaces it).
// Bytes already kept under one of those names are not kept twice. Returns the copy's path, or
// nothing when nothing could be kept.
std::optional<std::string> keepSidecarAside(const std::string& sidecarPath,
                                            const std::optional<std::string>& bytes);

} // namespace tarlo
