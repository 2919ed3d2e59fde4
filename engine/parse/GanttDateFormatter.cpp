/*
 * Compiles a date pattern into a list of items, each either literal text or a run of one field
 * letter with its length, and walks that list in order both to read text into an instant and to
 * write an instant as text. Instants are whole seconds since the epoch, with no time zone applied.
 * The patterns "X" and "x" bypass the list and take the text as a plain count of seconds or
 * milliseconds. All reading goes through one function, which also reports whether the text had the
 * pattern's form, so that callers can tell a misshapen text from a well-formed date that does not
 * exist.
 */
#include "engine/parse/GanttDateFormatter.h"

#include <algorithm>
#include <array>
#include <cstdint>

namespace tarlo {
namespace {

using namespace std::chrono;

// Position is month number less one, for reading and writing alike. The short names are cut from
// these, so the first three letters must stay distinct.
constexpr std::array<std::string_view, 12> kMonths = {"January",   "February", "March",    "April",
                                                      "May",       "June",     "July",     "August",
                                                      "September", "October",  "November", "December"};
// Sunday comes first because string() indexes this with weekday::c_encoding(), where Sunday is 0.
constexpr std::array<std::string_view, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                       "Thursday", "Friday", "Saturday"};

// Field letters this reader understands; any other letter is literal text.
bool isFieldLetter(char c) {
    // A letter added here also needs a case in read() and string(); without one its digits would
    // be matched and dropped, and nothing would be written for it.
    switch (c) {
    case 'y':
    case 'M':
    case 'L':
    case 'd':
    case 'D':
    case 'E':
    case 'H':
    case 'h':
    case 'm':
    case 's':
    case 'S':
    case 'a':
    case 'A': return true;
    default: return false;
    }
}

// Tells fields read as digits from those read as words: "MM" is a number, "MMM" a name. Letter 0
// marks a literal item, so a separator ends a run of abutting numbers.
bool isNumericField(char letter, int count) {
    if (letter == 'M' || letter == 'L') return count <= 2;
    return letter != 'E' && letter != 'a' && letter != 'A' && letter != 0;
}

// Longest digit run a numeric field may take when it does not abut another numeric field.
int maxDigits(char letter, int count) {
    switch (letter) {
    // A lone "y" or "yy" still accepts a full year: "yy" reads "2024" as 2024, since the century
    // is added only when exactly two digits were taken.
    case 'y': return count > 4 ? count : 4;
    case 'D': return 3;
    case 'S': return count;
    default: return 2;
    }
}

char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
}

bool startsWithFolded(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    for (size_t i = 0; i < word.size(); ++i)
        if (asciiLower(text[i]) != asciiLower(word[i])) return false;
    return true;
}

// Index of the name (full, or its first three letters) at the start of text; advances pos.
template <size_t N>
std::optional<int> readName(std::string_view text, size_t& pos, const std::array<std::string_view, N>& names,
                            bool full) {
    // pos moves only on a match. A short-name field takes just three letters, so "June" under
    // "MMM" leaves an "e" that the next item or the end check refuses.
    for (size_t i = 0; i < N; ++i) {
        std::string_view name = full ? names[i] : names[i].substr(0, 3);
        if (startsWithFolded(text.substr(pos), name)) {
            pos += name.size();
            return int(i);
        }
    }
    return std::nullopt;
}

// Pads with zeros up to width and never cuts a longer value. The sign is not counted: -5 at width
// 2 gives "-05".
std::string padded(int64_t value, int width) {
    std::string digits = std::to_string(value < 0 ? -value : value);
    if (int(digits.size()) < width) digits.insert(0, size_t(width) - digits.size(), '0');
    return value < 0 ? "-" + digits : digits;
}

} // namespace

GanttDateFormatter::GanttDateFormatter(std::string_view pattern) {
    setPattern(pattern);
}

