#pragma once
// The cards of one parsed document under a content item: one card per block, each at its stored
// (or just dropped) position or stacked, with stable ids so a block that keeps its key keeps its
// card and its laid-out diagram across re-parses. A drop becomes cardMoved or proseMoved on the
// window's edit channel when the capabilities allow it; the card stays where it was dropped
// until the re-parsed document brings the stored position. The canvas, the column and render
// mode use the same card items.

#include "app/canvas/CanvasLayout.h"
#include "app/canvas/CardEnvironment.h"
#include "app/document/CanvasEdit.h"
#include "engine/model/TarloDocument.h"
#include "engine/parse/IdentityTracker.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <optional>
#include <vector>

class QGraphicsItem;

#include "app/canvas/CanvasCard.h"

namespace tarlo {

class CanvasCard;
class CanvasController;
class CommentStore;

class DocumentCanvas : public QObject {
    Q_OBJECT
public:
    // camera: the window's, for the drag threshold and to keep cards still when the content
    // grows left or up; null in render mode.
    DocumentCanvas(QGraphicsItem* root, CanvasController* camera, QObject* parent = nullptr);
    ~DocumentCanvas() override;

    void setEnvironment(const CardEnvironment& env);
    void setEditing(CanvasEditChannel* channel, CanvasEditCapabilities capabilities);
    void setCommentStore(CommentStore* store);
    void setDocument(const TarloDocument& document);

    const TarloDocument& document() const { return document_; }
    // The content with its margin: the "doc" space.
    QSizeF contentSize() const { return contentSize_; }
    QPointF shift() const { return shift_; }
    const std::map<int, QPointF>& dropped() const { return dropped_; }
    // The card of the block at offset; null when there is none.
    CanvasCard* card(int blockOffset) const;
    // The canvas rectangle of a node or group, searched through the diagrams in order.
    std::optional<QRectF> elementRect(const std::string& id) const;

    // A key per block, equal for equal blocks within one run.
    static int64_t blockKey(const DocBlock& block);

signals:
    void contentSizeChanged(QSizeF size);
    void notice(const QString& message);

private:
    void relayout();
    void dragEnded(int offset, QPointF translation);
    void publishFrames();

    QGraphicsItem* root_;
    CanvasController* camera_;
    CardEnvironment env_;
    CanvasEditChannel* channel_ = nullptr;
    CanvasEditCapabilities capabilities_;
    CommentStore* store_ = nullptr;
    TarloDocument document_;
    IdentityTracker<DocBlock> ids_;
    std::vector<CanvasCard*> cards_; // by block offset
    std::map<int64_t, QPointer<CanvasCard>> byID_; // the scene may go first and take the cards
    std::optional<std::vector<std::optional<QPointF>>> storedPositions_;
    std::map<int, QPointF> dropped_;
    QPointF shift_;
    bool laidOut_ = false;
    QSizeF contentSize_;
};

// The ordinal of each diagram block among the document's diagrams, by block offset.
std::map<int, int> diagramIndexByOffset(const TarloDocument& document);

} // namespace tarlo
