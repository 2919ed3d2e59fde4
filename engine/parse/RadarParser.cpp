#include "engine/parse/RadarParser.h"

#include "engine/model/DiagramLimits.h"
#include "engine/parse/CharIndex.h"
#include "engine/parse/ChartLines.h"
#include "engine/parse/FrontMatterSettings.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/text/RegexCache.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tarlo {

using namespace chartlines;

namespace {

// The pieces of a list split at the commas outside quotes, brackets and braces.
std::vector<std::string> topLevelItems(std::string_view text) {
    std::vector<std::string> items;
    for (const auto& [from, to] : TopLevelLine(text).pieces(","))
        items.push_back(trim(text.substr(from, to - from)));
    return items;
}

std::optional<double> finiteNumber(std::string_view text) {
    const auto n = parseDecimal(trim(text));
    if (!n || !std::isfinite(*n)) return std::nullopt;
    return *n + 0.0;
}

// A curve as written, its values matched to the axes once every axis is read.
struct WrittenCurve {
    size_t line;
    RadarCurve curve;
    std::vector<std::pair<std::string, double>> keyed; // «axis: value» pieces, in order
};

// The first line that sets key, as «key: …» or «"key": …».
size_t settingLine(const std::vector<std::string>& lines, const std::string& key) {
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view line = lines[i];
        for (size_t at = line.find(key); at != std::string_view::npos; at = line.find(key, at + 1)) {
            const bool starts = at == 0 || !(std::isalnum(static_cast<unsigned char>(line[at - 1])));
            const size_t colon = line.find_first_not_of("\"' \t", at + key.size());
            if (starts && colon != std::string_view::npos && line[colon] == ':') return i;
        }
    }
    return 0;
}

struct SizeSetting {
    std::string_view key;
    std::optional<double> RadarData::*field;
    double least, most;
};
constexpr SizeSetting kSizeSettings[] = {
    {"width", &RadarData::width, 50, 4000},
    {"height", &RadarData::height, 50, 4000},
    {"marginTop", &RadarData::marginTop, 0, 1000},
    {"marginBottom", &RadarData::marginBottom, 0, 1000},
    {"marginLeft", &RadarData::marginLeft, 0, 1000},
    {"marginRight", &RadarData::marginRight, 0, 1000},
    {"axisScaleFactor", &RadarData::axisScaleFactor, 0, 4},
    {"axisLabelFactor", &RadarData::axisLabelFactor, 0, 4},
    {"curveTension", &RadarData::curveTension, 0, 1},
};

} // namespace

Diagram RadarParser::parse(const std::vector<std::string>& lines, const std::vector<std::string>& written,
                           LineReports* reports) {
    Diagram diagram = parse(lines, reports);
    RadarData& radar = *diagram.radar;
    for (const auto& [key, value] : frontMatterSettings(written, "radar")) {
        const auto* setting = std::find_if(std::begin(kSizeSettings), std::end(kSizeSettings),
                                           [&name = key](const SizeSetting& s) { return s.key == name; });
        // Other keys are the settings' own report's to tell of.
        if (setting == std::end(kSizeSettings)) continue;
        const auto n = finiteNumber(value);
        if (!n || *n < setting->least || *n > setting->most) {
            reportUnread(reports, settingLine(written, key),
                         "a number from " + formatNumber(setting->least) + " to " +
                             formatNumber(setting->most) + " for `" + key + "`");
            continue;
        }
        radar.*(setting->field) = *n;
    }
    return diagram;
}

namespace {

// A curve whose braces close on a later line is one curve: the lines up to the closing brace are
// joined onto its first, and left blank so that line numbers stay.
std::vector<std::string> joinedCurves(const std::vector<std::string>& lines) {
    std::vector<std::string> out = lines;
    auto open = [](const std::string& s) {
        return std::count(s.begin(), s.end(), '{') - std::count(s.begin(), s.end(), '}');
    };
    for (size_t i = 0; i < out.size(); ++i) {
        if (!startsWith(lowercased(trim(out[i])), "curve")) continue;
        auto depth = open(out[i]);
        for (size_t j = i + 1; depth > 0 && j < out.size(); ++j) {
            // A brace left open never takes the next statement.
            const std::string next = lowercased(trim(out[j]));
            for (std::string_view word :
                 {"curve", "axis", "title", "max", "min", "ticks", "graticule", "showlegend"})
                if (startsWith(next, word)) depth = 0;
            if (depth == 0) break;
            depth += open(out[j]);
            out[i] += " " + trim(out[j]);
            out[j].clear();
        }
    }
    return out;
}

} // namespace

