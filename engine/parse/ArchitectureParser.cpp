/*
 * Turns the lines of an architecture map into a diagram: one pass over the lines, then two steps
 * over what that pass set aside. Each line is tried as a header, as the bracketed form once a
 * header has turned it on, as a keyword line and last as an edge. The readers share one
 * ArchitectureState, which holds nodes, groups and edges in vectors and finds them through maps
 * from id to index. Bracketed placements, descriptions and hints may name things written further
 * down, so they wait with their line numbers until the loop ends.
 */
#include "engine/parse/ArchitectureParser.h"

#include "engine/parse/CharIndex.h"
#include "engine/parse/ChartLines.h"
#include "engine/parse/DirectiveParser.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/text/Text.h"

#include <algorithm>
#include <array>
#include <tuple>
#include <unordered_map>
#include <unordered_set>

namespace tarlo {

namespace {

constexpr std::array<std::string_view, 5> kDirectionWords = {"TB", "TD", "BT", "LR", "RL"};
// `-->` and `<->` both end in `->`. Matching just that part of them would leave a stray `-` or `<`
// on the id to the left.
constexpr std::array<std::string_view, 3> kArrows = {"-->", "<->", "->"};

// Joins the words from first up to, but not including, end with single spaces: {a, b, c} with 1
// and 3 gives `b c`. An empty range gives an empty string.
std::string joinWords(const std::vector<std::string_view>& words, size_t first, size_t end) {
    std::string joined;
    for (size_t i = first; i < end; ++i) {
        if (i > first) joined += ' ';
        joined.append(words[i]);
    }
    return joined;
}

// s without the tabs and spaces trim() removes, as a view into s.
std::string_view trimmedView(std::string_view s) {
    // Only the lengths of the trimmed results are used, so the view points into s itself. For `
    // ab ` the start trim leaves 3 of 5 characters, so 2 are skipped, and the end trim then keeps
    // 2.
    const std::string_view start = s.substr(s.size() - trimStart(s).size());
    return start.substr(0, trimEnd(start).size());
}

// The words after a line's keyword (split at spaces only).
std::vector<std::string_view> wordsAfterKeyword(std::string_view t) {
    const size_t space = t.find(' ');
    // A bare keyword gives no words, which the callers take as a missing id.
    if (space == std::string_view::npos) return {};
    return split(trimmedView(t.substr(space)), ' ');
}

// groups and groupMembers run in parallel: the set at an index belongs to the group at that index,
// so whoever adds a group must extend both and groupIndex too. The maps hold indexes rather than
// pointers because the vectors move their elements as they grow.
struct ArchitectureState {
    std::vector<Node> nodes;
    std::unordered_map<std::string, size_t> nodeIndex;
    std::vector<Group> groups;
    std::unordered_map<std::string, size_t> groupIndex;        // first group of each id
    std::vector<std::unordered_set<std::string>> groupMembers; // nodeIDs of each group, as a set
    std::unordered_map<std::string, size_t> edgeIndex;         // first edge of each from/to pair
    // Each with the line it was written on, for a report when it names nothing.
    std::vector<std::tuple<size_t, std::string, std::string>> descriptions;
    std::vector<std::tuple<size_t, std::string, Hint>> hints;
    std::vector<Edge> edges;
    int64_t edgeCounter = 0;
    Direction direction = Direction::leftToRight;
    std::optional<std::string> title;
    bool bracketed = false; // the body reads the bracketed form (header "architecture-beta")
    // (line, service or group, parent group), applied last.
    std::vector<std::tuple<size_t, std::string, std::string>> memberships, parents;
    // (line, edge, its tail or head) written `service{group}`: the end moves to the service's group.
    std::vector<std::tuple<size_t, size_t, bool>> groupEnds;
    // May be null, as it is when the caller of parse() gives no reports; it is handed on as it
    // stands.
    LineReports* reports = nullptr;

