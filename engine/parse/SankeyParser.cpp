#include "engine/parse/SankeyParser.h"

#include <cmath>

#include "engine/parse/ChartLines.h"
#include "engine/parse/FrontMatterSettings.h"

namespace tarlo {

namespace {
constexpr double kMaxSankeyValue = 1e300;
} // namespace

using namespace chartlines;

std::optional<std::vector<std::string>> SankeyParser::csvFields(std::string_view row) {
    std::vector<std::string> fields;
    size_t i = 0;
    while (true) {
        while (i < row.size() && (row[i] == ' ' || row[i] == '\t')) ++i;
        std::string field;
        if (i < row.size() && row[i] == '"') {
            bool closed = false;
            for (++i; i < row.size(); ++i) {
                if (row[i] != '"') {
                    field += row[i];
                } else if (i + 1 < row.size() && row[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    closed = true;
                    ++i;
                    break;
                }
            }
            if (!closed) return std::nullopt;
            // Only spaces may follow a closing quote before the comma.
            while (i < row.size() && (row[i] == ' ' || row[i] == '\t')) ++i;
            if (i < row.size() && row[i] != ',') return std::nullopt;
        } else {
            const size_t comma = row.find(',', i);
            field = trim(row.substr(i, comma == std::string_view::npos ? std::string_view::npos : comma - i));
            i = comma == std::string_view::npos ? row.size() : comma;
        }
        fields.push_back(std::move(field));
        if (i >= row.size()) return fields;
        ++i; // the comma
    }
}

Diagram SankeyParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    Diagram diagram = blankDiagram(DiagramKind::sankey, lines);
    SankeyData sankey;
    SkippedLines skipped;
    bool headerRead = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string t = trim(lines[i]);
        if (skipped.skips(t)) continue;
        if (!headerRead && startsWith(lowercased(t), "sankey")) {
            headerRead = true;
            continue;
        }
        const auto fields = csvFields(t);
        if (!fields) {
            reportUnread(reports, i, "a closing `\"` for the quoted name");
            continue;
        }
        if (fields->size() != 3 || (*fields)[0].empty() || (*fields)[1].empty()) {
            reportUnread(reports, i, "a row of source, target and value, such as `Solar,Grid,59.9`");
            continue;
        }
        const auto value = parseDecimal((*fields)[2]);
        if (!value || !std::isfinite(*value) || *value < 0) {
            reportUnread(reports, i, "a value of zero or more as the third field");
            continue;
        }
        // Flows are summed per node and across the diagram: within this bound no sum of
        // kMaxDiagramEdges of them overflows.
        if (*value > kMaxSankeyValue) {
            reportUnread(reports, i, "a value no larger than 1e300 as the third field");
            continue;
        }
        sankey.links.push_back({(*fields)[0], (*fields)[1], *value + 0.0}); // + 0.0 turns -0 into 0
    }
    diagram.sankey = std::move(sankey);
    return diagram;
}

void SankeyParser::configure(SankeyData& sankey, const std::vector<std::string>& lines) {
    for (const auto& [key, value] : frontMatterSettings(lines, "sankey")) {
        const std::string low = lowercased(value);
        if (key == "linkColor" && (low == "gradient" || low == "source" || low == "target"))
            sankey.linkColor = low;
        else if (key == "linkColor" && startsWith(value, "#"))
            sankey.linkColor = value;
        else if (key == "showValues" && (low == "true" || low == "false"))
            sankey.showValues = low == "true";
    }
}

} // namespace tarlo
