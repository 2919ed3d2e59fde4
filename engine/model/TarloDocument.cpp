/*
 * Answers questions about a scanned document by walking its blocks or frontmatter afresh on each
 * call.
 */
#include "engine/model/TarloDocument.h"

namespace tarlo {

std::optional<std::string> TarloDocument::title() const {
    auto it = frontmatter.find("title");
    // A title that is present but empty is returned as an empty string, not as nothing.
    if (it == frontmatter.end()) return std::nullopt;
    return it->second;
}

std::vector<Diagram> TarloDocument::diagrams() const {
    // The qualified name is needed: inside the class, plain diagrams would find this member, not
    // the free function.
    return tarlo::diagrams(blocks);
}

std::vector<const Diagram*> TarloDocument::diagramsHeld() const {
    std::vector<const Diagram*> out;
    for (const DocBlock& block : blocks)
        if (const Diagram* d = block.diagram()) out.push_back(d);
    return out;
}

bool TarloDocument::hasDiagram() const {
    for (const DocBlock& block : blocks)
        if (block.diagram()) return true;
    return false;
}

} // namespace tarlo