    // The pointer goes into the groups vector, so it holds only until the next group is added. The
    // same goes for node() and the nodes vector.
    Group* group(const std::string& id) {
        const auto found = groupIndex.find(id);
        return found == groupIndex.end() ? nullptr : &groups[found->second];
    }
    Node* node(const std::string& id) {
        const auto found = nodeIndex.find(id);
        return found == nodeIndex.end() ? nullptr : &nodes[found->second];
    }

    // An id that names no group is ignored. The set decides whether the id is new, so nodeIDs
    // keeps the order of joining without duplicates and without a search through it.
    void joinGroup(const std::string& groupID, const std::string& id) {
        const auto found = groupIndex.find(groupID);
        if (found != groupIndex.end() && groupMembers[found->second].insert(id).second)
            groups[found->second].nodeIDs.push_back(id);
    }

    // Undoes joinGroup in both places. The set and nodeIDs hold the same ids, so once the set has
    // given up the id, the find below is sure to hit and erase gets a valid position.
    void leaveGroup(const std::string& groupID, const std::string& id) {
        const auto found = groupIndex.find(groupID);
        if (found == groupIndex.end() || groupMembers[found->second].erase(id) == 0) return;
        auto& ids = groups[found->second].nodeIDs;
        ids.erase(std::find(ids.begin(), ids.end(), id));
    }

