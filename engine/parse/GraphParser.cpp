#include "engine/parse/GraphParser.h"

#include "engine/model/DocBlock.h"
#include "engine/parse/CharIndex.h"
#include "engine/parse/ChartLines.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/parse/NodeStyleSheet.h"
#include "engine/parse/StateComposites.h"
#include "engine/text/RegexCache.h"
#include "engine/text/Text.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace tarlo {

namespace {

constexpr std::array<std::string_view, 15> kRelationOperators = {
    "<|--", "--|>", "..|>", "<|..", "*--", "--*", "o--", "--o", "-->", "<--", "..>", "<..", "---", "--", "..",
};

// The signs a relation may carry at its far side of the line: «A <|--|> B», «A *--o B», «A --() B».
constexpr std::array<std::string_view, 5> kRightSigns = {"|>", "()", "*", "o", ">"};
constexpr std::array<std::string_view, 5> kLeftSigns = {"<|", "()", "*", "o", "<"};

// How a class relation is drawn: dotted operators are dashed, and the mark sits at the end the
// operator's head points to («Shape <|-- Circle» marks Shape).
struct RelationStyle {
    EdgeLine line;
    ArrowKind head; // at the to end
    ArrowKind tail; // at the from end
};

RelationStyle classRelationStyle(std::string_view op) {
    const EdgeLine line = op.find('.') != std::string_view::npos ? EdgeLine::dashed : EdgeLine::solid;
    auto mark = [](std::string_view sign) {
        if (sign == "|") return ArrowKind::open;
        if (sign == "o") return ArrowKind::hollowDiamond;
        if (sign == "*") return ArrowKind::filledDiamond;
        if (sign == "()") return ArrowKind::circle;
        if (sign == "<" || sign == ">") return ArrowKind::filled;
        return ArrowKind::none;
    };
    // The signs before and after the run of dashes or dots.
    const size_t first = op.find_first_of("-."), last = op.find_last_of("-.");
    std::string_view before = op.substr(0, first), after = op.substr(last + 1);
    if (before == "<|") before = "|";
    if (after == "|>") after = "|";
    return {line, mark(after), mark(before)};
}

constexpr std::array<std::string_view, 3> kKeyWords = {"PK", "FK", "UK"};

// First words of lines that style, annotate or group rather than name a box;
// they would otherwise become boxes named "note", "style" and the like.
constexpr std::array<std::string_view, 8> kIgnoredWords = {
    "note", "classdef", "class", "style", "click", "link", "callback", "namespace",
};

bool isCardinalityCharacter(std::string_view ch) {
    return ch == "|" || ch == "o" || ch == "{" || ch == "}";
}

bool contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

std::string withoutAll(std::string_view s, char c) {
    std::string out;
    for (char ch : s)
        if (ch != c) out += ch;
    return out;
}

// The relation or ER label: text after the first ":" through the shared
// clean-up.
std::pair<std::string, std::optional<std::string>> splitLabel(std::string_view rest) {
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return {trim(rest), std::nullopt};
    return {trim(rest.substr(0, colon)), cleanLabel(trim(rest.substr(colon + 1)))};
}

// An entity name with its alias: «p[Person]» or «p["Person"]» is p shown as Person.
std::pair<std::string, std::optional<std::string>> entityName(std::string_view raw) {
    const std::string t = trim(raw);
    const size_t open = t.find('[');
    if (open == std::string::npos || open == 0 || t.back() != ']' || t.find_first_of(" \t") < open)
        return {t, std::nullopt};
    std::string alias = trim(unquote(trim(std::string_view(t).substr(open + 1, t.size() - open - 2))));
    if (alias.empty()) return {t.substr(0, open), std::nullopt};
    return {t.substr(0, open), std::move(alias)};
}

// The name inside «"Line Item"» or «`Some Class`», which a box shows whole.
std::optional<std::string> quotedName(std::string_view raw) {
    const std::string t = trim(raw);
    if (t.size() < 2 || (t.front() != '"' && t.front() != '`') || t.back() != t.front() ||
        t.find(t.front(), 1) != t.size() - 1)
        return std::nullopt;
    return trim(std::string_view(t).substr(1, t.size() - 2));
}

// The word form of a relationship («A one or more to zero or one B») in the mark form
// («A }|--o| B»); other lines come back unchanged.
std::string erWordsAsMarks(std::string_view line) {
    static constexpr std::string_view kCard =
        "(only one|zero or one|one or zero|one or more|one or many|zero or more|zero or many|many\\(0\\)|"
        "many\\(1\\)|0\\+|1\\+|1)";
    const std::string pattern = "^(.+?)\\s+" + std::string(kCard) + "\\s+(optionally to|to|--|\\.\\.)\\s+" +
                                std::string(kCard) + "\\s+(\\S.*)$";
    // Labels follow the first ":" and may hold the same words.
    const size_t colon = line.find(':');
    const std::string_view head = line.substr(0, colon);
    const std::string_view label = colon == std::string_view::npos ? std::string_view() : line.substr(colon);
    return RegexCache::replace(pattern, true, head,
                               [](const std::vector<std::string>& g) {
                                   auto mark = [](std::string word, bool left) {
                                       word = lowercased(word);
                                       if (word == "only one" || word == "1") return std::string("||");
                                       if (word == "zero or one" || word == "one or zero")
                                           return std::string(left ? "|o" : "o|");
                                       if (word.find("zero") != std::string::npos || word == "many(0)" ||
                                           word == "0+")
                                           return std::string(left ? "}o" : "o{");
                                       return std::string(left ? "}|" : "|{");
                                   };
                                   const std::string op = lowercased(g[3]);
                                   const bool dotted = op == ".." || op == "optionally to";
                                   return g[1] + " " + mark(g[2], true) + (dotted ? ".." : "--") +
                                          mark(g[4], false) + " " + g[5];
                               }) +
           std::string(label);
}

// The styling lines of a state diagram: «classDef hot fill:#f96», «class A,B hot», «A:::hot» and
// «style A,B fill:#fff».
struct StateStyles {
    NodeStyleSheet sheet;

