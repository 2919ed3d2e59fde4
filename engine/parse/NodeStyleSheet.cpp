/*
 * Collects styles per class name and per node id, then resolves them into one style for each node.
 * Styling lines are read one at a time by readStylingLine, which fills the three maps: class
 * definitions, class assignments and own styles. Nothing is resolved while reading, so a class may
 * be assigned before it is defined. Once the lines are read, apply asks styleOf for each node's
 * layered result.
 */
#include "engine/parse/NodeStyleSheet.h"

#include "engine/model/DocBlock.h"
#include "engine/parse/NodeEdgeSyntax.h"
#include "engine/text/Text.h"

namespace tarlo {

namespace {

// The receiver of merged wins, so the newer style overrides and the stored one only fills what the
// newer leaves unset. Swapping the two would make the first line for a name win.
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

bool NodeStyleSheet::readStylingLine(std::string_view t, std::string_view assignWord,
                                     std::string (*idOf)(std::string_view), std::string* missing,
                                     std::vector<std::string>* undrawn) {
    // One closing semicolon is dropped first, so that it does not end up in the class name or the
    // last property value.
    if (t.ends_with(';')) t.remove_suffix(1);
    const size_t end = t.find_first_of(" \t");
    // The line's word is lowered but assignWord is not, so callers must pass assignWord in lower
    // case. A line with leading blanks gives an empty word here.
    const std::string word = lowercased(t.substr(0, end));
    const bool assigns = word == assignWord;
    if (word != "classdef" && word != "style" && !assigns) return false;
    const std::string rest = end == std::string_view::npos ? std::string() : trim(t.substr(end));
    const size_t space = rest.find_first_of(" \t");
    // Without a blank in the rest there is only one part, as in «style A». Nothing is stored, yet
    // true is returned because the line was recognised as styling.
    if (space == std::string::npos) {
        const std::string written(t.substr(0, end));
        if (missing)
            *missing = assigns ? "ids and a style class, such as `" + written + " A,B hot`"
                               : "a name and style properties, such as `" + written + " A fill:#f96`";
        return true;
    }
    const auto id = [&](std::string_view piece) { return idOf ? idOf(piece) : trim(piece); };
    if (assigns) { // the class is the last word; the ids may hold spaces after commas
        // For «class A, B hot» the rest is «A, B hot»: the last blank leaves the ids «A, B» and
        // the class «hot».
        const size_t last = rest.find_last_of(" \t");
        const std::string ids = unquote(trim(std::string_view(rest).substr(0, last)));
        for (std::string_view piece : split(ids, ','))
            if (std::string name = id(piece); !name.empty())
                assignClass(std::move(name), trim(std::string_view(rest).substr(last + 1)));
        return true;
    }
    // Here the first blank ends the names, as property values may hold blanks themselves. A list
    // of names is therefore written without blanks after its commas.
    const std::string_view names = std::string_view(rest).substr(0, space);
    const std::string properties = trim(std::string_view(rest).substr(space + 1));
    const NodeStyle style = parseStyleProperties(properties);
    if (undrawn) *undrawn = undrawnStyleProperties(properties);
    // «fill#969» is no property: said so rather than passed over.
    for (std::string_view piece : split(properties, ','))
        if (missing && piece.find(':') == std::string_view::npos && !trim(piece).empty()) {
            *missing = "properties written as `name:value`, such as `fill:#f96`";
            break;
        }
    if (word == "classdef") {
        defineClasses(names, style);
    } else {
        for (std::string_view piece : split(names, ','))
            if (std::string name = id(piece); !name.empty()) styleNode(std::move(name), style);
    }
    return true;
}

// Layers from weakest to strongest: the class "default", the assigned class, the node's own style.
// An assigned class with no definition adds nothing, and the default still shows through.
NodeStyle NodeStyleSheet::styleOf(const std::string& id) const {
    const auto fallback = classDefs.find("default");
    NodeStyle style = fallback != classDefs.end() ? fallback->second : NodeStyle{};
    if (const auto cls = classOf.find(id); cls != classOf.end())
        if (const auto def = classDefs.find(cls->second); def != classDefs.end())
            style = def->second.merged(style);
    if (const auto mine = own.find(id); mine != own.end()) style = mine->second.merged(style);
    return style;
}

// Replaces each node's whole style, so a style set on a node beforehand is lost.
void NodeStyleSheet::apply(std::vector<Node>& nodes) const {
    for (Node& node : nodes) node.style = styleOf(node.id);
}

} // namespace tarlo