Diagram RadarParser::parse(const std::vector<std::string>& source, LineReports* reports) {
    const std::vector<std::string> lines = joinedCurves(source);
    Diagram diagram = blankDiagram(DiagramKind::radar, lines);
    RadarData radar;
    std::vector<WrittenCurve> written;
    SkippedLines skipped;
    bool headerRead = false;
    // «id», «id["Label"]» or «id[Label]», then for a curve «{…}».
    static const std::string named =
        R"re(^([^\s\[\]{}",]+)\s*(?:\[\s*(?:"([^"]*)"|([^\]"]*))\s*\])?\s*(\{.*\})?$)re";
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string t = trim(lines[i]);
        if (skipped.skips(t)) continue;
        const std::string low = lowercased(t);
        if (!headerRead && startsWith(low, "radar")) {
            headerRead = true;
            continue;
        }
        KeywordCursor cursor(t);
        if (cursor.take("title ") || low == "title") {
            diagram.title = unquote(cursor.rest());
        } else if (cursor.take("axis ")) {
            for (const std::string& piece : topLevelItems(cursor.rest())) {
                // One past the limit is enough for the size check to refuse the diagram.
                if (radar.axes.size() > kMaxRadarAxes) break;
                const auto m = RegexCache::regex(named)->search(piece);
                if (!m || m->has(4)) {
                    reportUnread(reports, i, "axes such as `axis a[\"Label\"], b`");
                    continue;
                }
                const std::string id(m->str(piece, 1));
                const std::string label(m->has(2)   ? m->str(piece, 2)
                                        : m->has(3) ? trim(m->str(piece, 3))
                                                    : id);
                radar.axes.push_back({id, label.empty() ? id : label});
            }
        } else if (cursor.take("curve ")) {
            for (const std::string& piece : topLevelItems(cursor.rest())) {
                if (written.size() > kMaxRadarCurves) break;
                const auto m = RegexCache::regex(named)->search(piece);
                if (!m || !m->has(4)) {
                    reportUnread(reports, i, "curves such as `curve c[\"Label\"]{1, 2, 3}`");
                    continue;
                }
                WrittenCurve c{i, {std::string(m->str(piece, 1)), {}, {}}, {}};
                c.curve.label = m->has(2)   ? std::string(m->str(piece, 2))
                                : m->has(3) ? trim(m->str(piece, 3))
                                            : c.curve.id;
                if (c.curve.label.empty()) c.curve.label = c.curve.id;
                const std::string_view braces = m->str(piece, 4);
                const std::string_view values = braces.substr(1, braces.size() - 2);
                bool read = true;
                if (!trim(values).empty())
                    for (const std::string& v : topLevelItems(values)) {
                        const size_t colon = v.find(':');
                        const auto n = finiteNumber(colon == std::string::npos ? v : v.substr(colon + 1));
                        if (!n) {
                            read = false;
                            break;
                        }
                        if (colon == std::string::npos)
                            c.curve.values.push_back(*n);
                        else
                            c.keyed.emplace_back(trim(std::string_view(v).substr(0, colon)), *n);
                    }
                if (!read || (!c.keyed.empty() && !c.curve.values.empty())) {
                    reportUnread(reports, i, "values all plain (`{1, 2}`) or all by axis (`{a: 1, b: 2}`)");
                    continue;
                }
                written.push_back(std::move(c));
            }
        } else if (cursor.take("max ") || cursor.take("min ")) {
            const auto n = finiteNumber(cursor.rest());
            if (!n)
                reportUnread(reports, i, "a number after `" + low.substr(0, 3) + "`");
            else if (startsWith(low, "max"))
                radar.max = *n;
            else
                radar.min = *n;
        } else if (cursor.take("ticks ")) {
            const auto n = parseInt64(cursor.rest());
            if (!n || *n < 1 || *n > 50)
                reportUnread(reports, i, "a number of ticks from 1 to 50");
            else
                radar.ticks = *n;
        } else if (cursor.take("graticule ")) {
            const auto g = fromRawValue<RadarGraticule>(lowercased(cursor.rest()));
            if (!g)
                reportUnread(reports, i, "`circle` or `polygon` after `graticule`");
            else
                radar.graticule = *g;
        } else if (cursor.take("showlegend")) {
            const std::string v = lowercased(cursor.rest());
            if (v != "true" && v != "false" && !v.empty())
                reportUnread(reports, i, "`true` or `false` after `showLegend`");
            else
                radar.showLegend = v != "false";
        } else {
            reportUnread(reports, i,
                         "`axis`, `curve`, `title`, `max`, `min`, `ticks`, `graticule` or `showLegend`");
        }
    }
    // Values by axis go to their axes; a curve short of values is 0 on the axes it leaves out.
    std::unordered_map<std::string, size_t> axisIndex;
    for (size_t a = 0; a < radar.axes.size(); ++a) axisIndex.try_emplace(radar.axes[a].id, a);
    for (WrittenCurve& c : written) {
        if (!c.keyed.empty()) {
            c.curve.values.assign(radar.axes.size(), 0.0);
            for (const auto& [axis, value] : c.keyed) {
                const auto at = axisIndex.find(axis);
                if (at == axisIndex.end()) {
                    reportUnread(reports, c.line, "an axis named `" + axis + "`");
                    continue;
                }
                c.curve.values[at->second] = value;
            }
        } else if (c.curve.values.size() > radar.axes.size()) {
            reportUnread(reports, c.line,
                         "no more values than the " + std::to_string(radar.axes.size()) + " axes");
            c.curve.values.resize(radar.axes.size());
        } else {
            c.curve.values.resize(radar.axes.size(), 0.0);
        }
        radar.curves.push_back(std::move(c.curve));
    }
    diagram.radar = std::move(radar);
    return diagram;
}

} // namespace tarlo
