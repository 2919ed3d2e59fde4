/*
 * Turns the lines of a C4 body into a Diagram. Apart from the header, lone braces and titles, a
 * line is read as a call, its arguments are bound to parameter names, and the call is tried as a
 * box, a frame and a relation. C4State carries what later lines depend on: the frames still open
 * and the positions of boxes, frames and relations already read. Style updates are collected on
 * the way and applied after the last line, and then relation ends that name nothing get boxes. A
 * line that cannot be read is reported and reading goes on.
 */
#include "engine/parse/C4Parser.h"

#include <algorithm>
#include <cctype>
#include <optional>
#include <span>
#include <unordered_map>
#include <utility>

#include "engine/parse/ChartLines.h"
#include "engine/parse/NodeEdgeSyntax.h"

namespace tarlo {

using namespace chartlines;

namespace {

// The parameters of each statement in order, as C4 names them; the first ones are required.
using Parameters = std::span<const std::string_view>;
// The order decides which parameter an unnamed argument fills, and the spelling is the key under
// which Bound stores the value, so a lookup has to use exactly the same letters and case.
constexpr std::string_view kElementParameters[] = {"alias", "label", "descr", "sprite", "tags", "link"};
constexpr std::string_view kTechnicalParameters[] = {"alias",  "label", "techn", "descr",
                                                     "sprite", "tags",  "link"};
constexpr std::string_view kBoundaryParameters[] = {"alias", "label", "type", "tags", "link"};
constexpr std::string_view kNamedBoundaryParameters[] = {"alias", "label", "tags", "link"};
constexpr std::string_view kDeploymentParameters[] = {"alias",  "label", "type", "descr",
                                                      "sprite", "tags",  "link"};
constexpr std::string_view kRelParameters[] = {"from",  "to",     "label", "techn",
                                               "descr", "sprite", "tags",  "link"};
constexpr std::string_view kRelIndexParameters[] = {"index", "from",   "to",   "label", "techn",
                                                    "descr", "sprite", "tags", "link"};
constexpr std::string_view kElementStyleParameters[] = {
    "elementName", "bgColor", "fontColor", "borderColor", "shadowing",
    "shape",       "sprite",  "techn",     "legendText",  "legendSprite"};
constexpr std::string_view kRelStyleParameters[] = {"from",      "to",      "textColor",
                                                    "lineColor", "offsetX", "offsetY"};
constexpr std::string_view kLayoutParameters[] = {"c4ShapeInRow", "c4BoundaryInRow"};

// What a box is, as its keyword names it: the family, a database or queue form, external or not.
struct ElementKind {
    std::string_view family; // lower-cased: person, system, container, component
    // A view into the keyword given to elementKind, so that string has to outlive the kind.
    std::string_view form;   // "", "db" or "queue"
    bool external = false;
};

// Takes off the external suffix first, then needs the rest to be a family followed by nothing or
// by a known form. `systemdb_ext` gives system, "db", external. `system_boundary` leaves
// "_boundary", which is no form, so it is refused here and stays free for readFrame; `persondb` is
// refused because a person has no forms.
std::optional<ElementKind> elementKind(std::string_view low) {
    ElementKind kind;
    if (endsWith(low, "_ext")) {
        kind.external = true;
        low.remove_suffix(4);
    }
    for (std::string_view family : {"person", "system", "container", "component"}) {
        if (!startsWith(low, family)) continue;
        const std::string_view form = low.substr(family.size());
        if (form.empty() || (family != "person" && (form == "db" || form == "queue")))
            return ElementKind{family, form, kind.external};
    }
    return std::nullopt;
}

// The fill each family is drawn in, its external form in grey.
std::string_view fillOf(const ElementKind& kind) {
    static const std::unordered_map<std::string_view, std::pair<std::string_view, std::string_view>> fills = {
        {"person", {"#08427B", "#686868"}},
        {"system", {"#1168BD", "#999999"}},
        {"container", {"#438DD5", "#B3B3B3"}},
        {"component", {"#85BBF0", "#CCCCCC"}},
    };
    // at throws for a family without an entry, so a family added to elementKind needs its colours
    // here too.
    const auto& [own, external] = fills.at(kind.family);
    return kind.external ? external : own;
}

// The «type» line of a box: "person", "external_system_db" and so on.
std::string typeLine(const ElementKind& kind) {
    // An external container queue reads "external_container_queue".
    std::string type = kind.external ? "external_" : "";
    type += kind.family;
    if (!kind.form.empty()) type += "_" + std::string(kind.form);
    return type;
}

NodeShape shapeOf(const ElementKind& kind) {
    // The family is tested first because a person never has a form; the other families differ in
    // shape only by form.
    if (kind.family == "person") return NodeShape::person;
    if (kind.form == "db") return NodeShape::cylinder;
    return kind.form == "queue" ? NodeShape::horizontalCylinder : NodeShape::rounded;
}

// The frames: the type line each keyword shows when none is given, and its parameters.
struct FrameKind {
    std::string_view keyword; // lower-cased
    // Empty when the keyword implies no type; the frame then shows one only if the call gives it.
    std::string_view type;
    Parameters parameters;
};
constexpr FrameKind kFrameKinds[] = {
    {"boundary", "", kBoundaryParameters},
    {"enterprise_boundary", "enterprise", kNamedBoundaryParameters},
    {"system_boundary", "system", kNamedBoundaryParameters},
    {"container_boundary", "container", kNamedBoundaryParameters},
    {"deployment_node", "", kDeploymentParameters},
    {"node", "", kDeploymentParameters},
    {"node_l", "", kDeploymentParameters},
    {"node_r", "", kDeploymentParameters},
};

// A relation keyword: whether it is drawn with its ends swapped (its target placed before its
// source), with heads at both ends, or with the head at its source.
struct RelKind {
    // The flags are filled by position in the table below, so their order matters there.
    std::string_view keyword; // lower-cased
    bool reversed = false, both = false, back = false;
    bool sideways = false; // asks for the ends side by side, which the top-down layout does not keep
};
constexpr RelKind kRelKinds[] = {
    {"rel"},
    {"birel", false, true},
    {"rel_d"},
    {"rel_down"},
    {"rel_u", true},
    {"rel_up", true},
    {"rel_r", false, false, false, true},
    {"rel_right", false, false, false, true},
    {"rel_l", true, false, false, true},
    {"rel_left", true, false, false, true},
    {"rel_back", false, false, true},
    {"relindex"},
};

// Statements C4 knows and this drawing does not place or show.
constexpr std::string_view kUndrawnCalls[] = {"lay_u",         "lay_up",    "lay_d",          "lay_down",
                                              "lay_l",         "lay_left",  "lay_r",          "lay_right",
                                              "addelementtag", "addreltag", "addboundarytag", "show_legend"};

// A call `Name(arguments)`, then perhaps the `{` that opens its frame.
struct Call {
    std::string name; // lower-cased
    std::vector<C4Parser::Argument> arguments;
    bool opens = false;
};

// Splits one trimmed line into name, arguments and brace. In `System_Boundary(b, "Bank (main)") {`
// the parenthesis inside the quotes is passed over, the one after them closes the call, and the
// `{` sets opens. Anything else after the closing parenthesis means the line is not a call.
std::optional<Call> readCall(std::string_view t) {
    const size_t open = t.find('(');
    if (open == std::string_view::npos || open == 0) return std::nullopt;
    const std::string name = trim(t.substr(0, open));
    // The cast keeps bytes above 127 from reaching isalnum as negative values, for which its
    // behaviour is undefined.
    if (!std::all_of(name.begin(), name.end(), [](char c) { return std::isalnum(uint8_t(c)) || c == '_'; }))
        return std::nullopt;
    // The closing parenthesis is the last one outside quotes.
    bool quoted = false;
    // Overwritten at each unquoted `)`, so the last one wins and an unquoted argument may hold
    // parentheses itself, as in `Rel(a, b, uses (fast))`.
    size_t close = std::string_view::npos;
    for (size_t i = open + 1; i < t.size(); ++i)
        if (t[i] == '"')
            quoted = !quoted;
        else if (t[i] == ')' && !quoted)
            close = i;
    if (close == std::string_view::npos) return std::nullopt;
    const std::string after = trim(t.substr(close + 1));
    if (!after.empty() && after != "{") return std::nullopt;
    auto args = C4Parser::arguments(t.substr(open + 1, close - open - 1));
    if (!args) return std::nullopt;
    return Call{lowercased(name), std::move(*args), after == "{"};
}

// A call's arguments by parameter name; what matches no parameter is kept apart.
struct Bound {
    std::unordered_map<std::string, std::string> values;
    std::vector<std::string> unknown;

