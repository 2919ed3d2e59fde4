#include "engine/parse/DiagramDispatch.h"

#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "engine/model/DocBlock.h"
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
#include "engine/parse/PacketParser.h"
#include "engine/parse/PieParser.h"
#include "engine/parse/QuadrantParser.h"
#include "engine/parse/RequirementParser.h"
#include "engine/parse/SankeyParser.h"
#include "engine/parse/SequenceParser.h"
#include "engine/parse/TimelineParser.h"
#include "engine/parse/TreemapParser.h"
#include "engine/parse/XYChartParser.h"

namespace tarlo {

namespace {

// Init directives begin with "%%" as well, so they are passed over like comments.
std::optional<size_t> firstMeaningfulLine(const std::vector<std::string>& lines, size_t from) {
    for (size_t i = from; i < lines.size(); ++i) {
        std::string t = trim(lines[i]);
        if (!t.empty() && !startsWith(t, "%%")) return i;
    }
    return std::nullopt;
}

} // namespace

namespace {

// Reads a body; reports, when given, receives what the reader says of the lines it did not draw.
using Parser = Diagram (*)(const std::vector<std::string>&, LineReports*);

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
    {DiagramKind::classDiagram,
     {"classdiagram"},
     [](const std::vector<std::string>& l, LineReports* r) {
         return GraphParser::parse(l, DiagramKind::classDiagram, r);
     }},
    {DiagramKind::er,
     {"erdiagram"},
     [](const std::vector<std::string>& l, LineReports* r) {
         return GraphParser::parse(l, DiagramKind::er, r);
     }},
    {DiagramKind::state,
     {"statediagram"},
     [](const std::vector<std::string>& l, LineReports* r) {
         return GraphParser::parse(l, DiagramKind::state, r);
     }},
    {DiagramKind::architecture, {"architecture"}, &ArchitectureParser::parse},
    {DiagramKind::gantt, {"gantt"}, &GanttParser::parse},
    {DiagramKind::conceptMap,
     {"conceptmap"},
     [](const std::vector<std::string>& l, LineReports* r) {
         return MindMapParser::parse(l, DiagramKind::conceptMap, r);
     }},
    {DiagramKind::mindMap,
     {"mindmap"},
     [](const std::vector<std::string>& l, LineReports* r) {
         return MindMapParser::parse(l, DiagramKind::mindMap, r);
     }},
    {DiagramKind::xychart, {"xychart"}, &XYChartParser::parse},
    {DiagramKind::pie, {"pie"}, &PieParser::parse},
    {DiagramKind::treemap, {"treemap"}, &TreemapParser::parse},
    {DiagramKind::timeline, {"timeline"}, &TimelineParser::parse},
    {DiagramKind::journey, {"journey"}, &JourneyParser::parse},
    {DiagramKind::quadrant, {"quadrant", "2x2", "2-up", "2up"}, &QuadrantParser::parse},
    {DiagramKind::gitGraph, {"gitgraph"}, &GitGraphParser::parse},
    {DiagramKind::requirement, {"requirementdiagram"}, &RequirementParser::parse},
    {DiagramKind::sankey, {"sankey"}, &SankeyParser::parse},
    {DiagramKind::packet, {"packet"}, &PacketParser::parse},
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
    const auto block = frontMatterLines(lines);
    if (!block) return std::nullopt;
    std::vector<std::string> body = lines;
    for (size_t i = block->first; i <= block->second; ++i) body[i].clear();
    return body;
}

// The "title:" of a configuration block, unquoted; it is drawn as the diagram's title.
std::optional<std::string> frontMatterTitle(const std::vector<std::string>& lines) {
    const auto block = frontMatterLines(lines);
    if (!block) return std::nullopt;
    for (size_t i = block->first + 1; i < block->second; ++i) {
        const std::string& line = lines[i];
        // Only the top level: an indented "title:" belongs to a nested setting.
        if (line.empty() || line[0] == ' ' || line[0] == '\t') continue;
        const size_t colon = line.find(':');
        if (colon == std::string::npos || trim(std::string_view(line).substr(0, colon)) != "title") continue;
        std::string title = unquote(trim(std::string_view(line).substr(colon + 1)));
        if (title.size() >= 2 && title.front() == '\'' && title.back() == '\'')
            title = title.substr(1, title.size() - 2);
        if (!title.empty()) return title;
    }
    return std::nullopt;
}

} // namespace

std::optional<std::pair<size_t, size_t>> frontMatterLines(const std::vector<std::string>& lines) {
    size_t open = 0;
    while (open < lines.size() && trim(lines[open]).empty()) ++open;
    if (open == lines.size() || trim(lines[open]) != "---") return std::nullopt;
    for (size_t close = open + 1; close < lines.size(); ++close)
        if (trim(lines[close]) == "---") return std::pair{open, close};
    return std::nullopt;
}