    // Reads a styling line; false when the line is none.
    bool read(std::string_view t) { return sheet.readStylingLine(t); }

    // «Moving:::hot» names state Moving and puts it in class hot; the line comes back without the
    // suffixes, which would otherwise read as a label after the colon.
    std::string readClassSuffixes(std::string_view line) {
        if (line.find(":::") == std::string_view::npos) return std::string(line);
        return RegexCache::replace("([^\\s:]+):::([\\w-]+)", false, line,
                                   [&](const std::vector<std::string>& g) {
                                       sheet.assignClass(GraphParser::normalizeID(g[1]), g[2]);
                                       return g[1];
                                   });
    }
};

struct GraphState {
    NodeShape defaultShape;
    std::vector<Node> nodes;
    std::unordered_map<std::string, size_t> nodeIndex;
    std::unordered_map<std::string, std::vector<GraphParser::ERAttribute>> attributes;
    std::vector<Edge> edges;
    std::vector<Note> notes;
    int64_t edgeCounter = 0;
    Direction direction = Direction::topToBottom;

    StateStyles styles;

    std::string ensureNode(std::string_view raw, NodeShape shape) {
        auto [name, shown] = entityName(raw);
        std::string id = GraphParser::normalizeID(name);
        if (!shown) shown = quotedName(name);
        const bool pseudo = id == "[*]";
        if (shape == NodeShape::classBox) id = sameClass(id);
        if (nodeIndex.try_emplace(id, nodes.size()).second) {
            nodes.push_back(Node::make(id, pseudo ? std::string() : id, pseudo ? NodeShape::start : shape));
            composites.declared(id);
            if (const size_t tilde = id.find('~'); tilde != std::string::npos && tilde > 0)
                genericClasses.try_emplace(id.substr(0, tilde), id);
        }
        // The first name written for a box is the one it shows.
        Node& n = node(id);
        if (shown && !shown->empty() && !pseudo && n.label == id) showName(n, std::move(*shown));
        return id;
    }

    // An entity's name written with emphasis or code marks is drawn as Markdown, as a label is.
    static void showName(Node& n, std::string name) {
        if (n.shape == NodeShape::entity) n.labelIsMarkdown = name.find_first_of("*_`") != std::string::npos;
        n.label = std::move(name);
    }

