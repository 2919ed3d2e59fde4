#pragma once
// The card that shows a block, made and filled alike wherever blocks become cards.

#include "app/canvas/CanvasCard.h"
#include "engine/model/DocBlock.h"
#include "engine/model/TarloDocument.h"

#include <memory>

namespace tarlo {

// A new, empty card of the block's kind.
CanvasCard* makeBlockCard(const DocBlock& block, int blockOffset, QGraphicsItem* parent);
// Whether the card is of the kind that shows the block.
bool cardShows(const CanvasCard* card, const DocBlock& block);
// Hands the block's content to a card of its kind (which keeps what is unchanged). The block is
// one of document's: a prose card shares its text with the document rather than copying it.
void fillBlockCard(CanvasCard* card, const DocBlock& block,
                   const std::shared_ptr<const TarloDocument>& document);

} // namespace tarlo
