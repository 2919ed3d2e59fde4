#include "engine/parse/NodeStyleSheet.h"

#include "engine/text/Text.h"

namespace tarlo {

namespace {

void mergeInto(std::unordered_map<std::string, NodeStyle>& map, std::string key, const NodeStyle& style) {
    auto [it, inserted] = map.try_emplace(std::move(key), style);
    if (!inserted) it->second = style.merged(it->second);
}

} // namespace

void NodeStyleSheet::defineClasses(std::string_view names, const NodeStyle& style) {
    for (std::string_view name : split(names, ','))
        if (!name.empty()) mergeInto(classDefs, std::string(name), style);
}

void NodeStyleSheet::styleNode(std::string id, const NodeStyle& style) {
    mergeInto(own, std::move(id), style);
}

void NodeStyleSheet::apply(std::vector<Node>& nodes) const {
    const auto fallback = classDefs.find("default");
    for (Node& node : nodes) {
        NodeStyle style = fallback != classDefs.end() ? fallback->second : NodeStyle{};
        if (const auto cls = classOf.find(node.id); cls != classOf.end())
            if (const auto def = classDefs.find(cls->second); def != classDefs.end())
                style = def->second.merged(style);
        if (const auto mine = own.find(node.id); mine != own.end()) style = mine->second.merged(style);
        node.style = style;
    }
}

} // namespace tarlo
