#include "app/document/DiagramIdentity.h"

#include <vector>

namespace tarlo {

TarloDocument reusingUnchangedDiagrams(TarloDocument document, const TarloDocument* previous) {
    if (!previous) return document;
    std::vector<const Diagram*> pool;
    for (const DocBlock& block : previous->blocks) {
        if (const Diagram* diagram = block.diagram()) pool.push_back(diagram);
    }
    for (DocBlock& block : document.blocks) {
        Diagram* diagram = block.diagram();
        if (!diagram) continue;
        for (auto it = pool.begin(); it != pool.end(); ++it) {
            const Diagram& candidate = **it;
            // Cheap fields first; full equality only for likely matches.
            if (candidate.bodyStartLine != diagram->bodyStartLine ||
                candidate.rawSource != diagram->rawSource)
                continue;
            // Compare in place with the candidate's id instead of copying the candidate.
            std::string freshId = std::move(diagram->id);
            diagram->id = candidate.id;
            if (*diagram == candidate) {
                pool.erase(it);
                break;
            }
            diagram->id = std::move(freshId);
        }
    }
    return document;
}

} // namespace tarlo