    // An empty value counts as missing, so `Rel(a, b, , "HTTPS")` has a technology and no label,
    // and an alias written as nothing fails the same test as an absent one.
    std::optional<std::string> get(std::string_view name) const {
        const auto found = values.find(std::string(name));
        if (found == values.end() || found->second.empty()) return std::nullopt;
        return found->second;
    }
};

// Unnamed arguments fill the parameters from left to right, and named ones do not move that
// position. `Person(user, $descr="Buys", "User")` therefore binds user to alias, Buys to descr and
// User to label. When two arguments reach the same parameter the later one stays.
Bound bindArguments(const std::vector<C4Parser::Argument>& args, Parameters parameters) {
    Bound bound;
    size_t next = 0;
    for (const C4Parser::Argument& arg : args) {
        if (arg.name.empty()) {
            // Values beyond the last parameter are kept for the report, except empty ones, such as
            // a trailing comma leaves.
            if (next < parameters.size())
                bound.values[std::string(parameters[next++])] = arg.value;
            else if (!arg.value.empty())
                bound.unknown.push_back("`" + arg.value + "`");
            continue;
        }
        // Names match in any case but are stored in the table's spelling, so `$BGCOLOR` is found
        // as bgColor.
        const auto named = std::find_if(parameters.begin(), parameters.end(), [&](std::string_view p) {
            return lowercased(p) == lowercased(arg.name);
        });
        if (named != parameters.end())
            bound.values[std::string(*named)] = arg.value;
        else
            bound.unknown.push_back("`$" + arg.name + "`");
    }
    return bound;
}

// What the readers share during one parse. The maps hold positions in the diagram's vectors
// instead of pointers, because those vectors grow while lines are read and would leave pointers
// dangling.
struct C4State {
    Diagram& diagram;
    LineReports* reports;
    std::unordered_map<std::string, size_t> nodeIndex, groupIndex;
    // Each alias here is already a key of groupIndex, since readFrame registers a frame before its
    // brace can open it.
    std::vector<std::string> open;            // the frames whose braces are open, innermost last
    std::optional<std::string> awaitingBrace; // a frame whose `{` may follow on the next line
    std::unordered_map<std::string, std::vector<size_t>> relations; // "from\0to" as written
    bool dynamic = false;

