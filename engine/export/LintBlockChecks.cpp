// The linter's companion-block pass: blocks with no diagram above, unknown directive keywords,
// directive targets that name nothing, and table colour rules that cannot format anything.
#include "engine/export/LintSupport.h"
#include "engine/export/Linter.h"
#include "engine/model/DiagramLimits.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/parse/DirectiveHandlers.h"
#include "engine/parse/DirectiveParser.h"
#include "engine/parse/MarkdownScanner.h"
#include "engine/text/Text.h"

#include <set>
#include <variant>

namespace tarlo::Linter {

namespace {

using namespace lint;
using Severity = LintDiagnostic::Severity;

// The match is exact, so callers lower-case a word first. The message in keywordCheck spells out
// the same words, so a keyword added here belongs there too.
const std::set<std::string>& directiveKeywords() {
    static const std::set<std::string> words = {
        "layout", "title", "desc",        "note",      "style", "hint",     "pos",  "payload",
        "phase",  "frame", "tablewidths", "cellstyle", "card",  "labelpos", "side", "collapse"};
    return words;
}

// Looked up in lower case. A name outside this set is reported even when a custom config defines
// it, which is why both colour messages mention `tarlo.config`.
const std::set<std::string>& paletteTokens() {
    static const std::set<std::string> words = {
        "red",  "orange", "yellow", "green", "mint",  "teal",  "cyan",    "blue",      "indigo", "purple",
        "pink", "brown",  "gray",   "grey",  "black", "white", "primary", "secondary", "accent"};
    return words;
}

struct BodyLine {
    int64_t number;
    std::string text;
};

bool isComment(const std::string& trimmed) {
    return trimmed.empty() || startsWith(trimmed, "#") || startsWith(trimmed, "%%");
}

// What a block's targets may name.
struct Names {
    // Ids and labels are copied, but the diagram itself is only referenced, for the edge, frame
    // and quadrant lookups, so it must outlive this object. Timeline, journey and quadrant data
    // are optional and leave their lists empty when absent.
    explicit Names(const Diagram& d) : diagram(d) {
        for (const Node& n : d.nodes) nodes.insert(n.id);
        for (const Group& g : d.groups) groups.insert(g.id);
        if (d.timeline)
            for (const auto& p : d.timeline->periods) periods.push_back(p.label);
        if (d.journey)
            for (const auto& s : d.journey->steps) steps.push_back(s.label);
        if (d.quadrant) {
            for (const auto& p : d.quadrant->points) points.push_back(p.label);
            for (const auto& t : d.quadrant->quadrantTitles)
                if (t) titles.push_back(*t);
        }
    }
    static bool in(const std::vector<std::string>& list, const std::string& s) {
        return std::find(list.begin(), list.end(), s) != list.end();
    }
    bool hasEdge(const std::string& from, const std::string& to) const {
        return std::any_of(diagram.edges.begin(), diagram.edges.end(),
                           [&](const Edge& e) { return e.from == from && e.to == to; });
    }
    const Diagram& diagram;
    std::set<std::string> nodes, groups;
    std::vector<std::string> periods, steps, points, titles;
};

// Accepts "quadrant-1" to "quadrant-4" in either letter case, and only when the diagram has
// quadrant data. The prefix is 9 characters long, so the number starts at index 9; the digit test
// there rejects a signed form such as "quadrant-+1".
bool isQuadrantName(const Names& names, const std::string& target) {
    if (!names.diagram.quadrant) return false;
    std::string lower = lowercased(target);
    if (!startsWith(lower, "quadrant-")) return false;
    std::optional<int64_t> n = parseInt64(std::string_view(lower).substr(9));
    return n && *n >= 1 && *n <= 4 && std::isdigit(static_cast<unsigned char>(lower[9]));
}

// The target a directive names when it names nothing; nothing when it is fine or unreadable.
std::optional<std::string> unmatchedTarget(const std::string& keyword, const std::string& rest,
                                           const Names& names) {
    // Splits at the first colon, so later ones stay in the second part: "Login: A->B desc: x"
    // gives "Login" and "A->B desc: x".
    auto splitAtColon = [](const std::string& text) -> std::optional<std::pair<std::string, std::string>> {
        size_t colon = text.find(':');
        if (colon == std::string::npos) return std::nullopt;
        return std::make_pair(trim(std::string_view(text).substr(0, colon)),
                              trim(std::string_view(text).substr(colon + 1)));
    };
    if (keyword == "desc") {
        auto parts = splitAtColon(rest);
        if (!parts || parts->first.empty() || parts->second.empty()) return std::nullopt;
        const std::string& t = parts->first;
        bool ok = names.groups.count(t) || names.nodes.count(t) || Names::in(names.periods, t) ||
                  Names::in(names.steps, t);
        return ok ? std::nullopt : std::optional(t);
    }
    if (keyword == "style") {
        std::string r = trim(rest);
        size_t space = r.find(' ');
        if (space == std::string::npos) return std::nullopt;
        // The first word is the target for node ids and quadrant names. Period, step, point and
        // title labels may contain spaces, so those are tried against the whole value. When
        // nothing matches, only the first word is reported.
        std::string t = r.substr(0, space);
        if (names.nodes.count(t)) return std::nullopt;
        for (const auto* list : {&names.periods, &names.steps, &names.points, &names.titles})
            if (matchTargetPrefix(r, *list)) return std::nullopt;
        if (isQuadrantName(names, t)) return std::nullopt;
        return t;
    }
    if (keyword == "pos") {
        std::string trimmed = trim(rest);
        std::vector<std::string_view> pieces = split(trimmed, ' ');
        if (pieces.size() < 2) return std::nullopt;
        // Both x and y need readable numbers before the target is judged. "A x=10 y=abc" leaves y
        // false, so the line counts as unreadable and gets no finding here.
        bool x = false, y = false;
        for (size_t i = 1; i < pieces.size(); ++i) {
            size_t eq = pieces[i].find('=');
            if (eq == std::string_view::npos || !parseDecimal(pieces[i].substr(eq + 1))) continue;
            x = x || pieces[i].substr(0, eq) == "x";
            y = y || pieces[i].substr(0, eq) == "y";
        }
        std::string t(pieces.front());
        if (!x || !y || names.nodes.count(t) || names.groups.count(t)) return std::nullopt;
        return t;
    }
    if (keyword == "hint") {
        auto parts = splitAtColon(trim(rest));
        if (!parts || !parseHint(parts->second)) return std::nullopt;
        const std::string& t = parts->first;
        // A reference that names no edge falls through to the other lookups, so a label that
        // merely looks like an edge can still match.
        if (auto ref = parseEdgeReference(t); ref && names.hasEdge(ref->from, ref->to)) return std::nullopt;
        if (names.nodes.count(t) || names.groups.count(t) || Names::in(names.periods, t) ||
            Names::in(names.steps, t) || Names::in(names.points, t) || frameIndex(t, names.diagram))
            return std::nullopt;
        return t;
    }
    if (keyword == "payload") {
        // Only the part before the first colon is searched, so an arrow inside the payload text
        // can't be taken for the edge.
        std::string text = rest.substr(0, rest.find(':'));
        // Longer arrows come before the shorter ones they contain. Were "->" tried first, "A-->>B"
        // would split into "A-" and ">B" and be reported although the edge exists.
        for (std::string_view arrow : {"-->>", "->>", "-->", "->"}) {
            size_t at = text.find(arrow);
            if (at == std::string::npos) continue;
            std::string from = trim(std::string_view(text).substr(0, at));
            std::string to = trim(std::string_view(text).substr(at + arrow.size()));
            if (names.hasEdge(from, to)) return std::nullopt;
            return trim(text);
        }
        return std::nullopt;
    }
    if (keyword == "phase") {
        auto parts = splitAtColon(rest);
        if (!parts || parts->first.empty() || parts->second.empty()) return std::nullopt;
        // Trailing options are cut off in whichever order they were written: "A->B color: red
        // desc: first" loses "desc: first", then "color: red", which leaves "A->B".
        std::string body = parts->second;
        for (std::string_view marker : {"desc:", "color:"})
            if (size_t at = directives::findIgnoringCase(body, marker); at != std::string::npos)
                body = trim(std::string_view(body).substr(0, at));
        auto ref = parseEdgeReference(body);
        if (!ref || names.hasEdge(ref->from, ref->to)) return std::nullopt;
        return body;
    }
    return std::nullopt;
}

std::string columnList(const TableData& table) {
    std::string out;
    for (const TableColumn& c : table.columns) {
        if (!out.empty()) out += ", ";
        out += "`" + c.name + "`";
    }
    return out;
}

// The bad-cellstyle message for a "cellstyle" value, or nothing when it can format something.
std::optional<std::string> cellStyleProblem(const std::string& rest, const Diagram& diagram) {
    // The checks go from parsing to the table, then to the cell or column, then to the colour, and
    // the first problem ends the search, so a line yields at most one finding. A value starting
    // with "@" is an exact-cell override; the others are read as rules.
    std::string value = trim(rest);
    const auto& table = diagram.table;
    if (startsWith(value, "@")) {
        std::optional<TableCellOverride> o = parseCellOverride(value);
        if (!o)
            return std::string(
                "couldn't parse this exact-cell override — expected `cellstyle @<row>,<column>: "
                "<color>` (e.g. `cellstyle @2,3: blue`)");
        if (!table)
            return std::string(
                "`cellstyle` only applies to a Markdown table, and the block above isn't one — this "
                "override formats nothing");
        auto rows = static_cast<int64_t>(table->rows.size()),
             columns = static_cast<int64_t>(table->columns.size());
        // The override holds 0-based indexes, so the message adds 1. In a table with 3 body rows
        // the last valid index is 2, and an index of 3 is reported as row 4.
        if (o->row < 0 || o->row >= rows || o->column < 0 || o->column >= columns)
            return "`@" + std::to_string(o->row + 1) + "," + std::to_string(o->column + 1) +
                   "` is outside this table's " + std::to_string(rows) + " body row(s) × " +
                   std::to_string(columns) + " column(s), so this override formats nothing";
        std::string color = lowercased(o->color);
        // "none" is accepted for a single cell, but the rule form below has no such case.
        if (color == "none" || startsWith(color, "#") || paletteTokens().count(color)) return std::nullopt;
        return "`" + o->color +
               "` isn't a palette color token, `none`, or a `#hex` value, so no tint is drawn — unless it's "
               "a custom "
               "`tarlo.config` palette token";
    }
    std::optional<TableCellRule> rule = parseCellRule(value);
    if (!rule)
        return std::string(
            "couldn't parse this `cellstyle` rule, so it formats nothing — expected `cellstyle "
            "<header> =|contains|>|< <value>: <color>` (e.g. `cellstyle Status = Done: green`)");
    if (!table)
        return std::string(
            "`cellstyle` only applies to a Markdown table, and the block above isn't one — this rule "
            "formats nothing");
    std::string header = lowercased(trim(rule->header));
    bool found = std::any_of(table->columns.begin(), table->columns.end(),
                             [&](const TableColumn& c) { return lowercased(trim(c.name)) == header; });
    if (!found)
        return "`" + rule->header + "` names no column in the table above (columns: " + columnList(*table) +
               "), so this `cellstyle` rule formats nothing";
    using Comparison = TableCellRule::Comparison;
    // Only these two comparisons need a number; the others go straight to the colour check.
    if ((rule->comparison == Comparison::greaterThan || rule->comparison == Comparison::lessThan) &&
        !tableCellNumber(rule->value))
        return "`" + rule->value +
               "` isn't a number, so this `>`/`<` `cellstyle` rule never matches — numeric comparisons need "
               "a "
               "numeric value (e.g. `cellstyle Latency > 200: red`)";
    std::string color = lowercased(rule->color);
    if (startsWith(color, "#") || paletteTokens().count(color)) return std::nullopt;
    return "`" + rule->color +
           "` isn't a palette color token (red, orange, yellow, green, mint, teal, cyan, blue, indigo, "
           "purple, pink, "
           "brown, gray) or a `#hex` value, so no tint is drawn — unless it's a custom `tarlo.config` "
           "palette token";
}

// A place written as x=NUMBER y=NUMBER whose number lies outside the canvas: the reader
// ignores the whole line, which would otherwise go unnoticed.
void positionCheck(int64_t number, std::string_view line, std::string_view words,
                   std::vector<LintDiagnostic>& out) {
    // The untrimmed line supplies the column and the trimmed words are what gets split. Words with
    // another key or an unreadable number pass without a finding. The first bad coordinate ends
    // the check, since it already costs the whole line.
    for (std::string_view word : split(words, ' ')) {
        size_t eq = word.find('=');
        if (eq == std::string_view::npos) continue;
        std::string_view key = word.substr(0, eq);
        std::optional<double> value = parseDecimal(word.substr(eq + 1));
        if ((key != "x" && key != "y") || !value || isSaneCoordinate(*value)) continue;
        out.push_back(finding(number, indentWidth(line) + 1, Severity::error, "bad-position",
                              "`" + std::string(word) + "` lies outside the canvas (positions stay within ±" +
                                  std::to_string(static_cast<long long>(kMaxCoordinate)) +
                                  "), so this line is ignored"));
        return;
    }
}

void positionChecks(const std::vector<BodyLine>& body, std::vector<LintDiagnostic>& out) {
    for (const BodyLine& b : body) {
        std::string t = trim(b.text);
        // Five characters are enough for the longer prefix, "card ". The trailing space keeps out
        // words such as "position" and "cards".
        std::string lower = lowercased(t.substr(0, 5));
        if (startsWith(lower, "pos ") || lower == "card ") positionCheck(b.number, b.text, t, out);
    }
}

void keywordCheck(const std::vector<BodyLine>& body, std::vector<LintDiagnostic>& out) {
    for (const BodyLine& b : body) {
        std::string t = trim(b.text);
        if (isComment(t)) continue;
        std::string word = lowercased(t.substr(0, t.find_first_of(" \t")));
        if (directiveKeywords().count(word)) continue;
        out.push_back(
            finding(b.number, indentWidth(b.text) + 1, Severity::warning, "unknown-directive",
                    "`" + word +
                        "` isn't a recognized tarlo directive, so this line is silently ignored — expected "
                        "one of layout, title, desc, note, style, hint, pos, payload, phase, frame, "
                        "tablewidths, cellstyle, card, labelpos, side, collapse"));
    }
}

void targetChecks(const std::vector<BodyLine>& body, const Diagram& diagram,
                  std::vector<LintDiagnostic>& out) {
    static const std::string_view prefixes[] = {"desc ",    "style ",     "pos ",  "hint ",
                                                "payload ", "cellstyle ", "phase "};
    Names names(diagram);
    for (const BodyLine& b : body) {
        std::string t = trim(b.text);
        if (isComment(t)) continue;
        std::string lower = lowercased(t);
        for (std::string_view prefix : prefixes) {
            if (!startsWith(lower, prefix)) continue;
            // The keyword is matched on the lower-cased copy, but the value is cut from the
            // original line, because ids and labels are compared with their case.
            std::string rest = t.substr(prefix.size());
            std::string keyword(prefix.substr(0, prefix.size() - 1));
            if (keyword == "cellstyle") {
                if (auto message = cellStyleProblem(rest, diagram))
                    out.push_back(finding(b.number, indentWidth(b.text) + 11, Severity::warning,
                                          "bad-cellstyle", *message));
            } else if (auto target = unmatchedTarget(keyword, rest, names)) {
                // The column is that of the first character after the keyword and its space: for "
                // desc X: y" it is 2 + 5 + 1 = 8, where X stands. The fixed 11 for cellstyle is
                // the same sum, 10 + 1.
                out.push_back(
                    finding(b.number, indentWidth(b.text) + static_cast<int64_t>(prefix.size()) + 1,
                            Severity::warning, "broken-node-ref",
                            "`" + *target +
                                "` matches nothing in the diagram above (no node, edge, group, or label "
                                "with that id), so this `" +
                                keyword + "` directive is silently ignored"));
            }
            break;
        }
    }
}

} // namespace

// Walks the document once, fence by fence, remembering the diagram that a companion block would
// annotate. `prose` gathers the lines since the last diagram or companion block, because a table
// among them can become that diagram.
std::vector<LintDiagnostic> blockDiagnostics(const std::vector<std::string>& lines) {
    std::vector<LintDiagnostic> out;
    size_t i = 0;
    if (!lines.empty() && trim(lines[0]) == "---") {
        size_t close = 1;
        while (close < lines.size() && trim(lines[close]) != "---") ++close;
        // Front matter that never closes takes up the whole document, so there is nothing left to
        // check.
        if (close == lines.size()) return out;
        i = close + 1;
    }
    std::vector<std::string> prose;
    bool seen = false;
    // Empty until the first diagram, then either the raw lines of a fence that no companion has
    // needed yet or a parsed Diagram. `seen` is set wherever this is, so a true `seen` means it is
    // not empty.
    std::variant<std::monostate, Diagram, std::vector<std::string>> current;
    while (i < lines.size()) {
        std::optional<FenceOpener> opener = MarkdownScanner::fenceLine(lines[i]);
        if (!opener) {
            std::string t = trim(lines[i]);
            // A one-line HTML comment can carry directives too; only its coordinates are checked
            // here, and the line still joins the prose.
            if (startsWith(t, "<!--") && lowercased(t).find("tarlo:") != std::string::npos)
                positionCheck(static_cast<int64_t>(i) + 1, lines[i], t, out);
            prose.push_back(lines[i++]);
            continue;
        }
        size_t j = fenceClose(lines, i, opener->backticks);
        std::vector<BodyLine> body;
        for (size_t k = i + 1; k < j; ++k) body.push_back({static_cast<int64_t>(k) + 1, lines[k]});
        std::vector<std::string> texts;
        for (const BodyLine& b : body) texts.push_back(b.text);
        const std::string& info = opener->info;
        // A tarlo fence whose body reads as an architecture map is a diagram itself; any other
        // tarlo fence is a companion.
        bool companion = info == "tarlo" && detectDiagramKind(texts) != DiagramKind::architecture;
        if (startsWith(info, "mermaid") || (info == "tarlo" && !companion)) {
            // Only the text is kept, so a diagram that no companion follows is never parsed in
            // this pass.
            current = texts;
            seen = true;
            prose.clear();
        } else if (info == "diff") {
            current = parseDiffBody(texts);
            seen = true;
            prose.clear();
        } else if (companion) {
            // The last prose block wins if it carries a diagram, as a Markdown table does. With a
            // paragraph after the table, the table is no longer last, so the companion stays with
            // the earlier `current`, or is reported as detached when there is none.
            std::vector<DocBlock> blocks = MarkdownScanner::buildProseBlocks(prose, {});
            if (!blocks.empty() && blocks.back().diagram()) {
                current = *blocks.back().diagram();
                seen = true;
            }
            if (!seen) {
                out.push_back(
                    finding(static_cast<int64_t>(i) + 1, 1, Severity::warning, "detached-annotation",
                            "this `tarlo` block has no diagram before it to annotate, so Tarlo ignores it "
                            "— put it directly after the ```mermaid (or architecture) block it annotates"));
            } else {
                keywordCheck(body, out);
                positionChecks(body, out);
                // The result replaces the stored lines, so a second companion reuses it. Parsing
                // finishes before the assignment destroys the vector that `pending` points into.
                // From here `current` holds a Diagram, which std::get below requires.
                if (auto* pending = std::get_if<std::vector<std::string>>(&current))
                    current = parseDiagramBody(*pending);
                targetChecks(body, std::get<Diagram>(current), out);
            }
            prose.clear();
        } else {
            // Other fences go back into the prose between fence lines, so that buildProseBlocks
            // meets a fence and not loose text.
            prose.push_back("```" + info);
            prose.insert(prose.end(), texts.begin(), texts.end());
            prose.push_back("```");
        }
        // For an unclosed fence j is lines.size(), so its body ran to the end of the text and the
        // loop stops.
        i = j + 1;
    }
    return out;
}

} // namespace tarlo::Linter
