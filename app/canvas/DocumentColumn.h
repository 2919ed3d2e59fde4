#pragma once
// A document read top to bottom: every block's card in one vertically scrolling column, diagrams
// wider than the column shrunk to fit, and the heading outline at the top right when the view
// leaves room for it. It attaches the window's scroll handle (if any) to itself, so the outline
// and the scroll measurement follow it. Cards are the canvas's; a block that keeps its key keeps
// its card (and a diagram its layout) across re-parses. A block has a card only while the view is
// near it (or while it is edited, selected, focused or commented on); the others are a size each,
// measured on workers.

#include "app/canvas/CardEnvironment.h"
#include "app/canvas/ColumnLayout.h"
#include "app/canvas/HeadingOutline.h"
#include "app/canvas/NearCards.h"
#include "app/canvas/ProseCardHost.h"
#include "app/comments/CardFrames.h"
#include "app/document/CanvasEdit.h"
#include "app/document/DocumentIndex.h"
#include "app/tables/TableSelection.h"
#include "engine/model/DocOutline.h"
#include "engine/model/TarloDocument.h"

#include <QGraphicsView>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QVariantAnimation;

namespace tarlo {

class CanvasCard;
class CommentStore;
class DocumentScrollController;

class DocumentColumn : public QGraphicsView {
    Q_OBJECT
  public:
    // showOutline: whether the heading outline may be shown at all; scroll: the window's handle.
    DocumentColumn(bool showOutline, DocumentScrollController* scroll, QWidget* parent = nullptr);
    ~DocumentColumn() override;

    void setEnvironment(const CardEnvironment& env);
    // The store reads the card frames from this column's registry.
    void setCommentStore(CommentStore* store);
    // The window's edit channel, the edit kinds the cards' gestures may use, and comment mode.
    void setEditing(CanvasEditChannel* channel, CanvasEditCapabilities capabilities,
                    bool commentMode = false);
    // Opens present mode at a diagram's index; the diagram cards offer it while set.
    std::function<void(int diagramIndex)> onPresent;
    // Shows a 1-based document line in the source; a card's unread lines offer it while set.
    std::function<void(int64_t line)> onRevealLine;
    // Where the cards sit, in "doc"; updated a turn after they move, and only when they changed.
    const CardFrames& cardFrames() const { return *cardFrames_; }
    // Shows the document, shared with the session that parsed it (never changed once made).
    // index: the document's, when its parse found it; else it is found here.
    void setDocument(std::shared_ptr<const TarloDocument> document,
                     std::shared_ptr<const DocumentIndex> index = nullptr);
    void setDocument(TarloDocument document) {
        setDocument(std::make_shared<const TarloDocument>(std::move(document)));
    }
    // Until released, no card is made or styled and no frame published: the blocks are laid out
    // at their slots' sizes. A long document is styled a turn after its blocks are placed, so
    // neither turn holds the window for both.
    void holdStyling() { stylingHeld_ = true; }
    void releaseStyling();
    bool stylingHeld() const { return stylingHeld_; }
    const TarloDocument& document() const { return *document_; }
    // A line shown near the top of an empty column; empty: none.
    void setPlaceholder(const QString& text);
    const QString& placeholder() const { return placeholder_; }

    // The width diagram and image cards get.
    double columnWidth() const;
    // The card of the block at offset, made now when the block had none; null when there is no
    // such block. A card made for a block far from the view goes again when the view next moves.
    CanvasCard* card(int blockOffset) const;
    // The card of the block at offset when it has one now.
    CanvasCard* liveCard(int blockOffset) const;
    // A card's frame in "doc": where it sits and the room it takes (after shrinking).
    QRectF cardFrame(int blockOffset) const;
    // Where "doc" begins in the scene, which is also the scroll offset's space.
    static QPointF docOrigin();
    // The top of each heading's prose block, in "doc", by heading; infinite while not placed.
    const std::vector<double>& headingTops() const { return *headingTops_; }
    // The outline while it is shown; null otherwise.
    DocumentColumnOutline* outline() const { return outline_; }
    // Scrolls the block holding the heading to the top of the view, animated; nothing when no
    // block holds it.
    void selectHeading(const std::string& id);
    // Follows an in-document link ("#install") to the heading GitHub gives that anchor; false for
    // any other link.
    bool followAnchor(const QUrl& url);
    // Where a diagram's node or group is drawn, in "doc", found by id; the first one.
    std::optional<QRectF> elementRect(const std::string& id) const;
    // Scrolls a rectangle of "doc" to the middle of the view, animated.
    void reveal(const QRectF& rect);

    // The page's one table selection.
    MarkdownTableSelectionCoordinator& tableSelectionCoordinator() { return tableSelectionCoordinator_; }

  signals:
    void notice(const QString& message);
    // A link in a prose card was activated.
    void linkActivated(const QUrl& url);

  protected:
    void resizeEvent(QResizeEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;

  private:
    ProseCardHost proseHost();
    // keepView: what the view shows stays where it is while cards above it change height.
    void relayout(bool keepView = true);
    // Lays the opened document out and styles what the view shows, then publishes once.
    void layOutOpened();
    // Styles the held prose in and just below the view here; the rest waits for workers.
    void styleShownProse();
    void scheduleStyleShown();
    // Once the first frame is drawn, the held prose is styled on workers.
    void styleHeldProseInBackground();
    void scheduleRelayout();
    void relayoutMade();
    // The prose width in this view.
    double proseWidth() const;
    // The "doc" rows within a view's reach of what the view shows.
    std::pair<double, double> nearRows() const;
    // Makes the prose cards the view nears and, when release is set, lets go of those it left.
    void showNearCards(bool release);
    void fillCard(CanvasCard* card, size_t i);
    // Lays the card out at the column's width, or shrinks a diagram wider than the column.
    void fitCard(CanvasCard* card, size_t i);
    void updateCommented();
    void updateOutline();
    void schedulePublish();
    void publishFrames();

    bool showOutline_;
    QPointer<DocumentScrollController> scroll_;
    QPointer<CommentStore> store_;
    CardEnvironment env_;
    CanvasEditChannel* channel_ = nullptr;
    // Every table of the shown document shares it: one table holds the selection.
    MarkdownTableSelectionCoordinator tableSelectionCoordinator_;
    CanvasEditCapabilities capabilities_ = CanvasEditCapabilities::textOnly();
    bool commentMode_ = false;
    std::shared_ptr<const TarloDocument> document_ = std::make_shared<const TarloDocument>();
    std::shared_ptr<const DocumentIndex> index_ = DocumentIndex::of(TarloDocument());
    QGraphicsItem* root_;
    NearCards cards_;
    double slotWidth_ = 0; // the prose width the slots were measured at
    std::map<int, int> diagramIndex_;
    bool releasePending_ = false;
    std::vector<QRectF> frames_; // by block offset, in "doc"
    CardFrames* cardFrames_;
    std::pair<FrameMap, FrameMap> spareFrames_; // the frames published before the last, emptied
    HeadingTops headingTops_ = std::make_shared<const std::vector<double>>();
    DocumentColumnOutline* outline_ = nullptr;
    TrackedDocumentOutline* tracker_ = nullptr;
    QVariantAnimation* jump_;
    bool publishPending_ = false, relayoutPending_ = false, opening_ = false, stylingHeld_ = false;
    bool styling_ = false, styleAgain_ = false, styleShownPending_ = false, backgroundPending_ = false;
    std::string jumpHeading_; // the heading a jump is going to, its place taken again at the end
    QString placeholder_;
};

} // namespace tarlo
