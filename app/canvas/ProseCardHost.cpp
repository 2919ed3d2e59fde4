#include "app/canvas/ProseCardHost.h"

#include "app/canvas/ProseCard.h"
#include "app/comments/CommentStore.h"
#include "app/theme/Appearance.h"

#include <QPointer>
#include <QTimer>

namespace tarlo {

void wireProseCard(ProseCard* card, const ProseCardHost& host) {
    card->setEditing(host.channel, host.capabilities);
    card->onNotice = host.notice;
    card->onLink = host.link;
    QPointer<CommentStore> store = host.store;
    std::vector<ProseHighlightAnchor> highlights;
    if (store) {
        for (const Comment& c : store->comments()) {
            auto r = store->resolutions().find(c.id);
            if (!c.anchor || r == store->resolutions().end()) continue;
            const auto* resolved = r->second.resolved();
            if (!resolved || resolved->blockOffset != card->blockOffset()) continue;
            highlights.push_back({int(c.number), QString::fromStdString(c.anchor->quote),
                                  QString::fromStdString(c.anchor->prefix),
                                  QString::fromStdString(c.anchor->suffix),
                                  Appearance::of(ColorScheme::light).yellow});
        }
    }
    // Rectangles reach the store a turn later, never while the card is being filled.
    card->onHighlightGeometry = [store](int id, std::optional<QRectF> rect) {
        QTimer::singleShot(0, store, [store, id, rect] {
            if (!store) return;
            for (const Comment& c : store->comments())
                if (c.number == id) return store->setHighlightRect(rect, c.id);
        });
    };
    card->setHighlights(std::move(highlights));
}

} // namespace tarlo

namespace tarlo {

void retireCard(CanvasCard* card, QObject* host, CanvasEditChannel* channel) {
    if (!card) return;
    if (auto* prose = dynamic_cast<ProseCard*>(card))
        if (std::optional<canvas_edit::ProseEdited> edit = prose->takeEdit(); edit && channel)
            QTimer::singleShot(0, host, [channel, edit = *edit] {
                if (channel->send) channel->send(edit);
            });
    // The card may be the one whose edit brought the new document: it goes once its event is done.
    card->hide();
    card->deleteLater();
}

} // namespace tarlo
