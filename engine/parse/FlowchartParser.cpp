#include "engine/parse/FlowchartParser.h"

#include "engine/model/DiagramLimits.h"
#include "engine/parse/CharIndex.h"
#include "engine/parse/ChartLines.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/parse/GroupEnds.h"
#include "engine/text/RegexCache.h"
#include "engine/text/Text.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tarlo {

namespace {

// A label's inline HTML as the reader sees it: «<b>», «<strong>» bold, «<i>», «<em>» italic and
// «<code>» code as Markdown marks (markdown true), or left out (false); other inline tags such as
// «<span>» and «<u>» keep only their text. Nothing when the label holds no such tag.
std::optional<std::string> inlineHtml(std::string_view label, bool markdown) {
    if (label.find('<') == std::string_view::npos) return std::nullopt;
    bool any = false;
    std::string out =
        RegexCache::replace("</?(b|strong|i|em|code|u|s|span|font|small|big|sub|sup|mark)(\\s[^>]*)?>", true,
                            label, [&](const std::vector<std::string>& g) {
                                any = true;
                                if (!markdown) return std::string();
                                const std::string tag = lowercased(g[1]);
                                if (tag == "b" || tag == "strong") return std::string("**");
                                if (tag == "i" || tag == "em") return std::string("*");
                                if (tag == "code") return std::string("`");
                                return std::string();
                            });
    if (!any) return std::nullopt;
    return out;
}

using L = EdgeLine;
using A = ArrowKind;

// Every line kind (solid «--», thick «==», dotted «-.-») takes an end mark at either end: «<» or
// «>» an arrowhead, «o» a ring, «x» a cross.
constexpr std::array<EdgeOperator, 32> kOperators = {{
    {"<-.->", L::dashed, A::filled, A::filled}, {"o-.-o", L::dashed, A::circle, A::circle},
    {"x-.-x", L::dashed, A::cross, A::cross},   {"<-->", L::solid, A::filled, A::filled},
    {"o--o", L::solid, A::circle, A::circle},   {"x--x", L::solid, A::cross, A::cross},
    {"<==>", L::thick, A::filled, A::filled},   {"o==o", L::thick, A::circle, A::circle},
    {"x==x", L::thick, A::cross, A::cross},     {"<-.-", L::dashed, A::none, A::filled},
    {"o-.-", L::dashed, A::none, A::circle},    {"x-.-", L::dashed, A::none, A::cross},
    {"<--", L::solid, A::none, A::filled},      {"o--", L::solid, A::none, A::circle},
    {"x--", L::solid, A::none, A::cross},       {"<==", L::thick, A::none, A::filled},
    {"o==", L::thick, A::none, A::circle},      {"x==", L::thick, A::none, A::cross},
    {"-.->", L::dashed, A::filled, A::none},    {"-.-x", L::dashed, A::cross, A::none},
    {"-.-o", L::dashed, A::circle, A::none},    {"==>", L::thick, A::filled, A::none},
    {"==x", L::thick, A::cross, A::none},       {"==o", L::thick, A::circle, A::none},
    {"-->", L::solid, A::filled, A::none},      {"--x", L::solid, A::cross, A::none},
    {"--o", L::solid, A::circle, A::none},      {"-.-", L::dashed, A::none, A::none},
    {"===", L::thick, A::none, A::none},        {"~~~", L::invisible, A::none, A::none},
    {"---", L::solid, A::none, A::none},        {"->", L::solid, A::filled, A::none},
}};

// «->» is what newcomers write for «-->»: found so the line can say so, never drawn.
constexpr std::string_view kShortArrow = "->";

constexpr std::array<std::string_view, kOperators.size()> kTokens = [] {
    std::array<std::string_view, kOperators.size()> tokens{};
    for (size_t i = 0; i < kOperators.size(); ++i) tokens[i] = kOperators[i].token;
    return tokens;
}();

// A token that opens with a ring or cross mark, which could be the last letter of an id.
bool isTailToken(std::string_view token) {
    return token[0] == 'o' || token[0] == 'x';
}

bool isOneOf(const CharIndex& chars, size_t k, std::string_view set) {
    for (char c : set)
        if (chars.is(k, c)) return true;
    return false;
}

// A circle or cross tail stands apart: nothing or a gap or a closing bracket before it (so the
// "o" is no id's last letter), and no further operator character after it.
bool tailStandsApart(const CharIndex& chars, size_t start, size_t k, size_t length) {
    if (k > start && !isOneOf(chars, k - 1, " \t])}")) return false;
    return k + length == chars.count() || !isOneOf(chars, k + length, "-.=<>xo");
}

// The first top-level operator at or after character index start, with start counting as the
// beginning of the text. One scan serves all tokens: every token's own search would start
// with cleared states, and a rejected tail occurrence leaves the states cleared, so the first
// top-level position that reads an acceptable token is the earliest occurrence of any of them.
std::optional<std::pair<size_t, size_t>> scanOperator(const CharIndex& chars, size_t start) {
    NestingState state;
    for (size_t k = start; k < chars.count(); ++k) {
        if (state.topLevel()) {
            std::optional<size_t> best;
            for (size_t i = 0; i < kOperators.size(); ++i) {
                const std::string_view token = kOperators[i].token;
                if (!chars.matches(k, token, token.size())) continue;
                if (isTailToken(token) && !tailStandsApart(chars, start, k, token.size())) continue;
                if (!best || token.size() > kOperators[*best].token.size()) best = i;
            }
            if (best) return std::pair{k, *best};
        }
        state.step(chars, k);
    }
    return std::nullopt;
}

std::optional<EdgeOperatorMatch> operatorFrom(const CharIndex& chars, size_t start) {
    const auto found = scanOperator(chars, start);
    if (!found) return std::nullopt;
    const EdgeOperator& op = kOperators[found->second];
    const size_t begin = chars.offset(found->first);
    return EdgeOperatorMatch{{begin, begin + op.token.size()}, op};
}

// Longer links («--->», «-..->», «===>», «~~~~») only ask for more room, so they read as the
// link of the same kind; quoted, bracketed and «|label|» text is left as written.
std::string canonicalLinkLengths(std::string_view text) {
    const CharIndex chars(text);
    const size_t n = chars.count();
    auto runOf = [&](size_t from, char c) {
        size_t end = from;
        while (end < n && chars.is(end, c)) ++end;
        return end - from;
    };
    // An "o" or "x" right after the dashes is a head only when the operator ends there.
    auto headAt = [&](size_t k) {
        if (k >= n) return false;
        if (chars.is(k, '>')) return true;
        return (chars.is(k, 'o') || chars.is(k, 'x')) && (k + 1 == n || chars.is(k + 1, ' '));
    };
    std::string out;
    out.reserve(text.size());
    NestingState state;
    bool inPipe = false;
    for (size_t k = 0; k < n;) {
        if (state.topLevel() && chars.is(k, '|')) inPipe = !inPipe;
        if (state.topLevel() && !inPipe) {
            const size_t dashes = runOf(k, '-'), equals = runOf(k, '='), tildes = runOf(k, '~');
            if (dashes == 1 && runOf(k + 1, '.') >= 2 && k + 1 + runOf(k + 1, '.') < n &&
                chars.is(k + 1 + runOf(k + 1, '.'), '-')) {
                out += "-.-";
                k += 2 + runOf(k + 1, '.');
                continue;
            }
            if (dashes >= 3) {
                const bool tail = k > 0 && chars.is(k - 1, '<');
                out += tail || headAt(k + dashes) ? "--" : "---";
                k += dashes;
                continue;
            }
            if (equals >= 3) {
                const bool tail = k > 0 && chars.is(k - 1, '<');
                out += tail || headAt(k + equals) ? "==" : "===";
                k += equals;
                continue;
            }
            if (tildes >= 3) {
                out += "~~~";
                k += tildes;
                continue;
            }
        }
        state.step(chars, k);
        out.append(chars.at(k));
        ++k;
    }
    return out;
}

// A line's text before a "%%" comment that stands outside quotes and brackets.
std::string withoutTrailingComment(std::string_view text) {
    const auto comment = topLevelRange("%%", text);
    return trim(comment ? text.substr(0, comment->start) : text);
}

std::string_view slice(std::string_view s, size_t begin, size_t end) {
    return s.substr(begin, end - begin);
}

// The text after a keyword of n characters.
std::string afterKeyword(std::string_view t, size_t n) {
    return trim(graphemeSubstr(t, n));
}

// The index of the first space character of s, or npos.
size_t firstSpace(std::string_view s) {
    return s.find(' ');
}

// The first word of a lower-cased statement (up to a space or tab).
std::string_view leadingWord(std::string_view lower) {
    return lower.substr(0, lower.find_first_of(" \t"));
}

// The first statement is the header the kind was detected by; a later one must name it as a
// word of its own, so «graphics --> x» stays a statement.
bool isFlowchartHeader(std::string_view lower, bool headerRead) {
    if (!headerRead) return startsWith(lower, "flowchart") || startsWith(lower, "graph");
    const std::string_view word = leadingWord(lower);
    return word == "flowchart" || word == "graph" || startsWith(word, "flowchart-");
}

bool isIDCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// «A e1@» before an operator: the edge's name e1 is not part of the node text; it goes to name.
std::string withoutEdgeName(std::string text, std::string& name) {
    name.clear();
    if (text.empty() || text.back() != '@') return text;
    size_t start = text.size() - 1;
    while (start > 0 && isIDCharacter(text[start - 1])) --start;
    if (start == text.size() - 1 || start == 0 || (text[start - 1] != ' ' && text[start - 1] != '\t'))
        return text;
    name = text.substr(start, text.size() - 1 - start);
    return trim(std::string_view(text).substr(0, start));
}

// «e1@{ curve: linear, animate: true }» sets properties of a named edge; Tarlo draws its own
// curves and no animation. False when the text names no edge.
bool readEdgeProperties(std::string_view text, FlowchartParseState& state) {
    const auto at = topLevelRange("@{", text);
    if (!at || !state.edgeNames.contains(trim(text.substr(0, at->start)))) return false;
    if (text.back() != '}') {
        state.markUnread("a closing `}` after the edge's properties");
        return true;
    }
    for (const auto& [key, value] : propertyList(text.substr(at->end, text.size() - 1 - at->end))) {
        if (key == "animate" || key == "animation") {
            if (!state.animationReported)
                state.notDrawn.push_back("edge animation is read; Tarlo does not animate edges");
            state.animationReported = true;
        } else if (key == "curve") {
            state.notDrawn.push_back("`curve` is read; Tarlo draws every edge with its own curve");
        } else {
            state.notDrawn.push_back("`" + key + "` is read; Tarlo does not draw it on an edge");
        }
    }
    return true;
}

void noteUndrawnProperties(std::string_view properties, FlowchartParseState& state) {
    for (std::string& what : undrawnStyleProperties(properties)) state.notDrawn.push_back(std::move(what));
}

// A lone «A -- text» or «A ==» is a link that was never finished, not a node.
bool isUnfinishedLink(std::string_view text) {
    return topLevelRange("--", text) || topLevelRange("==", text);
}

// Whether every bracket and double quote of the text is closed.
bool isClosed(const CharIndex& chars) {
    NestingState state;
    for (size_t k = 0; k < chars.count(); ++k) state.step(chars, k);
    return state.topLevel();
}

// The plain text an edge label or a subgraph title written as Markdown is drawn as: without
// emphasis marks, which would otherwise show as written. A "_" inside a word (snake_case) stays.
std::string withoutEmphasisMarks(std::string_view text) {
    auto wordChar = [&](size_t k) {
        return k < text.size() && (std::isalnum(static_cast<unsigned char>(text[k])) || (text[k] & 0x80));
    };
    std::string out;
    for (size_t k = 0; k < text.size(); ++k) {
        const char c = text[k];
        if (c == '*' || (c == '_' && !(k > 0 && wordChar(k - 1) && wordChar(k + 1)))) continue;
        out += c;
    }
    return trim(out);
}

// The text of a Markdown string ("`…`"), or nothing when raw is not one.
std::optional<std::string> markdownStringText(std::string_view raw) {
    const std::string t = trim(raw);
    if (t.size() < 4 || !startsWith(t, "\"`") || t.compare(t.size() - 2, 2, "`\"") != 0) return std::nullopt;
    return withoutEmphasisMarks(cleanLabel("\"" + t.substr(2, t.size() - 4) + "\""));
}

void parseHeader(std::string_view t, FlowchartParseState& state) {
    const auto parts = split(t, ' ');
    if (parts.size() >= 2) state.direction = parseDirection(parts[1]);
}

void openSubgraph(std::string_view t, size_t line, FlowchartParseState& state) {
    const std::string rest = afterKeyword(t, 8);
    const std::string fallback = "group" + std::to_string(state.groups.size());
    Group group = Group::make(fallback);
    if (!rest.empty()) {
        const NodeSpec spec = parseNodeShapeAndLabel(rest);
        group.id = spec.id.empty() ? fallback : spec.id;
        group.label = spec.labelIsMarkdown ? withoutEmphasisMarks(spec.label)
                                           : markdownStringText(rest).value_or(spec.label);
    }
    // A subgraph named again is the same one: its new nodes join it and it keeps its place.
    auto [known, fresh] = state.groupIndex.try_emplace(group.id, state.groups.size());
    state.openGroupLines.push_back(line);
    if (!fresh) {
        state.openGroups.push_back(known->second);
        return;
    }
    if (!state.openGroups.empty()) group.parent = state.groups[state.openGroups.back()].id;
    state.groups.push_back(std::move(group));
    state.openGroups.push_back(state.groups.size() - 1);
}

// Looks up key in a style map and merges style over what is there.
template <typename Map, typename Key> void mergeInto(Map& map, const Key& key, const NodeStyle& style) {
    auto [it, inserted] = map.try_emplace(key, style);
    if (!inserted) it->second = style.merged(it->second);
}

void parseClassDef(std::string_view t, FlowchartParseState& state) {
    const std::string s = afterKeyword(t, 9);
    const size_t space = firstSpace(s);
    if (space == std::string::npos) {
        state.markUnread("a class name and its styles, such as `classDef hot fill:#f96`");
        return;
    }
    noteUndrawnProperties(std::string_view(s).substr(space + 1), state);
    state.styles.defineClasses(std::string_view(s).substr(0, space),
                               parseStyleProperties(std::string_view(s).substr(space + 1)));
}

void parseClassAssignment(std::string_view t, FlowchartParseState& state) {
    const std::string s = afterKeyword(t, 6);
    const auto parts = split(s, ' ');
    if (parts.size() < 2) {
        state.markUnread("node ids and a class name, such as `class A,B hot`");
        return;
    }
    const std::string className(parts.back());
    std::string ids;
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        if (i > 0) ids += ' ';
        ids.append(parts[i]);
    }
    for (std::string_view piece : split(ids, ',')) {
        std::string id = trim(piece);
        if (state.edgeNames.contains(id))
            state.edgeClasses[id] = className;
        else if (!id.empty())
            state.styles.assignClass(std::move(id), className);
    }
}

