#include "engine/parse/QuadrantParser.h"

#include <algorithm>
#include <map>

#include "engine/parse/ChartLines.h"
#include "engine/parse/NodeEdgeSyntax.h"

namespace tarlo {
namespace {

using namespace chartlines;

std::optional<std::string> axisValue(std::string_view piece) {
    std::string value = unquote(piece);
    if (value.empty()) return std::nullopt;
    return value;
}

// "LOW --> HIGH" after an axis keyword: the low end, and the high end when there is an arrow.
std::pair<std::optional<std::string>, std::optional<std::string>> readAxis(std::string_view rest) {
    auto parts = splitOn(rest, "-->");
    return {axisValue(parts[0]), parts.size() > 1 ? axisValue(parts[1]) : std::nullopt};
}

// Quadrant number 1 to 4 from the first word, e.g. "quadrant-2".
std::optional<size_t> quadrantNumber(std::string_view trimmed) {
    std::string_view head = trimmed.substr(0, trimmed.find(' '));
    size_t dash = head.rfind('-');
    if (dash == std::string_view::npos) return std::nullopt;
    auto number = parseInt64(head.substr(dash + 1));
    if (!number || *number < 1 || *number > 4) return std::nullopt;
    return size_t(*number);
}

// Point styles call the fill "color" and the outline "stroke-color"; the radius sizes the dot.
// Other keys are not point styles.
struct PointStyle {
    NodeStyle style;
    std::optional<double> radius; // 1 to 40
    bool unknownKey = false;
};

PointStyle pointStyle(std::string_view properties) {
    std::string css;
    PointStyle read;
    for (std::string_view piece : split(properties, ',')) {
        if (trim(piece).empty()) continue;
        const size_t colon = piece.find(':');
        std::string key = lowercased(trim(piece.substr(0, colon)));
        if (colon == std::string_view::npos) {
            read.unknownKey = true;
            continue;
        }
        if (key == "color")
            key = "fill";
        else if (key == "stroke-color")
            key = "stroke";
        else if (key == "radius") {
            std::string value = trim(piece.substr(colon + 1));
            if (endsWith(value, "px")) value.resize(value.size() - 2);
            if (auto r = parseDecimal(value); r && *r > 0)
                read.radius = std::clamp(*r, 1.0, 40.0);
            else
                read.unknownKey = true;
            continue;
        } else if (key != "stroke-width")
            read.unknownKey = true;
        if (read.unknownKey) continue;
        css += key + ":" + trim(piece.substr(colon + 1)) + ",";
    }
    read.style = parseStyleProperties(css);
    return read;
}

// Reports a style that reads only in part.
void reportStyle(const PointStyle& style, LineReports* reports, size_t line) {
    if (style.unknownKey)
        reportUnread(reports, line,
                     "point styles `color`, `radius` (a positive number), `stroke-color` and `stroke-width`");
}

struct ReadPoint {
    QuadrantPoint point;
    std::string className; // from «Label:::name: [x, y]»
    PointStyle style;
};

std::optional<ReadPoint> readPoint(std::string_view t) {
    size_t colon = t.find(':'), open = t.find('['), close = t.rfind(']');
    if (colon == std::string_view::npos || open == std::string_view::npos ||
        close == std::string_view::npos || !(colon < open && open < close))
        return std::nullopt;
    std::string label = unquote(t.substr(0, colon));
    if (label.empty()) return std::nullopt;
    std::vector<double> numbers;
    for (std::string_view piece : split(t.substr(open + 1, close - open - 1), ','))
        if (auto n = parseDecimal(trim(piece))) numbers.push_back(*n);
    if (numbers.size() != 2) return std::nullopt;
    auto clamp = [](double v) { return v > 1 ? 1.0 : (v <= 0 ? 0.0 : v); };
    ReadPoint read;
    read.point.label = std::move(label);
    read.point.x = clamp(numbers[0]);
    read.point.y = clamp(numbers[1]);
    read.style = pointStyle(t.substr(close + 1));
    read.point.style = read.style.style;
    read.point.radius = read.style.radius;
    if (t.substr(colon, 3) == ":::")
        read.className = trim(t.substr(colon + 3, t.find(':', colon + 3) - colon - 3));
    return read;
}

} // namespace

Diagram QuadrantParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    Diagram diagram = blankDiagram(DiagramKind::quadrant, lines);
    QuadrantData chart;
    chart.quadrantTitles.assign(4, std::nullopt);
    chart.quadrantStyles.assign(4, NodeStyle{});
    std::map<std::string, PointStyle, std::less<>> classDefs;
    std::vector<std::string> classNames; // one per point
    SkippedLines skipped;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string t = trim(lines[i]);
        if (skipped.skips(t)) continue;
        std::string low = lowercased(t);
        if (isHeader(low, "quadrantchart")) continue;
        if (KeywordCursor cursor(t); cursor.take("title ")) {
            diagram.title = unquote(cursor.rest());
            continue;
        }
        if (KeywordCursor cursor(t); cursor.take("x-axis")) {
            std::tie(chart.xAxisLeft, chart.xAxisRight) = readAxis(cursor.rest());
            continue;
        }
        if (KeywordCursor cursor(t); cursor.take("y-axis")) {
            std::tie(chart.yAxisBottom, chart.yAxisTop) = readAxis(cursor.rest());
            continue;
        }
        if (startsWith(low, "quadrant-")) {
            if (auto n = quadrantNumber(t)) {
                size_t space = t.find(' ');
                std::string text = space == std::string::npos ? std::string() : trim(t.substr(space + 1));
                if (!text.empty()) chart.quadrantTitles[*n - 1] = unquote(text);
                continue;
            }
        }
        if (KeywordCursor cursor(t); cursor.take("classdef ")) {
            const std::string rest = cursor.rest();
            const size_t space = rest.find(' ');
            if (space == std::string::npos) {
                reportUnread(reports, i, "a class name and its styles, such as `classDef hot color: #f00`");
                continue;
            }
            PointStyle style = pointStyle(rest.substr(space + 1));
            reportStyle(style, reports, i);
            classDefs[rest.substr(0, space)] = std::move(style);
            continue;
        }
        if (auto read = readPoint(t)) {
            reportStyle(read->style, reports, i);
            chart.points.push_back(std::move(read->point));
            classNames.push_back(std::move(read->className));
            continue;
        }
        reportUnread(reports, i,
                     startsWith(low, "quadrant-")
                         ? "`quadrant-1` to `quadrant-4` and the quadrant's title"
                         : "a point such as `Item A: [0.3, 0.6]` with both numbers from 0 to 1");
    }
    // A class may be defined below the points that use it; a point's own style wins.
    for (size_t i = 0; i < chart.points.size(); ++i)
        if (auto def = classDefs.find(classNames[i]); def != classDefs.end()) {
            chart.points[i].style = chart.points[i].style.merged(def->second.style);
            if (!chart.points[i].radius) chart.points[i].radius = def->second.radius;
        }
    diagram.quadrant = std::move(chart);
    return diagram;
}

} // namespace tarlo