    // Creates the node or updates the one already there. An absent label or group means no change,
    // so an edge can name a service without disturbing what its own line said. A new node without
    // a label shows its id.
    void addNode(const std::string& id, const std::optional<std::string>& label,
                 const std::optional<std::string>& groupID) {
        if (Node* existing = node(id)) {
            if (label) existing->label = *label;
            if (groupID) {
                // A service moved to another group leaves the old one, so no two groups claim it.
                if (existing->groupID && *existing->groupID != *groupID) leaveGroup(*existing->groupID, id);
                existing->groupID = groupID;
                joinGroup(*groupID, id);
            }
            return;
        }
        Node created = Node::make(id, label.value_or(id), NodeShape::rectangle);
        created.groupID = groupID;
        if (groupID) joinGroup(*groupID, id);
        // The size before the push is the index the new node is about to get, so this line has to
        // come before the push_back.
        nodeIndex.emplace(id, nodes.size());
        nodes.push_back(std::move(created));
    }
};

// The word after the keyword is a direction or the start of the title. `architecture LR Shop map`
// sets the direction and the title `Shop map`, while `architecture Shop map` sets only the title.
// A header with one word changes nothing.
void parseHeader(std::string_view t, ArchitectureState& state) {
    const auto words = split(t, ' ');
    if (words.size() < 2) return;
    const std::string second = uppercased(words[1]);
    if (std::find(kDirectionWords.begin(), kDirectionWords.end(), second) != kDirectionWords.end()) {
        state.direction = parseDirection(words[1]);
        if (words.size() > 2) state.title = joinWords(words, 2, words.size());
    } else {
        state.title = joinWords(words, 1, words.size());
    }
}

// A group keeps its first declaration; a later one changes nothing.
void reportGroupAgain(ArchitectureState& state, size_t line, const std::string& id) {
    reportNotDrawn(state.reports, line,
                   "group `" + id + "` is declared above, so this line adds nothing to it");
}

// Returns false only when there is no id. A label is passed on every time, the id standing in for
// a missing one, so a second line for the same service replaces its label.
bool parseService(std::string_view t, ArchitectureState& state) {
    const auto words = wordsAfterKeyword(t);
    if (words.empty()) return false;
    const std::string id(words[0]);
    size_t end = words.size();
    std::optional<std::string> groupID;
    // The last two words are a placement only if they name a group declared above; otherwise they
    // stay in the label. With the group `data` known, `service db Orders DB in data` has 5 words,
    // end drops to 3 and the label is `Orders DB`. At least 3 words are needed so that the id is
    // never taken for `in`.
    if (end >= 3 && words[end - 2] == "in" && state.group(std::string(words[end - 1]))) {
        groupID = std::string(words[end - 1]);
        end -= 2;
    }
    const std::string label = end > 1 ? cleanLabel(joinWords(words, 1, end)) : id;
    state.addNode(id, label, groupID);
    return true;
}

bool parseGroup(std::string_view t, size_t line, ArchitectureState& state) {
    const auto words = wordsAfterKeyword(t);
    if (words.empty()) return false;
    const std::string id(words[0]);
    if (state.group(id)) {
        // The line is reported here and counts as read, so the caller does not report it a second
        // time.
        reportGroupAgain(state, line, id);
        return true;
    }
    const std::string label = words.size() > 1 ? cleanLabel(joinWords(words, 1, words.size())) : id;
    // The index is taken before the push. The three updates belong together, since joinGroup uses
    // the same index for groups and groupMembers.
    state.groupIndex.emplace(id, state.groups.size());
    state.groups.push_back(Group::make(id, label));
    state.groupMembers.emplace_back();
    return true;
}

// The text after a keyword of n characters, cut at its first ":" into two
// trimmed parts.
std::optional<std::pair<std::string, std::string>> keyAndValue(std::string_view t, size_t n) {
    // Only the first colon cuts: `desc api: Note: slow` with n = 5 gives `api` and `Note: slow`.
    // Either part can come back empty, so callers check for that.
    const std::string_view rest = graphemeSubstr(t, n);
    const size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    return std::pair{trim(rest.substr(0, colon)), trim(rest.substr(colon + 1))};
}

// What an edge line that is not one was expected to be.
constexpr const char* kExpectedMapLine =
    "a `service`, `group`, `desc` or `hint` line, or an edge such as `web -> api`";

// The last reading a line can get, so what has no arrow is reported here as unread. `web -> api:
// GET /a:b` gives the ends `web` and `api` and the payload `GET /a:b`, because the colon is looked
// for only after the arrow and the first one cuts.
void parseEdge(std::string_view t, size_t line, ArchitectureState& state) {
    const auto arrow = firstMatch(std::span<const std::string_view>(kArrows), t);
    if (!arrow) return reportUnread(state.reports, line, kExpectedMapLine);
    const std::string from = trim(t.substr(0, arrow->range.start));
    const std::string_view rest = t.substr(arrow->range.end);
    std::optional<std::string> payload;
    std::string to;
    if (const size_t colon = rest.find(':'); colon != std::string_view::npos) {
        payload = cleanLabel(trim(rest.substr(colon + 1)));
        to = trim(rest.substr(0, colon));
    } else {
        to = trim(rest);
    }
    if (from.empty() || to.empty())
        return reportUnread(state.reports, line, "a service on both sides of the arrow, as in `web -> api`");
    // Both ends become nodes if they are not yet, so an edge may come before the service lines it
    // names. The absent label and group leave existing nodes untouched.
    state.addNode(from, std::nullopt, std::nullopt);
    state.addNode(to, std::nullopt, std::nullopt);
    // try_emplace keeps the first edge of a pair, which is the one a hint will reach. The zero
    // character between the ids keeps pairs such as `a`, `bc` and `ab`, `c` from sharing a key.
    state.edgeIndex.try_emplace(from + '\0' + to, state.edges.size());
    Edge edge = Edge::make(from, to, state.edgeCounter++);
    edge.payload = std::move(payload);
    edge.arrow = ArrowKind::filled;
    edge.tailArrow = arrow->token == "<->" ? ArrowKind::filled : ArrowKind::none;
    state.edges.push_back(std::move(edge));
}

// The bracketed form names elements as `id(icon)[Title] in parent` and joins them with edges whose
// ends carry the side they leave from, `a:R --> L:b`, `a:R -[title]- L:b`. A service's built-in icon
// gives it the shape of the thing it stands for; the sides an edge names are where it leaves and
// enters, and where the layout puts its ends. A line of another shape is left to the plain reading.

struct Declaration {
    std::string id;
    // Absent when the brackets are missing or empty. A service then shows its id.
    std::optional<std::string> title;
    std::optional<std::string> parent;
    std::string icon; // as written between the parentheses
};

// Rejects just the characters that separate parts in the bracketed form. A hyphen is allowed, so
// `my-api` is one id, and so are `<` and `>`, which is why findConnector has to take the
// arrowheads into its span.
bool isIdChar(char c) {
    return c != ' ' && c != '\t' && c != '(' && c != ')' && c != '[' && c != ']' && c != '{' && c != '}' &&
           c != ':' && c != '"';
}

// `id(icon)[Title] (in parent)?`, the text after the keyword.
std::optional<Declaration> readDeclaration(std::string_view rest) {
    // `at` moves left to right over the optional parts, which must come in this order. In
    // `db(database)[Orders] in data` it stops at 2 after the id, 12 after the icon and 20 after
    // the title, leaving `in data` as the tail. An unclosed bracket or any other tail gives no
    // declaration, and the line goes on to the next reading.
    rest = trimmedView(rest);
    size_t at = 0;
    while (at < rest.size() && isIdChar(rest[at])) ++at;
    if (at == 0) return std::nullopt;
    Declaration d{std::string(rest.substr(0, at)), std::nullopt, std::nullopt, {}};
    if (at < rest.size() && rest[at] == '(') {
        const size_t close = rest.find(')', at);
        if (close == std::string_view::npos) return std::nullopt;
        d.icon = trim(rest.substr(at + 1, close - at - 1));
        at = close + 1;
    }
    if (at < rest.size() && rest[at] == '[') {
        const size_t close = rest.find(']', at);
        if (close == std::string_view::npos) return std::nullopt;
        const std::string title = cleanLabel(trim(rest.substr(at + 1, close - at - 1)));
        if (!title.empty()) d.title = title;
        at = close + 1;
    }
    const std::string_view tail = trimmedView(rest.substr(at));
    const auto words = tail.empty() ? std::vector<std::string_view>{} : split(tail, ' ');
    if (words.size() == 2 && words[0] == "in" && std::all_of(words[1].begin(), words[1].end(), isIdChar))
        d.parent = std::string(words[1]);
    else if (!words.empty())
        return std::nullopt;
    return d;
}

struct EdgeEnd {
    std::string id;
    bool isGroup = false; // written `id{group}`: the edge ends at the group's frame
    std::optional<EdgeSide> side;
};

std::optional<EdgeSide> sideOfLetter(char c) {
    switch (c) {
    case 'L':
    case 'l': return EdgeSide::left;
    case 'R':
    case 'r': return EdgeSide::right;
    case 'T':
    case 't': return EdgeSide::top;
    case 'B':
    case 'b': return EdgeSide::bottom;
    default: return std::nullopt;
    }
}

// `id{group}` with the side letter on the given side of it (`id:R` after, `L:id` before).
std::optional<EdgeEnd> readEdgeEnd(std::string_view text, bool sideFirst) {
    // The side comes off before `{group}` is looked for, because in `db{group}:R` the side is what
    // stands last. That text gives the id `db`, the group flag and the right side.
    text = trimmedView(text);
    EdgeEnd end;
    // The prefix is removed only if the letter names a side. With `x:db` the colon stays in the
    // text and the id check below turns the end down. The length test makes sure something is left
    // for the id.
    if (sideFirst && text.size() > 2 && text[1] == ':' && (end.side = sideOfLetter(text[0])))
        text.remove_prefix(2);
    if (!sideFirst && text.size() > 2 && text[text.size() - 2] == ':' &&
        (end.side = sideOfLetter(text.back())))
        text.remove_suffix(2);
    if (text.ends_with("{group}")) {
        text.remove_suffix(7);
        end.isGroup = true;
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), isIdChar)) return std::nullopt;
    end.id = std::string(text);
    return end;
}