    // The alias of the innermost open frame, or nothing at the outer level.
    std::optional<std::string> parent() const {
        return open.empty() ? std::nullopt : std::optional<std::string>(open.back());
    }

    // Says which read arguments are not drawn: those listed and those matching no parameter.
    void reportUndrawn(size_t line, const Bound& bound, std::initializer_list<std::string_view> undrawn) {
        // Starts from the arguments that fit no parameter and adds the listed ones that have a
        // value. In `Person(u, "U", "", "", "v1")` the fifth argument is tags, so the message
        // names `$tags` even though it was written by position.
        std::vector<std::string> names = bound.unknown;
        for (std::string_view name : undrawn)
            if (bound.get(name)) names.push_back("`$" + std::string(name) + "`");
        if (names.empty()) return;
        std::string list;
        for (size_t i = 0; i < names.size(); ++i) list += (i ? ", " : "") + names[i];
        reportNotDrawn(reports, line, list + (names.size() == 1 ? " is" : " are") + " read and not drawn");
    }
};

// A box's texts: the «type» line, the name, then the technology and description below it.
void setTexts(Node& node, const std::string& type, const std::string& name, const Bound& bound) {
    // The escapes are the guillemets around the type. `Container(api, "API", "Go", "Serves data")`
    // gets the label «container» over API, and the caption [Go] over Serves data.
    node.label = "\u00ab" + type + "\u00bb\n" + name;
    std::string caption;
    if (auto techn = bound.get("techn")) caption = "[" + cleanLabel(*techn) + "]";
    if (auto descr = bound.get("descr")) caption += (caption.empty() ? "" : "\n") + cleanLabel(*descr);
    if (!caption.empty()) node.caption = caption;
}

// The result says whether the keyword belongs to this reader, not whether a box was made: a
// missing alias is reported and still returns true, so that no other reader tries the line.
// readFrame and readRel follow the same rule.
bool readElement(const Call& call, size_t line, C4State& s) {
    const auto kind = elementKind(call.name);
    if (!kind) return false;
    // People and systems have no technology, so their third argument is the description, while for
    // containers and components it is the technology and the description comes fourth.
    const Bound bound = bindArguments(call.arguments, kind->family == "person" || kind->family == "system"
                                                          ? Parameters(kElementParameters)
                                                          : kTechnicalParameters);
    const auto alias = bound.get("alias");
    if (!alias) {
        reportUnread(s.reports, line, "an alias and a label, as in `Person(user, \"User\")`");
        return true;
    }
    Node node = Node::make(*alias, std::nullopt, shapeOf(*kind));
    setTexts(node, typeLine(*kind), cleanLabel(bound.get("label").value_or(*alias)), bound);
    // Only the starting colour; an UpdateElementStyle applied at the end may replace it.
    node.style.fill = std::string(fillOf(*kind));
    node.groupID = s.parent();
    const auto link = bound.get("link");
    if (link && isWebAddress(*link)) node.link = link;
    s.reportUndrawn(line, bound, {"sprite", "tags"});
    if (node.groupID) s.diagram.groups[s.groupIndex.at(*node.groupID)].nodeIDs.push_back(node.id);
    if (const auto found = s.nodeIndex.find(node.id); found != s.nodeIndex.end()) {
        s.diagram.nodes[found->second] = std::move(node);
    } else {
        // The position is taken before the push and the id before the move, so the entry points at
        // the box about to be added.
        s.nodeIndex.emplace(node.id, s.diagram.nodes.size());
        s.diagram.nodes.push_back(std::move(node));
    }
    return true;
}

// Adds a frame and either opens it at once or leaves it waiting for a brace.
bool readFrame(const Call& call, size_t line, C4State& s) {
    const auto kind = std::find_if(std::begin(kFrameKinds), std::end(kFrameKinds),
                                   [&](const FrameKind& k) { return k.keyword == call.name; });
    if (kind == std::end(kFrameKinds)) return false;
    const Bound bound = bindArguments(call.arguments, kind->parameters);
    const auto alias = bound.get("alias");
    // The alias is the key by which boxes find their frame, so a second frame with the same one is
    // reported and not added.
    if (!alias || s.groupIndex.contains(*alias)) {
        reportUnread(s.reports, line,
                     alias ? "an alias no other frame has"
                           : "an alias and a label, as in `Boundary(b, \"Bank\")`");
        return true;
    }
    Group group = Group::make(*alias, cleanLabel(bound.get("label").value_or(*alias)));
    std::string caption;
    // A type given in the call goes before the keyword's own. `System_Boundary(b, "Bank")` shows
    // [system], `Boundary(b, "Bank", "dept")` shows [dept], and `Boundary(b, "Bank")` shows no
    // type.
    if (auto type = bound.get("type").value_or(std::string(kind->type)); !type.empty())
        caption = "[" + cleanLabel(type) + "]";
    if (auto descr = bound.get("descr")) caption += (caption.empty() ? "" : "\n") + cleanLabel(*descr);
    if (!caption.empty()) group.caption = caption;
    // Read before this frame is opened below; afterwards the innermost open frame could be this
    // one, and it would become its own parent.
    group.parent = s.parent();
    s.reportUndrawn(line, bound, {"sprite", "tags", "link"});
    s.groupIndex.emplace(*alias, s.diagram.groups.size());
    s.diagram.groups.push_back(std::move(group));
    // Without a brace on this line the frame opens only if the next line read is a lone `{`;
    // otherwise it stays in the diagram and no boxes go into it.
    if (call.opens)
        s.open.push_back(*alias);
    else
        s.awaitingBrace = *alias;
    return true;
}

bool readRel(const Call& call, size_t line, C4State& s) {
    const auto kind = std::find_if(std::begin(kRelKinds), std::end(kRelKinds),
                                   [&](const RelKind& k) { return k.keyword == call.name; });
    if (kind == std::end(kRelKinds)) return false;
    // RelIndex takes its index first, so its two aliases are the second and third arguments.
    const Bound bound = bindArguments(
        call.arguments, kind->keyword == "relindex" ? Parameters(kRelIndexParameters) : kRelParameters);
    const auto from = bound.get("from"), to = bound.get("to");
    if (!from || !to) {
        reportUnread(s.reports, line, "the two aliases it joins, as in `Rel(user, app, \"Uses\")`");
        return true;
    }
    // Serves as the number given to the edge, its position in the list and the entry in relations,
    // so nothing may be added to edges before the push below.
    const size_t index = s.diagram.edges.size();
    // `Rel_U(a, b)` makes an edge from b to a, which places b first, and puts the filled head at
    // the tail so the arrow still points at b. `Rel_Back(a, b)` keeps the edge from a to b and has
    // its head at a.
    Edge edge =
        kind->reversed ? Edge::make(*to, *from, int64_t(index)) : Edge::make(*from, *to, int64_t(index));
    (kind->reversed || kind->back ? edge.tailArrow : edge.arrow) = ArrowKind::filled;
    if (kind->both) edge.tailArrow = ArrowKind::filled;
    // Label, technology and description are stacked with line breaks only between parts that
    // exist: "Uses" with "HTTPS" gives Uses over [HTTPS], and "HTTPS" alone gives just [HTTPS].
    std::string label = cleanLabel(bound.get("label").value_or(""));
    if (auto techn = bound.get("techn")) label += (label.empty() ? "[" : "\n[") + cleanLabel(*techn) + "]";
    if (auto descr = bound.get("descr")) label += (label.empty() ? "" : "\n") + cleanLabel(*descr);
    // A dynamic diagram numbers its relations in the order they are written.
    if (s.dynamic) label = std::to_string(index + 1) + ": " + label;
    // In a dynamic diagram the number alone makes this non-empty, so a relation without texts is
    // labelled too.
    if (!label.empty()) edge.label = label;
    if (kind->sideways)
        reportNotDrawn(s.reports, line,
                       "the ends are not kept side by side: `" + *to + "` is drawn " +
                           (kind->reversed ? "above" : "below") + " `" + *from + "`");
    s.reportUndrawn(line, bound, {"sprite", "tags", "link"});
    // The key keeps the aliases as written even when the edge was swapped, so UpdateRelStyle finds
    // it by the same pair. The zero byte between them keeps "a" with "bc" apart from "ab" with
    // "c".
    s.relations[*from + '\0' + *to].push_back(index);
    s.diagram.edges.push_back(std::move(edge));
    return true;
}

// Style updates name boxes and relations that may be written after them, so they wait for the end.
struct StyleUpdate {
    // Kept so that a report made after the last line still points at the statement it concerns.
    size_t line;
    bool relation;
    Bound bound;
};

// Sets only the colours the update gives and leaves the others as they are. An update whose target
// is not found is reported and changes nothing.
void applyStyle(const StyleUpdate& u, C4State& s) {
    const auto color = [&](std::string_view name) { return u.bound.get(name); };
    if (u.relation) {
        const auto from = u.bound.get("from"), to = u.bound.get("to");
        // Both aliases are needed to build the key; with one missing the search counts as failed
        // and ends in the report below.
        const auto found = from && to ? s.relations.find(*from + '\0' + *to) : s.relations.end();
        if (found == s.relations.end())
            return reportNotDrawn(s.reports, u.line, "names no relation written here");
        // Two aliases may be joined by several relations, and the update applies to each of them.
        for (size_t i : found->second) {
            NodeStyle& style = s.diagram.edges[i].style;
            if (auto c = color("lineColor")) style.stroke = c;
            if (auto c = color("textColor")) style.color = c;
        }
        return s.reportUndrawn(u.line, u.bound, {"offsetX", "offsetY"});
    }
    const auto name = u.bound.get("elementName");
    const auto found = name ? s.nodeIndex.find(*name) : s.nodeIndex.end();
    if (found == s.nodeIndex.end()) return reportNotDrawn(s.reports, u.line, "names no box written here");
    NodeStyle& style = s.diagram.nodes[found->second].style;
    if (auto c = color("bgColor")) style.fill = c;
    if (auto c = color("fontColor")) style.color = c;
    if (auto c = color("borderColor")) style.stroke = c;
    s.reportUndrawn(u.line, u.bound, {"shadowing", "shape", "sprite", "techn", "legendText", "legendSprite"});
}

// The relations' ends that name neither a box nor a frame become plain boxes.
void addMissingEnds(C4State& s) {
    // Holding pointers to the ids is sound because only nodes grows here, never edges. Each new
    // box is indexed at once, so an alias used by several relations gets a single box.
    for (size_t i = 0; i < s.diagram.edges.size(); ++i)
        for (const std::string* id : {&s.diagram.edges[i].from, &s.diagram.edges[i].to})
            if (!s.nodeIndex.contains(*id) && !s.groupIndex.contains(*id)) {
                s.nodeIndex.emplace(*id, s.diagram.nodes.size());
                s.diagram.nodes.push_back(Node::make(*id, std::nullopt, NodeShape::rounded));
            }
}

} // namespace

std::optional<std::vector<C4Parser::Argument>> C4Parser::arguments(std::string_view text) {
    std::vector<Argument> args;
    // Blank text means no arguments; the loop below would make one empty argument of it.
    if (trim(text).empty()) return args;
    size_t start = 0;
    bool quoted = false;
    // Runs one step past the last character so that the end of the text closes the final argument
    // as a comma would.
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i < text.size() && text[i] == '"') quoted = !quoted;
        if (i < text.size() && (text[i] != ',' || quoted)) continue;
        // An empty piece still becomes an argument, which keeps the later ones in their positions:
        // `a,,b` gives three.
        std::string piece = trim(text.substr(start, i - start));
        start = i + 1;
        Argument arg;
        // Tested before unquoting, so a quoted text that starts with a dollar sign stays a plain
        // value.
        if (startsWith(piece, "$")) {
            const size_t equals = piece.find('=');
            // The first `=` divides name from value, so the value may contain more of them. In
            // `$tags=v1` it stands at 5, and the four characters from 1 on are the name. With no
            // `=` the value is empty, which Bound treats as not given.
            arg.name = trim(std::string_view(piece).substr(1, equals == std::string::npos ? std::string::npos
                                                                                          : equals - 1));
            piece = equals == std::string::npos ? "" : trim(std::string_view(piece).substr(equals + 1));
        }
        arg.value = unquote(piece);
        args.push_back(std::move(arg));
    }
    // An open quote hides the commas after it, so the pieces collected so far cannot be relied on
    // and the whole list is refused.
    if (quoted) return std::nullopt;
    return args;
}