    // «Box» after «class Box~T~» is that class, and «class Box~T~» after «Box» names it.
    std::unordered_map<std::string, std::string> genericClasses;

    std::string sameClass(const std::string& id) {
        if (nodeIndex.contains(id)) return id;
        if (auto generic = genericClasses.find(id); generic != genericClasses.end()) return generic->second;
        const size_t tilde = id.find('~');
        if (tilde == std::string::npos || tilde == 0) return id;
        const std::string base = id.substr(0, tilde);
        if (!nodeIndex.contains(base)) return id;
        Node& n = node(base);
        if (n.label == base) n.label = id;
        return base;
    }

    Node& node(const std::string& id) { return nodes[nodeIndex.at(id)]; }

    StateComposites composites;

    // A state machine's "[*]" is a start where transitions leave it and an end where they enter
    // it; each composite state has its own pair.
    std::string pseudoState(bool start) {
        std::string id = composites.open.empty() ? std::string() : composites.scope() + "/";
        id += start ? "[*]" : "[*]end";
        if (nodeIndex.try_emplace(id, nodes.size()).second) {
            nodes.push_back(Node::make(id, std::string(), start ? NodeShape::start : NodeShape::end));
            composites.declared(id);
        }
        return id;
    }

    void addEdge(const std::string& from, const std::string& to, std::optional<std::string> label,
                 EdgeLine line, ArrowKind arrow) {
        Edge edge = Edge::make(from, to, edgeCounter++);
        edge.label = std::move(label);
        edge.line = line;
        edge.arrow = arrow;
        edges.push_back(std::move(edge));
    }
};

// The name inside «<<interface>>», or nothing when text is no annotation.
std::optional<std::string> annotation(std::string_view text) {
    if (!startsWith(text, "<<")) return std::nullopt;
    const size_t close = text.find(">>", 2);
    if (close == std::string_view::npos) return std::nullopt;
    std::string name = trim(text.substr(2, close - 2));
    if (name.empty()) return std::nullopt;
    return name;
}

// Reads a "class NAME {" block; returns the index of the last line it consumed.
size_t readClassBlock(const std::vector<std::string>& lines, size_t i, std::string_view t,
                      GraphState& state) {
    std::string body = trim(graphemeSubstr(t, 6));
    std::vector<std::string> members;
    std::optional<std::string> stereotype;
    // «class Shape <<interface>>» annotates as the block form does.
    if (const size_t open = body.find("<<"); open != std::string::npos) {
        if (auto name = annotation(std::string_view(body).substr(open))) {
            stereotype = std::move(name);
            const size_t close = body.find(">>", open);
            body = trim(body.substr(0, open) + body.substr(close + 2));
        }
    }
    if (contains(body, "{") && !contains(body, "}")) {
        while (++i < lines.size()) {
            std::string member = trim(lines[i]);
            if (startsWith(member, "}")) break;
            if (auto name = annotation(member); name && member.ends_with(">>"))
                stereotype = std::move(name);
            else if (!member.empty())
                members.push_back(std::move(member));
        }
    }
    Node& node = state.node(state.ensureNode(trim(withoutAll(body, '{')), NodeShape::classBox));
    node.members.insert(node.members.end(), members.begin(), members.end());
    if (stereotype) node.stereotype = std::move(stereotype);
    return i;
}

// Reads an "ENTITY {" block; returns the index of the last line it consumed.
size_t readEntityBlock(const std::vector<std::string>& lines, size_t i, std::string_view t,
                       GraphState& state) {
    const auto [name, alias] = entityName(t.substr(0, t.find('{')));
    const std::string id = state.ensureNode(name, NodeShape::entity);
    if (alias) GraphState::showName(state.node(id), *alias);
    auto& collected = state.attributes[id];
    if (contains(t, "}")) return i;
    while (++i < lines.size()) {
        const std::string line = trim(lines[i]);
        if (startsWith(line, "}")) break;
        if (line.empty() || startsWith(line, "%%")) continue;
        if (auto attribute = GraphParser::parseERAttribute(line)) collected.push_back(std::move(*attribute));
    }
    return i;
}

// Whether a line that fits no form only styles, annotates or separates: a lone
// brace (closing a composite state or a namespace), a "--" concurrency
// separator, a stereotype or a keyword line.
bool isDecoration(std::string_view t) {
    if (t == "{" || t == "}" || std::all_of(t.begin(), t.end(), [](char c) { return c == '-'; })) return true;
    if (startsWith(t, "<<")) return true;
    const std::string first = lowercased(t.substr(0, t.find_first_of(" \t")));
    return std::find(kIgnoredWords.begin(), kIgnoredWords.end(), first) != kIgnoredWords.end();
}

// «note right of X : text», or «note left of X» with its lines up to «end note»: a note beside
// state X. Returns the last line read, or nothing when the line is no such note.
std::optional<size_t> readStateNote(const std::vector<std::string>& lines, size_t i, std::string_view t,
                                    GraphState& state) {
    const std::string low = lowercased(t);
    NotePlacement placement = NotePlacement::rightOf;
    std::string_view rest;
    if (startsWith(low, "note right of "))
        rest = t.substr(14);
    else if (startsWith(low, "note left of "))
        placement = NotePlacement::leftOf, rest = t.substr(13);
    else
        return std::nullopt;
    const size_t first = i;
    const size_t colon = rest.find(':');
    std::string text;
    if (colon != std::string_view::npos) {
        // A one-line note breaks its text at "\n" as it does at "<br/>".
        text = cleanLabel(
            RegexCache::replace("\\\\n", false, trim(rest.substr(colon + 1)),
                                [](const std::vector<std::string>&) { return std::string("<br/>"); }));
    } else {
        std::vector<std::string> body;
        while (++i < lines.size()) {
            std::string line = trim(lines[i]);
            if (lowercased(line) == "end note") break;
            body.push_back(std::move(line));
        }
        text = joinLines(body);
    }
    const std::string target = GraphParser::normalizeID(rest.substr(0, colon));
    if (target.empty() || target == "[*]") return i;
    Note note;
    note.nodeIDs = {state.ensureNode(target, state.defaultShape)};
    note.placement = placement;
    note.id =
        "note:" + std::string(rawValue(placement)) + ":" + note.nodeIDs[0] + ":" + std::to_string(first + 1);
    note.text = std::move(text);
    state.notes.push_back(std::move(note));
    return i;
}

// «note for X "text"»: a note beside class X ("\n" and "<br/>" break its lines). Returns whether
// the line was such a note; a note for no class is left alone.
bool readClassNote(std::string_view t, size_t lineIndex, GraphState& state) {
    if (!startsWith(lowercased(t.substr(0, 9)), "note for ")) return false;
    const std::string_view rest = t.substr(9);
    const size_t quote = rest.find('"');
    const std::string target = GraphParser::normalizeID(rest.substr(0, quote));
    if (target.empty() || quote == std::string_view::npos) return false;
    const size_t close = rest.find('"', quote + 1);
    const std::string_view body =
        rest.substr(quote + 1, close == std::string_view::npos ? close : close - quote - 1);
    // «note for Order» names the class declared as «Order~T~» as well.
    std::string id = target;
    if (!state.nodeIndex.contains(id))
        for (const Node& n : state.nodes)
            if (startsWith(n.id, target + "~")) {
                id = n.id;
                break;
            }
    Note note;
    note.nodeIDs = {state.ensureNode(id, state.defaultShape)};
    note.placement = NotePlacement::rightOf;
    note.id = "note:rightOf:" + note.nodeIDs[0] + ":" + std::to_string(lineIndex + 1);
    note.text = cleanLabel(RegexCache::replace(
        "\\\\n", false, trim(body), [](const std::vector<std::string>&) { return std::string("<br/>"); }));
    state.notes.push_back(std::move(note));
    return true;
}

// «state f <<fork>>», «<<join>>» and «<<choice>>» name pseudo-states drawn as a bar or a small
// diamond without a label; other stereotypes leave a plain state.
bool readPseudoStateKind(std::string_view t, GraphState& state) {
    if (!startsWith(lowercased(t), "state ")) return false;
    const size_t open = t.find("<<");
    if (open == std::string_view::npos) return false;
    const std::string kind = lowercased(trim(t.substr(open)));
    NodeShape shape;
    if (kind == "<<fork>>" || kind == "<<join>>")
        shape = NodeShape::bar;
    else if (kind == "<<choice>>")
        shape = NodeShape::diamond;
    else
        return false;
    const std::string id = GraphParser::normalizeID(t.substr(6, open - 6));
    if (id.empty() || id == "[*]") return false;
    Node& node = state.node(state.ensureNode(id, shape));
    node.shape = shape;
    node.label.clear();
    return true;
}

// «"Long name" as id»: the id, and the quoted name the box shows (its first word alone would
// name a different box).
struct QuotedAlias {
    std::string id;
    std::string name;
};

std::optional<QuotedAlias> aliasOfQuotedName(std::string_view s) {
    if (!startsWith(s, "\"")) return std::nullopt;
    const size_t close = s.find('"', 1);
    if (close == std::string_view::npos) return std::nullopt;
    const std::string rest = trim(s.substr(close + 1));
    if (!startsWith(rest, "as ")) return std::nullopt;
    return QuotedAlias{rest.substr(3), cleanLabel(std::string(s.substr(1, close - 1)))};
}

std::string bareID(std::string_view t, GraphState& state) {
    std::string s(startsWith(t, "state ") ? t.substr(6) : t);
    std::optional<std::string> name;
    if (auto alias = aliasOfQuotedName(trim(s))) s = std::move(alias->id), name = std::move(alias->name);
    if (!s.empty() && s.back() == '{') s.pop_back(); // «state Busy{» opens Busy
    std::string id = GraphParser::normalizeID(s);
    // «Done: finished» names Done, as «Done : finished» does.
    while (!id.empty() && id.back() == ':') id.pop_back();
    if (id.empty()) return id;
    // A quoted name alone on its line is shown as written, as it is where an edge names it.
    id = state.ensureNode(quotedName(s) ? std::string_view(s) : std::string_view(id), state.defaultShape);
    if (name && !name->empty() && id != "[*]") state.node(id).label = std::move(*name);
    return id;
}

// A class relation's quoted multiplicities («Kunde "1" --> "*" Order») sit beside the edge's
// ends; they are not part of the ids.
struct QuotedEnd {
    std::string_view rest;
    std::optional<std::string> quoted;
};

QuotedEnd splitTrailingQuoted(std::string_view s) {
    if (s.size() < 2 || s.back() != '"') return {s, std::nullopt};
    const size_t open = s.rfind('"', s.size() - 2);
    if (open == std::string_view::npos || trim(s.substr(0, open)).empty()) return {s, std::nullopt};
    return {s.substr(0, open), trim(s.substr(open + 1, s.size() - open - 2))};
}

QuotedEnd splitLeadingQuoted(std::string_view s) {
    if (!startsWith(s, "\"")) return {s, std::nullopt};
    const size_t close = s.find('"', 1);
    if (close == std::string_view::npos || trim(s.substr(close + 1)).empty()) return {s, std::nullopt};
    return {s.substr(close + 1), trim(s.substr(1, close - 1))};
}

std::optional<std::string> nonEmpty(std::optional<std::string> text) {
    if (text && text->empty()) return std::nullopt;
    return text;
}

// «Animal : +int age» adds a member to Animal; the class part is one word (a labelled relation
// has an operator there). «Animal:::style» only names the class.
bool readMemberLine(std::string_view t, GraphState& state) {
    const size_t colon = t.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string owner = trim(t.substr(0, colon));
    if (owner.empty() || owner.find_first_of(" \t") != std::string::npos ||
        firstMatch(GraphParser::relationOperators(), owner))
        return false;
    const std::string id = state.ensureNode(owner, NodeShape::classBox);
    const std::string_view rest = t.substr(colon + 1);
    std::string member = trim(rest);
    if (!member.empty() && !startsWith(rest, "::")) state.node(id).members.push_back(std::move(member));
    return true;
}

} // namespace

