#include "engine/parse/GanttParser.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <variant>

#include "engine/parse/ChartLines.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/text/RegexCache.h"

namespace tarlo {
namespace {

using namespace chartlines;
using Instant = std::chrono::sys_seconds;

constexpr int64_t kMaxDays = 1'000'000;

struct AfterPrevious {};
struct AfterTasks {
    std::vector<std::string> ids;
};
using StartSpec = std::variant<AfterPrevious, Instant, AfterTasks>;

struct NoEnd {};
// A length in seconds, at most kMaxDays days.
struct Duration {
    int64_t seconds = 0;
};
// «until a b»: ends where the first of the named tasks starts.
struct UntilTasks {
    std::vector<std::string> ids;
};
// A length in calendar months ("2M"; a year is twelve), which differ in days.
struct Months {
    int64_t count = 0;
};
using EndSpec = std::variant<NoEnd, Instant, Duration, UntilTasks, Months>;

struct RawTask {
    std::optional<std::string> id;
    std::string title;
    std::string section;
    GanttTaskStatus status = GanttTaskStatus::normal;
    std::optional<bool> critical;
    StartSpec start = AfterPrevious{};
    EndSpec end = NoEnd{};
    std::optional<std::string> dependsOn;
};

// A length such as "3d", "1.5w", "4h", "30m", "10s" or "500ms", in seconds (parts of a second
// dropped, at most kMaxDays days), or nothing.
std::optional<int64_t> durationSeconds(std::string_view text) {
    static constexpr std::pair<std::string_view, double> units[] = {
        {"ms", 0.001}, {"s", 1}, {"m", 60}, {"h", 3600}, {"d", 86400}, {"w", 7 * 86400}};
    // Units read in either case, but for "M": months, which have no fixed length.
    if (endsWith(trim(text), "M")) return std::nullopt;
    std::string value = lowercased(trim(text));
    for (auto [suffix, seconds] : units) {
        if (!endsWith(value, suffix)) continue;
        std::string_view number = std::string_view(value).substr(0, value.size() - suffix.size());
        if (number.empty() || !std::all_of(number.begin(), number.end(),
                                           [](char c) { return (c >= '0' && c <= '9') || c == '.'; }))
            return std::nullopt;
        auto n = parseDecimal(number);
        if (!n) return std::nullopt;
        return static_cast<int64_t>(std::min(*n * seconds, double(kMaxDays) * 86400));
    }
    return std::nullopt;
}

// A whole number of months ("3M") or years ("2y"), in months, or nothing.
std::optional<int64_t> monthsLength(std::string_view text) {
    const std::string value = trim(text);
    if (value.size() < 2) return std::nullopt;
    const char unit = value.back();
    if (unit != 'M' && unit != 'y' && unit != 'Y') return std::nullopt;
    const std::string_view digits = std::string_view(value).substr(0, value.size() - 1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const auto n = parseInt64(digits);
    if (!n) return std::nullopt;
    // Capped where the days cap lies, so the calendar never leaves its years.
    return std::min(*n * (unit == 'M' ? 1 : 12), kMaxDays / 28);
}

// Milestones and markers stand at an instant: without an end they have no length.
bool atInstant(GanttTaskStatus status) {
    return status == GanttTaskStatus::milestone || status == GanttTaskStatus::vert;
}

std::optional<GanttTaskStatus> statusWord(std::string_view lowered) {
    static const std::map<std::string, GanttTaskStatus, std::less<>> words = {
        {"done", GanttTaskStatus::done},
        {"active", GanttTaskStatus::active},
        {"crit", GanttTaskStatus::crit},
        {"milestone", GanttTaskStatus::milestone},
        {"vert", GanttTaskStatus::vert}};
    auto found = words.find(lowered);
    if (found == words.end()) return std::nullopt;
    return found->second;
}

std::optional<int64_t> weekdayNumber(std::string_view lowered) {
    static constexpr std::string_view names[] = {"sunday",   "monday", "tuesday", "wednesday",
                                                 "thursday", "friday", "saturday"};
    for (size_t i = 0; i < 7; ++i)
        if (lowered == names[i]) return int64_t(i + 1);
    return std::nullopt;
}

std::optional<StartSpec> readStart(const std::string& token, const GanttDateFormatter& formatter) {
    if (KeywordCursor cursor(token); cursor.take("after ")) {
        AfterTasks after;
        for (std::string_view id : split(cursor.rest(), ' ')) after.ids.emplace_back(id);
        if (after.ids.empty()) return std::nullopt;
        return after;
    }
    if (auto date = formatter.date(token)) return *date;
    // A date that does not exist still holds the start's place, so the task keeps its id.
    if (formatter.impossible(token)) return AfterPrevious{};
    return std::nullopt;
}

EndSpec readEnd(const std::string& token, const GanttDateFormatter& formatter) {
    if (KeywordCursor cursor(token); cursor.take("until ")) {
        UntilTasks until;
        for (std::string_view id : split(cursor.rest(), ' '))
            if (!trim(id).empty()) until.ids.emplace_back(trim(id));
        if (!until.ids.empty()) return until;
    }
    if (auto seconds = durationSeconds(token)) return Duration{*seconds};
    if (auto months = monthsLength(token)) return Months{*months};
    if (auto date = formatter.date(token)) return *date;
    return NoEnd{};
}

// Status words lead; the first start token decides the roles of its neighbours.
struct ReadTask {
    GanttParser::TokenRoles roles;
    GanttTaskStatus status = GanttTaskStatus::normal;
    std::optional<bool> critical;
    std::optional<StartSpec> start;
};

ReadTask readRoles(const std::vector<std::string>& tokens, const GanttDateFormatter& formatter) {
    ReadTask read;
    size_t first = 0;
    bool crit = false;
    while (first < tokens.size()) {
        auto word = statusWord(lowercased(tokens[first]));
        if (!word) break;
        if (*word == GanttTaskStatus::crit)
            crit = true;
        else
            read.status = std::max(read.status, *word);
        ++first;
    }
    // crit marks a task of any state, so it combines with the others instead of replacing them.
    if (crit) {
        if (read.status == GanttTaskStatus::normal)
            read.status = GanttTaskStatus::crit;
        else
            read.critical = true;
    }
    read.roles.statusCount = first;
    for (size_t k = first; k < tokens.size(); ++k) {
        if (auto start = readStart(tokens[k], formatter)) {
            read.start = std::move(start);
            read.roles.start = k;
            if (k > first) read.roles.id = k - 1;
            if (k + 1 < tokens.size()) read.roles.end = k + 1;
            return read;
        }
    }
    if (first < tokens.size()) {
        read.roles.end = tokens.size() - 1;
        if (tokens.size() - first >= 2) read.roles.id = tokens.size() - 2;
    }
    return read;
}

// A task line's details; problem tells what of them could not be read (the task is kept with a
// length of one day), written names the date pattern as the author wrote it.
RawTask parseTask(std::string title, std::string_view details, const std::string& section,
                  const GanttDateFormatter& formatter, std::string_view written, std::string& problem) {
    std::vector<std::string> tokens = GanttParser::tokens(details);
    ReadTask read = readRoles(tokens, formatter);
    RawTask task;
    task.title = std::move(title);
    task.section = section;
    task.status = read.status;
    task.critical = read.critical;
    if (read.start) task.start = std::move(*read.start);
    if (read.roles.id) task.id = tokens[*read.roles.id];
    if (read.roles.end) task.end = readEnd(tokens[*read.roles.end], formatter);
    if (auto* after = std::get_if<AfterTasks>(&task.start)) task.dependsOn = after->ids.front();

    const std::string form = "`" + std::string(written) + "`";
    if (read.roles.start && formatter.impossible(tokens[*read.roles.start]))
        problem =
            "a date that exists, in the form " + form + "; `" + tokens[*read.roles.start] + "` does not";
    else if (read.roles.end && formatter.impossible(tokens[*read.roles.end]))
        problem =
            "an end date that exists, in the form " + form + "; `" + tokens[*read.roles.end] + "` does not";
    else if (read.roles.end && std::holds_alternative<NoEnd>(task.end))
        problem = "a length such as `3d` or `4h`, an end date in the form " + form + ", or `until` a task";
    else if (!read.roles.start && !read.roles.end && !atInstant(task.status))
        problem = "a start date in the form " + form + " or `after` a task, and a length such as `3d`";
    return task;
}

std::string datePattern(std::string_view value) {
    std::string pattern(value);
    for (char& c : pattern) {
        if (c == 'Y')
            c = 'y';
        else if (c == 'D')
            c = 'd';
    }
    return pattern;
}

std::optional<GanttTickInterval> parseTickInterval(std::string_view text) {
    std::string value = lowercased(trim(text));
    if (value.empty()) return std::nullopt;
    static constexpr std::pair<std::string_view, GanttTickUnit> units[] = {
        {"month", GanttTickUnit::month}, {"week", GanttTickUnit::week}, {"day", GanttTickUnit::day}};
    for (auto [word, unit] : units) {
        if (endsWith(value, word)) {
            auto count = parseInt64(std::string_view(value).substr(0, value.size() - word.size()));
            return GanttTickInterval{count && *count >= 2 ? *count : 1, unit};
        }
    }
    auto counted = [&](GanttTickUnit unit) -> std::optional<GanttTickInterval> {
        auto count = parseInt64(std::string_view(value).substr(0, value.size() - 1));
        if (!count) return std::nullopt;
        return GanttTickInterval{std::max<int64_t>(*count, 1), unit};
    };
    if (endsWith(value, "w")) {
        if (auto weeks = counted(GanttTickUnit::week)) return weeks;
    }
    if (endsWith(value, "d")) return counted(GanttTickUnit::day);
    return std::nullopt;
}

// An axis pattern of "%" fields turned into date-field letters; literal letters are quoted so
// they stay text. dropped collects the fields that have no date-field form.
std::optional<std::string> translateAxisFormat(std::string_view text, std::string& dropped) {
    static const std::map<std::string_view, std::string_view> fields = {
        {"Y", "yyyy"}, {"y", "yy"},         {"m", "MM"},       {"d", "dd"},
        {"e", "d"},    {"b", "MMM"},        {"B", "MMMM"},     {"a", "EEE"},
        {"A", "EEEE"}, {"H", "HH"},         {"I", "hh"},       {"M", "mm"},
        {"S", "ss"},   {"p", "a"},          {"j", "DDD"},      {"L", "SSS"},
        {"Z", "xx"},   {"x", "MM/dd/yyyy"}, {"X", "HH:mm:ss"}, {"c", "EEE MMM d HH:mm:ss yyyy"}};
    std::string value = trim(text);
    auto chars = graphemes(value);
    std::string out;
    bool quoted = false; // inside a quoted run of literal letters
    auto quote = [&](bool open) {
        if (quoted != open) out += '\'';
        quoted = open;
    };
    for (size_t i = 0; i < chars.size(); ++i) {
        const std::string_view c = chars[i];
        if (c != "%" || i + 1 == chars.size()) {
            const bool letter =
                c.size() == 1 && ((c[0] >= 'a' && c[0] <= 'z') || (c[0] >= 'A' && c[0] <= 'Z'));
            quote(letter || c == "'");
            out += c == "'" ? "''" : c;
            continue;
        }
        quote(false);
        std::string_view next = chars[++i];
        if (next == "%")
            out += '%';
        else if (auto field = fields.find(next); field != fields.end())
            out += field->second;
        else
            dropped.append(dropped.empty() ? "" : ", ").append("`%").append(next).append("`");
    }
    quote(false);
    if (out.empty()) return std::nullopt;
    return out;
}

// Whether an interval counts hours or smaller units, such as "2hour" or "30minute".
bool finerTicks(std::string_view text) {
    const std::string value = lowercased(trim(text));
    for (std::string_view unit : {"millisecond", "second", "minute", "hour"}) {
        if (!endsWith(value, unit)) continue;
        const auto count = parseInt64(std::string_view(value).substr(0, value.size() - unit.size()));
        return count && *count >= 1;
    }
    return false;
}

struct Schedule {
    std::vector<int64_t> start, end;
};

// What places tasks on the calendar beyond their own lines: the instant of day 0, and the days
// (counted from it) that do not count towards a length.
struct Workdays {
    std::optional<Instant> epoch;
    std::function<bool(int64_t)> excluded; // empty when no day is
};

// Each task's start follows from the ends of the tasks it waits on, so the tasks are evaluated
// in dependency order (Kahn's algorithm); whatever lies on or behind a cycle is left over. Times
// count in units of which a day has unitsPerDay (1 for whole days, 86400 for seconds), offset
// tells an instant's count from the epoch.
Schedule resolveTasks(const std::vector<RawTask>& tasks, const std::function<int64_t(Instant)>& dayOffset,
                      const Workdays& workdays, int64_t unitsPerDay = 1) {
    const int64_t maxEnd = kMaxDays * unitsPerDay;
    // The end count months after start, at the same time of day.
    auto monthsLater = [&](int64_t start, int64_t count) {
        using namespace std::chrono;
        const Instant at = workdays.epoch.value_or(Instant{}) + seconds(start * (86400 / unitsPerDay));
        const sys_days day = floor<days>(at);
        year_month_day date{day};
        date = date + months(count);
        if (!date.ok()) date = date.year() / date.month() / last; // the 31st of a shorter month
        return dayOffset(sys_days(date) + (at - day));
    };
    // Excluded days within a task push its end on by as many days.
    auto lengthened = [&](int64_t start, int64_t end) {
        if (!workdays.excluded) return end;
        int64_t day = start / unitsPerDay - (start % unitsPerDay < 0 ? 1 : 0);
        for (int64_t scanned = 0; day * unitsPerDay < end && end < maxEnd && scanned < kMaxDays;
             ++day, ++scanned)
            if (workdays.excluded(day)) end = saturatingAdd(end, unitsPerDay);
        return end;
    };
    auto cappedEnd = [&](int64_t start, int64_t end) {
        // A cap below the start would make a negative-length task; it stops at the start instead.
        return std::max(start, std::min(end, maxEnd));
    };
    // A length in the schedule's units: whole days rounded up, or seconds.
    auto span = [&](int64_t seconds) {
        return unitsPerDay == 1 ? (seconds + 86399) / 86400 : seconds * (unitsPerDay / 86400);
    };
    size_t n = tasks.size();
    std::map<std::string, size_t, std::less<>> byID;
    for (size_t i = 0; i < n; ++i)
        if (tasks[i].id) byID[*tasks[i].id] = i;

    // waitsOn: tasks whose ends bound the start; endsOn: tasks whose starts bound the end.
    std::vector<std::vector<size_t>> waitsOn(n), endsOn(n), dependents(n);
    for (size_t i = 0; i < n; ++i) {
        if (std::holds_alternative<AfterPrevious>(tasks[i].start)) {
            if (i > 0) waitsOn[i].push_back(i - 1);
        } else if (auto* after = std::get_if<AfterTasks>(&tasks[i].start)) {
            for (const std::string& id : after->ids)
                if (auto found = byID.find(id); found != byID.end()) waitsOn[i].push_back(found->second);
        }
        if (auto* until = std::get_if<UntilTasks>(&tasks[i].end))
            for (const std::string& id : until->ids)
                if (auto found = byID.find(id); found != byID.end() && found->second != i)
                    endsOn[i].push_back(found->second);
        for (size_t j : waitsOn[i]) dependents[j].push_back(i);
        for (size_t j : endsOn[i]) dependents[j].push_back(i);
    }

    Schedule s{std::vector<int64_t>(n, 0), std::vector<int64_t>(n, 0)};
    std::vector<size_t> pending(n);
    std::deque<size_t> ready;
    for (size_t i = 0; i < n; ++i) {
        pending[i] = waitsOn[i].size() + endsOn[i].size();
        if (pending[i] == 0) ready.push_back(i);
    }
    std::vector<bool> done(n, false);
    while (!ready.empty()) {
        size_t i = ready.front();
        ready.pop_front();
        const RawTask& task = tasks[i];
        int64_t start = 0;
        if (auto* date = std::get_if<Instant>(&task.start)) start = dayOffset(*date);
        for (size_t j : waitsOn[i]) start = std::max(start, s.end[j]);
        int64_t end;
        if (auto* date = std::get_if<Instant>(&task.end))
            end = std::max(dayOffset(*date), start);
        else if (auto* duration = std::get_if<Duration>(&task.end))
            end = cappedEnd(start, lengthened(start, saturatingAdd(start, span(duration->seconds))));
        else if (auto* months = std::get_if<Months>(&task.end))
            end = cappedEnd(start, lengthened(start, monthsLater(start, months->count)));
        else if (!endsOn[i].empty())
            end = cappedEnd(
                start,
                s.start[*std::ranges::min_element(endsOn[i], {}, [&](size_t j) { return s.start[j]; })]);
        else
            end = cappedEnd(start, atInstant(task.status) ? start : saturatingAdd(start, unitsPerDay));
        s.start[i] = start;
        s.end[i] = end;
        done[i] = true;
        for (size_t k : dependents[i])
            if (--pending[k] == 0) ready.push_back(k);
    }
    for (size_t i = 0; i < n; ++i) {
        if (done[i]) continue;
        const RawTask& task = tasks[i];
        s.start[i] = 0;
        if (auto* date = std::get_if<Instant>(&task.end))
            s.end[i] = std::max<int64_t>(dayOffset(*date), 0);
        else if (auto* duration = std::get_if<Duration>(&task.end))
            s.end[i] = std::min(span(duration->seconds), maxEnd);
        else if (auto* months = std::get_if<Months>(&task.end))
            s.end[i] = cappedEnd(0, monthsLater(0, months->count));
        else
            s.end[i] = atInstant(task.status) ? 0 : unitsPerDay;
    }
    return s;
}

// Tasks without an id get "task" and the smallest free number from their position upwards.
std::vector<std::string> taskIDs(const std::vector<RawTask>& tasks) {
    std::set<std::string> used;
    for (const RawTask& task : tasks)
        if (task.id) used.insert(*task.id);
    std::vector<std::string> ids;
    ids.reserve(tasks.size());
    int64_t last = -1; // numbers up to the last one given were all in use then, and still are
    for (size_t k = 0; k < tasks.size(); ++k) {
        if (tasks[k].id) {
            ids.push_back(*tasks[k].id);
            continue;
        }
        int64_t number = std::max(int64_t(k), last + 1);
        while (used.count("task" + std::to_string(number))) ++number;
        last = number;
        ids.push_back("task" + std::to_string(number));
        used.insert(ids.back());
    }
    return ids;
}

Date toDate(Instant instant) {
    using namespace std::chrono;
    constexpr sys_seconds reference = sys_days(year(2001) / January / 1);
    return Date{double((instant - reference).count())};
}

} // namespace

std::vector<std::string> GanttParser::tokens(std::string_view details) {
    std::vector<std::string> out;
    for (std::string_view piece : split(details, ',')) {
        std::string token = trim(piece);
        if (!token.empty()) out.push_back(std::move(token));
    }
    return out;
}

std::optional<int64_t> GanttParser::parseDuration(std::string_view text) {
    std::string value = lowercased(trim(text));
    if (value.size() < 2) return std::nullopt;
    char unit = value.back();
    if (unit != 'd' && unit != 'w') return std::nullopt;
    std::string_view digits = std::string_view(value).substr(0, value.size() - 1);
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    auto n = parseInt64(digits);
    if (!n) return std::nullopt;
    if (unit == 'd') return std::min(*n, kMaxDays);
    return *n > kMaxDays / 7 ? kMaxDays : *n * 7;
}

GanttDateFormatter GanttParser::dateFormatter(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::string t = trim(line);
        if (isSkippable(t)) continue;
        if (KeywordCursor cursor(t); cursor.take("dateformat "))
            return GanttDateFormatter(datePattern(cursor.rest()));
    }
    return GanttDateFormatter();
}

GanttParser::TokenRoles GanttParser::parseStart(const std::vector<std::string>& tokens,
                                                const GanttDateFormatter& formatter) {
    return readRoles(tokens, formatter).roles;
}

namespace {

// What the lines of a gantt body say, before its tasks are placed on the calendar.
struct GanttSource {
    std::optional<std::string> title;
    // Set by task lines read with a pattern of times or of plain numbers.
    std::optional<GanttScale> scale;
    GanttOptions options;
    std::vector<Instant> excludedDates;
    // Days an "includes" line keeps working despite the excludes.
    GanttExcludes included;
    std::vector<Instant> includedDates;
    // "weekend friday" moves the weekend to Friday and Saturday.
    bool weekendFriday = false;
    // End dates name the task's last day rather than the day after it.
    bool inclusiveEndDates = false;
    // Dates that do not exist, rolled over to real ones: the calendar's anchor on a chart that
    // names no real date.
    std::vector<Instant> rolledDates;
    std::vector<RawTask> tasks;
    // «click ID href URL», with the line it is on.
    struct Link {
        std::string id, address;
        size_t line = 0;
    };
    std::vector<Link> links;
};

// A task with a length in parts of a day is drawn to the hour.
bool partDays(const RawTask& task) {
    const auto* duration = std::get_if<Duration>(&task.end);
    return duration && duration->seconds % 86400 != 0;
}

// An "excludes" or "includes" list: weekends, weekday names and dates in the pattern in force.
// False when an item is none of these.
bool readDays(std::string_view list, const GanttDateFormatter& formatter, GanttExcludes& days,
              std::vector<Instant>& dates) {
    bool allRead = true;
    for (std::string_view piece : split(list, ',')) {
        std::string item = trim(piece);
        if (item.empty()) continue;
        std::string lowered = lowercased(item);
        if (lowered == "weekends")
            days.excludeWeekends = true;
        else if (auto weekday = weekdayNumber(lowered))
            days.excludeWeekdays.insert(*weekday);
        else if (auto date = formatter.date(item))
            dates.push_back(*date);
        else
            allRead = false;
    }
    return allRead;
}

// Section and task titles are drawn on one line: a "<br>" in them reads as a space.
std::string oneLine(std::string_view text) {
    return trim(RegexCache::replace("\\s*<br\\s*/?>\\s*", true, text,
                                    [](const std::vector<std::string>&) { return std::string(" "); }));
}

// «todayMarker stroke-width:5px,stroke:#0f0,opacity:0.5»: the line's stroke, width, dashes and
// opacity; other properties are read and not drawn.
void readTodayStyle(std::string_view text, GanttOptions& options, LineReports* reports, size_t line) {
    GanttTodayStyle& style = options.todayStyle.emplace();
    style.line = parseStyleProperties(text);
    std::string undrawn;
    for (const std::string& said : undrawnStyleProperties(text))
        if (!startsWith(said, "`opacity")) undrawn.append(undrawn.empty() ? "" : "; ").append(said);
    for (std::string_view piece : split(text, ',')) {
        const auto parts = split(piece, ':', true, 1);
        if (parts.size() == 2 && lowercased(trim(parts[0])) == "opacity")
            if (auto opacity = parseDecimal(trim(parts[1]))) style.opacity = std::clamp(*opacity, 0.0, 1.0);
    }
    if (!undrawn.empty()) reportNotDrawn(reports, line, undrawn);
}

// «click ID href URL» links the task's bar; «click ID call f()» is read and never run.
void readClick(std::string_view text, GanttSource& source, LineReports* reports, size_t at) {
    const std::string line = trim(text);
    const size_t gap = std::min(line.find_first_of(" \t"), line.size());
    const std::string id = line.substr(0, gap);
    KeywordCursor cursor(trim(std::string_view(line).substr(gap)));
    if (cursor.take("call")) {
        reportNotDrawn(reports, at, "`call` is read; Tarlo runs no scripts");
        return;
    }
    if (id.empty() || !cursor.take("href ")) {
        reportUnread(reports, at, "`click TASK href \"https://...\"` or `click TASK call f()`");
        return;
    }
    std::string address = trim(cursor.rest());
    if (address.size() >= 2 && address.front() == '"' && address.back() == '"')
        address = address.substr(1, address.size() - 2);
    if (!isWebAddress(address)) {
        reportNotDrawn(reports, at, "the link is read; Tarlo links http(s) addresses only");
        return;
    }
    source.links.push_back({id, std::move(address), at});
}

// One pass over the lines in order: a setting applies to the task lines after it.
GanttSource readLines(const std::vector<std::string>& lines, LineReports* reports) {
    GanttSource source;
    GanttDateFormatter formatter;
    std::string written = "YYYY-MM-DD";
    std::string section;
    SkippedLines skipped;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string t = trim(lines[i]);
        if (skipped.skips(t) || isHeader(lowercased(t), "gantt")) continue;
        KeywordCursor cursor(t);
        const std::string word = lowercased(std::string_view(t).substr(0, t.find_first_of(" \t")));
        auto expect = [&](std::string_view what) { reportUnread(reports, i, std::string(what)); };
        if (cursor.take("title ")) {
            source.title = cursor.rest();
        } else if (word == "dateformat") {
            cursor.take("dateformat");
            if (cursor.rest().empty()) {
                expect("a date pattern such as `YYYY-MM-DD` after `dateFormat`");
                continue;
            }
            written = cursor.rest();
            formatter.setPattern(datePattern(written));
        } else if (cursor.take("section ")) {
            section = oneLine(cursor.rest());
        } else if (word == "excludes" || word == "includes") {
            cursor.take(word);
            const bool excludes = word == "excludes";
            if (!readDays(cursor.rest(), formatter, excludes ? source.options.excludes : source.included,
                          excludes ? source.excludedDates : source.includedDates))
                expect("`weekends`, weekday names or dates in the form `" + written + "`, between commas");
        } else if (word == "tickinterval") {
            cursor.take("tickinterval");
            source.options.tickInterval = parseTickInterval(cursor.rest());
            if (!source.options.tickInterval) {
                if (finerTicks(cursor.rest()))
                    reportNotDrawn(reports, i,
                                   "ticks by the hour or finer are read; Tarlo spaces such ticks itself");
                else
                    expect("an interval such as `1day`, `1week` or `1month`");
            }
        } else if (startsWith(word, "weekday")) {
            cursor.take("weekday");
            source.options.weekdayAnchor = weekdayNumber(lowercased(cursor.rest()));
            if (!source.options.weekdayAnchor) expect("a weekday name such as `monday` after `weekday`");
        } else if (word == "weekend") {
            cursor.take("weekend");
            const std::string day = lowercased(cursor.rest());
            if (day == "friday" || day == "saturday")
                source.weekendFriday = day == "friday";
            else
                expect("`friday` or `saturday`, the first day of the weekend");
        } else if (word == "axisformat") {
            cursor.take("axisformat");
            std::string dropped;
            source.options.axisFormat = translateAxisFormat(cursor.rest(), dropped);
            if (!source.options.axisFormat && dropped.empty())
                expect("a tick label pattern such as `%Y-%m-%d` after `axisFormat`");
            else if (!dropped.empty())
                reportNotDrawn(reports, i,
                               dropped + (dropped.find(',') == std::string::npos ? " is" : " are") +
                                   " read; Tarlo leaves such fields out of the tick labels");
        } else if (word == "todaymarker") {
            cursor.take("todaymarker");
            const std::string value = lowercased(cursor.rest());
            if (value == "off")
                source.options.hideTodayMarker = true;
            else if (!value.empty() && value != "on")
                readTodayStyle(cursor.rest(), source.options, reports, i);
        } else if (word == "inclusiveenddates") {
            source.inclusiveEndDates = true;
        } else if (word == "topaxis") {
            // Tarlo always draws the date axis above the tasks.
        } else if (word == "click") {
            cursor.take("click");
            readClick(cursor.rest(), source, reports, i);
        } else if (word == "call") {
            reportNotDrawn(reports, i, "`call` is read; Tarlo runs no scripts");
        } else if (size_t colon = t.find(':'); colon != std::string::npos) {
            // A "%%" comment may close a task line.
            if (size_t comment = t.find("%%", colon); comment != std::string::npos)
                t = trim(t.substr(0, comment));
            std::string title = oneLine(std::string_view(t).substr(0, colon));
            if (title.empty()) {
                expect("a task title before the colon");
                continue;
            }
            const std::string_view details = std::string_view(t).substr(colon + 1);
            std::string problem;
            source.tasks.push_back(
                parseTask(std::move(title), details, section, formatter, written, problem));
            for (const std::string& token : GanttParser::tokens(details))
                if (auto rolled = formatter.rolledOver(token)) source.rolledDates.push_back(*rolled);
            // The task is drawn all the same, placed from what was read of it.
            if (!problem.empty()) reportReadInPart(reports, i, problem);
            if (formatter.numbered())
                source.scale = GanttScale::number;
            else if (formatter.timed() && source.scale != GanttScale::number)
                source.scale = GanttScale::time;
        } else {
            expect("a task such as `Design : d1, 2024-01-05, 3d`, or a setting such as `dateFormat` or "
                   "`excludes`");
        }
    }
    return source;
}

// Day 0 is the earliest date any task line names.
std::optional<Instant> earliestDate(const std::vector<RawTask>& tasks) {
    std::optional<Instant> epoch;
    auto consider = [&](const auto& spec) {
        if (auto* date = std::get_if<Instant>(&spec)) epoch = epoch ? std::min(*epoch, *date) : *date;
    };
    for (const RawTask& task : tasks) {
        consider(task.start);
        consider(task.end);
    }
    return epoch;
}

// Days an "includes" line names stay working days: excluded weekdays become the single excluded
// days of the chart's span less the included ones (spans longer than kMostSpelledDays keep
// their weekday rules, and only named dates are taken out of the excludes).
void keepIncluded(GanttSource& source, const std::vector<GanttTask>& tasks, Instant epoch,
                  const std::function<int64_t(Instant)>& dayOffset) {
    constexpr int64_t kMostSpelledDays = 20'000;
    GanttExcludes& excludes = source.options.excludes;
    GanttExcludes& included = source.included;
    for (Instant date : source.includedDates) included.excludeDayOffsets.insert(dayOffset(date));
    if (included.isEmpty() || excludes.isEmpty() || tasks.empty()) return;
    const Date epochDate = toDate(epoch);
    int64_t first = tasks.front().startDay, last = tasks.front().endDay;
    for (const GanttTask& task : tasks) {
        first = std::min(first, task.startDay);
        last = std::max(last, task.endDay);
    }
    bool clash = false; // an included day the weekday rules exclude
    for (int64_t n = first; n <= last && n - first <= kMostSpelledDays && !clash; ++n)
        clash = included.isExcluded(n, epochDate) && excludes.isExcluded(n, epochDate);
    if (clash && last - first <= kMostSpelledDays) {
        std::set<int64_t> days;
        for (int64_t n = first; n <= last; ++n)
            if (excludes.isExcluded(n, epochDate)) days.insert(n);
        excludes.excludeWeekends = false;
        excludes.excludeWeekdays.clear();
        excludes.excludeDayOffsets = std::move(days);
    }
    std::erase_if(excludes.excludeDayOffsets, [&](int64_t n) { return included.isExcluded(n, epochDate); });
}

} // namespace

