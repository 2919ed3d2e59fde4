#pragma once
// What the canvas and the column both do with a prose card: hand it the edit channel, the
// comment highlights of its block (and their rectangles back to the store), notices and links.

#include "app/document/CanvasEdit.h"
#include "app/editors/ProseTextMap.h"

#include <QString>
#include <QUrl>

#include <cstdint>
#include <functional>
#include <set>
#include <vector>

class QObject;

namespace tarlo {

class CanvasCard;
class CommentStore;
class ProseCard;

struct ProseCardHost {
    CanvasEditChannel* channel = nullptr;
    CanvasEditCapabilities capabilities;
    CommentStore* store = nullptr;
    std::function<void(const QString&)> notice;
    std::function<void(const QUrl&)> link;
    bool commentMode = false;
};

// Wires the card to the host: edits, notices, links, the comment bubble, and highlights that
// follow the store from then on.
void wireProseCard(ProseCard* card, const ProseCardHost& host);

// The highlights of the block's resolved prose comments, by comment number.
std::vector<ProseHighlightAnchor> proseHighlights(const CommentStore& store, int64_t blockOffset);
// The offsets of the blocks the store's comments are placed on: their cards stay while a host
// lets go of the cards far from the view.
std::set<int64_t> commentedBlocks(const CommentStore* store);
// Where a comment on the selection pins: beside the card, at the selected text's height.
QPointF proseCommentPoint(const CommentStore& store, int64_t blockOffset, const QRectF& selectionRect);

// Takes a card that shows no block any more out of the scene. A prose edit in progress is not
// dropped: it is handed to the channel a turn later (where it lands only if its text is still there).
void retireCard(CanvasCard* card, QObject* host, CanvasEditChannel* channel);

} // namespace tarlo
