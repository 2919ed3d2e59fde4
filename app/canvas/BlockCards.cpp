/*
 * Matches a block's content to the one card class that can show it. The functions test prose, then
 * diagram, and take what is left as an image, so their order and fallback must stay the same.
 */
#include "app/canvas/BlockCards.h"

#include "app/canvas/DiagramCard.h"
#include "app/canvas/ImageCard.h"
#include "app/canvas/ProseCard.h"

namespace tarlo {

CanvasCard* makeBlockCard(const DocBlock& block, int blockOffset, QGraphicsItem* parent) {
    if (block.prose()) return new ProseCard(blockOffset, parent);
    if (block.diagram()) return new DiagramCard(blockOffset, parent);
    return new ImageCard(blockOffset, parent);
}

bool cardShows(const CanvasCard* card, const DocBlock& block) {
    if (block.prose()) return dynamic_cast<const ProseCard*>(card) != nullptr;
    if (block.diagram()) return dynamic_cast<const DiagramCard*>(card) != nullptr;
    return dynamic_cast<const ImageCard*>(card) != nullptr;
}

// The casts are unchecked, so the card must be one that cardShows accepts for this block. The
// diagram pointer shares ownership of the whole document, which keeps the diagram alive for as
// long as the card holds it.
void fillBlockCard(CanvasCard* card, const DocBlock& block,
                   const std::shared_ptr<const TarloDocument>& document) {
    if (const auto* p = block.prose())
        static_cast<ProseCard*>(card)->setProse(p->text, p->line);
    else if (const auto* d = block.diagram())
        static_cast<DiagramCard*>(card)->setDiagram(std::shared_ptr<const Diagram>(document, d));
    else
        static_cast<ImageCard*>(card)->setImage(block.image()->src, block.image()->alt);
}

} // namespace tarlo
