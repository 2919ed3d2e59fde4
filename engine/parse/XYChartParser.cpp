/*
 * Turns the lines of an xy chart into chart data in one pass, trying each trimmed line against the
 * known keywords and reporting what it cannot read while the rest goes on. The helpers take one
 * piece of a line apart each: a bracket list, a row of values, an axis title with what follows it,
 * or a pair of numbers. A numeric x axis is only remembered during the pass, because its labels
 * depend on the longest series. Settings are applied by a separate call on a chart already read,
 * so they replace what its lines said.
 */
#include "engine/parse/XYChartParser.h"

#include "engine/parse/FrontMatterSettings.h"

#include <cmath>
#include <limits>

#include "engine/parse/ChartLines.h"

namespace tarlo {
namespace {

using namespace chartlines;

// Items between the first "[" and the last "]", trimmed, empty ones dropped.
std::optional<std::vector<std::string>> bracketList(std::string_view t) {
    size_t open = t.find('['), close = t.rfind(']');
    // With the brackets the wrong way round, as in "][", the length taken below would wrap around,
    // so that counts as no list. Text before the first bracket, such as a series name, is passed
    // over.
    if (open == std::string_view::npos || close == std::string_view::npos || close < open)
        return std::nullopt;
    std::vector<std::string> items;
    for (std::string_view piece : split(t.substr(open + 1, close - open - 1), ',')) {
        std::string item = trim(piece);
        if (!item.empty()) items.push_back(std::move(item));
    }
    return items;
}

// Values of a series; unreadable items stay as NaN in their place. Nothing when no item reads.
std::optional<std::vector<double>> seriesValues(std::string_view t) {
    auto items = bracketList(t);
    if (!items) return std::nullopt;
    std::vector<double> values;
    bool anyNumber = false;
    for (const std::string& item : *items) {
        auto n = parseDecimal(item);
        anyNumber = anyNumber || n.has_value();
        // The placeholder keeps later values at their positions: "[5, x, 3]" gives 5, NaN, 3, so
        // the 3 still belongs to the third category.
        values.push_back(n.value_or(std::numeric_limits<double>::quiet_NaN()));
    }
    if (!anyNumber) return std::nullopt;
    return values;
}

std::string stripQuotes(std::string item) {
    // A lone quote is both front and back of its item; without the length check the size less two
    // would wrap around.
    if (graphemeCount(item) >= 2 && item.front() == '"' && item.back() == '"')
        return item.substr(1, item.size() - 2);
    return item;
}

// An axis line after its keyword: a quoted title, or the words before the category list or the
// range, then the rest.
struct AxisLine {
    std::optional<std::string> title;
    // A view into the line given to readAxisLine, valid only as long as that line's text lives.
    std::string_view rest;
};

AxisLine readAxisLine(std::string_view line) {
    std::string_view text = dropChars(line, 6); // the keyword opens the line
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    AxisLine axis{{}, text};
    size_t cut = std::string_view::npos;
    if (!text.empty() && text.front() == '"') {
        // A quote that is never closed falls through to the rules for unquoted titles.
        if (size_t close = text.find('"', 1); close != std::string_view::npos) {
            axis.title = std::string(text.substr(1, close - 1));
            axis.rest = text.substr(close + 1);
            return axis;
        }
    }
    // The bracket is looked for before the arrow, so an arrow inside a category name does not make
    // the line a range.
    if (size_t open = text.find('['); open != std::string_view::npos) {
        cut = open;
    } else if (size_t arrow = text.find("-->"); arrow != std::string_view::npos) {
        // The last word before the arrow is the low end and anything ahead of it the title:
        // "Revenue 4000 --> 11000" is cut at 8, giving the title "Revenue" and the rest "4000 -->
        // 11000". With no space before the number the cut is 0 and there is no title.
        std::string_view low = text.substr(0, arrow);
        while (!low.empty() && (low.back() == ' ' || low.back() == '\t')) low.remove_suffix(1);
        size_t space = low.find_last_of(" \t");
        cut = space == std::string_view::npos ? 0 : space + 1;
    } else {
        cut = text.size();
    }
    if (std::string title = trim(text.substr(0, cut)); !title.empty()) axis.title = unquote(title);
    axis.rest = text.substr(cut);
    return axis;
}

// «low --> high», both numbers (a further piece is passed over).
std::optional<std::pair<double, double>> numberRange(std::string_view text) {
    auto pieces = splitOn(text, "-->");
    if (pieces.size() < 2) return std::nullopt;
    auto low = parseDecimal(trim(pieces[0]));
    auto high = parseDecimal(trim(pieces[1]));
    if (!low || !high) return std::nullopt;
    return std::pair{*low, *high};
}

// False when the line holds more than a title and that is not a range.
bool readValueAxis(std::string_view t, XYChartData& chart) {
    AxisLine axis = readAxisLine(t);
    // The title is kept even when the range after it does not read, and a line without a title
    // leaves an earlier one standing.
    if (axis.title) chart.yAxisLabel = std::move(axis.title);
    if (trim(axis.rest).empty()) return true;
    auto range = numberRange(axis.rest);
    if (!range) return false;
    // Both ends are set together, after both have read, so half a range never changes the chart.
    std::tie(chart.yMin, chart.yMax) = *range;
    return true;
}

} // namespace

Diagram XYChartParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    Diagram diagram = blankDiagram(DiagramKind::xychart, lines);
    XYChartData chart;
    // Held back until every series is known; the last readable range counts.
    std::optional<std::pair<double, double>> xRange;
    SkippedLines skipped;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string t = trim(lines[i]);
        if (skipped.skips(t)) continue;
        std::string low = lowercased(t);
        if (isHeader(low, "xychart") || isHeader(low, "xychart-beta")) {
            std::string rest = trim(std::string_view(low).substr(
                low.find_first_of(' ') == std::string::npos ? low.size() : low.find_first_of(' ')));
            if (rest == "horizontal")
                chart.isHorizontal = true;
            else if (!rest.empty() && rest != "vertical")
                reportUnread(reports, i, "`horizontal` or `vertical` after `xychart`");
        } else if (low == "horizontal" || low == "vertical") {
            chart.isHorizontal = low == "horizontal";
        } else if (KeywordCursor cursor(t); cursor.take("title ")) {
            diagram.title = unquote(cursor.rest());
        } else if (startsWith(low, "x-axis")) {
            AxisLine axis = readAxisLine(t);
            if (axis.title) chart.xAxisLabel = std::move(axis.title);
            if (auto items = bracketList(axis.rest)) {
                // A later list replaces the earlier one instead of adding to it.
                chart.xAxisLabels.clear();
                for (std::string& item : *items) chart.xAxisLabels.push_back(stripQuotes(std::move(item)));
            } else if (auto range = numberRange(axis.rest)) {
                xRange = range;
                // The range makes labels only while there are no categories, so the earlier ones
                // must go. Categories on a later line take over again in the same way.
                chart.xAxisLabels.clear();
            } else if (axis.rest.find("-->") != std::string_view::npos) {
                reportUnread(reports, i, "a range of two numbers such as `0 --> 100`");
            } else if (!trim(axis.rest).empty()) {
                reportUnread(reports, i, "categories such as `[jan, feb]` or a range such as `0 --> 10`");
            }
        } else if (startsWith(low, "y-axis")) {
            if (!readValueAxis(t, chart))
                reportUnread(reports, i, "a range of two numbers such as `0 --> 100`");
        } else if (startsWith(low, "bar") || startsWith(low, "line")) {
            if (auto values = seriesValues(t))
                chart.series.push_back(
                    ChartSeries{startsWith(low, "bar") ? ChartSeriesKind::bar : ChartSeriesKind::line,
                                std::move(*values)});
            else
                reportUnread(reports, i, "numbers in brackets such as `[5, 7.5, 3]`");
        } else {
            reportUnread(reports, i, "`title`, `x-axis`, `y-axis`, `bar [...]` or `line [...]`");
        }
    }
    // A numeric x axis spreads the values evenly from its low end to its high end, each drawn at
    // the number it stands for.
    if (xRange && chart.xAxisLabels.empty()) {
        size_t n = 0;
        // The longest series sets the number of labels, so that each of its values has one.
        for (const ChartSeries& s : chart.series) n = std::max(n, s.values.size());
        const auto [low, high] = *xRange;
        // A range of 0 to 10 with five values gives 0, 2.5, 5, 7.5 and 10. A single value takes
        // the low end, which also avoids dividing by zero.
        for (size_t k = 0; k < n; ++k)
            chart.xAxisLabels.push_back(
                formatNumber(n == 1 ? low : low + (high - low) * double(k) / double(n - 1)));
    }
    diagram.chart = std::move(chart);
    return diagram;
}

void XYChartParser::configure(XYChartData& chart, const std::vector<std::string>& lines) {
    for (const auto& [key, value] : frontMatterSettings(lines, "xyChart")) {
        // A value outside the accepted words leaves the chart as it was. For the two label
        // settings "false" clears the option to unset rather than storing false.
        const std::string low = lowercased(value);
        if (key == "chartOrientation" && (low == "horizontal" || low == "vertical"))
            chart.isHorizontal = low == "horizontal";
        else if (key == "showDataLabel" && (low == "true" || low == "false"))
            chart.showsDataLabels = low == "true" ? std::optional<bool>(true) : std::nullopt;
        else if (key == "showDataLabelOutsideBar" && (low == "true" || low == "false"))
            chart.dataLabelsOutside = low == "true" ? std::optional<bool>(true) : std::nullopt;
    }
}

} // namespace tarlo