// The built-in icons, each drawn as the outline of what it stands for.
std::optional<NodeShape> iconShape(std::string_view icon) {
    static constexpr std::pair<std::string_view, NodeShape> kIcons[] = {
        {"cloud", NodeShape::stadium},           {"database", NodeShape::cylinder},
        {"disk", NodeShape::horizontalCylinder}, {"internet", NodeShape::circle},
        {"server", NodeShape::dividedRectangle},
    };
    // Names are compared as written, so `Cloud` is not the built-in `cloud`.
    for (const auto& [name, shape] : kIcons)
        if (name == icon) return shape;
    return std::nullopt;
}

// Every return of false comes before the state or the reports are touched, so the caller can offer
// the same line to the other readings.
bool parseBracketedDeclaration(std::string_view t, std::string_view low, size_t line,
                               ArchitectureState& state) {
    const bool group = startsWith(low, "group "), junction = startsWith(low, "junction ");
    if (!group && !junction && !startsWith(low, "service ")) return false;
    auto d = readDeclaration(t.substr(t.find(' ')));
    if (!d) return false;
    const auto shape = iconShape(d->icon);
    // Groups and junctions show no icon at all, so any icon on them is reported; on a service only
    // an unknown one is.
    if (!d->icon.empty() && (group || junction || !shape))
        reportNotDrawn(state.reports, line,
                       "the icon `" + d->icon + "` is read and not drawn" +
                           (group || junction ? "" : "; the service is drawn as a plain box"));
    if (group) {
        if (!state.group(d->id)) {
            state.groupIndex.emplace(d->id, state.groups.size());
            state.groups.push_back(Group::make(d->id, d->title));
            state.groupMembers.emplace_back();
            // The parent is kept for applyPlacements because it may be declared further down. It
            // is stored only with a group's first declaration, so the group it belongs to is sure
            // to exist there.
            if (d->parent) state.parents.emplace_back(line, d->id, *d->parent);
        } else {
            reportGroupAgain(state, line, d->id);
        }
        return true;
    }
    // A junction is where edges meet: a dot with no text.
    state.addNode(d->id, junction ? std::string() : d->title.value_or(d->id), std::nullopt);
    // addNode has just found or made this node, so the pointer is not null. Without a built-in
    // icon the node keeps the shape it has, a rectangle if it is new.
    if (junction)
        state.node(d->id)->shape = NodeShape::start;
    else if (shape)
        state.node(d->id)->shape = *shape;
    if (d->parent) state.memberships.emplace_back(line, d->id, *d->parent);
    return true;
}

