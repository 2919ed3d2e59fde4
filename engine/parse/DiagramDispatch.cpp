#include "engine/parse/DiagramDispatch.h"

#include <algorithm>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "engine/model/DocBlock.h"
#include "engine/text/Text.h"

#include "engine/parse/ArchitectureParser.h"
#include "engine/parse/BlockParser.h"
#include "engine/parse/C4Parser.h"
#include "engine/parse/CharIndex.h"
#include "engine/parse/ChartLines.h"
#include "engine/parse/ConfigurationKeys.h"
#include "engine/parse/ConfigurationReports.h"
#include "engine/parse/DiffParser.h"
#include "engine/parse/FlowchartParser.h"
#include "engine/parse/GanttParser.h"
#include "engine/parse/GitGraphParser.h"
#include "engine/parse/GraphParser.h"
#include "engine/parse/InfoParser.h"
#include "engine/parse/JourneyParser.h"
#include "engine/parse/KanbanParser.h"
#include "engine/parse/MindMapParser.h"
#include "engine/parse/PacketParser.h"
#include "engine/parse/PieParser.h"
#include "engine/parse/QuadrantParser.h"
#include "engine/parse/RadarParser.h"
#include "engine/parse/RequirementParser.h"
#include "engine/parse/SankeyParser.h"
#include "engine/parse/SequenceParser.h"
#include "engine/parse/TimelineParser.h"
#include "engine/parse/TreeViewParser.h"
#include "engine/parse/TreemapParser.h"
#include "engine/parse/XYChartParser.h"
#include "engine/parse/ZenUMLParser.h"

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
// The same for a kind its configuration changes: the written lines beside the reader's.
using ConfiguredParser = Diagram (*)(const std::vector<std::string>&, const std::vector<std::string>&,
                                     LineReports*);

// A kind as diagram bodies name it: the lower-cased prefixes of its header line and its parser.
struct KindRow {
    DiagramKind kind;
    std::initializer_list<std::string_view> keywords;
    Parser parse;
    ConfiguredParser configured = nullptr;
    // The settings its reader applies; any other key a body sets is reported.
    AppliedSettings settings = {};

    Diagram read(const std::vector<std::string>& body, const std::vector<std::string>& written,
                 LineReports* reports) const {
        return configured ? configured(body, written, reports) : parse(body, reports);
    }
};

// One row per kind, tried in order. A kind without a row reads as the unsupported diagram; diff
// has no keyword, its fences name it.
const KindRow kindRows[] = {
    {DiagramKind::sequence,
     {"sequencediagram"},
     &SequenceParser::parse,
     nullptr,
     {"sequence", {"mirrorActors"}}},
    // Read as the sequence it writes, and drawn as one.
    {DiagramKind::sequence, {"zenuml"}, &ZenUMLParser::parse},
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
    {DiagramKind::xychart,
     {"xychart"},
     &XYChartParser::parse,
     nullptr,
     {"xyChart", {"chartOrientation", "showDataLabel", "showDataLabelOutsideBar"}}},
    {DiagramKind::pie, {"pie"}, &PieParser::parse, nullptr, {"pie", {"textPosition"}}},
    {DiagramKind::treemap, {"treemap"}, &TreemapParser::parse, nullptr, {"treemap", {"valueFormat"}}},
    {DiagramKind::timeline, {"timeline"}, &TimelineParser::parse},
    {DiagramKind::journey, {"journey"}, &JourneyParser::parse},
    {DiagramKind::quadrant, {"quadrant", "2x2", "2-up", "2up"}, &QuadrantParser::parse},
    {DiagramKind::gitGraph,
     {"gitgraph"},
     [](const std::vector<std::string>& l, LineReports* r) { return GitGraphParser::parse(l, r); },
     [](const std::vector<std::string>& l, const std::vector<std::string>& w, LineReports* r) {
         return GitGraphParser::parse(l, w, r);
     },
     {"gitGraph",
      {"mainBranchName", "mainBranchOrder", "showBranches", "showCommitLabel", "rotateCommitLabel",
       "parallelCommits"}}},
    {DiagramKind::requirement, {"requirementdiagram"}, &RequirementParser::parse},
    {DiagramKind::sankey, {"sankey"}, &SankeyParser::parse, nullptr, {"sankey", {"linkColor", "showValues"}}},
    {DiagramKind::packet, {"packet"}, &PacketParser::parse, nullptr, {"packet", {"bitsPerRow", "showBits"}}},
    {DiagramKind::c4,
     {"c4context", "c4container", "c4component", "c4dynamic", "c4deployment"},
     &C4Parser::parse},
    {DiagramKind::kanban, {"kanban"}, &KanbanParser::parse, nullptr, {"kanban", {"ticketBaseUrl"}}},
    {DiagramKind::radar,
     {"radar"},
     [](const std::vector<std::string>& l, LineReports* r) { return RadarParser::parse(l, r); },
     [](const std::vector<std::string>& l, const std::vector<std::string>& w, LineReports* r) {
         return RadarParser::parse(l, w, r);
     },
     {"radar",
      {"width", "height", "marginTop", "marginBottom", "marginLeft", "marginRight", "axisScaleFactor",
       "axisLabelFactor", "curveTension"}}},
    {DiagramKind::block, {"block"}, &BlockParser::parse},
    {DiagramKind::info, {"info"}, &InfoParser::parse},
    {DiagramKind::treeView, {"treeview"}, &TreeViewParser::parse},
    {DiagramKind::diff, {}, &DiffParser::parse},
};

