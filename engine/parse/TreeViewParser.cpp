/*
 * Builds a tree from indented names in one pass, as nodes joined by edges without arrowheads. A
 * stack holds the chain of names enclosing the current line, and its top is the next name's
 * parent. Names left with an empty stack become roots, so there may be several.
 */
#include "engine/parse/TreeViewParser.h"

#include "engine/parse/ChartLines.h"

#include <utility>

namespace tarlo {

using namespace chartlines;

Diagram TreeViewParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    Diagram diagram = blankDiagram(DiagramKind::treeView, lines);
    SkippedLines skipped;
    bool headerRead = false;
    std::vector<std::pair<size_t, size_t>> open; // (indentation, node index) of the names above
    std::vector<bool> folder;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string t = trim(lines[i]);
        if (skipped.skips(t)) continue;
        const std::string low = lowercased(t);
        // Just the first header is skipped; a later line with the same word is a name.
        if (!headerRead && (isHeader(low, "treeview-beta") || isHeader(low, "treeview"))) {
            headerRead = true;
            continue;
        }
        std::string name = t;
        if (startsWith(t, "\"")) {
            const size_t close = t.find('"', 1);
            // The closing quote must end the line: `"src" x` keeps its quotes and is reported.
            if (close == t.size() - 1)
                name = t.substr(1, close - 1);
            else
                // Kept as written, so the names under it stay under it.
                reportReadInPart(reports, i, "one name in quotes, such as `\"src\"`");
        }
        // Measured on the untrimmed line. Popping equal indents makes siblings: with indents 0, 2,
        // 2, the third name hangs under the first.
        const size_t indent = indentOf(lines[i]);
        while (!open.empty() && open.back().first >= indent) open.pop_back();
        const size_t index = diagram.nodes.size();
        diagram.nodes.push_back(Node::make("n" + std::to_string(index), name));
        folder.push_back(false);
        if (!open.empty()) {
            Edge e = Edge::make(diagram.nodes[open.back().second].id, diagram.nodes[index].id,
                                static_cast<int64_t>(diagram.edges.size()));
            e.arrow = ArrowKind::none;
            e.tailArrow = ArrowKind::none;
            diagram.edges.push_back(std::move(e));
            folder[open.back().second] = true;
        }
        open.emplace_back(indent, index);
    }
    // Whether a name is a folder is known only after the names below it are read.
    for (size_t i = 0; i < diagram.nodes.size(); ++i)
        if (folder[i]) diagram.nodes[i].shape = NodeShape::rounded;
    return diagram;
}

} // namespace tarlo
