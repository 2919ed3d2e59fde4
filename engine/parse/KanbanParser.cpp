#include "engine/parse/KanbanParser.h"

#include "engine/parse/ChartLines.h"
#include "engine/parse/FrontMatterSettings.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/text/RegexCache.h"

namespace tarlo {

using namespace chartlines;

namespace {

constexpr std::string_view kPriorities[] = {"Very High", "High", "Low", "Very Low"};

// «'x'», «"x"» and «x» all give x.
std::string metadataText(std::string_view value) {
    const std::string t = trim(value);
    if (t.size() >= 2 && t.front() == '\'' && t.back() == '\'') return t.substr(1, t.size() - 2);
    return unquote(t);
}

// Reads «ticket: …, assigned: …, priority: …» into the card; what it cannot use goes to reports.
void readMetadata(std::string_view body, KanbanCard& card, size_t line, LineReports* reports) {
    for (const auto& [key, value] : propertyList(body)) {
        std::string text = metadataText(value);
        if (key == "ticket") {
            card.ticket = std::move(text);
        } else if (key == "assigned") {
            card.assigned = std::move(text);
        } else if (key == "priority") {
            const auto* known =
                std::find_if(std::begin(kPriorities), std::end(kPriorities),
                             [&](std::string_view p) { return lowercased(p) == lowercased(text); });
            if (known == std::end(kPriorities)) {
                reportUnread(reports, line, "a priority of 'Very High', 'High', 'Low' or 'Very Low'");
                continue;
            }
            card.priority = std::string(*known);
        } else {
            reportNotDrawn(reports, line, "the metadata `" + key + "` is read and not drawn");
        }
    }
}

} // namespace

namespace {

// A column or card line: «id[Text]» (any bracket form), a bare title, each with «@{ … }» after
// it or not. Absent when the line is none of these.
struct KanbanItem {
    std::string id, text;
    std::optional<std::string> metadata;
    std::vector<std::string> notDrawn;
};

std::optional<KanbanItem> readItem(const std::string& t) {
    std::string token = t;
    KanbanItem item;
    if (const size_t at = t.find("@{"); at != std::string::npos && endsWith(t, "}")) {
        item.metadata = t.substr(at + 2, t.size() - at - 3);
        token = trim(std::string_view(t).substr(0, at));
    }
    if (token.empty()) return std::nullopt;
    const NodeSpec spec = parseNodeShapeAndLabel(token);
    // A bracket the shapes did not take is a title left open or closed twice.
    if (!spec.hasExplicitShape && token.find_first_of("[](){}") != std::string::npos) return std::nullopt;
    if (spec.label.empty() && spec.id.empty()) return std::nullopt;
    // «[Title]» has no id of its own.
    item.id = spec.hasExplicitShape && token.find_first_of("[({") == 0 ? "" : spec.id;
    item.text = spec.hasExplicitShape ? spec.label : cleanLabel(spec.label);
    item.notDrawn = spec.notDrawn;
    if (spec.className) item.notDrawn.push_back("the class `" + *spec.className + "` is read and not drawn");
    return item;
}

} // namespace

Diagram KanbanParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    Diagram diagram = blankDiagram(DiagramKind::kanban, lines);
    KanbanData board;
    SkippedLines skipped;
    bool headerRead = false;
    size_t columnIndent = 0; // the indentation of the current column's line
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string t = trim(lines[i]);
        if (skipped.skips(t)) continue;
        if (!headerRead && isHeader(lowercased(t), "kanban")) {
            headerRead = true;
            continue;
        }
        // A line not read keeps its place with its words as written, so the cards under an
        // unread column stay in a column of their own.
        std::optional<KanbanItem> item = readItem(t);
        if (!item) {
            reportReadInPart(
                reports, i,
                "a column or a card such as `todo[Todo]`, `In progress` or `id1[Write the docs]`");
            item = KanbanItem{t, t, std::nullopt, {}};
        }
        for (const std::string& what : item->notDrawn) reportNotDrawn(reports, i, what);
        const size_t indent = indentOf(lines[i]);
        if (board.columns.empty() || indent <= columnIndent) {
            board.columns.push_back({item->id, item->text, {}});
            columnIndent = indent;
            if (item->metadata) reportNotDrawn(reports, i, "a column's metadata is read and not drawn");
            continue;
        }
        KanbanCard card{item->id, item->text};
        if (item->metadata) readMetadata(*item->metadata, card, i, reports);
        board.columns.back().cards.push_back(std::move(card));
    }
    diagram.kanban = std::move(board);
    return diagram;
}

void KanbanParser::configure(KanbanData& board, const std::vector<std::string>& lines) {
    for (const auto& [key, value] : frontMatterSettings(lines, "kanban"))
        if (key == "ticketBaseUrl" && !value.empty()) board.ticketBaseUrl = value;
}

} // namespace tarlo
