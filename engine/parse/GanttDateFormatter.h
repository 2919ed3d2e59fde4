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
    // The patterns "X" and "x": plain numbers, read as seconds ("X") or milliseconds ("x") since
    // 1970-01-01 UTC.
    bool numbered() const { return numbered_ != Numbers::none; }
    // Whether the pattern writes a time of day (hours, minutes or seconds).
    bool timed() const;

    // The instant the whole text denotes, or nothing when it does not match the pattern. Parts
    // of a second are read and dropped.
    std::optional<std::chrono::sys_seconds> date(std::string_view text) const;
    // Whether the text has the pattern's form but names no real instant, as 2024-02-30 does.
    bool impossible(std::string_view text) const;
    // For such a text, the instant its fields reach when each overflows into the next larger
    // one (2024-02-30 is 2024-03-01), within years 1 to 9999; nothing for any other text.
    std::optional<std::chrono::sys_seconds> rolledOver(std::string_view text) const;
    // The instant written with the pattern.
    std::string string(std::chrono::sys_seconds instant) const;

  private:
    struct Item {
        char letter = 0;  // 0 for literal text
        int count = 0;    // repeat count of the field letter
        std::string text; // literal text
    };
    enum class Numbers { none, seconds, milliseconds };
    // The instant, or nothing; formed tells whether the text had the pattern's form, rolled
    // (when given) receives the rolled-over instant of a text of that form.
    std::optional<std::chrono::sys_seconds>
    read(std::string_view text, bool& formed,
         std::optional<std::chrono::sys_seconds>* rolled = nullptr) const;
    std::string pattern_;
    std::vector<Item> items_;
    Numbers numbered_ = Numbers::none;
};

} // namespace tarlo