std::span<const std::string_view> GraphParser::relationOperators() {
    return kRelationOperators;
}

std::optional<TokenMatch> GraphParser::findRelationOperator(std::string_view line) {
    auto op = firstMatch(std::span<const std::string_view>(kRelationOperators), line);
    if (!op) return op;
    const std::string_view token = op->token;
    const bool signLeft = token.front() != '-' && token.front() != '.';
    const bool signRight = token.back() != '-' && token.back() != '.';
    // A sign on one side only may have a partner on the other, written against the line.
    if (!signRight)
        for (std::string_view sign : kRightSigns)
            if (line.substr(op->range.end).starts_with(sign)) {
                op->range.end += sign.size();
                break;
            }
    if (!signLeft)
        for (std::string_view sign : kLeftSigns)
            if (op->range.start >= sign.size() &&
                line.substr(op->range.start - sign.size()).starts_with(sign)) {
                op->range.start -= sign.size();
                break;
            }
    op->token = line.substr(op->range.start, op->range.end - op->range.start);
    return op;
}

std::string GraphParser::normalizeID(std::string_view token) {
    const std::string t = trim(token);
    if (t == "[*]") return t;
    // A quoted name is one id; its spaces become underscores, as directives split ids at spaces.
    if (auto name = quotedName(t)) {
        std::string id;
        for (std::string_view word : split(*name, ' '))
            if (!word.empty()) id += (id.empty() ? "" : "_") + std::string(word);
        return id;
    }
    const std::string unquoted = withoutAll(t, '"');
    const auto words = split(unquoted, ' ');
    return words.empty() ? std::string() : trim(words.front());
}