Diagram GanttParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    Diagram diagram = blankDiagram(DiagramKind::gantt, lines);
    GanttSource source = readLines(lines, reports);
    if (source.title) diagram.title = std::move(*source.title);
    if (source.inclusiveEndDates)
        for (RawTask& task : source.tasks)
            if (auto* date = std::get_if<Instant>(&task.end)) *date += std::chrono::days(1);
    GanttExcludes& excludes = source.options.excludes;
    if (source.weekendFriday && excludes.excludeWeekends) {
        excludes.excludeWeekends = false;
        excludes.excludeWeekdays.insert({6, 7});
    }

    std::optional<Instant> epoch = earliestDate(source.tasks);
    if (!epoch && !source.rolledDates.empty()) epoch = *std::ranges::min_element(source.rolledDates);
    auto dayOffset = [&](Instant instant) -> int64_t {
        if (!epoch) return 0;
        return (instant - *epoch).count() / 86400; // whole days, towards zero
    };

    // Days that do not count towards a length: the excludes, less the includes.
    Workdays workdays{epoch, {}};
    if (epoch && (!excludes.isEmpty() || !source.excludedDates.empty())) {
        std::set<int64_t> excludedDays, includedDays;
        for (Instant date : source.excludedDates) excludedDays.insert(dayOffset(date));
        for (Instant date : source.includedDates) includedDays.insert(dayOffset(date));
        workdays.excluded = [&, epochDate = toDate(*epoch), excludedDays, includedDays](int64_t day) {
            if (includedDays.contains(day) || source.included.isExcluded(day, epochDate)) return false;
            return excludedDays.contains(day) || excludes.isExcluded(day, epochDate);
        };
    }
    Schedule schedule = resolveTasks(source.tasks, dayOffset, workdays);
    std::vector<std::string> ids = taskIDs(source.tasks);
    for (size_t i = 0; i < source.tasks.size(); ++i) {
        RawTask& raw = source.tasks[i];
        diagram.tasks.push_back(GanttTask{std::move(ids[i]), std::move(raw.title), std::move(raw.section),
                                          schedule.start[i], schedule.end[i], raw.status,
                                          std::move(raw.dependsOn), raw.critical});
    }
    for (GanttSource::Link& link : source.links) {
        auto task = std::ranges::find(diagram.tasks, link.id, &GanttTask::id);
        if (task == diagram.tasks.end())
            reportUnread(reports, link.line,
                         "the id of a task, given after its title, as in `Design : d1, 2024-01-05, 3d`");
        else
            task->link = std::move(link.address);
    }
    // Times of day and plain numbers are placed exactly as well: the same schedule in seconds.
    // Lengths in parts of a day are drawn to the hour on a chart short enough to show them.
    constexpr int64_t kLongestHourlyChart = 92;
    if (!source.scale && !diagram.tasks.empty() && std::ranges::any_of(source.tasks, partDays)) {
        const int64_t first = std::ranges::min_element(diagram.tasks, {}, &GanttTask::startDay)->startDay;
        const int64_t last = std::ranges::max_element(diagram.tasks, {}, &GanttTask::endDay)->endDay;
        if (last - first <= kLongestHourlyChart) source.scale = GanttScale::time;
    }
    if (source.scale && epoch) {
        Schedule exact = resolveTasks(
            source.tasks, [&](Instant instant) { return (instant - *epoch).count(); }, workdays, 86400);
        // The days are the exact times cut to whole days, as lengths under a day place them.
        auto wholeDays = [](int64_t seconds) { return seconds / 86400 - (seconds % 86400 < 0 ? 1 : 0); };
        for (size_t i = 0; i < diagram.tasks.size(); ++i) {
            diagram.tasks[i].startTime = static_cast<double>(exact.start[i]);
            diagram.tasks[i].endTime = static_cast<double>(exact.end[i]);
            diagram.tasks[i].startDay = wholeDays(exact.start[i]);
            diagram.tasks[i].endDay = wholeDays(exact.end[i]);
        }
        source.options.scale = source.scale;
    }
    for (Instant date : source.excludedDates) excludes.excludeDayOffsets.insert(dayOffset(date));
    if (epoch) keepIncluded(source, diagram.tasks, *epoch, dayOffset);
    if (epoch) diagram.ganttEpoch = toDate(*epoch);
    diagram.ganttOptions = std::move(source.options);
    return diagram;
}

} // namespace tarlo
