#include "engine/layout/kinds/GanttLayout.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>

namespace tarlo::DiagramLayout {

namespace {

using namespace std::chrono;

constexpr double kSecondsPerDay = 86400;
constexpr double kReferenceToUnix = 978307200; // 2001-01-01 in Unix seconds
// Dates are formed only within the civil calendar's reach (about ±30,000 years).
constexpr int64_t kFormableDays = 11'000'000;
// Guards against charts spanning absurd ranges: enough for any real schedule, never a hang.
constexpr size_t kMaxTicks = 100'000;
constexpr int64_t kMaxScannedDays = 4'000'000;
constexpr double kWidestSchedule = 1400;
constexpr double kNarrowestDay = 4;

int64_t saturatingSub(int64_t a, int64_t b) {
    int64_t r;
    if (__builtin_sub_overflow(a, b, &r)) return a > b ? std::numeric_limits<int64_t>::max() : 0;
    return r;
}

// The calendar of one chart: Gregorian at UTC, anchored at the epoch.
class ChartCalendar {
  public:
    explicit ChartCalendar(Date epoch) : epoch_(epoch) {}

    // The day epoch + n days, when it lies within the calendar.
    std::optional<sys_days> day(int64_t n) const {
        if (!std::isfinite(epoch_.secondsSinceReferenceDate)) return std::nullopt;
        int64_t base = epoch_.day().time_since_epoch().count();
        if (n > kFormableDays || n < -kFormableDays || std::abs(base + n) > kFormableDays)
            return std::nullopt;
        return sys_days{days{base + n}};
    }
    int64_t weekday(sys_days d) const { return weekday_(d); }
    // Whole days from the epoch to an instant, truncated toward zero.
    std::optional<int64_t> wholeDays(double seconds) const {
        double n = std::trunc((seconds - epoch_.secondsSinceReferenceDate) / kSecondsPerDay);
        if (!std::isfinite(n) || std::abs(n) > static_cast<double>(kFormableDays)) return std::nullopt;
        return static_cast<int64_t>(n);
    }
    // The instant epoch + n days (calendar days keep the epoch's time of day at UTC).
    double instant(int64_t n) const {
        return epoch_.secondsSinceReferenceDate + static_cast<double>(n) * kSecondsPerDay;
    }

