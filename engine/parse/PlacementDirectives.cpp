// Directives that record layout decisions: stored positions, card places, label positions,
// mind-map sides, table column widths and cell colours.

#include <algorithm>

#include "engine/model/DiagramLimits.h"
#include "engine/parse/DirectiveHandlers.h"
#include "engine/parse/DirectiveParser.h"
#include "engine/text/Text.h"

namespace tarlo {

namespace {

// Reads x=NUMBER and y=NUMBER tokens; a later token wins, other keys are ignored. A place
// outside the canvas's range is no place (lint names the line).
std::optional<Point> readPoint(const std::vector<std::string_view>& tokens) {
    // For «x=10 y=20 x=30» the result is (30, 20). A token whose number cannot be read is passed
    // over, so an earlier good value for that key stands.
    std::optional<double> x, y;
    for (std::string_view token : tokens) {
        std::vector<std::string_view> pieces = split(token, '=', true, 1);
        if (pieces.size() != 2) continue;
        std::optional<double> value = parseDecimal(pieces[1]);
        if (!value) continue;
        if (pieces[0] == "x") x = value;
        if (pieces[0] == "y") y = value;
    }
    // Both coordinates are required; one alone gives no point.
    if (!x || !y || !isSaneCoordinate(*x) || !isSaneCoordinate(*y)) return std::nullopt;
    return Point{*x, *y};
}

// The explicit range covers line feed, vertical tab, form feed and carriage return, whatever the
// two helpers count as space.
bool isColourSpace(char32_t c) {
    return isTrimSpace(c) || isLineBreak(c) || (c >= 0x0A && c <= 0x0D);
}

// Decodes to code points first, since a space outside ASCII takes several bytes and cannot be
// tested byte by byte.
bool hasWhiteSpace(std::string_view text) {
    for (char32_t c : toUtf32(text))
        if (isColourSpace(c)) return true;
    return false;
}

} // namespace

namespace directives {

// Takes «id x=… y=…». The id is the first token, so it cannot hold a space here. Nodes are
// searched before groups, so a node wins when both have the same id, and an unknown id changes
// nothing.
void pos(Pass& p, std::string_view value) {
    std::string trimmed = trim(value);
    // The tokens are views into trimmed, which must stay alive until the point is read.
    std::vector<std::string_view> tokens = split(trimmed, ' ');
    if (tokens.empty()) return;
    std::string id(tokens.front());
    auto point = readPoint(std::vector<std::string_view>(tokens.begin() + 1, tokens.end()));
    if (!point) return;
    // The cast to void lets the assignment share a line with the return, which stops at the first
    // match.
    for (Node& node : p.diagram.nodes)
        if (node.id == id) return void(node.position = point);
    for (Group& group : p.diagram.groups)
        if (group.id == id) return void(group.position = point);
}

// There is one card per diagram, so no id is read. A later valid place replaces the earlier one,
// and an invalid place leaves it.
void card(Pass& p, std::string_view value) {
    if (auto point = readPoint(split(value, ' '))) p.diagram.cardPosition = point;
}

// Splits at the first colon into an edge reference and a position along the edge. The position is
// clamped, so 1.4 is stored as 1.0. When several edges join the same two ends in the same
// direction, the first in the list takes it.
void labelPos(Pass& p, std::string_view value) {
    std::string v = trim(value);
    size_t colon = v.find(':');
    if (colon == std::string::npos) return;
    auto ref = parseEdgeReference(trim(std::string_view(v).substr(0, colon)));
    auto t = parseDecimal(trim(std::string_view(v).substr(colon + 1)));
    if (!ref || !t) return;
    for (Edge& edge : p.diagram.edges)
        if (edge.from == ref->from && edge.to == ref->to) return void(edge.labelT = std::clamp(*t, 0.0, 1.0));
}

// The side is the last word and everything before it is the id, so «Big idea left» names the node
// «Big idea».
void side(Pass& p, std::string_view value) {
    std::vector<std::string> tokens;
    for (std::string_view token : split(value, ' '))
        if (std::string t = trim(token); !t.empty()) tokens.push_back(std::move(t));
    if (tokens.size() < 2) return;
    std::string word = lowercased(tokens.back());
    if (word != "left" && word != "right") return;
    std::string id;
    // Rejoins the words with single spaces, so a run of spaces within the written id matches a
    // node id that has one.
    for (size_t k = 0; k + 1 < tokens.size(); ++k) id += (k ? " " : "") + tokens[k];
    for (Node& node : p.diagram.nodes)
        if (node.id == id)
            return void(node.branchSide = word == "left" ? BranchSide::left : BranchSide::right);
}

// Each accepted directive replaces the whole width list, and one without a usable width leaves the
// earlier list in place. The table must already be in the diagram.
void tableWidths(Pass& p, std::string_view value) {
    std::vector<double> widths;
    size_t i = 0;
    while (i < value.size()) {
        size_t begin = value.find_first_not_of(" \t,", i);
        if (begin == std::string_view::npos) break;
        // With no separator left the search gives npos, which min turns into the end of the text,
        // so the last width is read and the loop ends.
        size_t end = std::min(value.find_first_of(" \t,", begin), value.size());
        auto width = parseDecimal(value.substr(begin, end - begin));
        // Skipped entries leave no placeholder: «100, x, 80» gives the two widths 100 and 80.
        if (width && *width > 0) widths.push_back(*width);
        i = end;
    }
    if (p.diagram.table && !widths.empty()) p.diagram.tableColumnWidths = std::move(widths);
}

void cellStyle(Pass& p, std::string_view value) {
    Diagram& d = p.diagram;
    if (!d.table) return;
    // The cell form is tried first and the column rule only when it fails. Either list is created
    // on its first entry, so an absent list means that none was given.
    if (auto override = parseCellOverride(value)) {
        if (!d.tableCellOverrides) d.tableCellOverrides.emplace();
        d.tableCellOverrides->push_back(std::move(*override));
    } else if (auto rule = parseCellRule(value)) {
        if (!d.tableCellRules) d.tableCellRules.emplace();
        d.tableCellRules->push_back(std::move(*rule));
    }
}

} // namespace directives

// Reads «@row,column: colour» with row and column counted from 1 and stored from 0: «@2,3: #f96»
// gives row 1, column 2.
std::optional<TableCellOverride> parseCellOverride(std::string_view text) {
    std::string t = trim(text);
    size_t colon = t.find(':');
    if (!startsWith(t, "@") || colon == std::string::npos) return std::nullopt;
    // The leading "@" puts the colon at index 1 or later, so colon - 1 cannot wrap around.
    std::vector<std::string_view> pieces = split(std::string_view(t).substr(1, colon - 1), ',', false);
    if (pieces.size() != 2) return std::nullopt;
    auto row = parseInt64(trim(pieces[0])), column = parseInt64(trim(pieces[1]));
    if (!row || !column || *row < 1 || *column < 1) return std::nullopt;
    std::string colour = trim(std::string_view(t).substr(colon + 1));
    if (colour.empty() || hasWhiteSpace(colour)) return std::nullopt;
    return TableCellOverride{*row - 1, *column - 1, std::move(colour)};
}

// Reads «header operator value: colour». For «Amount > 100: #f96» the operator is found at 6,
// leaving the header «Amount», the value «100» and the colour «#f96». The operator tokens include
// their surrounding spaces, so «a=b» within a header does not split it.
std::optional<TableCellRule> parseCellRule(std::string_view text) {
    struct Operator {
        std::string_view token;
        TableCellRule::Comparison comparison;
    };
    static constexpr Operator operators[] = {
        {" contains ", TableCellRule::Comparison::contains},
        {" = ", TableCellRule::Comparison::equals},
        {" > ", TableCellRule::Comparison::greaterThan},
        {" < ", TableCellRule::Comparison::lessThan},
    };
    const Operator* found = nullptr;
    size_t at = std::string_view::npos;
    // The operator furthest left wins, not the first in the table: «Note = a > b: red» compares
    // for equality with «a > b». A token that is absent gives npos, which is never below at.
    for (const Operator& op : operators) {
        size_t where = directives::findIgnoringCase(text, op.token);
        if (where < at) at = where, found = &op;
    }
    if (!found) return std::nullopt;

    std::string header = trim(text.substr(0, at));
    std::string_view after = text.substr(at + found->token.size());
    // The last colon splits, so a value may hold colons: «Time = 10:30: red» gives the value
    // «10:30».
    size_t colon = after.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string value = trim(after.substr(0, colon));
    std::string colour = trim(after.substr(colon + 1));
    // One matching pair of quotes is removed after trimming, so spaces inside the quotes stay part
    // of the value. An empty quoted value is then refused by the check below.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front() && graphemeCount(value) >= 2)
        value = value.substr(1, value.size() - 2);
    if (header.empty() || value.empty() || colour.empty() || colour.find(' ') != std::string::npos)
        return std::nullopt;
    return TableCellRule{std::move(header), found->comparison, std::move(value), std::move(colour)};
}

} // namespace tarlo