std::optional<ERCardinality> GraphParser::cardinality(std::string_view side) {
    const bool brace = contains(side, "{") || contains(side, "}");
    const bool circle = contains(side, "o");
    if (side.empty()) return std::nullopt;
    if (brace) return circle ? ERCardinality::zeroOrMany : ERCardinality::oneOrMany;
    if (circle) return ERCardinality::zeroOrOne;
    if (contains(side, "|")) return ERCardinality::exactlyOne;
    return std::nullopt;
}

std::optional<GraphParser::Relation> GraphParser::parseRelation(std::string_view line) {
    const auto op = findRelationOperator(line);
    if (!op) return std::nullopt;
    Relation relation;
    relation.from = trim(line.substr(0, op->range.start));
    relation.op = op->token;
    std::tie(relation.to, relation.label) = splitLabel(trim(line.substr(op->range.end)));
    if (relation.from.empty() || relation.to.empty()) return std::nullopt;
    return relation;
}

std::optional<GraphParser::ERRelationship> GraphParser::parseERRelationship(std::string_view text) {
    const std::string marked = erWordsAsMarks(text);
    const std::string_view line = marked;
    const CharIndex chars(line);
    const size_t n = chars.count();
    if (n < 2) return std::nullopt;
    size_t i = 0;
    while (i + 1 < n && !(chars.matches(i, "--", 2) || chars.matches(i, "..", 2))) ++i;
    if (i + 1 >= n) return std::nullopt;
    size_t left = i, right = i + 2;
    for (int step = 0; step < 2 && left > 0 && isCardinalityCharacter(chars.at(left - 1)); ++step) --left;
    for (int step = 0; step < 2 && right < n && isCardinalityCharacter(chars.at(right)); ++step) ++right;
    const std::string_view leftSide = line.substr(chars.offset(left), chars.offset(i) - chars.offset(left));
    const std::string_view rightSide =
        line.substr(chars.offset(i + 2), chars.offset(right) - chars.offset(i + 2));
    if (leftSide.empty() && rightSide.empty()) return std::nullopt;

    ERRelationship relationship;
    auto [rightText, label] = splitLabel(trim(line.substr(chars.offset(right))));
    auto [leftName, leftAlias] = entityName(line.substr(0, chars.offset(left)));
    auto [rightName, rightAlias] = entityName(rightText);
    relationship.left = normalizeID(leftName);
    relationship.right = normalizeID(rightName);
    relationship.leftAlias = leftAlias ? std::move(leftAlias) : quotedName(leftName);
    relationship.rightAlias = rightAlias ? std::move(rightAlias) : quotedName(rightName);
    if (relationship.left.empty() || relationship.right.empty()) return std::nullopt;
    if (label && !label->empty()) relationship.label = std::move(label);
    relationship.line = chars.is(i, '-') ? EdgeLine::solid : EdgeLine::dashed;
    relationship.tailCardinality = cardinality(leftSide);
    relationship.headCardinality = cardinality(rightSide);
    return relationship;
}

