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
#include <unordered_set>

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
        "many\\(1\\)|many|one|0\\+|1\\+|1)";
    const std::string pattern = "^(.+?)\\s+" + std::string(kCard) + "\\s+(optionally to|to|--|\\.\\.)\\s+" +
                                std::string(kCard) + "\\s+(\\S.*)$";
    // Labels follow the first ":" and may hold the same words.
    const size_t colon = line.find(':');
    // One space between words: a long run of white space would make the pattern try each split.
    std::string head;
    for (char c : line.substr(0, colon))
        if (c != ' ' && c != '\t')
            head += c;
        else if (!head.empty() && head.back() != ' ')
            head += ' ';
    const std::string_view label = colon == std::string_view::npos ? std::string_view() : line.substr(colon);
    return RegexCache::replace(pattern, true, head,
                               [](const std::vector<std::string>& g) {
                                   auto mark = [](std::string word, bool left) {
                                       word = lowercased(word);
                                       if (word == "only one" || word == "one" || word == "1")
                                           return std::string("||");
                                       if (word == "zero or one" || word == "one or zero")
                                           return std::string(left ? "|o" : "o|");
                                       if (word.find("zero") != std::string::npos || word == "many(0)" ||
                                           word == "many" || word == "0+")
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

// The styling lines: «classDef hot fill:#f96», «style A,B fill:#fff», «A:::hot», and the class
// assignment «class A,B hot» (states and entities) or «cssClass "A,B" hot» (classes, whose «class»
// line declares one).
struct GraphStyles {
    NodeStyleSheet sheet;

    // Reads a styling line, reporting one that names no box or style; false when the line is
    // none.
    bool read(std::string_view line, DiagramKind kind, size_t i, LineReports* reports) {
        std::string missing;
        std::vector<std::string> undrawn;
        if (!sheet.readStylingLine(line, kind == DiagramKind::classDiagram ? "cssclass" : "class",
                                   &GraphParser::normalizeID, &missing, &undrawn))
            return false;
        if (!missing.empty()) reportUnread(reports, i, missing);
        for (std::string& what : undrawn) reportNotDrawn(reports, i, std::move(what));
        return true;
    }

    // «Moving:::hot» names box Moving and puts it in class hot; the line comes back without the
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
    LineReports* reports = nullptr;

    GraphStyles styles;
    std::unordered_map<std::string, std::string> groupLabels; // namespace -> the name its frame shows
    std::vector<size_t> braceOpens; // per open "{" of a namespace or composite: the frames it opened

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

constexpr std::string_view kAttributeExpected = "an attribute such as `string name PK \"comment\"`";

bool isKeyWord(std::string_view word) {
    return std::find(kKeyWords.begin(), kKeyWords.end(), uppercased(word)) != kKeyWords.end();
}

// The line, and the lines after it up to the one that closes a mark it leaves open (a backtick
// name, a quoted note), joined with line feeds; with the index of the last line taken. A mark no
// line closes within a few lines leaves the line alone.
std::pair<std::string, size_t> withContinuation(const std::vector<std::string>& lines, size_t i,
                                                std::string t, char mark) {
    constexpr size_t kMaxLines = 20;
    auto open = [mark](std::string_view s) { return std::count(s.begin(), s.end(), mark) % 2 == 1; };
    if (!open(t)) return {std::move(t), i};
    std::string joined = t;
    for (size_t j = i + 1; j < lines.size() && j <= i + kMaxLines; ++j) {
        joined += "\n" + trim(lines[j]);
        if (!open(joined)) return {std::move(joined), j};
    }
    return {std::move(t), i};
}

// The line without a trailing «%% comment» outside quotes.
std::string withoutTrailingComment(std::string t) {
    const size_t at = t.find("%%");
    if (at == std::string::npos || at == 0 || std::count(t.begin(), t.begin() + at, '"') % 2 == 1) return t;
    return trim(std::string_view(t).substr(0, at));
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
    const std::string name = trim(withoutAll(withoutAll(body, '{'), '}'));
    if (GraphParser::normalizeID(name).empty()) {
        reportUnread(state.reports, i, "a class name, such as `class Shape`");
        return i;
    }
    // «class C { +x }» holds its one member on the line.
    if (const size_t open = body.find('{'), close = body.rfind('}');
        open != std::string::npos && close != std::string::npos && close > open)
        if (std::string member = trim(std::string_view(body).substr(open + 1, close - open - 1));
            !member.empty())
            members.push_back(std::move(member));
    if (contains(body, "{") && !contains(body, "}")) {
        while (++i < lines.size()) {
            std::string member = trim(lines[i]);
            if (startsWith(member, "}")) break;
            if (auto annotated = annotation(member); annotated && member.ends_with(">>"))
                stereotype = std::move(annotated);
            else if (!member.empty())
                members.push_back(std::move(member));
        }
    }
    Node& node = state.node(state.ensureNode(name, NodeShape::classBox));
    node.members.insert(node.members.end(), members.begin(), members.end());
    if (stereotype) node.stereotype = std::move(stereotype);
    return i;
}

// The attributes of «E { string name PK "its name" int age }», one text each: a type and a name,
// then any keys and a quoted comment.
std::vector<std::string> attributesOnOneLine(std::string_view inner) {
    std::vector<std::string> attributes;
    std::string current;
    int plainWords = 0;
    auto finish = [&] {
        if (!current.empty()) attributes.push_back(trim(current));
        current.clear();
        plainWords = 0;
    };
    size_t k = 0;
    while (k < inner.size()) {
        if (inner[k] == ' ' || inner[k] == '\t') {
            ++k;
            continue;
        }
        size_t end = k;
        if (inner[k] == '"') {
            end = inner.find('"', k + 1);
            end = end == std::string_view::npos ? inner.size() : end + 1;
        } else {
            // Inside parentheses a space belongs to a type such as numeric(12, 2).
            for (int depth = 0;
                 end < inner.size() && (depth > 0 || (inner[end] != ' ' && inner[end] != '\t')); ++end)
                depth += inner[end] == '(' ? 1 : inner[end] == ')' ? -1 : 0;
        }
        const std::string_view token = inner.substr(k, end - k);
        k = end;
        bool key = true;
        for (std::string_view piece : split(token, ','))
            if (!piece.empty() && !isKeyWord(piece)) key = false;
        if (token.front() != '"' && !key && plainWords++ == 2) {
            finish();
            plainWords = 1;
        }
        current += " " + std::string(token);
        if (token.front() == '"') finish();
    }
    finish();
    return attributes;
}

// Reads an "ENTITY {" block, or «ENTITY { type name ... }» on one line; returns the index of the
// last line it consumed.
size_t readEntityBlock(const std::vector<std::string>& lines, size_t i, std::string_view t,
                       GraphState& state) {
    const size_t open = t.find('{');
    const auto [name, alias] = entityName(t.substr(0, open));
    if (GraphParser::normalizeID(name).empty()) {
        reportUnread(state.reports, i, "an entity name before `{`");
        return i;
    }
    const std::string id = state.ensureNode(name, NodeShape::entity);
    if (alias) GraphState::showName(state.node(id), *alias);
    auto& collected = state.attributes[id];
    auto add = [&](std::string_view text, size_t line) {
        if (auto attribute = GraphParser::parseERAttribute(text))
            collected.push_back(std::move(*attribute));
        else
            reportUnread(state.reports, line, std::string(kAttributeExpected));
    };
    const size_t close = t.rfind('}');
    const std::string_view first =
        t.substr(open + 1, close == std::string_view::npos ? close : close - open - 1);
    for (const std::string& attribute : attributesOnOneLine(first)) add(attribute, i);
    if (close != std::string_view::npos) return i;
    while (++i < lines.size()) {
        const std::string line = trim(lines[i]);
        if (startsWith(line, "}")) break;
        if (line.empty() || startsWith(line, "%%")) continue;
        add(line, i);
    }
    return i;
}

void addNote(GraphState& state, std::optional<std::string> target, NotePlacement placement, std::string text,
             size_t line) {
    Note note;
    if (target) note.nodeIDs = {state.ensureNode(*target, state.defaultShape)};
    note.placement = placement;
    note.id = "note:" + std::string(rawValue(placement)) + ":" + (target ? note.nodeIDs[0] : std::string()) +
              ":" + std::to_string(line + 1);
    note.text = std::move(text);
    state.notes.push_back(std::move(note));
}

// A note's text: "\n" and "<br/>" break its lines.
std::string noteText(std::string_view text) {
    return cleanLabel(RegexCache::replace(
        "\\\\n", false, trim(text), [](const std::vector<std::string>&) { return std::string("<br/>"); }));
}

// The text between the first pair of double quotes, and what follows the closing one; nothing
// without a closing quote.
std::optional<std::pair<std::string_view, std::string_view>> quotedText(std::string_view s) {
    const size_t open = s.find('"');
    const size_t close = open == std::string_view::npos ? open : s.find('"', open + 1);
    if (close == std::string_view::npos) return std::nullopt;
    return std::pair{s.substr(open + 1, close - open - 1), s.substr(close + 1)};
}

// A state's note: «note right of X : text», «note left of X» with its lines up to «end note»,
// or «note "text" as N» standing alone. Returns the last line read, or nothing when the line is
// no note.
std::optional<size_t> readStateNote(const std::vector<std::string>& lines, size_t i, std::string_view t,
                                    GraphState& state) {
    const std::string low = lowercased(t);
    if (low != "note" && !startsWith(low, "note ")) return std::nullopt;
    NotePlacement placement = NotePlacement::rightOf;
    std::string_view rest;
    if (startsWith(low, "note right of "))
        rest = t.substr(14);
    else if (startsWith(low, "note left of "))
        placement = NotePlacement::leftOf, rest = t.substr(13);
    else if (auto quoted = quotedText(t.substr(4));
             quoted && startsWith(lowercased(trim(quoted->second)), "as ")) {
        addNote(state, std::nullopt, NotePlacement::over, noteText(quoted->first), i);
        return i;
    } else {
        reportUnread(state.reports, i, "a note such as `note right of A : text`");
        return i;
    }
    const size_t first = i;
    const size_t colon = rest.find(':');
    std::string text;
    if (colon != std::string_view::npos) {
        text = noteText(rest.substr(colon + 1));
    } else {
        std::vector<std::string> body;
        while (++i < lines.size()) {
            std::string line = trim(lines[i]);
            if (lowercased(line) == "end note") break;
            body.push_back(std::move(line));
        }
        // Without its end the note would swallow the lines after it.
        if (i == lines.size()) {
            reportUnread(state.reports, first, "`end note` after the note's lines");
            return first;
        }
        text = cleanLabel(joinLines(body));
    }
    const std::string target = GraphParser::normalizeID(rest.substr(0, colon));
    if (target.empty() || target == "[*]")
        reportUnread(state.reports, first,
                     "a state the note stands beside, such as `note right of A : text`");
    else
        addNote(state, target, placement, std::move(text), first);
    return i;
}

// A class's note: «note for X "text"» beside class X, or «note "text"» standing alone; the
// quoted text may run over lines. Returns the last line read, or nothing when the line is no note.
std::optional<size_t> readClassNote(const std::vector<std::string>& lines, size_t i, std::string_view line,
                                    GraphState& state) {
    const std::string low = lowercased(line.substr(0, 9));
    if (low != "note" && !startsWith(low, "note ")) return std::nullopt;
    const auto [t, last] = withContinuation(lines, i, std::string(line), '"');
    const bool forClass = startsWith(low, "note for ");
    const std::string_view rest = std::string_view(t).substr(forClass ? 9 : 4);
    const auto quoted = quotedText(rest);
    const std::string target = GraphParser::normalizeID(rest.substr(0, rest.find('"')));
    if (!quoted || (forClass && target.empty()) ||
        (!forClass && !trim(rest.substr(0, rest.find('"'))).empty())) {
        reportUnread(state.reports, i, "a note such as `note for A \"text\"` or `note \"text\"`");
        return i;
    }
    if (!forClass) {
        addNote(state, std::nullopt, NotePlacement::over, noteText(quoted->first), i);
        return last;
    }
    // «note for Order» names the class declared as «Order~T~» as well.
    std::string id = target;
    if (!state.nodeIndex.contains(id))
        for (const Node& n : state.nodes)
            if (startsWith(n.id, target + "~")) {
                id = n.id;
                break;
            }
    addNote(state, id, NotePlacement::rightOf, noteText(quoted->first), i);
    return last;
}

// «state f <<fork>>» or «state f [[fork]]», «join» and «choice» name pseudo-states drawn as a
// bar or a small diamond without a label; another stereotype leaves a plain state and is not
// drawn.
bool readPseudoStateKind(std::string_view t, size_t i, GraphState& state) {
    if (!startsWith(lowercased(t), "state ")) return false;
    size_t open = t.find("<<");
    if (open == std::string_view::npos) open = t.find("[[");
    if (open == std::string_view::npos) return false;
    const std::string id = GraphParser::normalizeID(t.substr(6, open - 6));
    if (id.empty() || id == "[*]") return false;
    const std::string written = trim(t.substr(open));
    const std::string kind = lowercased(std::string_view(written).substr(2, written.size() - 4));
    const bool closed = written.size() >= 4 && written.ends_with(t[open] == '<' ? ">>" : "]]");
    const NodeShape shape = kind == "fork" || kind == "join" ? NodeShape::bar
                            : kind == "choice"               ? NodeShape::diamond
                                                             : NodeShape::stateNode;
    Node& node = state.node(state.ensureNode(id, shape));
    if (!closed || shape == NodeShape::stateNode) {
        reportNotDrawn(state.reports, i, "`" + written + "` is read; Tarlo draws fork, join and choice");
        return true;
    }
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
    return QuotedAlias{trim(std::string_view(rest).substr(3)),
                       cleanLabel(std::string(s.substr(1, close - 1)))};
}

// A state's descriptions stand under its name, one line each, in a compartment of their own.
void describe(GraphState& state, const std::string& id, std::string text) {
    Node& node = state.node(id);
    node.caption = node.caption && !node.caption->empty() ? *node.caption + "\n" + text : std::move(text);
}

// A line naming one box: «Idle», «state Idle», «"Line Item"», «state "Long name" as Idle», and
// for states the same ending in "{" to open a composite. The box's id; nothing when the line
// holds more than a name.
std::optional<std::string> bareID(std::string_view t, GraphState& state) {
    const bool stateLine = state.defaultShape == NodeShape::stateNode && startsWith(t, "state ");
    std::string s = stateLine ? trim(t.substr(6)) : std::string(t);
    std::optional<std::string> name;
    if (auto alias = aliasOfQuotedName(s)) s = std::move(alias->id), name = std::move(alias->name);
    if (!s.empty() && s.back() == '{') s = trim(std::string_view(s).substr(0, s.size() - 1));
    if (GraphParser::normalizeID(s).empty() ||
        (!quotedName(s) && s.find_first_of(" \t") != std::string::npos))
        return std::nullopt;
    const std::string id = state.ensureNode(s, state.defaultShape);
    if (name && !name->empty() && id != "[*]") state.node(id).label = std::move(*name);
    return id;
}

// «S1 : text», «S1: text» or «state S1 : text»: state S1, described by text.
bool readStateDescription(std::string_view t, GraphState& state) {
    const std::string_view s = startsWith(t, "state ") ? t.substr(6) : t;
    const size_t colon = s.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string owner = trim(s.substr(0, colon));
    if (owner.empty() || owner == "[*]" ||
        (!quotedName(owner) && owner.find_first_of(" \t") != std::string::npos))
        return false;
    const std::string id = state.ensureNode(owner, state.defaultShape);
    if (std::string text = cleanLabel(trim(s.substr(colon + 1))); !text.empty())
        describe(state, id, std::move(text));
    return true;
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

// «Animal : +int age» adds a member to Animal; the class part is one name (a labelled relation
// has an operator there), plain or in backticks. «Animal:::style» only names the class.
bool readMemberLine(std::string_view t, GraphState& state) {
    const size_t colon = t.find(':');
    if (colon == std::string_view::npos) return false;
    const std::string owner = trim(t.substr(0, colon));
    if (owner.empty() || (!quotedName(owner) && owner.find_first_of(" \t") != std::string::npos) ||
        firstMatch(GraphParser::relationOperators(), owner))
        return false;
    const std::string id = state.ensureNode(owner, NodeShape::classBox);
    const std::string_view rest = t.substr(colon + 1);
    std::string member = trim(rest);
    if (!member.empty() && !startsWith(rest, "::")) state.node(id).members.push_back(std::move(member));
    return true;
}

// «link C "url" "tip"», «click C href "url" "tip"», «callback C "fn" "tip"» and «click C call
// fn()»: an http(s) link becomes the class's link; a callback, or a link elsewhere, is read and
// not drawn. False when the line is none of these.
bool readInteraction(std::string_view t, size_t i, GraphState& state) {
    const size_t space = t.find_first_of(" \t");
    const std::string word = lowercased(t.substr(0, space));
    if (word != "link" && word != "click" && word != "callback") return false;
    std::string_view rest = space == std::string_view::npos ? std::string_view() : t.substr(space);
    rest = rest.substr(std::min(rest.size(), rest.find_first_not_of(" \t")));
    const size_t idEnd = std::min(rest.size(), rest.find_first_of(" \t"));
    const std::string id = state.sameClass(GraphParser::normalizeID(rest.substr(0, idEnd)));
    std::string after = trim(rest.substr(idEnd));
    bool link = word == "link";
    if (word == "click") {
        const std::string how = lowercased(after.substr(0, after.find_first_of(" \t")));
        link = how == "href" || startsWith(after, "\"");
        if (how == "href" || how == "call") after = trim(std::string_view(after).substr(how.size()));
    }
    if (id.empty() || after.empty()) {
        reportUnread(state.reports, i,
                     "a class and its target, such as `" + word + " Shape \"https://example.com\"`");
        return true;
    }
    if (!link) {
        reportNotDrawn(state.reports, i, "`" + word + "` is read; Tarlo does not draw interactions");
        return true;
    }
    const auto url = quotedText(after);
    const std::string target = url ? std::string(url->first) : after.substr(0, after.find_first_of(" \t"));
    if (!startsWith(lowercased(target), "http://") && !startsWith(lowercased(target), "https://")) {
        reportNotDrawn(state.reports, i, "`" + word + "` is read; Tarlo draws only http(s) links");
        return true;
    }
    if (!state.nodeIndex.contains(id)) {
        reportUnread(state.reports, i, "a class declared before its link");
        return true;
    }
    Hint hint;
    hint.target = target;
    if (url)
        if (auto tip = quotedText(url->second); tip && !trim(tip->first).empty())
            hint.title = trim(tip->first);
    state.node(id).hint = std::move(hint);
    return true;
}

// «namespace Shapes {», «namespace Auth["Authentication"] {» or «namespace A.B {»: the classes
// first named inside are drawn in its frame; a dotted name nests a frame per part.
void readNamespace(std::string_view t, size_t i, GraphState& state) {
    std::string_view rest = t.substr(std::min<size_t>(t.size(), 10));
    const std::string body = trim(rest);
    const auto [name, label] =
        entityName(std::string_view(body).substr(0, body.empty() ? 0 : body.size() - 1));
    if (body.empty() || body.back() != '{' || name.empty() ||
        name.find_first_of(" \t") != std::string::npos) {
        reportUnread(state.reports, i, "a namespace name and `{`, such as `namespace Shapes {`");
        return;
    }
    std::string path;
    size_t opened = 0;
    for (std::string_view part : split(name, '.')) {
        if (part.empty()) continue;
        path += (path.empty() ? "" : ".") + std::string(part);
        state.composites.declared(path);
        state.composites.opened(path);
        state.groupLabels.try_emplace(path, part);
        ++opened;
    }
    if (label) state.groupLabels[path] = *label;
    state.braceOpens.push_back(opened);
}

// The relation or transition of a line, drawn; false when the line holds none.
bool readRelation(std::string_view t, DiagramKind kind, GraphState& state) {
    auto relation = GraphParser::parseRelation(t);
    if (!relation) return false;
    QuotedEnd fromEnd{relation->from, std::nullopt}, toEnd{relation->to, std::nullopt};
    RelationStyle style{EdgeLine::solid, ArrowKind::filled, ArrowKind::none};
    if (kind == DiagramKind::classDiagram) {
        fromEnd = splitTrailingQuoted(fromEnd.rest);
        toEnd = splitLeadingQuoted(toEnd.rest);
        style = classRelationStyle(relation->op);
    }
    auto end = [&](std::string_view text, bool start) {
        if (kind == DiagramKind::state && GraphParser::normalizeID(text) == "[*]")
            return state.pseudoState(start);
        return state.ensureNode(text, state.defaultShape);
    };
    const std::string from = end(fromEnd.rest, true);
    const std::string to = end(toEnd.rest, false);
    state.addEdge(from, to, std::move(relation->label), style.line, style.head);
    state.edges.back().tailArrow = style.tail;
    state.edges.back().tailLabel = nonEmpty(std::move(fromEnd.quoted));
    state.edges.back().headLabel = nonEmpty(std::move(toEnd.quoted));
    return true;
}

// Lines every kind reads alike: a direction, styling and a closing brace.
bool readCommonLine(std::string_view t, size_t i, DiagramKind kind, GraphState& state) {
    const std::string low = lowercased(t.substr(0, 10));
    if (low == "direction" || startsWith(low, "direction ")) {
        const std::string value = uppercased(trim(t.substr(9)));
        static constexpr std::array<std::string_view, 5> kDirections = {"TB", "TD", "BT", "LR", "RL"};
        if (std::find(kDirections.begin(), kDirections.end(), value) == kDirections.end())
            reportUnread(state.reports, i, "a direction: `TB`, `BT`, `LR` or `RL`");
        else if (!state.composites.open.empty())
            reportNotDrawn(state.reports, i,
                           "`direction` inside a " +
                               std::string(kind == DiagramKind::state ? "composite state" : "namespace") +
                               " is read; Tarlo lays it out in the diagram's direction");
        else
            state.direction = parseDirection(value);
        return true;
    }
    if (state.styles.read(t, kind, i, state.reports)) return true;
    if (t != "}") return false;
    if (state.braceOpens.empty()) {
        reportUnread(state.reports, i, "a `}` that closes an open block");
        return true;
    }
    for (size_t k = 0; k < state.braceOpens.back(); ++k) state.composites.closed();
    state.braceOpens.pop_back();
    return true;
}

bool readClassLine(const std::vector<std::string>& lines, size_t& i, std::string_view t, GraphState& state) {
    if (auto last = readClassNote(lines, i, t, state)) {
        i = *last;
        return true;
    }
    if (readInteraction(t, i, state)) return true;
    const std::string low = lowercased(t.substr(0, 10));
    if (low == "namespace" || startsWith(low, "namespace ")) {
        readNamespace(t, i, state);
        return true;
    }
    // «Order:::hot» is Order; the suffix only styles.
    const std::string line = state.styles.readClassSuffixes(t);
    if (startsWith(low, "class ")) {
        i = readClassBlock(lines, i, line, state);
        return true;
    }
    // «<<interface>> Shape» annotates Shape.
    if (auto name = annotation(line)) {
        const std::string owner = trim(std::string_view(line).substr(line.find(">>") + 2));
        if (owner.empty())
            reportUnread(state.reports, i, "a class after the annotation, such as `<<interface>> Shape`");
        else
            state.node(state.ensureNode(owner, NodeShape::classBox)).stereotype = std::move(name);
        return true;
    }
    return readMemberLine(line, state) || readRelation(line, DiagramKind::classDiagram, state) ||
           bareID(line, state);
}

bool readERLine(const std::vector<std::string>& lines, size_t& i, std::string_view t, GraphState& state) {
    const std::string line = state.styles.readClassSuffixes(t);
    if (const auto [name, alias] = entityName(line); alias && !contains(line, "{")) {
        GraphState::showName(state.node(state.ensureNode(name, NodeShape::entity)), *alias);
        return true;
    }
    if (contains(line, "{") && !contains(line, "--") && !contains(line, "..")) {
        i = readEntityBlock(lines, i, line, state);
        return true;
    }
    if (auto er = GraphParser::parseERRelationship(line)) {
        if (!contains(line, ":")) {
            reportUnread(state.reports, i,
                         "`:` and a label after the relationship, such as `A ||--o{ B : places`");
            return true;
        }
        const std::string from = state.ensureNode(er->left, NodeShape::entity);
        const std::string to = state.ensureNode(er->right, NodeShape::entity);
        if (er->leftAlias) GraphState::showName(state.node(from), *er->leftAlias);
        if (er->rightAlias) GraphState::showName(state.node(to), *er->rightAlias);
        state.addEdge(from, to, std::move(er->label), er->line, ArrowKind::none);
        state.edges.back().tailCardinality = er->tailCardinality;
        state.edges.back().headCardinality = er->headCardinality;
        return true;
    }
    return readRelation(line, DiagramKind::er, state) || bareID(line, state);
}

bool readStateLine(const std::vector<std::string>& lines, size_t& i, std::string_view t, GraphState& state) {
    if (auto last = readStateNote(lines, i, t, state)) {
        i = *last;
        return true;
    }
    if (readPseudoStateKind(t, i, state)) return true;
    const std::string line = state.styles.readClassSuffixes(t);
    if (readRelation(line, DiagramKind::state, state) || readStateDescription(line, state)) return true;
    if (line.size() >= 2 && line.find_first_not_of('-') == std::string::npos) {
        if (state.composites.open.empty())
            reportUnread(state.reports, i, "`--` inside a composite state, where it divides regions");
        else
            state.composites.divided();
        return true;
    }
    const auto id = bareID(line, state);
    if (!id || *id == "[*]" || !startsWith(line, "state ")) return id.has_value();
    // «state Busy {» opens Busy, as does «state Busy» with the "{" on the next line.
    size_t brace = i;
    if (line.back() != '{') {
        while (++brace < lines.size() && isSkippable(trim(lines[brace]))) {}
        if (brace >= lines.size() || trim(lines[brace]) != "{") return true;
    }
    state.composites.opened(*id);
    state.braceOpens.push_back(1);
    i = brace;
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
        std::replace(name->begin(), name->end(), '\n', ' ');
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

Diagram GraphParser::parse(const std::vector<std::string>& lines, DiagramKind kind, LineReports* reports) {
    GraphState state;
    state.reports = reports;
    state.defaultShape = kind == DiagramKind::classDiagram ? NodeShape::classBox
                         : kind == DiagramKind::er         ? NodeShape::entity
                                                           : NodeShape::stateNode;
    const std::string expected =
        kind == DiagramKind::classDiagram
            ? "a class, a member such as `A : +int x`, or a relation such as `A <|-- B`"
        : kind == DiagramKind::er
            ? "an entity, attributes such as `A { string name }`, or a relationship such as `A ||--o{ B : "
              "label`"
            : "a state, a description such as `A : text`, or a transition such as `A --> B`";
    chartlines::SkippedLines skipped;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string t = trim(lines[i]);
        if (skipped.skips(t)) continue;
        t = withoutTrailingComment(std::move(t));
        const std::string low = lowercased(t.substr(0, 12));
        if (startsWith(low, "classdiagram") || startsWith(low, "erdiagram") ||
            startsWith(low, "statediagram"))
            continue;
        // A class name in backticks may run over lines.
        size_t last = i;
        if (kind == DiagramKind::classDiagram && (startsWith(t, "`") || startsWith(low, "class `")))
            std::tie(t, last) = withContinuation(lines, i, std::move(t), '`');
        const size_t first = i;
        const bool read = readCommonLine(t, i, kind, state) ||
                          (kind == DiagramKind::classDiagram ? readClassLine(lines, i, t, state)
                           : kind == DiagramKind::er         ? readERLine(lines, i, t, state)
                                                             : readStateLine(lines, i, t, state));
        i = std::max(i, last);
        for (size_t line = first; !read && line <= i; ++line) reportUnread(reports, line, expected);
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
    state.styles.sheet.apply(diagram.nodes);
    if (kind != DiagramKind::er) diagram.groups = state.composites.groups(diagram.nodes);
    for (Group& group : diagram.groups)
        if (auto label = state.groupLabels.find(group.id); label != state.groupLabels.end())
            group.label = label->second;
    return diagram;
}

} // namespace tarlo
