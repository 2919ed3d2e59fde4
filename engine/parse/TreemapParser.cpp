#include "engine/parse/TreemapParser.h"

#include "engine/parse/FrontMatterSettings.h"
#include "engine/text/NumberFormat.h"

#include "engine/parse/ChartLines.h"
#include "engine/parse/NodeStyleSheet.h"

namespace tarlo {
namespace {

using namespace chartlines;

// A positive finite number, read from the whole trimmed text.
std::optional<double> readValue(std::string_view text) {
    auto value = parseDecimal(trim(text));
    if (!value || !(*value > 0)) return std::nullopt;
    return value;
}

struct NodeLine {
    std::string label;
    std::optional<double> value;
    bool badValue = false;                // a colon followed by something other than a positive number
    bool openQuote = false;               // a quoted name without its closing quote
    std::optional<std::string> className; // the first of «:::a b»
};

NodeLine readNodeLine(std::string_view line) {
    // A class annotation and everything after it is read apart.
    const size_t classAt = line.find(":::");
    std::string cut = trim(line.substr(0, classAt));
    std::string_view text = cut;
    NodeLine node;
    if (classAt != std::string_view::npos) {
        const std::string classes = trim(line.substr(classAt + 3));
        node.className = classes.substr(0, classes.find_first_of(" \t,;"));
    }
    if (startsWith(text, "\"")) {
        size_t close = text.find('"', 1);
        if (close == std::string_view::npos) {
            node.label = trim(text.substr(1));
            node.openQuote = true;
            return node;
        }
        std::string rest = trim(text.substr(close + 1));
        node.label = std::string(text.substr(1, close - 1));
        if (startsWith(rest, ":")) {
            node.value = readValue(std::string_view(rest).substr(1));
            node.badValue = !node.value;
        } else {
            node.badValue = !rest.empty();
        }
        return node;
    }
    size_t colon = text.rfind(':');
    if (colon != std::string_view::npos) {
        if (auto value = readValue(text.substr(colon + 1))) {
            node.label = trim(text.substr(0, colon));
            node.value = value;
            return node;
        }
    }
    node.label = std::string(text);
    return node;
}

size_t indentation(std::string_view line) {
    size_t n = 0;
    while (n < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
    return n;
}

} // namespace

Diagram TreemapParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    Diagram diagram = blankDiagram(DiagramKind::treemap, lines);
    // Nodes are collected flat with their parents and nested at the end, so deep nesting costs
    // no more than shallow nesting.
    std::vector<TreemapNode> nodes;
    std::vector<std::vector<size_t>> children;
    std::vector<size_t> roots;
    std::vector<std::pair<size_t, size_t>> open; // (indentation, node index)
    NodeStyleSheet sheet;
    SkippedLines skipped;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        std::string t = trim(line);
        if (skipped.skips(t)) continue;
        std::string low = lowercased(t);
        if (isHeader(low, "treemap") || isHeader(low, "treemap-beta")) continue;
        if (KeywordCursor cursor(t); cursor.take("title ")) {
            diagram.title = unquote(cursor.rest());
            continue;
        }
        if (isHeader(low, "classdef")) {
            std::string missing;
            std::vector<std::string> undrawn;
            sheet.readStylingLine(t, "class", nullptr, &missing, &undrawn);
            if (!missing.empty()) reportUnread(reports, i, missing);
            for (std::string& what : undrawn) reportNotDrawn(reports, i, std::move(what));
            // Tiles take a class's fill, outline and text colour; their outline stays solid.
            if (low.find("stroke-dasharray") != std::string::npos)
                reportNotDrawn(reports, i, "`stroke-dasharray` is read; Tarlo draws tile outlines solid");
            continue;
        }
        // A line read in part is a tile all the same, named as written when no name was read, so
        // the nodes under it stay under it.
        NodeLine read = readNodeLine(t);
        if (read.label.empty()) {
            reportReadInPart(reports, i, "a node such as `\"Phones\": 50`");
            read = NodeLine{};
            read.label = t;
        } else if (read.openQuote) {
            reportReadInPart(reports, i, "a closing quote after the node's name, as in `\"Phones\": 50`");
        } else if (read.badValue) {
            reportReadInPart(reports, i,
                             "a positive number after the node's colon, such as `\"Phones\": 50`");
        }
        size_t indent = indentation(line);
        while (!open.empty() && open.back().first >= indent) open.pop_back();
        size_t index = nodes.size();
        std::string id = std::to_string(index + 1);
        id.insert(0, 1, 't');
        if (read.className && !read.className->empty()) sheet.assignClass(id, std::move(*read.className));
        nodes.emplace_back(std::move(id), std::move(read.label), read.value);
        children.emplace_back();
        (open.empty() ? roots : children[open.back().second]).push_back(index);
        open.emplace_back(indent, index);
    }
    // Classes may be defined after the nodes that name them.
    for (TreemapNode& node : nodes)
        if (NodeStyle style = sheet.styleOf(node.id); style != NodeStyle{}) node.style = std::move(style);
    // Children always come after their parent, so filling from the back finds each child complete.
    for (size_t i = nodes.size(); i-- > 0;)
        for (size_t child : children[i]) nodes[i].children.push_back(std::move(nodes[child]));
    TreemapData data;
    for (size_t root : roots) data.roots.push_back(std::move(nodes[root]));
    diagram.treemap = std::move(data);
    return diagram;
}

void TreemapParser::configure(TreemapData& treemap, const std::vector<std::string>& lines) {
    for (const auto& [key, value] : frontMatterSettings(lines, "treemap"))
        if (key == "valueFormat" && formatNumber(1, value)) treemap.valueFormat = value;
}

} // namespace tarlo
