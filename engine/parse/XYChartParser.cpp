#include "engine/parse/XYChartParser.h"

#include <cmath>
#include <limits>

#include "engine/parse/ChartLines.h"

namespace tarlo {
namespace {

using namespace chartlines;

// Items between the first "[" and the last "]", trimmed, empty ones dropped.
std::optional<std::vector<std::string>> bracketList(std::string_view t) {
    size_t open = t.find('['), close = t.rfind(']');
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
        values.push_back(n.value_or(std::numeric_limits<double>::quiet_NaN()));
    }
    if (!anyNumber) return std::nullopt;
    return values;
}

std::string stripQuotes(std::string item) {
    if (graphemeCount(item) >= 2 && item.front() == '"' && item.back() == '"')
        return item.substr(1, item.size() - 2);
    return item;
}

void readValueAxis(std::string_view t, XYChartData& chart) {
    std::string_view rangeText;
    size_t open = t.find('"');
    size_t close = open == std::string_view::npos ? open : t.find('"', open + 1);
    if (close != std::string_view::npos) {
        chart.yAxisLabel = std::string(t.substr(open + 1, close - open - 1));
        rangeText = t.substr(close + 1);
    } else {
        rangeText = dropChars(t, 6); // the keyword opens the line
    }
    auto pieces = splitOn(rangeText, "-->");
    if (pieces.size() < 2) return;
    auto low = parseDecimal(trim(pieces[0]));
    auto high = parseDecimal(trim(pieces[1]));
    if (!low || !high) return;
    chart.yMin = *low;
    chart.yMax = *high;
}

} // namespace

Diagram XYChartParser::parse(const std::vector<std::string>& lines) {
    Diagram diagram = blankDiagram(DiagramKind::xychart, lines);
    XYChartData chart;
    for (const std::string& line : lines) {
        std::string t = trim(line);
        if (isSkippable(t)) continue;
        std::string low = lowercased(t);
        if (startsWith(low, "xychart")) {
            if (low.find("horizontal") != std::string::npos) chart.isHorizontal = true;
        } else if (low == "horizontal") {
            chart.isHorizontal = true;
        } else if (low == "vertical") {
            chart.isHorizontal = false;
        } else if (KeywordCursor cursor(t); cursor.take("title ")) {
            diagram.title = unquote(cursor.rest());
        } else if (startsWith(low, "x-axis")) {
            if (auto items = bracketList(t)) {
                chart.xAxisLabels.clear();
                for (std::string& item : *items) chart.xAxisLabels.push_back(stripQuotes(std::move(item)));
            }
        } else if (startsWith(low, "y-axis")) {
            readValueAxis(t, chart);
        } else if (startsWith(low, "bar") || startsWith(low, "line")) {
            if (auto values = seriesValues(t))
                chart.series.push_back(
                    ChartSeries{startsWith(low, "bar") ? ChartSeriesKind::bar : ChartSeriesKind::line,
                                std::move(*values)});
        }
    }
    diagram.chart = std::move(chart);
    return diagram;
}

} // namespace tarlo
