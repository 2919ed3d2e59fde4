#pragma once
// What the canvas and the column both do with a prose card: hand it the edit channel, the
// comment highlights of its block (and their rectangles back to the store), notices and links.

#include "app/document/CanvasEdit.h"

#include <QString>
#include <QUrl>

#include <functional>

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
};

void wireProseCard(ProseCard* card, const ProseCardHost& host);

// Takes a card that shows no block any more out of the scene. A prose edit in progress is not
// dropped: it is handed to the channel a turn later (where it lands only if its text is still there).
void retireCard(CanvasCard* card, QObject* host, CanvasEditChannel* channel);

} // namespace tarlo