const KindRow* rowOf(DiagramKind kind) {
    for (const KindRow& row : kindRows)
        if (row.kind == kind) return &row;
    return nullptr;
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

std::vector<std::pair<size_t, size_t>> directiveLines(const std::vector<std::string>& lines) {
    std::vector<std::pair<size_t, size_t>> directives;
    for (size_t open = 0; open < lines.size(); ++open) {
        const std::string_view line = lines[open];
        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos || !line.substr(start).starts_with("%%{")) continue;
        // The close is looked for after the opening "%%{", so "%%{}%%" is one line.
        size_t close = open;
        for (size_t from = start + 3; close < lines.size(); ++close, from = 0)
            if (std::string_view(lines[close]).find("}%%", from) != std::string_view::npos) break;
        // No line after an opening that never closes closes a later one either: one pass.
        if (close == lines.size()) break;
        directives.emplace_back(open, close);
        open = close;
    }
    return directives;
}

namespace {

// The lines with configuration blanked: a leading "---" block and every directive.
std::vector<std::string> withoutConfiguration(const std::vector<std::string>& lines) {
    std::vector<std::string> body = lines;
    if (const auto block = frontMatterLines(lines))
        for (size_t i = block->first; i <= block->second; ++i) body[i].clear();
    for (const auto& [open, close] : directiveLines(body))
        for (size_t i = open; i <= close; ++i) body[i].clear();
    return body;
}

// The lines with accessibility statements blanked, a description's block whole.
std::vector<std::string> withoutAccessibility(std::vector<std::string> body) {
    bool inDescription = false;
    for (std::string& line : body)
        if (inDescription) {
            inDescription = line.find('}') == std::string::npos;
            line.clear();
        } else if (chartlines::isAccessibilityLine(trim(line), inDescription)) {
            line.clear();
        }
    return body;
}

// The lines a kind's reader is given: configuration and accessibility statements blanked, never
// dropped, so that line numbers stay the body's.
std::vector<std::string> readerLines(const std::vector<std::string>& lines) {
    return withoutAccessibility(withoutConfiguration(lines));
}

} // namespace

std::optional<size_t> headerLineIndex(const std::vector<std::string>& lines) {
    return firstMeaningfulLine(readerLines(lines), 0);
}