void parseNodeStyleLine(std::string_view t, FlowchartParseState& state) {
    const std::string s = afterKeyword(t, 6);
    const size_t space = firstSpace(s);
    if (space == std::string::npos) {
        state.markUnread("a node id and its styles, such as `style A fill:#f96`");
        return;
    }
    noteUndrawnProperties(std::string_view(s).substr(space + 1), state);
    state.styles.styleNode(s.substr(0, space), parseStyleProperties(std::string_view(s).substr(space + 1)));
}

void parseLinkStyle(std::string_view t, size_t line, FlowchartParseState& state) {
    const std::string s = afterKeyword(t, 10);
    const size_t space = firstSpace(s);
    if (space == std::string::npos) {
        state.markUnread("link numbers and styles, such as `linkStyle 0 stroke:#f66`");
        return;
    }
    const std::string_view target = std::string_view(s).substr(0, space);
    std::string_view properties = std::string_view(s).substr(space + 1);
    // «interpolate basis» names a curve; the properties follow it.
    if (startsWith(lowercased(properties), "interpolate ")) {
        const size_t next = properties.find(' ', 12);
        properties = next == std::string_view::npos ? std::string_view() : properties.substr(next + 1);
        state.notDrawn.push_back("`interpolate` is read; Tarlo draws every edge with its own curve");
    }
    noteUndrawnProperties(properties, state);
    const NodeStyle style = parseStyleProperties(properties);
    if (lowercased(target) == "default") {
        state.defaultLinkStyle = style.merged(state.defaultLinkStyle.value_or(NodeStyle{}));
        return;
    }
    std::vector<int64_t> indexes;
    for (std::string_view piece : split(target, ',')) {
        const auto index = parseInt64(trim(piece));
        if (!index || *index < 0) {
            state.markUnread(
                "link numbers counted from 0, or `default`, such as `linkStyle 0,2 stroke:#f66`");
            return;
        }
        indexes.push_back(*index);
    }
    for (int64_t index : indexes) mergeInto(state.linkStyles, index, style);
    const int64_t highest = *std::max_element(indexes.begin(), indexes.end());
    if (highest > state.highestLinkStyled.second) state.highestLinkStyled = {line, highest};
}

