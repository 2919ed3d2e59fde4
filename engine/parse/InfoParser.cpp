/*
 * Turns an info body into a diagram with one fixed version node, reporting lines that ask for more
 * or cannot be read.
 */
#include "engine/parse/InfoParser.h"

#include "engine/parse/ChartLines.h"

#ifndef TARLO_VERSION
// Must be a string literal, since it is joined to "Tarlo " at compile time.
#define TARLO_VERSION "0"
#endif

namespace tarlo {

using namespace chartlines;

Diagram InfoParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    Diagram diagram = blankDiagram(DiagramKind::info, lines);
    SkippedLines skipped;
    bool headerRead = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string t = trim(lines[i]);
        if (skipped.skips(t)) continue;
        const std::string low = lowercased(t);
        // Matches once: a second "info" falls through and is reported as unread.
        if (!headerRead && (low == "info" || low == "info showinfo")) {
            headerRead = true;
            if (low != "info")
                reportNotDrawn(reports, i, "`showInfo` is read; Tarlo shows its version alone");
            continue;
        }
        if (low == "showinfo")
            reportNotDrawn(reports, i, "`showInfo` is read; Tarlo shows its version alone");
        else
            reportUnread(reports, i, headerRead ? "nothing more than `showInfo` after `info`" : "`info`");
    }
    // Added after the loop, so even an empty body or one without a header gets the node.
    diagram.nodes.push_back(Node::make("info", "Tarlo " TARLO_VERSION, NodeShape::rounded));
    return diagram;
}

} // namespace tarlo
