#pragma once
// What a diagram's reader says of a body line it did not draw: one it could not read (drawn in
// part or not at all), or one it read and does not draw. Every line without a report was read
// and is drawn.

#include <cstddef>
#include <string>
#include <vector>

namespace tarlo {

enum class LineReportKind { unread, notDrawn };

struct LineReport {
    size_t line = 0; // index into the body's lines
    LineReportKind kind = LineReportKind::unread;
    // unread: what the reader expected there ("an arrow such as `-->`"), empty when nothing
    // better than the general hint can be said; notDrawn: what is read and not drawn.
    std::string message;
    // unread: the line is drawn all the same, from what was read of it or as written.
    bool drawn = false;
    bool operator==(const LineReport&) const = default;
};

using LineReports = std::vector<LineReport>;

// Adds a report when the reader was asked for them (reports is null when it was not).
inline void reportUnread(LineReports* reports, size_t line, std::string expected = {}) {
    if (reports) reports->push_back({line, LineReportKind::unread, std::move(expected)});
}
// A line not read in full that is drawn all the same.
inline void reportReadInPart(LineReports* reports, size_t line, std::string expected) {
    if (reports) reports->push_back({line, LineReportKind::unread, std::move(expected), true});
}
inline void reportNotDrawn(LineReports* reports, size_t line, std::string what) {
    if (reports) reports->push_back({line, LineReportKind::notDrawn, std::move(what)});
}

} // namespace tarlo
