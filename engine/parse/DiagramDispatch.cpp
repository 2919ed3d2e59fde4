#include "engine/parse/DiagramDispatch.h"

#include <optional>
#include <string_view>
#include <utility>

#include "engine/text/Text.h"

// Parser includes, one per line, grouped by area so additions merge cleanly.
// graph: flowchart, class/ER/state, architecture
#include "engine/parse/ArchitectureParser.h"
#include "engine/parse/FlowchartParser.h"
#include "engine/parse/GraphParser.h"

// seq: sequence, mind map and concept map
#include "engine/parse/MindMapParser.h"
#include "engine/parse/SequenceParser.h"

// charts: gantt, git graph, timeline, journey, diff, quadrant, pie, xy chart, treemap
#include "engine/parse/DiffParser.h"
#include "engine/parse/GanttParser.h"
#include "engine/parse/GitGraphParser.h"
#include "engine/parse/JourneyParser.h"
#include "engine/parse/PieParser.h"
#include "engine/parse/QuadrantParser.h"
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

// Tried in order; the first prefix of the lower-cased header wins.
constexpr std::pair<std::string_view, DiagramKind> kindPrefixes[] = {
    {"sequencediagram", DiagramKind::sequence},
    {"flowchart", DiagramKind::flowchart},
    {"graph", DiagramKind::flowchart},
    {"classdiagram", DiagramKind::classDiagram},
    {"erdiagram", DiagramKind::er},
    {"statediagram", DiagramKind::state},
    {"architecture", DiagramKind::architecture},
    {"gantt", DiagramKind::gantt},
    {"conceptmap", DiagramKind::conceptMap},
    {"mindmap", DiagramKind::mindMap},
    {"xychart", DiagramKind::xychart},
    {"pie", DiagramKind::pie},
    {"treemap", DiagramKind::treemap},
    {"timeline", DiagramKind::timeline},
    {"journey", DiagramKind::journey},
    {"quadrant", DiagramKind::quadrant},
    {"2x2", DiagramKind::quadrant},
    {"2-up", DiagramKind::quadrant},
    {"2up", DiagramKind::quadrant},
    {"gitgraph", DiagramKind::gitGraph},
};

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

std::string joinLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) joined += '\n';
        joined += lines[i];
    }
    return joined;
}

} // namespace

DiagramKind detectDiagramKind(const std::vector<std::string>& lines) {
    const auto body = withoutFrontMatter(lines);
    const std::string* header = firstMeaningfulLine(body ? *body : lines);
    if (!header) return DiagramKind::unknown;
    std::string lower = lowercased(trim(*header));
    for (const auto& [prefix, kind] : kindPrefixes)
        if (startsWith(lower, prefix)) return kind;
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

// One row per kind; a kind without a row yet reads as the unsupported diagram.
Diagram parseKnownBody(const std::vector<std::string>& lines) {
    switch (detectDiagramKind(lines)) {
        // sequence
    case DiagramKind::sequence: return SequenceParser::parse(lines);

        // flowchart
    case DiagramKind::flowchart: return FlowchartParser::parse(lines);

        // architecture
    case DiagramKind::architecture: return ArchitectureParser::parse(lines);

        // classDiagram, er, state
    case DiagramKind::classDiagram: return GraphParser::parse(lines, DiagramKind::classDiagram);
    case DiagramKind::er: return GraphParser::parse(lines, DiagramKind::er);
    case DiagramKind::state: return GraphParser::parse(lines, DiagramKind::state);

        // gantt
    case DiagramKind::gantt:
        return GanttParser::parse(lines);

        // mindMap, conceptMap
    case DiagramKind::mindMap: return MindMapParser::parse(lines, DiagramKind::mindMap);
    case DiagramKind::conceptMap: return MindMapParser::parse(lines, DiagramKind::conceptMap);

        // pie
    case DiagramKind::pie:
        return PieParser::parse(lines);

        // xychart
    case DiagramKind::xychart:
        return XYChartParser::parse(lines);

        // timeline
    case DiagramKind::timeline:
        return TimelineParser::parse(lines);

        // journey
    case DiagramKind::journey:
        return JourneyParser::parse(lines);

        // quadrant
    case DiagramKind::quadrant:
        return QuadrantParser::parse(lines);

        // gitGraph
    case DiagramKind::gitGraph:
        return GitGraphParser::parse(lines);

        // treemap
    case DiagramKind::treemap: return TreemapParser::parse(lines);

    default: break;
    }
    return unsupportedDiagram(lines);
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
    // diff
    return DiffParser::parse(lines);

    return unsupportedDiagram(lines);
}

} // namespace tarlo