// The connector between two ends: `--`, `-->`, `<--`, `<-->`, and any of them with a title
// written into the line, `-[calls]-`.
struct Connector {
    // Half open: the left end of the edge is the text before start, the right end is the text from
    // end on.
    size_t start = 0, end = 0; // the connector's span, arrows included
    bool tail = false, head = false;
    std::optional<std::string> title;
};

// A hyphen starts a connector only if `-` or `[` follows it, so the one in `my-api --> db` at 2 is
// passed over and the one at 7 is taken. For `a -[calls]- b` the span runs from 2 to 11.
std::optional<Connector> findConnector(std::string_view t) {
    for (size_t at = t.find('-'); at != std::string_view::npos; at = t.find('-', at + 1)) {
        size_t close = at + 1;
        std::optional<std::string> title;
        if (close < t.size() && t[close] == '[') {
            const size_t bracket = t.find("]-", close);
            if (bracket == std::string_view::npos) return std::nullopt;
            title = cleanLabel(trim(t.substr(close + 1, bracket - close - 1)));
            close = bracket + 1;
        } else if (close >= t.size() || t[close] != '-') {
            continue;
        }
        Connector c{at, close + 1, at > 0 && t[at - 1] == '<', close + 1 < t.size() && t[close + 1] == '>',
                    std::move(title)};
        // The span grows over the arrowheads so that they do not end up in the ids: `a<--b` would
        // otherwise have `a<` on its left.
        if (c.tail) --c.start;
        if (c.head) ++c.end;
        return c;
    }
    return std::nullopt;
}

