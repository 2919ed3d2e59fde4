#include "engine/model/TarloDocument.h"

namespace tarlo {

std::optional<std::string> TarloDocument::title() const {
    auto it = frontmatter.find("title");
    if (it == frontmatter.end()) return std::nullopt;
    return it->second;
}

std::vector<Diagram> TarloDocument::diagrams() const {
    return tarlo::diagrams(blocks);
}

} // namespace tarlo