void finish(FlowchartParseState& state) {
    state.styles.apply(state.nodes);
    for (const auto& [id, address] : state.links)
        if (const auto it = state.nodeIndex.find(id); it != state.nodeIndex.end())
            state.nodes[it->second].link = address;
    std::unordered_map<size_t, NodeStyle> classStyles;
    for (const auto& [name, className] : state.edgeClasses)
        if (const auto def = state.styles.classDefs.find(className); def != state.styles.classDefs.end())
            classStyles[state.edgeNames.at(name)] = def->second;
    for (size_t i = 0; i < state.edges.size(); ++i) {
        NodeStyle style = state.defaultLinkStyle.value_or(NodeStyle{});
        if (const auto own = classStyles.find(i); own != classStyles.end()) style = own->second.merged(style);
        if (const auto own = state.linkStyles.find(static_cast<int64_t>(i)); own != state.linkStyles.end())
            style = own->second.merged(style);
        state.edges[i].style = style;
    }
}

} // namespace

std::span<const EdgeOperator> FlowchartParser::edgeOperators() {
    return kOperators;
}

std::span<const std::string_view> FlowchartParser::operatorTokens() {
    return kTokens;
}

std::optional<EdgeOperatorMatch> FlowchartParser::findEdgeOperator(std::string_view text) {
    return operatorFrom(CharIndex(text), 0);
}

