#pragma once

#include "engine/model/Diagram.h"

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tarlo {

// The node styles a diagram's styling lines give: class definitions, class assignments and a
// node's own style lines. A node's own style wins over its class, its class over the class
// "default"; later lines for one name merge over earlier ones.
struct NodeStyleSheet {
    std::unordered_map<std::string, NodeStyle> classDefs, own;
    std::unordered_map<std::string, std::string> classOf;

    // «classDef a,b fill:…» defines both classes.
    void defineClasses(std::string_view names, const NodeStyle& style);
    void assignClass(std::string id, std::string className) { classOf[std::move(id)] = std::move(className); }
    void styleNode(std::string id, const NodeStyle& style);
    // Reads «classDef hot fill:#f96», «style A,B fill:#fff» or the class assignment
    // «<assignWord> A,B hot» (ids made by idOf); false when the line is none of them. A line that
    // lacks its values is read all the same, and missing (when given) says what it lacks;
    // undrawn (when given) receives what is said of each property read and not drawn.
    bool readStylingLine(std::string_view line, std::string_view assignWord = "class",
                         std::string (*idOf)(std::string_view) = nullptr, std::string* missing = nullptr,
                         std::vector<std::string>* undrawn = nullptr);
    // The style of the node with this id.
    NodeStyle styleOf(const std::string& id) const;
    // Sets every node's style from the sheet.
    void apply(std::vector<Node>& nodes) const;
};

} // namespace tarlo
