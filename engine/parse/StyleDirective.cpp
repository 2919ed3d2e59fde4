// The "style" directive: style overrides of a node, a labelled timeline, journey or quadrant item,
// or a quadrant, layered over the element's current style.

#include "engine/parse/DirectiveHandlers.h"
#include "engine/parse/DirectiveParser.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/text/Text.h"

namespace tarlo::directives {

namespace {

// The newer style keeps what it sets and takes the rest from the old one.
void mergeStyle(NodeStyle& into, std::string_view properties) {
    into = parseStyleProperties(properties).merged(into);
}

// Labels may hold spaces, so the longest label the text starts with names the item.
template <class Item> bool styleLabelled(std::vector<Item>& items, std::string_view s) {
    std::vector<std::string> labels;
    labels.reserve(items.size());
    for (const Item& item : items) labels.push_back(item.label);
    auto match = matchTargetPrefix(s, labels);
    if (!match) return false;
    mergeStyle(items[match->index].style, match->rest);
    return true;
}

} // namespace

void style(Pass& p, std::string_view value) {
    Diagram& d = p.diagram;
    std::string s = trim(value);
    size_t space = s.find(' ');
    if (space == std::string::npos) return;
    std::string_view target = std::string_view(s).substr(0, space);
    std::string_view properties = std::string_view(s).substr(space + 1);

    if (Node* node = findNode(d, target)) return mergeStyle(node->style, properties);
    if (d.timeline && styleLabelled(d.timeline->periods, s)) return;
    if (d.journey && styleLabelled(d.journey->steps, s)) return;
    if (!d.quadrant) return;
    QuadrantData& q = *d.quadrant;
    if (styleLabelled(q.points, s)) return;

    // Absent titles count as empty names, which never match.
    std::vector<std::string> titles;
    for (const auto& t : q.quadrantTitles) titles.push_back(t.value_or(""));
    if (auto match = matchTargetPrefix(s, titles)) {
        if (match->index < q.quadrantStyles.size()) mergeStyle(q.quadrantStyles[match->index], match->rest);
        return;
    }
    if (!startsWith(lowercased(target), "quadrant-")) return;
    auto n = parseInt64(dropPrefix(target, 9));
    if (n && *n >= 1 && *n <= 4 && static_cast<size_t>(*n) <= q.quadrantStyles.size())
        mergeStyle(q.quadrantStyles[static_cast<size_t>(*n - 1)], properties);
}

} // namespace tarlo::directives