std::optional<TextRange> FlowchartParser::tailOperatorRange(std::string_view token, std::string_view text) {
    const TopLevelLine line(text);
    const CharIndex& chars = line.chars();
    const size_t length = charCount(token);
    for (size_t k = line.find(token, length); k < chars.count(); k = line.find(token, length, k + 1))
        if (tailStandsApart(chars, 0, k, length))
            return TextRange{chars.offset(k), chars.offset(k) + token.size()};
    return std::nullopt;
}

std::vector<std::string> splitStatements(std::string_view line) {
    const CharIndex chars(line);
    std::vector<std::string> statements;
    NestingState state;
    bool inPipe = false;
    size_t start = 0;
    // A ";" closes "#quot;" and "#9829;" when only letters or digits lie between it and a "#",
    // unless the "#" follows a ":" as a colour value does («fill:#fff;»).
    auto endsEntity = [&](size_t k) {
        auto asciiAt = [&](size_t j) { return chars.at(j).size() == 1 ? line[chars.offset(j)] : '\0'; };
        size_t j = k;
        while (j > 0 && std::isalnum(static_cast<unsigned char>(asciiAt(j - 1)))) --j;
        if (j == k || j == 0 || asciiAt(j - 1) != '#') return false;
        size_t before = j - 1;
        while (before > 0 && asciiAt(before - 1) == ' ') --before;
        return before == 0 || asciiAt(before - 1) != ':';
    };
    for (size_t k = 0; k < chars.count(); ++k) {
        if (state.topLevel() && chars.is(k, '|')) inPipe = !inPipe;
        if (state.topLevel() && !inPipe && chars.is(k, ';') && !endsEntity(k)) {
            statements.push_back(trim(slice(line, start, chars.offset(k))));
            start = chars.offset(k + 1);
            continue;
        }
        state.step(chars, k);
    }
    statements.push_back(trim(line.substr(start)));
    return statements;
}