namespace {

// The row named by the first meaningful line of a reader's lines.
const KindRow* rowOfHeader(const std::vector<std::string>& body) {
    const auto header = firstMeaningfulLine(body, 0);
    if (!header) return nullptr;
    const std::string lower = lowercased(trim(body[*header]));
    for (const KindRow& row : kindRows)
        for (std::string_view keyword : row.keywords)
            if (startsWith(lower, keyword)) return &row;
    return nullptr;
}

// The lines the row's reader is given. A diff is read as written, since its lines are file text,
// never configuration.
std::vector<std::string> linesFor(const KindRow& row, const std::vector<std::string>& lines,
                                  std::vector<std::string> body) {
    if (row.kind == DiagramKind::diff) return lines;
    return body;
}

// What the body's reader says, read by the row's parser, and what its settings come to.
LineReports reportsOf(const KindRow* row, const std::vector<std::string>& lines) {
    LineReports reports;
    if (row) {
        const Diagram read = row->read(linesFor(*row, lines, readerLines(lines)), lines, &reports);
        // A diff's lines are file text, never settings.
        if (row->kind != DiagramKind::diff) {
            AppliedSettings applied = row->settings;
            applied.drawsTitle = !read.title;
            LineReports settings = configurationReports(configurationKeys(lines), applied);
            reports.insert(reports.end(), settings.begin(), settings.end());
            for (size_t line : refusedConfiguration(lines))
                reportUnread(&reports, line, refusedConfigurationExpectation());
        }
    }
    // A reader may tell of a line only once the whole body is read.
    std::stable_sort(reports.begin(), reports.end(),
                     [](const LineReport& a, const LineReport& b) { return a.line < b.line; });
    return reports;
}

} // namespace

DiagramKind detectDiagramKind(const std::vector<std::string>& lines) {
    const KindRow* row = rowOfHeader(readerLines(lines));
    return row ? row->kind : DiagramKind::unknown;
}

std::optional<std::string> diagramKeyword(const std::vector<std::string>& lines) {
    const auto header = headerLineIndex(lines);
    if (!header) return std::nullopt;
    std::string t = trim(lines[*header]);
    return std::string(t.substr(0, t.find(' ')));
}

std::vector<size_t> unappliedDirectives(const std::vector<std::string>& lines) {
    const KindRow* row = rowOfHeader(readerLines(lines));
    const std::vector<ConfigurationKey> keys = configurationKeys(lines);
    const std::vector<bool> taken = appliedKeys(keys, row ? row->settings : AppliedSettings{});
    std::vector<size_t> appliedLines; // directives' keys are read in line order
    for (size_t i = 0; i < keys.size(); ++i)
        if (taken[i] && keys[i].inDirective) appliedLines.push_back(keys[i].line);
    std::vector<size_t> unapplied;
    for (const auto& [open, close] : directiveLines(lines)) {
        const auto first = std::lower_bound(appliedLines.begin(), appliedLines.end(), open);
        if (first == appliedLines.end() || *first > close) unapplied.push_back(open);
    }
    return unapplied;
}

LineReports lineReports(const std::vector<std::string>& lines) {
    return reportsOf(rowOfHeader(readerLines(lines)), lines);
}

LineReports lineReports(const std::vector<std::string>& lines, DiagramKind kind) {
    // The header's reader, when it reads that kind: two languages may read as one kind.
    const KindRow* row = rowOfHeader(readerLines(lines));
    return reportsOf(row && row->kind == kind ? row : rowOf(kind), lines);
}

bool writtenInItsKindsLanguage(const std::vector<std::string>& lines) {
    const KindRow* row = rowOfHeader(readerLines(lines));
    return !row || row == rowOf(row->kind);
}

std::vector<size_t> unreadLines(const std::vector<std::string>& lines) {
    std::vector<size_t> unread;
    for (const LineReport& report : lineReports(lines))
        if (report.kind == LineReportKind::unread) unread.push_back(report.line);
    return unread;
}

std::vector<std::pair<DiagramKind, std::string_view>> diagramReaders() {
    std::vector<std::pair<DiagramKind, std::string_view>> readers;
    for (const KindRow& row : kindRows)
        readers.emplace_back(row.kind, row.keywords.size() ? *row.keywords.begin() : std::string_view());
    return readers;
}

