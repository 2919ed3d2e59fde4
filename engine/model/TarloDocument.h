#pragma once
// A scanned document: its frontmatter and its blocks in document order.

#include "engine/model/DocBlock.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct TarloDocument {
    std::map<std::string, std::string> frontmatter{};
    std::vector<DocBlock> blocks{};

    // The frontmatter value under the exact key "title".
    std::optional<std::string> title() const;
    // The diagrams of the blocks, in order.
    std::vector<Diagram> diagrams() const;
    // The same, as the blocks hold them (no copies; valid while the document is).
    std::vector<const Diagram*> diagramsHeld() const;
    // Whether any block is a diagram.
    bool hasDiagram() const;
};

} // namespace tarlo