std::vector<std::string> splitAmpersandList(std::string_view text) {
    const CharIndex chars(text);
    std::vector<std::string> parts;
    size_t depth = 0, partStart = 0;
    auto flush = [&](size_t end) {
        std::string part = trim(slice(text, partStart, end));
        if (!part.empty()) parts.push_back(std::move(part));
    };
    for (size_t k = 0; k < chars.count(); ++k) {
        if (chars.is(k, '[') || chars.is(k, '(') || chars.is(k, '{')) {
            ++depth;
        } else if (chars.is(k, ']') || chars.is(k, ')') || chars.is(k, '}')) {
            if (depth > 0) --depth;
        } else if (depth == 0 && chars.is(k, '&')) {
            flush(chars.offset(k));
            partStart = chars.offset(k + 1);
        }
    }
    flush(text.size());
    if (parts.empty()) parts.push_back(trim(text));
    return parts;
}

std::string FlowchartParser::declareNode(std::string_view token, bool standalone,
                                         FlowchartParseState& state) {
    NodeSpec spec = parseNodeShapeAndLabel(token);
    const std::string innermost =
        state.openGroups.empty() ? std::string() : state.groups[state.openGroups.back()].id;
    const auto [it, created] = state.nodeIndex.try_emplace(spec.id, state.nodes.size());
    // A label written with inline HTML is drawn styled, as Markdown.
    if (auto styled = inlineHtml(spec.label, true)) {
        spec.label = std::move(*styled);
        spec.labelIsMarkdown = true;
    }
    if (created) {
        Node node = Node::make(spec.id, spec.label, spec.shape);
        node.labelIsMarkdown = spec.labelIsMarkdown;
        if (!state.openGroups.empty()) {
            node.groupID = innermost;
            state.groups[state.openGroups.back()].nodeIDs.push_back(spec.id);
        } else if (standalone) {
            state.topLevelNodeIDs.insert(spec.id);
        }
        state.nodes.push_back(std::move(node));
    } else {
        Node& node = state.nodes[it->second];
        if (spec.hasExplicitShape) {
            node.label = spec.label;
            node.shape = spec.shape;
            node.labelIsMarkdown = spec.labelIsMarkdown;
        }
        // A node listed by a group always has a group id, so one without is in no group's list.
        // Named alone on a line inside a subgraph, it joins it («A --> B», then «subgraph S», «B»,
        // «end»); named in an edge there, it joins unless it was first declared alone outside.
        if (!state.openGroups.empty() && !node.groupID &&
            (standalone || !state.topLevelNodeIDs.contains(spec.id))) {
            node.groupID = innermost;
            state.groups[state.openGroups.back()].nodeIDs.push_back(spec.id);
        }
    }
    if (spec.hasExplicitShape) state.shapedNodeIDs.insert(spec.id);
    if (spec.className) state.styles.assignClass(spec.id, *spec.className);
    for (std::string& what : spec.notDrawn) state.notDrawn.push_back(std::move(what));
    return spec.id;
}

