#pragma once
// What is said in place of a diagram whose first word no reader takes: a diagram language not
// drawn here yet, a slip of a known name, or a word that names no diagram. The app's card and the
// page say the same.

#include <optional>
#include <string>

namespace tarlo {

struct UnsupportedNotice {
    std::string title, message;
    bool operator==(const UnsupportedNotice&) const = default;
};

// The notice for the unrecognised keyword.
UnsupportedNotice unsupportedDiagramNotice(const std::optional<std::string>& keyword);

} // namespace tarlo
