#include "engine/parse/DiagramDispatch.h"

#include <string_view>
#include <utility>

#include "engine/text/Text.h"

// Parser includes, one per line, grouped by area so additions merge cleanly.
// graph: flowchart, class/ER/state, architecture

// seq: sequence, mind map and concept map

// charts: gantt, git graph, timeline, journey, diff, quadrant, pie, xy chart, treemap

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
    const std::string* header = firstMeaningfulLine(lines);
    if (!header) return DiagramKind::unknown;
    std::string lower = lowercased(trim(*header));
    for (const auto& [prefix, kind] : kindPrefixes)
        if (startsWith(lower, prefix)) return kind;
    return DiagramKind::unknown;
}

std::optional<std::string> diagramKeyword(const std::vector<std::string>& lines) {
    const std::string* header = firstMeaningfulLine(lines);
    if (!header) return std::nullopt;
    std::string t = trim(*header);
    return std::string(t.substr(0, t.find(' ')));
}

Diagram unsupportedDiagram(const std::vector<std::string>& lines) {
    Diagram diagram = Diagram::blank(DiagramKind::unknown, joinLines(lines));
    diagram.unsupportedKeyword = diagramKeyword(lines);
    return diagram;
}

// One row per kind; a kind without a row yet reads as the unsupported diagram.
Diagram parseDiagramBody(const std::vector<std::string>& lines) {
    switch (detectDiagramKind(lines)) {
        // sequence

        // flowchart

        // architecture

        // classDiagram, er, state

        // gantt

        // mindMap, conceptMap

        // pie

        // xychart

        // timeline

        // journey

        // quadrant

        // gitGraph

        // treemap

    default: break;
    }
    return unsupportedDiagram(lines);
}

Diagram parseDiffBody(const std::vector<std::string>& lines) {
    // diff

    return unsupportedDiagram(lines);
}

} // namespace tarlo
