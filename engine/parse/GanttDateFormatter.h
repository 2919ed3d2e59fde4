#pragma once
// Fixed-pattern dates for gantt sources: Unicode date-field patterns read and written in the
// POSIX English locale, Gregorian calendar, UTC. Reading is strict: the whole text must match.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

class GanttDateFormatter {
  public:
    explicit GanttDateFormatter(std::string_view pattern = "yyyy-MM-dd");

    // Replaces the pattern (e.g. "dd/MM/yyyy", "yyyy-MM-dd HH:mm").
    void setPattern(std::string_view pattern);
    const std::string& pattern() const { return pattern_; }
    // The pattern "X": plain whole numbers, read as seconds since 1970-01-01 UTC.
    bool numbered() const { return numbered_; }
    // Whether the pattern writes a time of day (hours, minutes or seconds).
    bool timed() const;

    // The instant the whole text denotes, or nothing when it does not match the pattern.
    std::optional<std::chrono::sys_seconds> date(std::string_view text) const;
    // The instant written with the pattern.
    std::string string(std::chrono::sys_seconds instant) const;

  private:
    struct Item {
        char letter = 0;  // 0 for literal text
        int count = 0;    // repeat count of the field letter
        std::string text; // literal text
    };
    std::string pattern_;
    std::vector<Item> items_;
    bool numbered_ = false;
};

} // namespace tarlo