std::optional<GraphParser::ERAttribute> GraphParser::parseERAttribute(std::string_view rawLine) {
    const std::string line = trim(rawLine);
    ERAttribute attribute;
    std::string_view words = line;
    if (const size_t quote = line.find('"'); quote != std::string::npos) {
        const size_t close = line.find('"', quote + 1);
        if (close != std::string::npos) attribute.comment = line.substr(quote + 1, close - quote - 1);
        words = std::string_view(line).substr(0, quote);
    }
    std::vector<std::string> plain, keys;
    size_t start = 0;
    // Inside closed parentheses, commas and spaces belong to a type such as numeric(12, 2).
    size_t closeAt = std::string_view::npos;
    for (size_t k = 0; k <= words.size(); ++k) {
        if (k < words.size()) {
            const char c = words[k];
            if (c == '(' && closeAt == std::string_view::npos) closeAt = words.find(')', k);
            if (closeAt != std::string_view::npos && k >= closeAt) closeAt = std::string_view::npos;
            if (closeAt != std::string_view::npos || (c != ' ' && c != '\t' && c != ',')) continue;
        }
        if (k > start) {
            const std::string_view piece = words.substr(start, k - start);
            std::string upper = uppercased(piece);
            if (std::find(kKeyWords.begin(), kKeyWords.end(), upper) != kKeyWords.end())
                keys.push_back(std::move(upper));
            else
                plain.emplace_back(piece);
        }
        start = k + 1;
    }
    if (plain.empty()) return std::nullopt;
    if (plain.size() == 1) {
        attribute.name = plain[0];
    } else {
        attribute.type = plain[0];
        attribute.name = plain[1];
    }
    for (size_t i = 0; i < keys.size(); ++i) attribute.keys += (i > 0 ? "," : "") + keys[i];
    return attribute;
}

