/*
 * Turns a drag of a gantt bar into a rewrite of the task's one source line. moveTask and
 * resizeTask both start from locate, which pairs the parsed task with its raw line and the fields
 * after the colon. New days are computed from the parsed task, written into the fields as dates or
 * durations, and joined again by rebuilt. Token roles are indexes into those fields, so they must
 * be read again after writeStart, which may insert one.
 */
#include "engine/edit/GanttEditor.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/edit/EditSupport.h"
#include "engine/edit/LineRules.h"
#include "engine/parse/GanttParser.h"
#include "engine/text/Text.h"

namespace tarlo {

namespace {

using namespace std::chrono;
using editsupport::checkedAdd;

using Fields = std::vector<std::string>;

// Dates stay within years people write; anything outside is a failed date operation.
std::optional<sys_seconds> addDays(sys_seconds instant, int64_t days) {
    constexpr int64_t limit = 3'000'000; // about 8,000 years
    // Tested before the addition, so a huge day count cannot overflow the arithmetic in seconds.
    if (days < -limit || days > limit) return std::nullopt;
    sys_seconds out = instant + std::chrono::days{days};
    auto ymd = year_month_day{floor<std::chrono::days>(out)};
    if (!ymd.ok() || ymd.year() < year{1} || ymd.year() > year{9999}) return std::nullopt;
    return out;
}

std::optional<sys_seconds> epochPlus(const Date& epoch, int64_t days) {
    // Rounds down before 2001 as well: -0.5 gives -1, where a plain cast would give 0.
    double seconds = std::floor(epoch.secondsSinceReferenceDate);
    // Written as a negated less-than so that NaN is refused too; the bound also keeps the cast to
    // an integer defined.
    if (!(std::fabs(seconds) < 1e12)) return std::nullopt;
    sys_seconds reference = sys_days{year{2001} / January / 1};
    return addDays(reference + std::chrono::seconds{static_cast<int64_t>(seconds)}, days);
}

// What both edits need about one task. head is the line up to and including the colon, and fields
// holds what follows it; the edits change fields in place.
struct TaskSite {
    GanttTask task;
    size_t line = 0;
    Date epoch;
    std::string head;
    Fields fields;
    GanttDateFormatter formatter;
};

// The task is looked up twice, among the parsed tasks and among the raw lines. Both counts must
// reach the same task, which relies on taskTitle accepting the same lines as the parser.
std::optional<TaskSite> locate(std::string_view title, int64_t occurrence, int64_t days,
                               const std::vector<std::string>& lines) {
    if (days == 0) return std::nullopt;
    Diagram diagram = GanttParser::parse(lines);
    if (!diagram.ganttEpoch) return std::nullopt;
    std::optional<GanttTask> task = GanttEditor::task(title, occurrence, diagram.tasks);
    std::optional<size_t> line = GanttEditor::taskLineIndex(title, occurrence, lines);
    if (!task || !line) return std::nullopt;
    const std::string& text = lines[*line];
    // taskLineIndex returns only lines holding a colon, so this find succeeds.
    size_t colon = text.find(':');
    return TaskSite{*task,
                    *line,
                    *diagram.ganttEpoch,
                    text.substr(0, colon + 1),
                    GanttParser::tokens(std::string_view(text).substr(colon + 1)),
                    GanttParser::dateFormatter(lines)};
}

std::vector<std::string> rebuilt(const TaskSite& site, const std::vector<std::string>& lines) {
    std::string line = site.head;
    for (size_t k = 0; k < site.fields.size(); ++k) line += (k ? ", " : "") + site.fields[k];
    std::vector<std::string> out = lines;
    out[site.line] = std::move(line);
    return out;
}

// Overwrites the start field if there is one. Otherwise the date goes in after the id, or after
// the status words when there is no id: with the id at index 1 of "active, a1, 3d", it is inserted
// at index 2, before the duration.
void writeStart(TaskSite& site, std::string date) {
    GanttParser::TokenRoles roles = GanttParser::parseStart(site.fields, site.formatter);
    if (roles.start) {
        site.fields[*roles.start] = std::move(date);
        return;
    }
    size_t at = std::min(roles.id ? *roles.id + 1 : roles.statusCount, site.fields.size());
    site.fields.insert(site.fields.begin() + static_cast<std::ptrdiff_t>(at), std::move(date));
}

} // namespace

std::optional<GanttTask> GanttEditor::task(std::string_view title, int64_t occurrence,
                                           const std::vector<GanttTask>& tasks) {
    if (occurrence < 0) return std::nullopt;
    // The title is tested first, so occurrence drops only on a match: with 1, the first match is
    // skipped and the second returned.
    for (const GanttTask& task : tasks)
        if (task.title == title && occurrence-- == 0) return task;
    return std::nullopt;
}

std::optional<std::string> GanttEditor::taskTitle(std::string_view line) {
    std::string t = trim(line);
    if (isBlankOrCommentLine(t)) return std::nullopt;
    std::string low = lowercased(t);
    if (low == "gantt") return std::nullopt;
    // Keywords with a trailing space need a whole word, so a task called "Titled work" passes; the
    // others match as plain prefixes.
    for (std::string_view keyword : {"gantt ", "title ", "dateformat ", "section ", "excludes",
                                     "tickinterval", "weekday", "axisformat", "todaymarker", "includes"})
        if (startsWith(low, keyword)) return std::nullopt;
    size_t colon = t.find(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string title = trim(std::string_view(t).substr(0, colon));
    if (title.empty()) return std::nullopt;
    return title;
}

std::optional<size_t> GanttEditor::taskLineIndex(std::string_view title, int64_t occurrence,
                                                 const std::vector<std::string>& lines) {
    if (occurrence < 0) return std::nullopt;
    // A line that is no task yields nothing, which compares unequal to every title, even an empty
    // one.
    for (size_t i = 0; i < lines.size(); ++i)
        if (taskTitle(lines[i]) == title && occurrence-- == 0) return i;
    return std::nullopt;
}

std::string GanttEditor::durationText(int64_t days, std::optional<char> unit) {
    if (unit == 'w' && days > 0 && days % 7 == 0) return std::to_string(days / 7) + "w";
    return std::to_string(days) + "d";
}

std::optional<std::vector<std::string>> GanttEditor::moveTask(std::string_view title, int64_t occurrence,
                                                              int64_t days,
                                                              const std::vector<std::string>& lines) {
    std::optional<TaskSite> site = locate(title, occurrence, days, lines);
    if (!site) return std::nullopt;
    // Days count from the diagram's epoch: start day 4 moved by -2 becomes the epoch plus 2 days.
    std::optional<int64_t> startDay = checkedAdd(site->task.startDay, days);
    std::optional<sys_seconds> start = startDay ? epochPlus(site->epoch, *startDay) : std::nullopt;
    if (!start) return std::nullopt;
    writeStart(*site, site->formatter.string(*start));
    // An end written as a date keeps the span; a duration keeps the length by itself.
    GanttParser::TokenRoles roles = GanttParser::parseStart(site->fields, site->formatter);
    if (roles.end) {
        std::string& end = site->fields[*roles.end];
        if (!GanttParser::parseDuration(end))
            if (auto date = site->formatter.date(end))
                if (auto moved = addDays(*date, days)) end = site->formatter.string(*moved);
    }
    return rebuilt(*site, lines);
}

std::optional<std::vector<std::string>> GanttEditor::resizeTask(std::string_view title, int64_t occurrence,
                                                                ResizeEdge edge, int64_t days,
                                                                const std::vector<std::string>& lines) {
    std::optional<TaskSite> site = locate(title, occurrence, days, lines);
    if (!site || site->task.status == GanttTaskStatus::milestone ||
        site->task.status == GanttTaskStatus::vert)
        return std::nullopt;
    const GanttTask& task = site->task;
    int64_t span = task.endDay - task.startDay; // both within the parser's day cap
    // A task whose end lies before its start counts as having no length.
    int64_t len = std::max<int64_t>(0, span);
    // back() needs a non-empty string; it is called only on fields that parseDuration accepted.
    auto unitOf = [](const std::string& field) { return std::optional<char>(field.back()); };
    if (edge == ResizeEdge::trailing) {
        std::optional<int64_t> grown = checkedAdd(len, days);
        if (!grown) return std::nullopt;
        // A bar keeps at least one day: 3 days dragged by -5 give 1, not -2.
        int64_t length = std::max<int64_t>(1, *grown);
        // The clamp can cancel the drag: a one-day task dragged inwards is unchanged and gives
        // nothing.
        if (length == span) return std::nullopt;
        GanttParser::TokenRoles roles = GanttParser::parseStart(site->fields, site->formatter);
        if (!roles.end) {
            site->fields.push_back(std::to_string(length) + "d");
        } else {
            std::string& end = site->fields[*roles.end];
            std::optional<sys_seconds> date;
            // A duration keeps its unit where it can, so 1w grown by 7 days becomes 2w. A date
            // shifts by the change left after clamping: 3 days dragged by -5 shift it by -2. Text
            // that is neither, or a date pushed out of range, becomes a plain day count.
            if (GanttParser::parseDuration(end)) {
                end = durationText(length, unitOf(end));
            } else if ((date = site->formatter.date(end)) && (date = addDays(*date, length - len))) {
                end = site->formatter.string(*date);
            } else {
                end = std::to_string(length) + "d";
            }
        }
        return rebuilt(*site, lines);
    }
    // Dragging the leading edge later shortens the bar, hence the minus. INT64_MIN has no positive
    // counterpart and is refused before the negation.
    std::optional<int64_t> shrunk = days == INT64_MIN ? std::nullopt : checkedAdd(len, -days);
    if (!shrunk) return std::nullopt;
    int64_t length = std::max<int64_t>(1, *shrunk);
    // The end day stays fixed: a task from day 4 to day 7 dragged by 1 has length 2 and starts on
    // day 5.
    int64_t startDay = task.endDay - length;
    if (startDay == task.startDay) return std::nullopt;
    std::optional<sys_seconds> start = epochPlus(site->epoch, startDay);
    if (!start) return std::nullopt;
    writeStart(*site, site->formatter.string(*start));
    GanttParser::TokenRoles roles = GanttParser::parseStart(site->fields, site->formatter);
    // A length counts from the start, so it must change along with it, and is added if no end was
    // written. An end date needs no edit, since the end did not move.
    if (!roles.end) {
        site->fields.push_back(std::to_string(length) + "d");
    } else if (std::string& end = site->fields[*roles.end]; GanttParser::parseDuration(end)) {
        end = durationText(length, unitOf(end));
    }
    return rebuilt(*site, lines);
}

} // namespace tarlo