void GanttDateFormatter::setPattern(std::string_view pattern) {
    pattern_ = std::string(pattern);
    items_.clear();
    // Only a pattern that is exactly one "X" or "x" counts as a number; elsewhere these letters
    // are literal text.
    numbered_ = pattern == "X" ? Numbers::seconds : pattern == "x" ? Numbers::milliseconds : Numbers::none;
    // Appends to the last item when that is already literal, so neighbouring pieces become one:
    // "d. 'of' MMMM" yields the day, ". of " and the month name.
    auto literal = [&](std::string_view s) {
        if (items_.empty() || items_.back().letter != 0) items_.push_back({});
        items_.back().text += s;
    };
    for (size_t i = 0; i < pattern.size();) {
        char c = pattern[i];
        if (c == '\'') {
            // '' is a quote; 'text' is literal text, with '' inside standing for a quote.
            if (i + 1 < pattern.size() && pattern[i + 1] == '\'') {
                literal("'");
                i += 2;
                continue;
            }
            size_t j = i + 1;
            std::string quoted;
            while (j < pattern.size()) {
                if (pattern[j] == '\'') {
                    if (j + 1 < pattern.size() && pattern[j + 1] == '\'') {
                        quoted += '\'';
                        j += 2;
                        continue;
                    }
                    break;
                }
                quoted += pattern[j++];
            }
            literal(quoted);
            // Steps over the closing quote. If the quote is never closed, j is the pattern's size,
            // the rest has become literal text and the loop ends.
            i = j + 1;
        } else if (isFieldLetter(c)) {
            size_t j = i;
            while (j < pattern.size() && pattern[j] == c) ++j;
            // The run length is kept because it decides the padding, the digit limits and the
            // choice between number, short name and full name.
            items_.push_back({c, int(j - i), {}});
            i = j;
        } else {
            literal(pattern.substr(i, 1));
            ++i;
        }
    }
}

bool GanttDateFormatter::timed() const {
    return std::any_of(items_.begin(), items_.end(), [](const Item& item) {
        return item.letter == 'H' || item.letter == 'h' || item.letter == 'm' || item.letter == 's';
    });
}

std::optional<sys_seconds> GanttDateFormatter::date(std::string_view text) const {
    bool formed = false;
    return read(text, formed);
}

// Under "yyyy-MM-dd", "2024-02-30" is impossible, while "soon" is not, as it lacks the form.
// read() must run before formed is looked at, which the order of the && ensures.
bool GanttDateFormatter::impossible(std::string_view text) const {
    bool formed = false;
    return !read(text, formed) && formed;
}

// Gives a value only for text that is well formed but names no real instant, carrying the excess
// onward: "2024-02-30" becomes 1 March 2024. A valid date yields nothing here.
std::optional<sys_seconds> GanttDateFormatter::rolledOver(std::string_view text) const {
    bool formed = false;
    std::optional<sys_seconds> rolled;
    if (read(text, formed, &rolled) || !formed) return std::nullopt;
    return rolled;
}

