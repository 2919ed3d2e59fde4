#include "engine/parse/MindMapParser.h"

#include "engine/model/DocBlock.h"
#include "engine/parse/CharIndex.h"
#include "engine/parse/ChartLines.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/text/RegexCache.h"
#include "engine/text/Text.h"

namespace tarlo {
namespace {

// A stray carriage return (a CRLF file cut at line feeds only) must not become part of a topic.
std::string trimLine(std::string_view line) {
    return trimWithLineBreaks(line);
}

void appendEdge(MindMapParseState& state, const std::string& from, const std::string& to, bool link,
                std::optional<std::string> label) {
    Edge e = Edge::make(from, to, state.edgeCounter++);
    e.label = std::move(label);
    e.line = link ? EdgeLine::dashed : EdgeLine::solid;
    e.arrow = link ? ArrowKind::filled : ArrowKind::none;
    e.tailArrow = ArrowKind::none;
    state.edges.push_back(std::move(e));
}

void readTreeLine(std::string_view line, const std::string& t, MindMapParseState& state) {
    size_t indent = chartlines::indentOf(line);
    if (!state.rootID) {
        state.rootID = MindMapParser::ensureNode(t, true, state);
        state.indentStack.assign(1, {indent, *state.rootID});
        return;
    }
    auto& stack = state.indentStack;
    while (!stack.empty() && stack.back().first >= indent) stack.pop_back();
    std::string parent = stack.empty() ? *state.rootID : stack.back().second;
    // An id names a topic only on its own line: a second line with the same id is a topic of its
    // own, under an id the map has not used.
    std::string child = MindMapParser::ensureNode(t, false, state, true);
    if (!parent.empty() && !child.empty() && parent != child) appendEdge(state, parent, child, false, {});
    stack.emplace_back(indent, std::move(child));
}

// The closing bracket of a shape left open at the end of a topic's line («root((» wants «))»);
// empty when the line opens none.
std::string_view openShapeCloser(std::string_view t) {
    static constexpr std::pair<std::string_view, std::string_view> kOpens[] = {
        {"((", "))"}, {"))", "(("}, {"{{", "}}"}, {"(", ")"}, {"[", "]"}, {")", "("}};
    if (t.find("\"`") != std::string_view::npos) return {};
    for (const auto& [open, close] : kOpens)
        if (t.size() > open.size() && endsWith(t, open) && t.find(close) == std::string_view::npos)
            return close;
    return {};
}

} // namespace

std::optional<ConceptLink> parseConceptLink(std::string_view line) {
    std::string s = normalizeEdgeLabels(line);
    // The find guard only skips the regex on lines it cannot match.
    if (s.find("--|") != std::string::npos && s.find("|-->") != std::string::npos) {
        s = RegexCache::replace("--\\|(.+?)\\|-->", false, s, [](const std::vector<std::string>& groups) {
            return "-->|" + groups[1] + "|";
        });
    }
    // Operators are tried by priority, not by position.
    size_t at = std::string::npos;
    size_t width = 0;
    for (std::string_view op : {std::string_view("-->"), std::string_view("---"), std::string_view("->")}) {
        at = s.find(op);
        if (at != std::string::npos) {
            width = op.size();
            break;
        }
    }
    if (at == std::string::npos) return std::nullopt;

    ConceptLink link;
    link.from = trim(std::string_view(s).substr(0, at));
    std::string rest = trim(std::string_view(s).substr(at + width));
    if (startsWith(rest, "|")) {
        size_t close = rest.find('|', 1);
        if (close != std::string::npos) {
            std::string label = trim(std::string_view(rest).substr(1, close - 1));
            if (!label.empty()) link.label = std::move(label);
            rest = trim(std::string_view(rest).substr(close + 1));
        }
    }
    if (link.from.empty() || rest.empty()) return std::nullopt;
    link.to = std::move(rest);
    return link;
}

namespace {

// The cloud «id)text(» and bang «id))text((» forms, drawn rounded as the model has no such shapes.
std::optional<NodeSpec> cloudOrBang(std::string_view token) {
    const std::string t = trim(token);
    const size_t close = t.find(')');
    if (close == std::string::npos || t.back() != '(') return std::nullopt;
    const bool bang = startsWith(std::string_view(t).substr(close), "))") && endsWith(t, "((");
    const size_t width = bang ? 2 : 1;
    if (close + width > t.size() - width) return std::nullopt;
    NodeSpec spec;
    spec.label =
        cleanLabel(trim(std::string_view(t).substr(close + width, t.size() - width - close - width)));
    spec.id = close == 0 ? spec.label : trim(std::string_view(t).substr(0, close));
    if (spec.label.empty()) spec.label = spec.id;
    spec.hasExplicitShape = true;
    return spec;
}

} // namespace

std::string MindMapParser::ensureNode(std::string_view token, bool isRoot, MindMapParseState& state,
                                      bool fresh) {
    NodeSpec spec = cloudOrBang(token).value_or(parseNodeShapeAndLabel(token));
    // A bare topic is its own label: line breaks and entity codes read as in a bracketed one.
    if (!spec.hasExplicitShape) spec.label = cleanLabel(spec.label);
    std::string id = spec.id.empty() ? spec.label : spec.id;
    if (id.empty()) return id;
    if (fresh && state.nodeIndex.count(id)) {
        const std::string base = id;
        for (size_t n = 2; state.nodeIndex.count(id); ++n) id = base + "~" + std::to_string(n);
    }

    auto [it, inserted] = state.nodeIndex.try_emplace(id, state.nodes.size());
    if (inserted) {
        // A bare topic is the map's own rounded box; «[square]» is the square one.
        Node n = Node::make(id, spec.label,
                            isRoot                  ? NodeShape::circle
                            : spec.hasExplicitShape ? spec.shape
                                                    : NodeShape::rounded);
        n.labelIsMarkdown = spec.labelIsMarkdown;
        state.labelIndex.try_emplace(n.label, id);
        state.nodes.push_back(std::move(n));
    } else if (!isRoot && spec.hasExplicitShape) {
        Node& n = state.nodes[it->second];
        n.label = spec.label;
        n.shape = spec.shape;
        n.labelIsMarkdown = spec.labelIsMarkdown;
    }
    return id;
}

std::string MindMapParser::resolveEndpoint(std::string_view text, MindMapParseState& state) {
    std::string key = unquote(text);
    if (state.nodeIndex.count(key)) return key;
    if (auto it = state.labelIndex.find(key); it != state.labelIndex.end()) return it->second;
    return ensureNode(key, false, state);
}

Diagram MindMapParser::parse(const std::vector<std::string>& lines, DiagramKind kind, LineReports* reports) {
    MindMapParseState state;
    chartlines::SkippedLines skipped;
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string line = lines[i];
        // A quoted Markdown label («root["`**Top** line» … «next`"]») runs on to its closing quote.
        if (line.find("\"`") != std::string::npos)
            while (line.find("`\"", line.find("\"`") + 2) == std::string::npos && i + 1 < lines.size())
                line += "\n" + trimLine(lines[++i]);
        // A topic whose shape opens at its line's end («root((») runs on to the line that closes it.
        if (const std::string_view closer = openShapeCloser(trimLine(line)); !closer.empty()) {
            size_t end = i + 1;
            while (end < lines.size() && !startsWith(trimLine(lines[end]), closer)) ++end;
            if (end < lines.size()) {
                std::string text;
                for (size_t k = i + 1; k < end; ++k)
                    if (std::string part = trimLine(lines[k]); !part.empty())
                        text += (text.empty() ? "" : "<br>") + part;
                line += text + trimLine(lines[end]);
                i = end;
            }
        }
        std::string t = trimLine(line);
        if (skipped.skips(t)) continue;
        std::string k = lowercased(t);
        if (startsWith(k, "mindmap") || startsWith(k, "conceptmap")) continue;
        // Icon and class lines decorate the topic above them. Icon fonts are not shipped, so an
        // icon is drawn as one small mark whatever it names.
        if (startsWith(k, "::icon(") || startsWith(k, ":::")) {
            Node* topic = state.indentStack.empty()
                              ? nullptr
                              : &state.nodes[state.nodeIndex.at(state.indentStack.back().second)];
            const bool icon = startsWith(k, "::icon(");
            std::string value = trim(std::string_view(t).substr(icon ? 7 : 3));
            if (icon && endsWith(value, ")"))
                value = trim(std::string_view(value).substr(0, value.size() - 1));
            if (!topic || value.empty()) {
                reportUnread(reports, i,
                             icon ? "a topic above, and icon names such as `::icon(fa fa-book)`"
                                  : "a topic above, and class names such as `:::urgent large`");
                continue;
            }
            (icon ? topic->icon : topic->classes) = std::move(value);
            if (!icon)
                reportNotDrawn(reports, i, "`:::class` is read and kept; a mind map defines no class styles");
            continue;
        }
        if (auto link = parseConceptLink(t)) {
            std::string from = resolveEndpoint(link->from, state);
            std::string to = resolveEndpoint(link->to, state);
            if (!from.empty() && !to.empty() && from != to) appendEdge(state, from, to, true, link->label);
            continue;
        }
        // A bracket no shape took (a topic left open) is drawn as written, so the topics under it
        // stay under it.
        if (!cloudOrBang(t) && !parseNodeShapeAndLabel(t).hasExplicitShape &&
            t.find_first_of("[](){}") != std::string::npos)
            reportReadInPart(reports, i, "a topic such as `id[Text]`, `id((Text))` or a bare title");
        readTreeLine(line, t, state);
    }

    Diagram d = Diagram::blank(kind, joinLines(lines));
    d.nodes = std::move(state.nodes);
    d.edges = std::move(state.edges);
    return d;
}

} // namespace tarlo