void FlowchartParser::parseStatement(std::string_view line, FlowchartParseState& state) {
    const std::string s = normalizeEdgeLabels(canonicalLinkLengths(trim(line)));
    const std::string_view text(s);
    const CharIndex chars(text);
    // An unclosed bracket or quote hides the rest of the line: nothing on it can be trusted.
    if (!isClosed(chars)) {
        state.markUnread("every `[`, `(`, `{` and `\"` closed on the same statement");
        return;
    }
    auto match = operatorFrom(chars, 0);
    if (!match) {
        if (trim(text).empty() || readEdgeProperties(text, state)) return;
        if (isUnfinishedLink(text)) {
            state.markUnread("an arrow such as `-->` after the link's text, and a node after it");
            return;
        }
        declareNode(text, true, state);
        return;
    }
    for (auto step = match; step; step = operatorFrom(chars, chars.indexAt(step->range.end))) {
        if (step->op.token == kShortArrow) {
            state.markUnread("an arrow such as `-->` (two dashes: `->` is no arrow)");
            return;
        }
    }
    std::string name;
    std::string left = withoutEdgeName(trim(text.substr(0, match->range.start)), name);
    bool firstStep = true;
    while (match) {
        size_t rest = match->range.end;
        std::optional<std::string> label;
        size_t k = chars.indexAt(rest);
        while (k < chars.count() && chars.is(k, ' ')) ++k;
        if (k < chars.count() && chars.is(k, '|')) {
            // A quoted label may hold "|": the label ends at the first "|" after its closing quote.
            size_t close = k + 1;
            while (close < chars.count() && chars.is(close, ' ')) ++close;
            if (close < chars.count() && chars.is(close, '"')) {
                ++close;
                while (close < chars.count() && !chars.is(close, '"')) ++close;
            }
            while (close < chars.count() && !chars.is(close, '|')) ++close;
            if (close >= chars.count()) {
                if (firstStep && !left.empty()) declareNode(left, true, state);
                state.markUnread("a closing `|` after the link's text");
                return;
            }
            const std::string_view written = slice(text, chars.offset(k + 1), chars.offset(close));
            std::string cleaned = markdownStringText(written).value_or(cleanLabel(trim(written)));
            if (!cleaned.empty()) label = std::move(cleaned);
            rest = chars.offset(close + 1);
        }
        const auto next = operatorFrom(chars, chars.indexAt(rest));
        std::string right = trim(slice(text, rest, next ? next->range.start : text.size()));
        std::string nextName;
        if (next) right = withoutEdgeName(std::move(right), nextName);
        if (left.empty() || right.empty()) {
            state.markUnread("a node on both sides of the arrow, such as `A --> B`");
            return;
        }
        std::vector<std::string> fromIDs, toIDs;
        for (const auto& part : splitAmpersandList(left)) fromIDs.push_back(declareNode(part, false, state));
        for (const auto& part : splitAmpersandList(right)) toIDs.push_back(declareNode(part, false, state));
        if (!name.empty()) state.edgeNames[name] = state.edges.size();
        for (const auto& from : fromIDs) {
            for (const auto& to : toIDs) {
                // "a & b & ... --> c & d & ..." multiplies; one past the cap shows the excess.
                if (state.edges.size() > kMaxDiagramEdges) break;
                Edge edge = Edge::make(from, to, state.edgeCounter++);
                edge.label = label;
                // An edge's label is drawn plain: inline HTML keeps only its text.
                if (edge.label)
                    if (auto plain = inlineHtml(*edge.label, false)) edge.label = std::move(*plain);
                edge.line = match->op.line;
                edge.arrow = match->op.arrow;
                edge.tailArrow = match->op.tailArrow;
                state.edges.push_back(std::move(edge));
            }
        }
        match = next;
        left = std::move(right);
        name = std::move(nextName);
        firstStep = false;
    }
}

