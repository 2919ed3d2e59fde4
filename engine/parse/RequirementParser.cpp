#include "engine/parse/RequirementParser.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>
#include <unordered_map>

#include "engine/parse/ChartLines.h"
#include "engine/parse/NodeStyleSheet.h"
#include "engine/text/RegexCache.h"

namespace tarlo {

using namespace chartlines;

namespace {

// A block's keyword and the stereotype its box shows.
struct BlockKind {
    std::string_view keyword; // lower-cased
    std::string_view shown;
};
constexpr BlockKind kBlockKinds[] = {
    {"requirement", "Requirement"},
    {"functionalrequirement", "Functional Requirement"},
    {"interfacerequirement", "Interface Requirement"},
    {"performancerequirement", "Performance Requirement"},
    {"physicalrequirement", "Physical Requirement"},
    {"designconstraint", "Design Constraint"},
    {"element", "Element"},
};

constexpr std::string_view kRelations[] = {"contains", "copies",  "derives", "satisfies",
                                           "verifies", "refines", "traces"};

// A name as written: quoted (it may hold spaces and Markdown) or one run of other characters.
constexpr std::string_view kName = R"(("[^"]*"|[^\s"]+?))";

// A field's key, the words its row shows and, for an enumerated field, its values as shown.
struct Field {
    std::string_view key; // lower-cased
    std::string_view shown;
    std::initializer_list<std::string_view> values;
};
constexpr size_t kFieldCount = 6;
const std::array<Field, kFieldCount> kFields = {{
    {"id", "Id", {}},
    {"text", "Text", {}},
    {"risk", "Risk", {"Low", "Medium", "High"}},
    {"verifymethod", "Verification", {"Analysis", "Inspection", "Test", "Demonstration"}},
    {"type", "Type", {}},
    {"docref", "Doc Ref", {}},
}};
constexpr size_t kFirstElementField = 4;

std::string quotedList(std::initializer_list<std::string_view> words, std::string_view last) {
    std::string out;
    size_t i = 0;
    for (std::string_view w : words) {
        if (i > 0) out += i + 1 == words.size() ? std::string(" ") + std::string(last) + " " : ", ";
        out += "`" + std::string(w) + "`";
        ++i;
    }
    return out;
}

struct RequirementState {
    std::vector<Node> nodes;
    std::unordered_map<std::string, size_t> index;
    std::vector<std::array<std::optional<std::string>, kFieldCount>> fields;
    std::vector<Edge> edges;
    NodeStyleSheet styles;

    // The node a name stands for, made as a plain box when the name is new.
    size_t node(std::string_view written) {
        const bool quoted = written.size() >= 2 && written.front() == '"';
        std::string name = unquote(written);
        auto [it, added] = index.try_emplace(name, nodes.size());
        if (added) {
            Node n = Node::make(name, name, NodeShape::entity);
            n.labelIsMarkdown = quoted;
            nodes.push_back(std::move(n));
            fields.emplace_back();
        }
        return it->second;
    }

    void assignClasses(size_t node, std::string_view classes) {
        for (std::string_view cls : split(classes, ','))
            if (std::string name = trim(cls); !name.empty())
                styles.assignClass(nodes[node].id, std::move(name));
    }

    // Each box lists its fields in one order, whatever order the block gave them in.
    void finish() {
        for (size_t i = 0; i < nodes.size(); ++i)
            for (size_t f = 0; f < kFieldCount; ++f)
                if (const auto& value = fields[i][f])
                    nodes[i].members.push_back(std::string(kFields[f].shown) + ": " + *value);
        styles.apply(nodes);
    }
};

// Reads one «key: value» line of a block into the node's fields; false when the line is none of
// the block's fields or its value is none of the field's values.
bool readField(std::string_view t, bool element, std::optional<std::string>* fields, std::string& expected) {
    const size_t colon = t.find(':');
    const std::string key = lowercased(trim(t.substr(0, colon == std::string_view::npos ? 0 : colon)));
    const size_t first = element ? kFirstElementField : 0, last = element ? kFieldCount : kFirstElementField;
    for (size_t f = first; f < last; ++f) {
        if (colon == std::string_view::npos || kFields[f].key != key) continue;
        std::string value = unquote(t.substr(colon + 1));
        if (kFields[f].values.size() == 0) {
            fields[f] = std::move(value);
            return true;
        }
        for (std::string_view shown : kFields[f].values)
            if (lowercased(shown) == lowercased(value)) {
                fields[f] = std::string(shown);
                return true;
            }
        expected = quotedList(kFields[f].values, "or");
        return false;
    }
    expected = element ? "`type:` or `docref:`" : "`id:`, `text:`, `risk:` or `verifymethod:`";
    return false;
}

// «a - satisfies -> b» or «b <- satisfies - a»: the edge from a to b.
bool readRelation(std::string_view t, RequirementState& state, int64_t order, std::string& expected) {
    static const std::string forward =
        "^" + std::string(kName) + R"(\s*-\s*(\w+)\s*->\s*)" + std::string(kName) + "$";
    static const std::string backward =
        "^" + std::string(kName) + R"(\s*<-\s*(\w+)\s*-\s*)" + std::string(kName) + "$";
    bool reversed = false;
    auto match = RegexCache::regex(forward)->search(t);
    if (!match) {
        match = RegexCache::regex(backward)->search(t);
        reversed = true;
    }
    if (!match) return false;
    const std::string type = lowercased(match->str(t, 2));
    if (std::find(std::begin(kRelations), std::end(kRelations), type) == std::end(kRelations)) {
        expected = "a relation: `contains`, `copies`, `derives`, `satisfies`, `verifies`, `refines` or "
                   "`traces`";
        return true;
    }
    const size_t a = state.node(match->str(t, reversed ? 3 : 1)),
                 b = state.node(match->str(t, reversed ? 1 : 3));
    Edge edge = Edge::make(state.nodes[a].id, state.nodes[b].id, order);
    edge.label = "\u00ab" + type + "\u00bb";
    // The container's end carries the mark; every other relation points at its target.
    if (type == "contains") {
        edge.tailArrow = ArrowKind::circle;
    } else {
        edge.line = EdgeLine::dashed;
        edge.arrow = ArrowKind::filled;
    }
    state.edges.push_back(std::move(edge));
    return true;
}

} // namespace

Diagram RequirementParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    Diagram diagram = blankDiagram(DiagramKind::requirement, lines);
    RequirementState state;
    static const std::string opener = [] {
        std::string kinds;
        for (const BlockKind& k : kBlockKinds) kinds += (kinds.empty() ? "" : "|") + std::string(k.keyword);
        return "^(" + kinds + R"()\s+)" + std::string(kName) + R"((?::::([\w,-]+))?\s*\{\s*(\})?$)";
    }();
    static const std::string classSuffix = "^" + std::string(kName) + R"(:::([\w,-]+)$)";
    SkippedLines skipped;
    bool headerRead = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string t = trim(lines[i]);
        if (skipped.skips(t)) continue;
        const std::string low = lowercased(t);
        if (!headerRead && startsWith(low, "requirementdiagram")) {
            headerRead = true;
            continue;
        }
        if (isHeader(low, "direction")) {
            diagram.direction = parseDirection(t.substr(9));
            continue;
        }
        if (state.styles.readStylingLine(t)) continue;
        if (auto m = RegexCache::regex(opener, true)->search(t)) {
            const std::string keyword = lowercased(m->str(t, 1));
            const BlockKind* kind = &kBlockKinds[0];
            for (const BlockKind& k : kBlockKinds)
                if (k.keyword == keyword) kind = &k;
            const size_t node = state.node(m->str(t, 2));
            state.nodes[node].stereotype = std::string(kind->shown);
            if (m->has(3)) state.assignClasses(node, m->str(t, 3));
            if (m->has(4)) continue; // «element e { }» holds nothing
            const size_t opened = i;
            bool closed = false;
            while (!closed && ++i < lines.size()) {
                const std::string field = trim(lines[i]);
                if (skipped.skips(field)) continue;
                if ((closed = startsWith(field, "}"))) {
                    if (trim(std::string_view(field).substr(1)).size() > 0)
                        reportUnread(reports, i, "only `}`");
                    continue;
                }
                std::string expected;
                if (!readField(field, kind->keyword == "element", state.fields[node].data(), expected))
                    reportUnread(reports, i, expected);
            }
            if (!closed) reportUnread(reports, opened, "a `}` closing the block");
            continue;
        }
        if (auto m = RegexCache::regex(classSuffix)->search(t)) {
            state.assignClasses(state.node(m->str(t, 1)), m->str(t, 2));
            continue;
        }
        std::string expected;
        if (readRelation(t, state, static_cast<int64_t>(state.edges.size()), expected)) {
            if (!expected.empty()) reportUnread(reports, i, expected);
            continue;
        }
        reportUnread(reports, i,
                     "a requirement or element block, or a relation such as `a - satisfies -> b`");
    }
    state.finish();
    diagram.nodes = std::move(state.nodes);
    diagram.edges = std::move(state.edges);
    return diagram;
}

} // namespace tarlo