std::optional<size_t> headerLineIndex(const std::vector<std::string>& lines) {
    const auto block = frontMatterLines(lines);
    return firstMeaningfulLine(lines, block ? block->second + 1 : 0);
}

namespace {

const KindRow* rowOfHeader(const std::vector<std::string>& lines) {
    const auto header = headerLineIndex(lines);
    if (!header) return nullptr;
    const std::string lower = lowercased(trim(lines[*header]));
    for (const KindRow& row : kindRows)
        for (std::string_view keyword : row.keywords)
            if (startsWith(lower, keyword)) return &row;
    return nullptr;
}

} // namespace

DiagramKind detectDiagramKind(const std::vector<std::string>& lines) {
    const KindRow* row = rowOfHeader(lines);
    return row ? row->kind : DiagramKind::unknown;
}

std::optional<std::string> diagramKeyword(const std::vector<std::string>& lines) {
    const auto header = headerLineIndex(lines);
    if (!header) return std::nullopt;
    std::string t = trim(lines[*header]);
    return std::string(t.substr(0, t.find(' ')));
}

LineReports lineReports(const std::vector<std::string>& lines) {
    const KindRow* row = rowOfHeader(lines);
    if (!row) return {};
    const auto body = withoutFrontMatter(lines);
    LineReports reports;
    row->parse(body ? *body : lines, &reports);
    return reports;
}

std::vector<size_t> unreadLines(const std::vector<std::string>& lines) {
    std::vector<size_t> unread;
    for (const LineReport& report : lineReports(lines))
        if (report.kind == LineReportKind::unread) unread.push_back(report.line);
    return unread;
}

namespace {

// Names as authors write them: the languages drawn here, then those drawn elsewhere only.
constexpr std::string_view drawnLanguages[] = {
    "flowchart",   "graph",         "sequenceDiagram", "classDiagram", "erDiagram",    "stateDiagram-v2",
    "gantt",       "mindmap",       "conceptmap",      "pie",          "xychart-beta", "timeline",
    "journey",     "quadrantChart", "gitGraph",        "treemap-beta", "architecture", "requirementDiagram",
    "sankey-beta", "packet-beta"};
constexpr std::string_view otherLanguages[] = {"block-beta", "C4Context",    "C4Container", "C4Component",
                                               "C4Dynamic",  "C4Deployment", "kanban",      "radar-beta",
                                               "zenuml",     "info"};

} // namespace

bool isOtherDiagramLanguage(std::string_view keyword) {
    std::string lower = lowercased(keyword);
    for (std::string_view name : otherLanguages) {
        std::string other = lowercased(name);
        // "block" and "block-beta" alike.
        if (lower == other || (endsWith(other, "-beta") && lower == other.substr(0, other.size() - 5)))
            return true;
    }
    return false;
}

std::string closestDiagramLanguage(std::string_view keyword) {
    std::string lower = lowercased(keyword);
    if (lower.empty()) return {};
    std::string_view best;
    size_t bestDistance = 3; // more than two slips is no longer a typing slip
    for (std::span<const std::string_view> names : {std::span<const std::string_view>(drawnLanguages),
                                                    std::span<const std::string_view>(otherLanguages)})
        for (std::string_view name : names) {
            std::string candidate = lowercased(name);
            // "sequence" for "sequenceDiagram": the start of a name, long enough to tell.
            size_t distance =
                lower.size() >= 4 && startsWith(candidate, lower) ? 1 : editDistance(lower, candidate);
            if (distance < bestDistance && distance < candidate.size()) best = name, bestDistance = distance;
        }
    return std::string(best);
}

Diagram unsupportedDiagram(const std::vector<std::string>& lines) {
    Diagram diagram = Diagram::blank(DiagramKind::unknown, joinLines(lines));
    diagram.unsupportedKeyword = diagramKeyword(lines);
    return diagram;
}

namespace {

Diagram parseKnownBody(const std::vector<std::string>& lines) {
    const KindRow* row = rowOf(detectDiagramKind(lines));
    return row ? row->parse(lines, nullptr) : unsupportedDiagram(lines);
}

} // namespace

Diagram parseDiagramBody(const std::vector<std::string>& lines) {
    const auto body = withoutFrontMatter(lines);
    if (!body) return parseKnownBody(lines);
    Diagram diagram = parseKnownBody(*body);
    diagram.rawSource = joinLines(lines);
    if (!diagram.title) diagram.title = frontMatterTitle(lines);
    if (diagram.sankey) SankeyParser::configure(*diagram.sankey, lines);
    if (diagram.packet) PacketParser::configure(*diagram.packet, lines);
    return diagram;
}

Diagram parseDiffBody(const std::vector<std::string>& lines) {
    return rowOf(DiagramKind::diff)->parse(lines, nullptr);
}

} // namespace tarlo
