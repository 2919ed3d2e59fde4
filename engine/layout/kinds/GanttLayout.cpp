#include "engine/layout/kinds/GanttLayout.h"

#include "engine/layout/geometry/LayoutGeometry.h"

#include <unicode/gregocal.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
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
    auto* calendar = new icu::GregorianCalendar(icu::TimeZone::getGMT()->clone(), status);
    // Proleptic: days before 1582 are named as the chart's own calendar counts them.
    if (U_SUCCESS(status)) calendar->setGregorianChange(U_DATE_MIN, status);
    formatter->adoptCalendar(calendar);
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

// A title's width as drawn, without the measurer's padding.
double textWidth(const std::string& text, MeasuredFont font, const TextMeasuring& measurer) {
    return text.empty() ? 0 : std::ceil(measurer.size(text, font).width - fontStyle(font).padWidth);
}

// The title column: wide enough for the longest task or section title, up to twice its set
// width (longer titles are cut there rather than squeezing the schedule off the page).

double gutterWidth(const Diagram& diagram, const LayoutConfig& config, const TextMeasuring& measurer) {
    double widest = 0;
    for (const GanttTask& task : diagram.tasks)
        if (task.status != GanttTaskStatus::vert)
            widest = std::max({widest, textWidth(task.title, MeasuredFont::edgeLabelPlain, measurer) + 14,
                               textWidth(task.section, MeasuredFont::edgeLabel, measurer) + 16});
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

// Where a chart's tasks lie along x: in whole days, or, on a chart of times or numbers, in
// seconds from the epoch.
struct Axis {
    bool exact = false;
    double first = 0, last = 0; // in units
    double perUnit = 0;         // points per unit
    double gutter = 0;
    double x(double unit) const { return gutter + (unit - first) * perUnit; }
    double start(const GanttTask& t) const { return exact ? *t.startTime : static_cast<double>(t.startDay); }
    double end(const GanttTask& t) const { return exact ? *t.endTime : static_cast<double>(t.endDay); }
};

// Day ticks of a long chart: on the first of every step months, step the least of 3, 6 months and
// 1, 2, 5, 10, 20, 50... years that leaves no more than kMostTicks of them.
constexpr double kMostTicks = 16;
// Up to this many days, ticks a few days or weeks apart read well as "Mar 4".
constexpr int64_t kLongestDayTicks = 659;

int64_t coarseMonths(int64_t span) {
    const double months = static_cast<double>(span) / 30.44;
    for (int64_t step : {3, 6, 12, 24, 60, 120, 240, 600, 1200, 2400, 6000})
        if (months / static_cast<double>(step) <= kMostTicks) return step;
    return 12000;
}

// The least of 1, 2 and 5 times a power of ten that is at least least.
double niceStep(double least) {
    if (!(least > 0) || !std::isfinite(least)) return 1;
    double power = std::pow(10.0, std::floor(std::log10(least)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * power >= least) return m * power;
    return 10 * power;
}

// Seconds between ticks of a chart of times: the least step of the ladder that leaves room for a
// label, else whole days as numbers go.
double timeStep(double perSecond) {
    constexpr double room = 64;
    for (double step :
         {60.0, 300.0, 600.0, 900.0, 1800.0, 3600.0, 7200.0, 10800.0, 21600.0, 43200.0, 86400.0})
        if (step * perSecond >= room) return step;
    return 86400 * niceStep(room / (86400 * perSecond));
}

std::string numberLabel(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", std::abs(value) < 1e-9 ? 0.0 : value);
    return text;
}

// Ticks along a chart of times or numbers, every step from the first multiple of it (counted on
// the absolute scale, so times fall on whole hours and numbers on round values).
void exactTicks(const Axis& axis, double origin, double step, const std::function<std::string(double)>& label,
                std::vector<GanttTick>& out) {
    double k = std::ceil((origin + axis.first) / step - 1e-9);
    for (; out.size() < kMaxTicks; k += 1) {
        double at = k * step - origin;
        if (at > axis.last + 1e-9) break;
        out.push_back({axis.x(at), label(at)});
    }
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
    const GanttOptions& options = *diagram.ganttOptions;
    std::optional<ChartCalendar> calendar;
    if (diagram.ganttEpoch) calendar.emplace(*diagram.ganttEpoch);

    int64_t minDay = std::numeric_limits<int64_t>::max(), maxEnd = std::numeric_limits<int64_t>::min();
    for (const GanttTask& t : diagram.tasks) {
        minDay = std::min(minDay, t.startDay);
        maxEnd = std::max(maxEnd, t.endDay);
    }
    const int64_t span = saturatingSub(maxEnd, minDay);
    const int64_t S = std::max<int64_t>(1, span);

    Axis axis;
    axis.gutter = config.ganttGutterWidth;
    axis.exact =
        options.scale && calendar && std::all_of(diagram.tasks.begin(), diagram.tasks.end(), [](auto& t) {
            return t.startTime && t.endTime && std::isfinite(*t.startTime) && std::isfinite(*t.endTime);
        });
    const bool byTime = axis.exact && options.scale == GanttScale::time;
    if (axis.exact) {
        axis.first = std::numeric_limits<double>::infinity();
        axis.last = -axis.first;
        for (const GanttTask& t : diagram.tasks) {
            axis.first = std::min(axis.first, *t.startTime);
            axis.last = std::max(axis.last, *t.endTime);
        }
        // Times: at most 240 points an hour; numbers count like days. Neither passes the widest
        // schedule, and a chart of one instant still spans a minute or one.
        axis.last = std::max(axis.last, axis.first + (byTime ? 60.0 : 1.0));
        axis.perUnit = std::min(byTime ? 240.0 / 3600 : config.ganttPixelsPerDay,
                                kWidestSchedule / (axis.last - axis.first));
    } else {
        axis.first = static_cast<double>(minDay);
        axis.last = static_cast<double>(minDay) + static_cast<double>(S);
        // Long schedules narrow their days so that no chart is wider than a page.
        axis.perUnit = std::min(config.ganttPixelsPerDay, kWidestSchedule / static_cast<double>(S));
    }
    const double width = (axis.last - axis.first) * axis.perUnit;

    // Rows, cut into runs of equal section text; a named section gets room for its title.
    // Markers take no row.
    std::vector<const GanttTask*> rows, markers;
    for (const GanttTask& task : diagram.tasks)
        (task.status == GanttTaskStatus::vert ? markers : rows).push_back(&task);
    const double barHeight = config.ganttRowHeight - 8;
    double y = config.ganttTopMargin;
    for (size_t i = 0; i < rows.size();) {
        const std::string& section = rows[i]->section;
        double bandTop = y;
        if (!section.empty()) y += config.ganttSectionPad;
        for (; i < rows.size() && rows[i]->section == section; ++i) {
            const GanttTask& task = *rows[i];
            double rowTop = y + 4, left = axis.x(axis.start(task));
            Rect bar = task.status == GanttTaskStatus::milestone
                           ? Rect{{left - barHeight / 2, rowTop}, {barHeight, barHeight}}
                           : Rect{{left, rowTop},
                                  {std::max(6.0, (axis.end(task) - axis.start(task)) * axis.perUnit - 2),
                                   barHeight}};
            out.bars.push_back(
                {task.id, task, bar, {{6, rowTop}, {config.ganttGutterWidth - 12, barHeight}}});
            y += config.ganttRowHeight + config.ganttRowSpacing;
        }
        out.bands.push_back({section, bandTop, y});
    }
    const double finalY = y;
    // A marker is a line across the rows at its start, its title under the chart beside it; a
    // title that would run into an earlier one moves down a line.
    double bottom = finalY;
    std::vector<Rect> titles;
    for (const GanttTask* task : markers) {
        const double x = axis.x(axis.start(*task));
        const double wide =
            measurer ? textWidth(task->title, MeasuredFont::edgeLabelPlain, *measurer) + 4 : 120;
        Rect title{{x + 4, finalY + 2}, {wide, 16}};
        while (std::ranges::any_of(titles, [&](const Rect& r) { return intersects(r, title); }))
            title.origin.y += 18;
        titles.push_back(title);
        bottom = std::max(bottom, maxY(title));
        out.bars.push_back({task->id,
                            *task,
                            {{x - 1, config.ganttTopMargin}, {2, maxY(title) - config.ganttTopMargin}},
                            title});
    }

    if (axis.exact) {
        const double epoch = diagram.ganttEpoch->secondsSinceReferenceDate;
        if (byTime) {
            const double step = timeStep(axis.perUnit);
            // Times within one day read as hours; longer charts name the day too.
            std::string pattern = options.axisFormat.value_or(step >= 86400                    ? "MMM d"
                                                              : axis.last - axis.first > 86400 ? "MMM d HH:mm"
                                                                                               : "HH:mm");
            std::unique_ptr<icu::SimpleDateFormat> formatter = makeFormatter(pattern);
            exactTicks(
                axis, epoch + kReferenceToUnix, step,
                [&](double at) {
                    return formatter ? formatInstant(*formatter, epoch + at) : numberLabel(at);
                },
                out.ticks);
        } else {
            const double origin = epoch + kReferenceToUnix; // the written number of the epoch
            exactTicks(
                axis, origin, niceStep(48 / axis.perUnit),
                [&](double at) { return numberLabel(origin + at); }, out.ticks);
        }
    } else {
        std::vector<int64_t> days = tickDays(options, calendar, minDay, maxEnd, S);
        // A long chart without a set interval: months or years apart, labelled by month or year.
        std::optional<std::string> pattern = options.axisFormat;
        if (!options.tickInterval && S > kLongestDayTicks) {
            days.clear();
            if (calendar) {
                const int64_t months = coarseMonths(S);
                days = tickDays({.tickInterval = GanttTickInterval{months, GanttTickUnit::month}}, calendar,
                                minDay, maxEnd, S);
                if (!pattern) pattern = months >= 12 ? "yyyy" : "MMM yyyy";
            }
            if (days.size() < 2) {
                days.clear();
                evenTicks(minDay, S, static_cast<int64_t>(niceStep(static_cast<double>(S) / kMostTicks)),
                          days);
            }
        }
        std::unique_ptr<icu::SimpleDateFormat> formatter = calendar ? makeFormatter(pattern) : nullptr;
        for (int64_t n : days) {
            std::string label;
            if (formatter && calendar->day(n))
                label = formatInstant(*formatter, calendar->instant(n));
            else
                label.append("d").append(std::to_string(n - minDay));
            out.ticks.push_back({axis.x(static_cast<double>(n)), std::move(label)});
        }
    }
    if (measurer) thinTicks(out.ticks, *measurer);

    if (!options.hideTodayMarker && calendar && options.scale != GanttScale::number) {
        if (byTime) {
            double at = today.secondsSinceReferenceDate - diagram.ganttEpoch->secondsSinceReferenceDate;
            if (at >= axis.first && at <= axis.last) out.todayX = axis.x(at);
        } else if (auto n = calendar->wholeDays(today.secondsSinceReferenceDate);
                   n && *n >= minDay && *n <= maxEnd) {
            out.todayX = axis.x(static_cast<double>(*n));
        }
    }

    if (out.todayX) out.todayStyle = options.todayStyle;

    const GanttExcludes& excludes = options.excludes;
    if (!excludes.isEmpty() && calendar && minDay < maxEnd && options.scale != GanttScale::number) {
        // Calendar day k after the epoch's day, in the axis's units.
        const double timeOfDay = byTime
                                     ? diagram.ganttEpoch->secondsSinceReferenceDate -
                                           Date::fromDay(diagram.ganttEpoch->day()).secondsSinceReferenceDate
                                     : 0;
        auto at = [&](int64_t k) {
            double v = byTime ? static_cast<double>(k) * kSecondsPerDay - timeOfDay : static_cast<double>(k);
            return axis.x(std::clamp(v, axis.first, axis.last));
        };
        int64_t last = span > kMaxScannedDays ? minDay + kMaxScannedDays : maxEnd;
        if (byTime) last = std::min(last, maxEnd + 1);
        int64_t runStart = 0;
        bool inRun = false;
        auto close = [&](int64_t end) {
            if (at(end) > at(runStart))
                out.ganttExcluded.push_back({{at(runStart), config.ganttTopMargin},
                                             {at(end) - at(runStart), finalY - config.ganttTopMargin}});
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

    double right = config.ganttGutterWidth + width + 24;
    for (const Rect& title : titles) right = std::max(right, maxX(title) + 8);
    out.bounds = {{0, 0}, {right, bottom + 24}};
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
