#include "engine/parse/DiagramDispatch.h"

#include <optional>
#include <string_view>
#include <utility>

#include "engine/text/Text.h"

#include "engine/parse/ArchitectureParser.h"
#include "engine/parse/CharIndex.h"
#include "engine/parse/DiffParser.h"
#include "engine/parse/FlowchartParser.h"
#include "engine/parse/GanttParser.h"
#include "engine/parse/GitGraphParser.h"
#include "engine/parse/GraphParser.h"
#include "engine/parse/JourneyParser.h"
#include "engine/parse/MindMapParser.h"
#include "engine/parse/PieParser.h"
#include "engine/parse/QuadrantParser.h"
#include "engine/parse/SequenceParser.h"
#include "engine/parse/TimelineParser.h"
#include "engine/parse/TreemapParser.h"
#include "engine/parse/XYChartParser.h"

namespace tarlo {

namespace {

// Init directives begin with "%%" as well, so they are passed over like comments.
const std::string* firstMeaningfulLine(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        std::string t = trim(line);
        if (!t.empty() && !startsWith(t, "%%")) return &line;
    }
    return nullptr;
}

} // namespace

namespace {

using Parser = Diagram (*)(const std::vector<std::string>&);

// A kind as diagram bodies name it: the lower-cased prefixes of its header line and its parser.
struct KindRow {
    DiagramKind kind;
    std::initializer_list<std::string_view> keywords;
    Parser parse;
};

// One row per kind, tried in order. A kind without a row reads as the unsupported diagram; diff
// has no keyword, its fences name it.
const KindRow kindRows[] = {
    {DiagramKind::sequence, {"sequencediagram"}, &SequenceParser::parse},
    {DiagramKind::flowchart, {"flowchart", "graph"}, &FlowchartParser::parse},
    {DiagramKind::classDiagram, {"classdiagram"},
     [](const std::vector<std::string>& l) { return GraphParser::parse(l, DiagramKind::classDiagram); }},
    {DiagramKind::er, {"erdiagram"}, [](const std::vector<std::string>& l) { return GraphParser::parse(l, DiagramKind::er); }},
    {DiagramKind::state, {"statediagram"},
     [](const std::vector<std::string>& l) { return GraphParser::parse(l, DiagramKind::state); }},
    {DiagramKind::architecture, {"architecture"}, &ArchitectureParser::parse},
    {DiagramKind::gantt, {"gantt"}, &GanttParser::parse},
    {DiagramKind::conceptMap, {"conceptmap"},
     [](const std::vector<std::string>& l) { return MindMapParser::parse(l, DiagramKind::conceptMap); }},
    {DiagramKind::mindMap, {"mindmap"},
     [](const std::vector<std::string>& l) { return MindMapParser::parse(l, DiagramKind::mindMap); }},
    {DiagramKind::xychart, {"xychart"}, &XYChartParser::parse},
    {DiagramKind::pie, {"pie"}, &PieParser::parse},
    {DiagramKind::treemap, {"treemap"}, &TreemapParser::parse},
    {DiagramKind::timeline, {"timeline"}, &TimelineParser::parse},
    {DiagramKind::journey, {"journey"}, &JourneyParser::parse},
    {DiagramKind::quadrant, {"quadrant", "2x2", "2-up", "2up"}, &QuadrantParser::parse},
    {DiagramKind::gitGraph, {"gitgraph"}, &GitGraphParser::parse},
    {DiagramKind::diff, {}, &DiffParser::parse},
};

const KindRow* rowOf(DiagramKind kind) {
    for (const KindRow& row : kindRows)
        if (row.kind == kind) return &row;
    return nullptr;
}

// A body may open with a configuration block between two "---" lines. It is blanked rather than
// dropped so that line numbers stay those of the document; an unclosed block is left alone.
std::optional<std::vector<std::string>> withoutFrontMatter(const std::vector<std::string>& lines) {
    size_t open = 0;
    while (open < lines.size() && trim(lines[open]).empty()) ++open;
    if (open == lines.size() || trim(lines[open]) != "---") return std::nullopt;
    for (size_t close = open + 1; close < lines.size(); ++close) {
        if (trim(lines[close]) != "---") continue;
        std::vector<std::string> body = lines;
        for (size_t i = open; i <= close; ++i) body[i].clear();
        return body;
    }
    return std::nullopt;
}

} // namespace

DiagramKind detectDiagramKind(const std::vector<std::string>& lines) {
    const auto body = withoutFrontMatter(lines);
    const std::string* header = firstMeaningfulLine(body ? *body : lines);
    if (!header) return DiagramKind::unknown;
    std::string lower = lowercased(trim(*header));
    for (const KindRow& row : kindRows)
        for (std::string_view keyword : row.keywords)
            if (startsWith(lower, keyword)) return row.kind;
    return DiagramKind::unknown;
}

std::optional<std::string> diagramKeyword(const std::vector<std::string>& lines) {
    const auto body = withoutFrontMatter(lines);
    const std::string* header = firstMeaningfulLine(body ? *body : lines);
    if (!header) return std::nullopt;
    std::string t = trim(*header);
    return std::string(t.substr(0, t.find(' ')));
}

Diagram unsupportedDiagram(const std::vector<std::string>& lines) {
    Diagram diagram = Diagram::blank(DiagramKind::unknown, joinLines(lines));
    diagram.unsupportedKeyword = diagramKeyword(lines);
    return diagram;
}

namespace {

Diagram parseKnownBody(const std::vector<std::string>& lines) {
    const KindRow* row = rowOf(detectDiagramKind(lines));
    return row ? row->parse(lines) : unsupportedDiagram(lines);
}

} // namespace

Diagram parseDiagramBody(const std::vector<std::string>& lines) {
    const auto body = withoutFrontMatter(lines);
    if (!body) return parseKnownBody(lines);
    Diagram diagram = parseKnownBody(*body);
    diagram.rawSource = joinLines(lines);
    return diagram;
}

Diagram parseDiffBody(const std::vector<std::string>& lines) {
    return rowOf(DiagramKind::diff)->parse(lines);
}

} // namespace tarlo
