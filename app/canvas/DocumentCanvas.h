#pragma once
// The cards of one parsed document under a content item: one card per block, each at its stored
// (or just dropped) position or stacked, with stable ids so a block that keeps its key keeps its
// card and its laid-out diagram across re-parses. A drop becomes cardMoved or proseMoved on the
// window's edit channel when the capabilities allow it; the card stays where it was dropped
// until the re-parsed document brings the stored position. The canvas, the column and render
// mode use the same card items. With a camera, new prose cards are styled when the view comes
// near them (before it draws them) and on workers otherwise, so a long document opens without
// laying out all its text first; render mode styles every card at once. With a camera, a block
// (prose, table, diagram or image) has a card only while the view is near it (or while it is
// edited, selected, held or commented on); the others are a size each, measured on workers, so a
// long document does not keep an item per block.

#include "app/canvas/CanvasLayout.h"
#include "app/canvas/CardEnvironment.h"
#include "app/canvas/NearCards.h"
#include "app/canvas/ProseCardHost.h"
#include "app/comments/CardFrames.h"
#include "app/document/CanvasEdit.h"
#include "app/document/DocumentIndex.h"
#include "app/tables/TableSelection.h"
#include "engine/model/TarloDocument.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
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
    // The window's edit channel, the edit kinds gestures may use, and comment mode (no drags,
    // no gestures).
    void setEditing(CanvasEditChannel* channel, CanvasEditCapabilities capabilities,
                    bool commentMode = false);
    // Opens present mode at a diagram's index; the diagram cards offer it while set.
    std::function<void(int diagramIndex)> onPresent;
    // Shows a 1-based document line in the source; a card's unread lines offer it while set.
    std::function<void(int64_t line)> onRevealLine;
    // The store reads the card frames from this canvas's registry.
    void setCommentStore(CommentStore* store);
    // Shows the document, shared with the session that parsed it (never changed once made).
    // index: the document's, when its parse found it; else it is found here.
    void setDocument(std::shared_ptr<const TarloDocument> document,
                     std::shared_ptr<const DocumentIndex> index = nullptr);
    void setDocument(TarloDocument document) {
        setDocument(std::make_shared<const TarloDocument>(std::move(document)));
    }
    // Until released, no card is made or styled near the view: the blocks are laid out at their
    // slots' sizes. A long document set on a canvas not yet shown is styled a turn after its
    // blocks are placed, so neither turn holds the window for both.
    void holdStyling() { stylingHeld_ = true; }
    void releaseStyling();
    bool stylingHeld() const { return stylingHeld_; }

    const TarloDocument& document() const { return *document_; }
    // The content with its margin: the "doc" space.
    QSizeF contentSize() const { return contentSize_; }
    QPointF shift() const { return shift_; }
    const std::map<int, QPointF>& dropped() const { return dropped_; }
    // Where the cards sit (a dragged card: where it sat when the drag began), in "doc".
    const CardFrames& cardFrames() const { return *frames_; }
    // The card of the block at offset, made now when the block had none; null when there is no
    // such block. A card made for a block far from the view goes again when the view next moves.
    CanvasCard* card(int blockOffset) const;
    // The card of the block at offset when it has one now.
    CanvasCard* liveCard(int blockOffset) const;
    // The canvas rectangle of a node or group, searched through the diagrams in order.
    std::optional<QRectF> elementRect(const std::string& id) const;

    // The page's one table selection.
    MarkdownTableSelectionCoordinator& tableSelectionCoordinator() { return tableSelectionCoordinator_; }

  signals:
    void contentSizeChanged(QSizeF size);
    void notice(const QString& message);
    // A link in a prose card was activated.
    void linkActivated(const QUrl& url);

  private:
    ProseCardHost proseHost();
    // keepView: what the view shows stays where it is while cards above it change size.
    void relayout(bool keepView = true);
    // One relayout a turn, however many cards changed size.
    void scheduleRelayout();
    // Styles every held prose card that is or may be in view, and anything above it whose
    // height moves it; none is ever drawn unstyled.
    void styleShownProse();
    // Shows the cards within a view's reach of the view and hides the rest; makes the prose cards
    // the view nears and, when release is set, lets go of those it left.
    void showNearCards(bool release = false);
    // Whether prose blocks without a view near them go without a card.
    bool lazy() const { return camera_ != nullptr; }
    // Hands the block's content, hooks and drag to its card.
    void fillCard(CanvasCard* card, size_t i);
    // The part of "doc" within a view's reach of what the view shows.
    QRectF nearRect() const;
    void updateCommented();
    // The lowest "doc" y the view may show soon: its bottom and half a view more.
    double shownBottom() const;
    // Styles the held cards on workers once the view has drawn its first frame (or a while
    // later, should it draw none), so they do not compete with that frame for the processor.
    void styleHeldProseAfterFrame();
    void styleHeldProseInBackground();
    bool eventFilter(QObject* watched, QEvent* event) override;
    void dragEnded(int offset, QPointF translation);
    void publishFrames();

    QGraphicsItem* root_;
    CanvasController* camera_;
    CardEnvironment env_;
    CanvasEditChannel* channel_ = nullptr;
    // Every table of the shown document shares it: one table holds the selection.
    MarkdownTableSelectionCoordinator tableSelectionCoordinator_;
    CanvasEditCapabilities capabilities_;
    bool commentMode_ = false;
    CommentStore* store_ = nullptr;
    CardFrames* frames_;
    std::pair<FrameMap, FrameMap> spareFrames_; // the frames published before the last, emptied
    std::shared_ptr<const TarloDocument> document_ = std::make_shared<const TarloDocument>();
    NearCards cards_;
    std::vector<QPointF> positions_; // by block offset, in "doc"
    std::map<int, int> diagramIndex_;
    std::shared_ptr<const DocumentIndex> index_;
    std::optional<std::string> documentTitle_;
    std::optional<std::vector<std::pair<int, QPointF>>> storedPositions_; // by block offset, in order
    std::map<int, QPointF> dropped_;
    QPointF shift_;
    bool laidOut_ = false;
    bool relayoutPending_ = false;
    int relayoutDepth_ = 0;
    bool stylingHeld_ = false;
    bool styling_ = false, styleAgain_ = false, anyHeld_ = false, backgroundPending_ = false;
    QPointer<QObject> watchedViewport_;
    QSizeF contentSize_;
};

// Whether a node or group of the diagram has this id.
bool hasElement(const Diagram& diagram, const std::string& id);

// The ordinal of each diagram block among the document's diagrams, by block offset.
std::map<int, int> diagramIndexByOffset(const TarloDocument& document);

// What a host of cards (the canvas, the column) hands its prose cards: its edit channel and
// comment store, and its notice and linkActivated signals.
template <class Host>
ProseCardHost proseCardHost(Host* host, CanvasEditChannel* channel,
                            const CanvasEditCapabilities& capabilities, CommentStore* store,
                            bool commentMode) {
    return {channel,
            capabilities,
            store,
            [host](const QString& m) { emit host->notice(m); },
            [host](const QUrl& url) { emit host->linkActivated(url); },
            commentMode};
}

// A card's hook that calls its host's, as the hook stands when called; none while it is unset,
// so the card offers nothing.
template <class... Args> std::function<void(Args...)> hostHook(const std::function<void(Args...)>& hook) {
    if (!hook) return nullptr;
    return [&hook](Args... args) {
        if (hook) hook(args...);
    };
}

} // namespace tarlo