std::optional<sys_seconds> GanttDateFormatter::read(std::string_view text, bool& formed,
                                                    std::optional<sys_seconds>* rolled) const {
    // Reset first, so that each early return below reports a text without the form.
    formed = false;
    if (numbered_ != Numbers::none) {
        // An optional minus and up to 15 digits (12 for seconds), then a fraction that is dropped:
        // within the calendar's reach either way.
        const bool negative = !text.empty() && text.front() == '-';
        std::string_view digits = negative ? text.substr(1) : text;
        if (size_t point = digits.find('.'); point != std::string_view::npos) {
            std::string_view fraction = digits.substr(point + 1);
            // A point needs at least one digit after it: "12.9" reads as 12, "12." fails.
            if (fraction.empty() ||
                !std::all_of(fraction.begin(), fraction.end(), [](char c) { return c >= '0' && c <= '9'; }))
                return std::nullopt;
            digits = digits.substr(0, point);
        }
        const size_t most = numbered_ == Numbers::seconds ? 12 : 15;
        if (digits.empty() || digits.size() > most ||
            !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return std::nullopt;
        int64_t value = 0;
        for (char c : digits) value = value * 10 + (c - '0');
        // Divided before the sign is applied, so the fraction of a second is dropped toward zero:
        // "-1500" becomes -1.
        if (numbered_ == Numbers::milliseconds) value /= 1000;
        formed = true;
        return sys_seconds(seconds(negative ? -value : value));
    }
    // Fields the pattern lacks keep these values, so "HH:mm" gives a time on 1 January 1970. A
    // dayOfYear of 0 means none was read, and a pm of -1 means no AM or PM marker.
    int64_t yearValue = 1970, monthValue = 1, dayValue = 1, dayOfYear = 0;
    int64_t hour = 0, minute = 0, second = 0;
    bool hasMonthOrDay = false, twelveHour = false;
    int pm = -1;
    size_t pos = 0;
    for (size_t k = 0; k < items_.size(); ++k) {
        const Item& item = items_[k];
        if (item.letter == 0) {
            // Literals must match exactly, case included, unlike names. Near the end of the text
            // substr returns a shorter piece, which fails the comparison, so pos never passes the
            // end.
            if (text.substr(pos, item.text.size()) != item.text) return std::nullopt;
            pos += item.text.size();
            continue;
        }
        if (isNumericField(item.letter, item.count)) {
            bool abutting =
                k + 1 < items_.size() && isNumericField(items_[k + 1].letter, items_[k + 1].count);
            // 18 digits keep the running value inside int64; longer runs fail the match.
            int most = std::min(abutting ? item.count : maxDigits(item.letter, item.count), 18);
            // A number directly followed by another must have its exact width, or the split would
            // be ambiguous: "yyyyMMdd" cuts "20240305" into 2024, 03 and 05. The last of such a
            // run may be shorter.
            int least = abutting ? item.count : 1;
            int taken = 0;
            int64_t value = 0;
            while (pos < text.size() && taken < most && text[pos] >= '0' && text[pos] <= '9') {
                value = value * 10 + (text[pos] - '0');
                ++pos;
                ++taken;
            }
            if (taken < least) return std::nullopt;
            switch (item.letter) {
            case 'y':
                // Two-digit years fall in 1969-2068, a fixed window so results never depend on today.
                if (item.count == 2 && taken == 2) value += value < 69 ? 2000 : 1900;
                yearValue = value;
                break;
            case 'M':
            case 'L':
                monthValue = value;
                hasMonthOrDay = true;
                break;
            case 'd':
                dayValue = value;
                hasMonthOrDay = true;
                break;
            case 'D': dayOfYear = value; break;
            case 'H': hour = value; break;
            case 'h':
                hour = value;
                twelveHour = true;
                break;
            case 'm': minute = value; break;
            case 's': second = value; break;
            // Fractions of a second arrive here: their digits are matched and then dropped.
            default: break;
            }
            continue;
        }
        std::optional<int> index;
        if (item.letter == 'M' || item.letter == 'L') {
            index = readName(text, pos, kMonths, item.count >= 4);
            if (!index) return std::nullopt;
            monthValue = *index + 1;
            hasMonthOrDay = true;
        } else if (item.letter == 'E') {
            // The weekday is read but does not decide the date.
            if (!readName(text, pos, kWeekdays, item.count >= 4)) return std::nullopt;
        } else if (item.letter == 'a' || item.letter == 'A') {
            // Either letter accepts either case, and both markers are two characters long.
            if (startsWithFolded(text.substr(pos), "AM"))
                pm = 0;
            else if (startsWithFolded(text.substr(pos), "PM"))
                pm = 1;
            else
                return std::nullopt;
            pos += 2;
        }
    }
    // Text left over after the last item means the form did not match, so this must come before
    // formed is set.
    if (pos != text.size()) return std::nullopt;
    // The text has the form; what follows checks that its values name a real instant.
    formed = true;
    // Filled before the range checks, since those return early on just the texts that need it.
    // Months and days are added as offsets from January and from the first: "2024-14-01" is
    // January plus 13 months, so 1 February 2025.
    if (rolled && yearValue >= 1 && yearValue <= 9999) {
        // Every field but the year is at most a few digits, so the sums stay small.
        const sys_days start = dayOfYear > 0 && !hasMonthOrDay
                                   ? sys_days(year(int(yearValue)) / January / 1) + days(dayOfYear - 1)
                                   : sys_days((year(int(yearValue)) / January + months(monthValue - 1)) / 1) +
                                         days(dayValue - 1);
        // Without a twelve-hour field the hour is not wrapped, so "25:00" lands at 01:00 on the
        // next day.
        const int64_t hour24 =
            twelveHour ? hour % 12 + (pm == 1 ? 12 : 0) : hour + (pm == 1 && hour < 12 ? 12 : 0);
        const sys_seconds at = sys_seconds(start) + hours(hour24) + minutes(minute) + seconds(second);
        // The carry can leave the last allowed year, as 9999-12-32 does; rolled then stays empty.
        if (year_month_day(floor<days>(at)).year() <= year(9999)) *rolled = at;
    }
    if (yearValue < 1 || yearValue > 9999) return std::nullopt;

    if (twelveHour) {
        if (hour < 1 || hour > 12) return std::nullopt;
        // 12 AM becomes 0 and 12 PM becomes 12, since 12 % 12 is 0 before the afternoon's 12 hours
        // are added.
        hour = hour % 12 + (pm == 1 ? 12 : 0);
    } else if (pm == 1 && hour < 12) {
        // A 24-hour field with a PM marker: 3 becomes 15, while 15 is kept.
        hour += 12;
    }
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;

    year y{int(yearValue)};
    sys_days day;
    // A month or day in the text takes precedence over the day of the year.
    if (dayOfYear > 0 && !hasMonthOrDay) {
        if (dayOfYear > (y.is_leap() ? 366 : 365)) return std::nullopt;
        day = sys_days(y / January / 1) + days(dayOfYear - 1);
    } else {
        // Ranges are checked before the narrowing casts, as the calendar types hold only small
        // values; ok() then refuses days the month lacks, such as 31 April.
        if (monthValue < 1 || monthValue > 12 || dayValue < 1 || dayValue > 31) return std::nullopt;
        year_month_day ymd{y, month(unsigned(monthValue)), std::chrono::day(unsigned(dayValue))};
        if (!ymd.ok()) return std::nullopt;
        day = sys_days(ymd);
    }
    return sys_seconds(day) + hours(hour) + minutes(minute) + seconds(second);
}

std::string GanttDateFormatter::string(sys_seconds instant) const {
    if (numbered_ != Numbers::none)
        return std::to_string(instant.time_since_epoch().count() *
                              (numbered_ == Numbers::milliseconds ? 1000 : 1));
    // Floors instead of truncating, so instants before 1970 get the right day and a time that is
    // not negative: -1 second is 23:59:59 on 31 December 1969.
    sys_days day = floor<days>(instant);
    year_month_day ymd{day};
    hh_mm_ss<seconds> time{instant - day};
    int64_t yearValue = int(ymd.year());
    int64_t monthIndex = unsigned(ymd.month()) - 1;
    int64_t dayOfYear = (day - sys_days(ymd.year() / January / 1)).count() + 1;
    int64_t hour = time.hours().count();
    unsigned weekdayIndex = weekday(day).c_encoding();
    std::string out;
    for (const Item& item : items_) {
        switch (item.letter) {
        case 0: out += item.text; break;
        case 'y': out += item.count == 2 ? padded(yearValue % 100, 2) : padded(yearValue, item.count); break;
        case 'M':
        case 'L':
            if (item.count <= 2)
                out += padded(monthIndex + 1, item.count);
            else
                out += item.count == 3 ? kMonths[monthIndex].substr(0, 3) : kMonths[monthIndex];
            break;
        case 'd': out += padded(unsigned(ymd.day()), item.count); break;
        case 'D': out += padded(dayOfYear, item.count); break;
        case 'E':
            out += item.count >= 4 ? kWeekdays[weekdayIndex] : kWeekdays[weekdayIndex].substr(0, 3);
            break;
        case 'H': out += padded(hour, item.count); break;
        // Hours 0 and 12 are both written as 12, and 15 as 3.
        case 'h': out += padded(hour % 12 == 0 ? 12 : hour % 12, item.count); break;
        case 'm': out += padded(time.minutes().count(), item.count); break;
        case 's': out += padded(time.seconds().count(), item.count); break;
        // Instants hold whole seconds, so the fraction is written as zeros.
        case 'S': out += std::string(size_t(item.count), '0'); break;
        case 'a':
        case 'A': out += hour < 12 ? "AM" : "PM"; break;
        default: break;
        }
    }
    return out;
}

} // namespace tarlo
