#pragma once
// What is said in place of a diagram whose first word no reader takes: a diagram language not
// drawn here yet, a slip of a known name, or a word that names no diagram. The app's card and the
// page say the same.

#include <optional>
#include <string>

namespace tarlo {

// The size of a drawing that is a notice alone.
constexpr double kNoticeWidth = 340, kNoticeHeight = 96;

struct UnsupportedNotice {
    std::string title, message;
    bool operator==(const UnsupportedNotice&) const = default;
};

// The notice for the unrecognised keyword.
UnsupportedNotice unsupportedDiagramNotice(const std::optional<std::string>& keyword);
// The notice for a diagram whose lines gave nothing to draw, which would otherwise be blank.
UnsupportedNotice nothingToDrawNotice();
// A notice as one line: its title, a dash, its message.
std::string noticeLine(const UnsupportedNotice& notice);

} // namespace tarlo