// Returns false with nothing changed when either end does not fit. That is how `web --> api:
// calls` reaches parseEdge: `api: calls` is no bare id here, while there the part after the colon
// becomes the payload.
bool parseBracketedEdge(std::string_view t, size_t line, ArchitectureState& state) {
    const auto c = findConnector(t);
    if (!c) return false;
    const auto from = readEdgeEnd(t.substr(0, c->start), false);
    const auto to = readEdgeEnd(t.substr(c->end), true);
    if (!from || !to) return false;
    for (const EdgeEnd* end : {&*from, &*to}) {
        // `{group}` written on a group's own id already names the frame, so no service is made for
        // it. Otherwise the id is a service, and its group is looked up once all placements are
        // known.
        if (end->isGroup && state.group(end->id)) continue;
        state.addNode(end->id, std::nullopt, std::nullopt);
        // edges.size() is the index of the edge pushed at the end of this function, so no other
        // edge may be added in between. The flag is true for the tail end.
        if (end->isGroup) state.groupEnds.emplace_back(line, state.edges.size(), end == &*from);
    }
    // The key uses the ids as written. applyPlacements may later move an end to a group, but a
    // hint still finds the edge by the names the text gave it.
    state.edgeIndex.try_emplace(from->id + '\0' + to->id, state.edges.size());
    Edge edge = Edge::make(from->id, to->id, state.edgeCounter++);
    edge.arrow = c->head ? ArrowKind::filled : ArrowKind::none;
    edge.tailArrow = c->tail ? ArrowKind::filled : ArrowKind::none;
    if (c->title && !c->title->empty()) edge.payload = c->title;
    edge.tailSide = from->side;
    edge.headSide = to->side;
    state.edges.push_back(std::move(edge));
    return true;
}

// Memberships go first, because the group ends below read the groupID that they set.
void applyPlacements(ArchitectureState& state) {
    auto unplaced = [&](size_t line, const std::string& parent) {
        reportNotDrawn(state.reports, line,
                       "`in " + parent + "` names no group here, so it is drawn outside one");
    };
    // Going through addNode takes the service out of an earlier group, so when several lines place
    // one service, the last valid one wins.
    for (const auto& [line, id, group] : state.memberships)
        if (state.group(group))
            state.addNode(id, std::nullopt, group);
        else
            unplaced(line, group);
    // A group cannot be its own parent; such a line is treated like one that names no group.
    for (const auto& [line, id, parent] : state.parents)
        if (parent != id && state.group(parent))
            state.group(id)->parent = parent;
        else
            unplaced(line, parent);
    for (const auto& [line, index, tail] : state.groupEnds) {
        Edge& edge = state.edges[index];
        std::string& end = tail ? edge.from : edge.to;
        // The service was added when the edge was read, so node() is not null. With `db` in the
        // group `data`, an edge from `db{group}` ends up with `data` as its tail and `db` in
        // tailBeside. That field is filled first, because `end` refers to the edge's own id and is
        // overwritten next.
        if (const auto group = state.node(end)->groupID) {
            (tail ? edge.tailBeside : edge.headBeside) = end;
            end = *group;
            // The id is built from the two ends, so it has to be made anew once one of them
            // changes.
            edge.id = edgeID(edge.from, edge.to, edge.order);
        } else {
            reportNotDrawn(state.reports, line,
                           "`" + end +
                               "{group}` names a service in no group, so the edge ends at the service");
        }
    }
}