namespace {

// Whether a direction word is one of TB, TD, BT, LR, RL (any case).
bool isDirectionWord(std::string_view word) {
    const std::string w = lowercased(trim(word));
    return w == "tb" || w == "td" || w == "bt" || w == "lr" || w == "rl";
}

// «click A "https://…" "tip" _blank», «click A href "https://…"», and the older «link A …»: an
// http(s) address becomes the node's link. A callback («click A callback», «click A call f()»)
// and any other address are read and not drawn.
void readClick(std::string_view t, FlowchartParseState& state) {
    const std::string text = trim(t);
    const auto parts = split(text, ' ');
    if (parts.size() < 3) {
        state.markUnread("a node id and what a click does, such as `click A \"https://example.com\"`");
        return;
    }
    std::string_view target = parts[2];
    if (lowercased(target) == "href" && parts.size() > 3) target = parts[3];
    const std::string address = unquote(target);
    if (target.size() > 1 && target.front() == '"' && isWebAddress(address)) {
        state.links.emplace_back(std::string(parts[1]), address);
        return;
    }
    state.notDrawn.push_back(target.front() == '"'
                                 ? "`click` is read; Tarlo draws links to http(s) addresses only"
                                 : "`click` is read; Tarlo does not draw interactions");
}

void readStatement(std::string_view t, size_t line, FlowchartParseState& state) {
    const std::string lower = lowercased(t);
    const std::string_view word = leadingWord(lower);
    const bool header = isFlowchartHeader(lower, state.headerRead);
    state.headerRead = true;
    if (header) {
        parseHeader(t, state);
    } else if (word == "subgraph") {
        openSubgraph(t, line, state);
    } else if (t == "end") {
        // Only the lower-case word closes: «End» and «END» are the usual way to name a node so.
        if (state.openGroups.empty()) {
            state.markUnread("`end` only to close a `subgraph`");
        } else {
            state.openGroups.pop_back();
            state.openGroupLines.pop_back();
        }
    } else if (word == "classdef") {
        parseClassDef(t, state);
    } else if (word == "class") {
        parseClassAssignment(t, state);
    } else if (word == "style") {
        parseNodeStyleLine(t, state);
    } else if (word == "linkstyle") {
        parseLinkStyle(t, line, state);
    } else if (word == "click" ||
               ((word == "link" || word == "callback") && !FlowchartParser::findEdgeOperator(t))) {
        readClick(t, state);
    } else if (word == "direction") {
        const std::string value(graphemeSubstr(t, 10));
        if (!isDirectionWord(value))
            state.markUnread("a direction after `direction`: TB, TD, BT, LR or RL");
        else if (state.openGroups.empty())
            state.direction = parseDirection(value);
        else
            state.notDrawn.push_back("`direction` inside a subgraph is read; Tarlo lays a subgraph out in "
                                     "the diagram's direction");
    } else {
        FlowchartParser::parseStatement(t, state);
    }
}

// Whether a statement opens with a style property such as «stroke:#333» or «stroke-width: 2px».
bool isStyleProperty(std::string_view statement) {
    size_t n = 0;
    while (n < statement.size() &&
           (std::isalpha(static_cast<unsigned char>(statement[n])) || statement[n] == '-'))
        ++n;
    while (n < statement.size() && statement[n] == ' ') ++n;
    return n > 0 && n < statement.size() && statement[n] == ':' &&
           (n + 1 == statement.size() || statement[n + 1] != ':');
}

// The statements of a line. After a style line a ";" may separate its properties CSS-like
// («style A fill:#f9f;stroke:#333»); what follows it and cannot start a statement stays in the
// value, as written, for the style reader to judge.
std::vector<std::string> lineStatements(std::string_view line) {
    std::vector<std::string> statements;
    bool styleLine = false;
    for (std::string& piece : splitStatements(line)) {
        if (piece.empty()) continue;
        const unsigned char first = static_cast<unsigned char>(piece[0]);
        if (styleLine && (isStyleProperty(piece) || (first < 0x80 && !std::isalnum(first) && first != '"'))) {
            statements.back() += (isStyleProperty(piece) ? ',' : ';') + piece;
            continue;
        }
        const std::string word(leadingWord(lowercased(piece)));
        styleLine = word == "style" || word == "classdef" || word == "linkstyle";
        statements.push_back(std::move(piece));
    }
    return statements;
}

// A quoted label may run over several lines («A["one⏎two"]»): the statement that opens a quote
// and the lines up to the one that closes it, joined with line feeds, and the index of that
// last line. Nothing when no quote is left open, or none closes within a few lines.
std::optional<std::pair<std::string, size_t>>
quoteContinuedOnLaterLines(const std::vector<std::string>& lines, size_t i) {
    constexpr size_t kMaxLines = 20;
    auto quoteOpenAfter = [](std::string_view text, bool open) {
        for (char c : text)
            if (c == '"') open = !open;
        return open;
    };
    bool open = quoteOpenAfter(lines[i], false);
    if (!open) return std::nullopt;
    std::string joined = trim(lines[i]);
    for (size_t j = i + 1; j < lines.size() && j <= i + kMaxLines; ++j) {
        joined += '\n';
        joined += trim(lines[j]);
        open = quoteOpenAfter(lines[j], open);
        if (!open) return std::pair{withoutTrailingComment(joined), j};
    }
    return std::nullopt;
}

// Whether a statement t goes on over the next line: t ends with an arrow or "&", or next opens
// with one. A keyword line never continues, and the ring and cross marks, which could be a
// word's first letter, do not open a continuation.
bool continuesOnNextLine(std::string_view t, std::string_view next) {
    if (t.empty() || next.empty()) return false;
    const std::string lower = lowercased(t);
    const std::string_view word = leadingWord(lower);
    if (startsWith(word, "flowchart") || startsWith(word, "graph")) return false;
    for (std::string_view keyword : {"flowchart", "graph", "subgraph", "end", "classdef", "class", "style",
                                     "linkstyle", "click", "direction"})
        if (word == keyword) return false;
    if (t.back() == '&' || next.front() == '&') return true;
    for (std::string_view token : FlowchartParser::operatorTokens()) {
        if (endsWith(t, token)) return true;
        if (!isTailToken(token) && startsWith(next, token)) return true;
    }
    return false;
}

} // namespace