Diagram C4Parser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    Diagram diagram = blankDiagram(DiagramKind::c4, lines);
    // Filled by position, so the values have to follow the order of C4State's members.
    C4State s{diagram, reports, {}, {}, {}, {}, {}, false};
    std::vector<StyleUpdate> styles;
    SkippedLines skipped;
    bool headerRead = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string t = trim(lines[i]);
        // Comes before the waiting brace is cleared, so a skipped line may stand between a frame
        // and its `{`.
        if (skipped.skips(t)) continue;
        const std::string low = lowercased(t);
        // Only the first line that begins with c4 is the header; a later one is read as a
        // statement.
        if (!headerRead && startsWith(low, "c4")) {
            headerRead = true;
            s.dynamic = startsWith(low, "c4dynamic");
            continue;
        }
        // Taken and cleared on each line that gets this far, so a frame waits for one line only.
        // If another statement comes between, a later `{` no longer opens it.
        std::optional<std::string> awaiting = std::exchange(s.awaitingBrace, std::nullopt);
        if (t == "{" && awaiting) {
            s.open.push_back(*awaiting);
            continue;
        }
        if (t == "}") {
            if (s.open.empty())
                reportUnread(reports, i, "a frame's `{` before this `}`");
            else
                s.open.pop_back();
            continue;
        }
        // Tried before readCall because a title is free text and need not look like a call. A
        // later title replaces an earlier one.
        if (KeywordCursor cursor(t); cursor.take("title ")) {
            diagram.title = cleanLabel(cursor.rest());
            continue;
        }
        const auto call = readCall(t);
        if (!call) {
            reportUnread(reports, i,
                         "a statement such as `Person(user, \"User\")` or `Rel(user, app, \"Uses\")`");
            continue;
        }
        // The three sets of keywords do not overlap, so at most one reader accepts the call and
        // their order does not affect the result.
        if (readElement(*call, i, s) || readFrame(*call, i, s) || readRel(*call, i, s)) continue;
        if (call->name == "updateelementstyle" || call->name == "updaterelstyle") {
            const bool relation = call->name == "updaterelstyle";
            styles.push_back({i, relation,
                              bindArguments(call->arguments, relation ? Parameters(kRelStyleParameters)
                                                                      : kElementStyleParameters)});
        } else if (call->name == "updatelayoutconfig") {
            s.reportUndrawn(i, bindArguments(call->arguments, kLayoutParameters),
                            {"c4ShapeInRow", "c4BoundaryInRow"});
        } else if (std::find(std::begin(kUndrawnCalls), std::end(kUndrawnCalls), call->name) !=
                   std::end(kUndrawnCalls)) {
            reportNotDrawn(reports, i, "layout hints, tags and legends are read and not drawn");
        } else {
            reportUnread(reports, i, "a C4 element, boundary, relation or style update");
        }
    }
    // Applied in written order, so of two updates that set the same colour on one box the later
    // wins.
    for (const StyleUpdate& u : styles) applyStyle(u, s);
    // Runs last, so an alias known only from relations is not yet a box when the styles are
    // applied, and an update naming it is reported.
    addMissingEnds(s);
    return diagram;
}

} // namespace tarlo