void applyDescriptionsAndHints(ArchitectureState& state) {
    // If a group and a service share an id, the description goes to the group. A later description
    // of the same id replaces an earlier one.
    for (const auto& [line, id, text] : state.descriptions) {
        if (Group* g = state.group(id))
            g->caption = text;
        else if (Node* n = state.node(id))
            n->caption = text;
        else
            reportNotDrawn(state.reports, line,
                           "`desc` names `" + id + "`, which is no service or group here");
    }
    for (const auto& [line, target, hint] : state.hints) {
        // A target such as `web -> api` is tried as an edge first. If no edge joins that pair, it
        // is still tried as an id, a service before a group, and reported only when that fails
        // too.
        if (const auto ref = parseEdgeReference(target)) {
            if (const auto edge = state.edgeIndex.find(ref->from + '\0' + ref->to);
                edge != state.edgeIndex.end()) {
                Edge& e = state.edges[edge->second];
                e.hint = mergeHint(hint, e.hint);
                continue;
            }
        }
        if (Node* n = state.node(target))
            n->hint = mergeHint(hint, n->hint);
        else if (Group* g = state.group(target))
            g->hint = mergeHint(hint, g->hint);
        else
            reportNotDrawn(state.reports, line,
                           "`hint` names `" + target + "`, which is no service, group or edge here");
    }
}

} // namespace

Diagram ArchitectureParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    ArchitectureState state;
    state.reports = reports;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string t = trim(lines[i]);
        // Skipped lines still count in i, so reports carry positions in the lines as passed in.
        if (t.empty() || startsWith(t, "%%") || startsWith(t, "#")) continue;
        const std::string low = lowercased(t);
        // The order of these tests decides the reading. In the bracketed form, `service api API`
        // fails as a declaration because `API` is not `in` and a parent, has no connector either,
        // and so falls through to parseService below.
        if (startsWith(low, "architecture")) {
            if (startsWith(low, "architecture-beta")) state.bracketed = true;
            parseHeader(t, state);
        } else if (state.bracketed &&
                   (parseBracketedDeclaration(t, low, i, state) || parseBracketedEdge(t, i, state))) {
            continue;
        } else if (chartlines::KeywordCursor cursor(t); state.bracketed && cursor.take("title ")) {
            // A title line replaces a title taken from the header.
            state.title = cleanLabel(cursor.rest());
            continue;
        } else if (chartlines::isHeader(low, "service") || chartlines::isHeader(low, "node")) {
            if (!parseService(t, state))
                reportUnread(reports, i, "a service id after the keyword, as in `service api API`");
        } else if (chartlines::isHeader(low, "group")) {
            if (!parseGroup(t, i, state))
                reportUnread(reports, i, "a group id after `group`, as in `group data Data Layer`");
        } else if (startsWith(low, "desc ")) {
            if (auto kv = keyAndValue(t, 5); kv && !kv->first.empty() && !kv->second.empty())
                state.descriptions.emplace_back(i, std::move(kv->first), std::move(kv->second));
            else
                reportUnread(reports, i, "an id, a colon and the text, as in `desc api: Handles logins`");
        } else if (startsWith(low, "hint ")) {
            // The link is parsed only when there is a target before the colon, so a missing target
            // and an unreadable link share one report.
            auto kv = keyAndValue(t, 5);
            auto hint = kv && !kv->first.empty() ? parseHint(kv->second) : std::nullopt;
            if (hint)
                state.hints.emplace_back(i, std::move(kv->first), std::move(*hint));
            else
                reportUnread(reports, i,
                             "a target, a colon and a link, as in `hint api: [Docs](docs/api.md)`");
        } else {
            parseEdge(t, i, state);
        }
    }
    // Every service, group and edge is known from here on, so the names set aside can be looked up
    // wherever they were declared.
    applyPlacements(state);
    applyDescriptionsAndHints(state);

    Diagram diagram = Diagram::blank(DiagramKind::architecture, joinLines(lines));
    diagram.title = state.title;
    diagram.direction = state.direction;
    // The vectors are moved out last: after this the index maps in state no longer match anything.
    diagram.nodes = std::move(state.nodes);
    diagram.edges = std::move(state.edges);
    diagram.groups = std::move(state.groups);
    return diagram;
}

} // namespace tarlo