Diagram FlowchartParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    FlowchartParseState state;
    const auto frontMatter = frontMatterLines(lines);
    bool inDescription = false;
    for (size_t i = frontMatter ? frontMatter->second + 1 : 0; i < lines.size(); ++i) {
        if (inDescription) {
            inDescription = lines[i].find('}') == std::string::npos;
            continue;
        }
        const size_t first = i;
        std::string t = withoutTrailingComment(lines[i]);
        if (t.empty() || chartlines::isAccessibilityLine(t, inDescription)) continue;
        if (const auto joined = quoteContinuedOnLaterLines(lines, i)) {
            t = joined->first;
            i = joined->second;
        }
        // A statement may go on over the next lines: one that ends with an arrow or "&", or is
        // followed by a line that opens with one («A -->⏎  B», «A & B⏎  --> C»).
        while (i + 1 < lines.size() && continuesOnNextLine(t, withoutTrailingComment(lines[i + 1]))) {
            t += ' ';
            t += withoutTrailingComment(lines[++i]);
        }
        state.unread.reset();
        state.notDrawn.clear();
        for (const std::string& statement : lineStatements(t)) readStatement(statement, first, state);
        if (state.unread) reportUnread(reports, first, *state.unread);
        for (std::string& what : state.notDrawn) reportNotDrawn(reports, first, std::move(what));
    }
    for (size_t line : state.openGroupLines)
        reportUnread(reports, line, "an `end` line closing this `subgraph`");
    // Links are counted from 0 over the whole diagram, so a style may name one defined after it.
    if (const auto [line, index] = state.highestLinkStyled; index >= static_cast<int64_t>(state.edges.size()))
        reportUnread(reports, line,
                     "link numbers below " + std::to_string(state.edges.size()) +
                         ", the number of links, counted from 0 in the order they are written");
    finish(state);
    // «A --> one» after «subgraph one ... end» joins A to the subgraph, not to a new box.
    resolveGroupEnds(state.nodes, state.groups,
                     [&](const std::string& id) { return state.shapedNodeIDs.contains(id); });

    Diagram diagram = Diagram::blank(DiagramKind::flowchart, joinLines(lines));
    diagram.direction = state.direction;
    diagram.nodes = std::move(state.nodes);
    diagram.edges = std::move(state.edges);
    diagram.groups = std::move(state.groups);
    return diagram;
}

} // namespace tarlo
