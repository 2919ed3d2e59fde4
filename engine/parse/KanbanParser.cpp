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

Diagram KanbanParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    Diagram diagram = blankDiagram(DiagramKind::kanban, lines);
    KanbanData board;
    SkippedLines skipped;
    bool headerRead = false;
    size_t columnIndent = 0; // the indentation of the current column's line
    // «id[Text]», «id», «[Text]», each with «@{ … }» after it or not.
    static const std::string item = R"re(^([^\s\[\]@{}]*)\s*(?:\[(.*)\])?\s*(?:@\{(.*)\})?$)re";
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string t = trim(lines[i]);
        if (skipped.skips(t)) continue;
        if (!headerRead && isHeader(lowercased(t), "kanban")) {
            headerRead = true;
            continue;
        }
        const auto m = RegexCache::regex(item)->search(t);
        if (!m || (!m->has(2) && m->str(t, 1).empty())) {
            reportUnread(reports, i, "a column or a card such as `todo[Todo]` or `id1[Write the docs]`");
            continue;
        }
        const std::string id(m->str(t, 1));
        const std::string text = m->has(2) ? cleanLabel(trim(m->str(t, 2))) : id;
        const size_t indent = indentOf(lines[i]);
        if (board.columns.empty() || indent <= columnIndent) {
            board.columns.push_back({id, text, {}});
            columnIndent = indent;
            if (m->has(3)) reportNotDrawn(reports, i, "a column's metadata is read and not drawn");
            continue;
        }
        KanbanCard card{id, text};
        if (m->has(3)) readMetadata(m->str(t, 3), card, i, reports);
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