  private:
    static int64_t weekday_(sys_days d) { return std::chrono::weekday{d}.c_encoding() + 1; }
    Date epoch_;
};

// Tick labels: the chart's pattern at UTC in the POSIX locale; null when the pattern is unusable.
std::unique_ptr<icu::SimpleDateFormat> makeFormatter(const std::optional<std::string>& pattern) {
    UErrorCode status = U_ZERO_ERROR;
    auto formatter = std::make_unique<icu::SimpleDateFormat>(
        icu::UnicodeString::fromUTF8(pattern.value_or("MMM d")), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return nullptr;
    formatter->adoptCalendar(new icu::GregorianCalendar(icu::TimeZone::getGMT()->clone(), status));
    formatter->setTimeZone(*icu::TimeZone::getGMT());
    if (U_FAILURE(status)) return nullptr;
    return formatter;
}

std::string formatInstant(icu::SimpleDateFormat& formatter, double secondsSinceReference) {
    icu::UnicodeString text;
    formatter.format((secondsSinceReference + kReferenceToUnix) * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

// minDay + k * step for every k with k * step <= span.
void evenTicks(int64_t minDay, int64_t span, int64_t step, std::vector<int64_t>& out) {
    for (int64_t offset = 0; offset <= span && out.size() < kMaxTicks; offset += step) {
        out.push_back(minDay + offset);
        if (offset > span - step) break;
    }
}

int64_t automaticStep(int64_t span) {
    if (span <= 10) return 1;
    if (span <= 21) return 2;
    if (span <= 32) return 3;
    if (span <= 76) return 7;
    if (span <= 153) return 14;
    if (span <= 329) return 30;
    if (span <= 659) return 60;
    return 90;
}

std::vector<int64_t> tickDays(const GanttOptions& options, const std::optional<ChartCalendar>& calendar,
                              int64_t minDay, int64_t maxEnd, int64_t span) {
    std::vector<int64_t> days;
    if (const auto& interval = options.tickInterval) {
        int64_t count = std::max<int64_t>(1, interval->count);
        switch (interval->unit) {
        case GanttTickUnit::day: evenTicks(minDay, span, count, days); break;
        case GanttTickUnit::week: {
            int64_t step = count > std::numeric_limits<int64_t>::max() / 7
                               ? std::numeric_limits<int64_t>::max()
                               : 7 * count;
            std::optional<int64_t> start;
            if (options.weekdayAnchor && calendar) {
                for (int64_t i = 0; i < 7 && !start; ++i) {
                    int64_t n;
                    if (__builtin_add_overflow(minDay, i, &n)) break;
                    auto d = calendar->day(n);
                    if (d && calendar->weekday(*d) == *options.weekdayAnchor) start = i;
                }
            }
            if (!start)
                evenTicks(minDay, span, step, days);
            else if (*start <= span)
                evenTicks(minDay + *start, span - *start, step, days);
            break;
        }
        case GanttTickUnit::month: {
            if (!calendar) break;
            auto first = calendar->day(minDay);
            if (!first) break;
            year_month month = year_month_day{*first}.year() / year_month_day{*first}.month();
            while (days.size() < kMaxTicks) {
                year_month_day date = month / 1;
                if (!date.ok()) break;
                double seconds = Date::fromDay(sys_days{date}).secondsSinceReferenceDate;
                auto n = calendar->wholeDays(seconds);
                if (!n || *n > maxEnd) break;
                if (*n >= minDay) days.push_back(*n);
                if (count > 12 * 70000) break; // the next step leaves the calendar
                month += months{count};
            }
            break;
        }
        }
    }
    if (days.empty()) evenTicks(minDay, span, automaticStep(span), days);
    return days;
}

// The title column: wide enough for the longest task or section title, up to twice its set
// width (longer titles are cut there rather than squeezing the schedule off the page).
double gutterWidth(const Diagram& diagram, const LayoutConfig& config, const TextMeasuring& measurer) {
    auto textWidth = [&](const std::string& text, MeasuredFont font) {
        return text.empty() ? 0 : std::ceil(measurer.size(text, font).width - fontStyle(font).padWidth);
    };
    double widest = 0;
    for (const GanttTask& task : diagram.tasks)
        widest = std::max({widest, textWidth(task.title, MeasuredFont::edgeLabelPlain) + 14,
                           textWidth(task.section, MeasuredFont::edgeLabel) + 16});
    return std::clamp(widest, config.ganttGutterWidth, 2 * config.ganttGutterWidth);
}

// Keeps every k-th tick, k the least that leaves each date label room beside the next.
void thinTicks(std::vector<GanttTick>& ticks, const TextMeasuring& measurer) {
    if (ticks.size() < 2) return;
    double widest = 0, pitch = std::numeric_limits<double>::infinity();
    for (size_t i = 0; i < ticks.size(); ++i) {
        widest = std::max(widest, measurer.size(ticks[i].label, MeasuredFont::fragmentLabel).width);
        if (i > 0) pitch = std::min(pitch, ticks[i].x - ticks[i - 1].x);
    }
    if (!(pitch > 0)) return;
    const auto every = static_cast<size_t>(std::max(1.0, std::ceil((widest + 8) / pitch)));
    if (every == 1) return;
    std::vector<GanttTick> kept;
    for (size_t i = 0; i < ticks.size(); i += every) kept.push_back(std::move(ticks[i]));
    ticks = std::move(kept);
}

LaidOutDiagram layoutGanttAt(const Diagram& diagram, LayoutConfig config, Date today,
                             const TextMeasuring* measurer) {
    if (measurer) config.ganttGutterWidth = gutterWidth(diagram, config, *measurer);
    LaidOutDiagram out;
    out.kind = DiagramKind::gantt;
    out.title = diagram.title;
    if (diagram.tasks.empty()) {
        out.bounds = {{0, 0}, {240, 80}};
        return out;
    }
    const GanttOptions& options = diagram.ganttOptions;
    std::optional<ChartCalendar> calendar;
    if (diagram.ganttEpoch) calendar.emplace(*diagram.ganttEpoch);

    int64_t minDay = std::numeric_limits<int64_t>::max(), maxEnd = std::numeric_limits<int64_t>::min();
    for (const GanttTask& t : diagram.tasks) {
        minDay = std::min(minDay, t.startDay);
        maxEnd = std::max(maxEnd, t.endDay);
    }
    const int64_t span = saturatingSub(maxEnd, minDay);
    const int64_t S = std::max<int64_t>(1, span);
    // Long schedules narrow their days so the chart stays a page wide, down to a floor where a
    // day still shows.
    const double ppd =
        std::min(config.ganttPixelsPerDay, std::max(kNarrowestDay, kWidestSchedule / static_cast<double>(S)));
    auto x = [&](int64_t n) {
        return config.ganttGutterWidth + (static_cast<double>(n) - static_cast<double>(minDay)) * ppd;
    };

    // Rows, cut into runs of equal section text; a named section gets room for its title.
    const double barHeight = config.ganttRowHeight - 8;
    double y = config.ganttTopMargin;
    for (size_t i = 0; i < diagram.tasks.size();) {
        const std::string& section = diagram.tasks[i].section;
        double bandTop = y;
        if (!section.empty()) y += config.ganttSectionPad;
        for (; i < diagram.tasks.size() && diagram.tasks[i].section == section; ++i) {
            const GanttTask& task = diagram.tasks[i];
            double rowTop = y + 4;
            Rect bar = task.status == GanttTaskStatus::milestone
                           ? Rect{{x(task.startDay) - barHeight / 2, rowTop}, {barHeight, barHeight}}
                           : Rect{{x(task.startDay), rowTop},
                                  {std::max(6.0, (static_cast<double>(task.endDay) -
                                                  static_cast<double>(task.startDay)) *
                                                         ppd -
                                                     2),
                                   barHeight}};
            out.bars.push_back(
                {task.id, task, bar, {{6, rowTop}, {config.ganttGutterWidth - 12, barHeight}}});
            y += config.ganttRowHeight + config.ganttRowSpacing;
        }
        out.bands.push_back({section, bandTop, y});
    }
    const double finalY = y;

    std::unique_ptr<icu::SimpleDateFormat> formatter = calendar ? makeFormatter(options.axisFormat) : nullptr;
    for (int64_t n : tickDays(options, calendar, minDay, maxEnd, S)) {
        std::string label;
        if (formatter && calendar->day(n))
            label = formatInstant(*formatter, calendar->instant(n));
        else
            label.append("d").append(std::to_string(n - minDay));
        out.ticks.push_back({x(n), std::move(label)});
    }
    if (measurer) thinTicks(out.ticks, *measurer);

    if (!options.hideTodayMarker && calendar) {
        auto n = calendar->wholeDays(today.secondsSinceReferenceDate);
        if (n && *n >= minDay && *n <= maxEnd) out.todayX = x(*n);
    }

    const GanttExcludes& excludes = options.excludes;
    if (!excludes.isEmpty() && calendar && minDay < maxEnd) {
        int64_t last = span > kMaxScannedDays ? minDay + kMaxScannedDays : maxEnd;
        int64_t runStart = 0;
        bool inRun = false;
        auto close = [&](int64_t end) {
            out.ganttExcluded.push_back({{x(runStart), config.ganttTopMargin},
                                         {x(end) - x(runStart), finalY - config.ganttTopMargin}});
            inRun = false;
        };
        for (int64_t n = minDay; n < last; ++n) {
            bool excluded = excludes.isExcluded(n, *diagram.ganttEpoch);
            if (excluded && !inRun) {
                runStart = n;
                inRun = true;
            } else if (!excluded && inRun) {
                close(n);
            }
        }
        if (inRun) close(last);
    }

    out.bounds = {{0, 0}, {config.ganttGutterWidth + ppd * static_cast<double>(S) + 24, finalY + 24}};
    return out;
}

} // namespace

LaidOutDiagram layoutGantt(const Diagram& diagram, const LayoutContext& context) {
    double now = duration<double>(system_clock::now().time_since_epoch()).count() - kReferenceToUnix;
    return layoutGanttAt(diagram, context.config, Date{now}, &context.measurer);
}

LaidOutDiagram layoutGantt(const Diagram& diagram, const LayoutContext& context, Date today) {
    return layoutGanttAt(diagram, context.config, today, &context.measurer);
}

LaidOutDiagram layoutGantt(const Diagram& diagram, const LayoutConfig& config, Date today) {
    return layoutGanttAt(diagram, config, today, nullptr);
}

} // namespace tarlo::DiagramLayout