std::vector<std::string> GraphParser::memberRows(const std::vector<ERAttribute>& attributes) {
    size_t typeWidth = 0, nameWidth = 0;
    for (const auto& a : attributes) {
        typeWidth = std::max(typeWidth, graphemeCount(a.type));
        nameWidth = std::max(nameWidth, graphemeCount(a.name));
    }
    std::vector<std::string> rows;
    rows.reserve(attributes.size());
    for (const auto& a : attributes) {
        std::string row;
        if (typeWidth >= 1) row += a.type + std::string(typeWidth - graphemeCount(a.type), ' ') + "  ";
        row += a.name + std::string(nameWidth - graphemeCount(a.name), ' ');
        if (!a.keys.empty()) row += "  " + a.keys;
        rows.push_back(std::move(row));
    }
    return rows;
}

Diagram GraphParser::parse(const std::vector<std::string>& lines, DiagramKind kind,
                           LineReports* /*reports*/) {
    GraphState state;
    state.defaultShape = kind == DiagramKind::classDiagram ? NodeShape::classBox
                         : kind == DiagramKind::er         ? NodeShape::entity
                                                           : NodeShape::stateNode;
    chartlines::SkippedLines skipped;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string t = trim(lines[i]);
        if (skipped.skips(t)) continue;
        const std::string low = lowercased(t);
        if (startsWith(low, "classdiagram") || startsWith(low, "erdiagram") ||
            startsWith(low, "statediagram"))
            continue;
        if (startsWith(low, "direction ")) {
            state.direction = parseDirection(graphemeSubstr(t, 10));
            continue;
        }
        // «Order:::hot» is Order; the suffix only styles.
        if (kind != DiagramKind::state) t = state.styles.readClassSuffixes(t);
        if (kind == DiagramKind::classDiagram && startsWith(low, "class ")) {
            i = readClassBlock(lines, i, t, state);
            continue;
        }
        if (kind == DiagramKind::er) {
            if (const auto [name, alias] = entityName(t); alias && !contains(t, "{")) {
                GraphState::showName(state.node(state.ensureNode(name, NodeShape::entity)), *alias);
                continue;
            }
            if (contains(t, "{") && !contains(t, "--") && !contains(t, "..")) {
                i = readEntityBlock(lines, i, t, state);
                continue;
            }
            if (auto er = parseERRelationship(t)) {
                const std::string from = state.ensureNode(er->left, NodeShape::entity);
                const std::string to = state.ensureNode(er->right, NodeShape::entity);
                if (er->leftAlias) GraphState::showName(state.node(from), *er->leftAlias);
                if (er->rightAlias) GraphState::showName(state.node(to), *er->rightAlias);
                state.addEdge(from, to, std::move(er->label), er->line, ArrowKind::none);
                state.edges.back().tailCardinality = er->tailCardinality;
                state.edges.back().headCardinality = er->headCardinality;
                continue;
            }
        }
        if (kind == DiagramKind::classDiagram) {
            // «<<interface>> Shape» annotates Shape.
            if (auto name = annotation(t)) {
                const std::string owner = trim(t.substr(t.find(">>") + 2));
                if (!owner.empty())
                    state.node(state.ensureNode(owner, NodeShape::classBox)).stereotype = std::move(name);
                continue;
            }
            if (!isDecoration(t) && readMemberLine(t, state)) continue;
            if (readClassNote(t, i, state)) continue;
            // A namespace frames the classes first named inside it.
            if (startsWith(low, "namespace ") && t.back() == '{') {
                const std::string name = trim(std::string_view(t).substr(10, t.size() - 11));
                if (!name.empty()) state.composites.opened(name);
                continue;
            }
            if (t == "}" && !state.composites.open.empty()) {
                state.composites.closed();
                continue;
            }
        }
        if (kind == DiagramKind::state) {
            if (auto last = readStateNote(lines, i, t, state)) {
                i = *last;
                continue;
            }
            if (readPseudoStateKind(t, state) || state.styles.read(t)) continue;
            t = state.styles.readClassSuffixes(t);
        }
        if (auto relation = parseRelation(t)) {
            QuotedEnd fromEnd{relation->from, std::nullopt}, toEnd{relation->to, std::nullopt};
            RelationStyle style{EdgeLine::solid, ArrowKind::filled, ArrowKind::none};
            if (kind == DiagramKind::classDiagram) {
                fromEnd = splitTrailingQuoted(fromEnd.rest);
                toEnd = splitLeadingQuoted(toEnd.rest);
                style = classRelationStyle(relation->op);
            }
            auto end = [&](std::string_view text, bool start) {
                if (kind == DiagramKind::state && normalizeID(text) == "[*]") return state.pseudoState(start);
                return state.ensureNode(text, state.defaultShape);
            };
            const std::string from = end(fromEnd.rest, true);
            const std::string to = end(toEnd.rest, false);
            state.addEdge(from, to, std::move(relation->label), style.line, style.head);
            state.edges.back().tailArrow = style.tail;
            state.edges.back().tailLabel = nonEmpty(std::move(fromEnd.quoted));
            state.edges.back().headLabel = nonEmpty(std::move(toEnd.quoted));
            continue;
        }
        if (kind == DiagramKind::state && t == "}" && !state.composites.open.empty()) {
            state.composites.closed();
            continue;
        }
        if (kind == DiagramKind::state && t.size() >= 2 && t.find_first_not_of('-') == std::string::npos) {
            state.composites.divided();
            continue;
        }
        if (isDecoration(t)) continue;
        const std::string id = bareID(t, state);
        if (kind == DiagramKind::state && !id.empty() && t.back() == '{') state.composites.opened(id);
    }

    for (Node& node : state.nodes) {
        const auto found = state.attributes.find(node.id);
        if (found == state.attributes.end() || found->second.empty()) continue;
        node.members = memberRows(found->second);
        node.memberNotes.clear();
        for (const auto& a : found->second) node.memberNotes.push_back(a.comment);
    }

    Diagram diagram = Diagram::blank(kind, joinLines(lines));
    diagram.direction = state.direction;
    diagram.nodes = std::move(state.nodes);
    diagram.edges = std::move(state.edges);
    diagram.notes = std::move(state.notes);
    if (kind == DiagramKind::state) state.styles.sheet.apply(diagram.nodes);
    if (kind != DiagramKind::er) diagram.groups = state.composites.groups(diagram.nodes);
    return diagram;
}

} // namespace tarlo