namespace {

// Names as authors write them: the languages drawn here, then those drawn elsewhere only.
constexpr std::string_view drawnLanguages[] = {
    "flowchart",    "graph",         "sequenceDiagram", "classDiagram", "erDiagram",    "stateDiagram-v2",
    "gantt",        "mindmap",       "conceptmap",      "pie",          "xychart-beta", "timeline",
    "journey",      "quadrantChart", "gitGraph",        "treemap-beta", "architecture", "requirementDiagram",
    "sankey-beta",  "packet-beta",   "C4Context",       "C4Container",  "C4Component",  "C4Dynamic",
    "C4Deployment", "kanban",        "radar-beta",      "block-beta",   "info",         "treeView-beta",
    "zenuml"};
constexpr std::string_view otherLanguages[] = {"venn-beta", "ishikawa-beta", "wardley-beta", "eventmodeling"};

} // namespace

bool isOtherDiagramLanguage(std::string_view keyword) {
    std::string lower = lowercased(keyword);
    for (std::string_view name : otherLanguages) {
        std::string other = lowercased(name);
        // "venn" and "venn-beta" alike.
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

// «accTitle: …», «accDescr: …» and «accDescr { … }» over lines, the text after the keyword.
struct Accessibility {
    std::optional<std::string> title, description;
};

Accessibility readAccessibility(const std::vector<std::string>& lines) {
    Accessibility read;
    std::optional<std::string> block; // a description still open, with its lines so far
    for (const std::string& line : lines) {
        const std::string t = trim(line);
        if (block) {
            const size_t close = t.find('}');
            const std::string text = trim(std::string_view(t).substr(0, close));
            if (!text.empty()) *block += (block->empty() ? "" : "\n") + text;
            if (close == std::string::npos) continue;
            if (!block->empty()) read.description = std::move(*block);
            block.reset();
            continue;
        }
        bool opens = false;
        if (!chartlines::isAccessibilityLine(t, opens)) continue;
        const std::string rest = trim(std::string_view(t).substr(8)); // past either keyword
        const bool title = startsWith(lowercased(t), "acctitle");
        std::string text = trim(std::string_view(rest).substr(1));
        if (!title && startsWith(rest, "{")) {
            if (opens) {
                block = std::move(text);
                continue;
            }
            text = trim(std::string_view(text).substr(0, text.find('}')));
        }
        if (text.empty()) continue;
        (title ? read.title : read.description) = std::move(text);
    }
    return read;
}

} // namespace

Diagram parseDiagramBody(const std::vector<std::string>& lines) {
    const std::vector<std::string> configured = withoutConfiguration(lines);
    const std::vector<std::string> body = withoutAccessibility(configured);
    const KindRow* row = rowOfHeader(body);
    if (!row) return unsupportedDiagram(lines);
    Diagram diagram = row->read(linesFor(*row, lines, body), lines, nullptr);
    diagram.rawSource = joinLines(lines);
    if (!diagram.title) diagram.title = frontMatterTitle(lines);
    Accessibility accessibility = readAccessibility(configured);
    diagram.accTitle = std::move(accessibility.title);
    diagram.accDescription = std::move(accessibility.description);
    if (diagram.pie) PieParser::configure(*diagram.pie, lines);
    if (diagram.chart) XYChartParser::configure(*diagram.chart, lines);
    if (diagram.treemap) TreemapParser::configure(*diagram.treemap, lines);
    if (diagram.sankey) SankeyParser::configure(*diagram.sankey, lines);
    if (diagram.packet) PacketParser::configure(*diagram.packet, lines);
    if (diagram.kanban) KanbanParser::configure(*diagram.kanban, lines);
    return diagram;
}

Diagram parseDiffBody(const std::vector<std::string>& lines) {
    return rowOf(DiagramKind::diff)->parse(lines, nullptr);
}

} // namespace tarlo
