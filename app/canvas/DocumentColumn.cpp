/*
 * Shows a parsed document as one scrolling column of cards, where a block far from the view may
 * have only a size. setDocument hands the blocks to cards_, and relayout stacks a row for each
 * from its card's size or, without a card, from its slot's; the resulting frames_ are what jumps,
 * heading tops, element lookup and publishing read. Layout, card making and styling feed each
 * other, since a card made or styled may change size and move the rows below, so pending flags
 * gather repeated requests into one queued turn. Scrolling styles what comes into view and, a turn
 * later, lets go of what was left behind. The finished rows reach the comment store through
 * cardFrames_.
 */
#include "app/canvas/DocumentColumn.h"

#include "app/canvas/BlockCards.h"
#include "app/canvas/CachedCard.h"
#include "app/canvas/ColumnLayout.h"
#include "app/canvas/DiagramCard.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/DocumentScrollController.h"
#include "app/canvas/HeadingOutline.h"
#include "app/canvas/ProseCard.h"
#include "app/canvas/ProseCardHost.h"
#include "app/comments/CardFrames.h"
#include "app/comments/CommentStore.h"
#include "app/diagram/DiagramFileNames.h"
#include "app/diagram/DiagramText.h"
#include "app/theme/Appearance.h"
#include "engine/export/HeadingSlugs.h"

#include <QGraphicsItem>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <limits>
#include <utility>

namespace tarlo {

namespace L = ColumnLayout;

namespace {

// A view that has not drawn once styles its held prose on workers after this anyway.
constexpr int kColumnStylingFallbackMs = 300;

// The "doc" space: draws nothing and takes no hits.
class DocRoot : public QGraphicsItem {
  public:
    // Qt skips painting an item with this flag but still visits its children, which are the cards.
    DocRoot() { setFlag(ItemHasNoContents); }
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

} // namespace

// The card store works through these hooks, which read the column's state when they run: a card
// made later gets the environment, widths and edit channel of that moment, not those of
// construction.
DocumentColumn::DocumentColumn(bool showOutline, DocumentScrollController* scroll, QWidget* parent)
    : QGraphicsView(parent), showOutline_(showOutline), scroll_(scroll), root_(new DocRoot),
      cards_({.owner = this,
              .root = root_,
              .env = &env_,
              .fill = [this](CanvasCard* card, size_t i) { fillCard(card, i); },
              .place =
                  [this](CanvasCard* card, size_t i) {
                      // Connected to resized after the fit, so a size change signalled while
                      // fitting queues no layout. Right after setDocument clears frames_ there is
                      // no row to place the card in; the next relayout positions it.
                      fitCard(card, i);
                      if (i < frames_.size()) card->setPos(frames_[i].topLeft());
                      connect(card, &CanvasCard::resized, this, &DocumentColumn::scheduleRelayout);
                  },
              .width = [this] { return proseWidth(); },
              .imageWidth = [this] { return L::imageWidth(columnWidth()); },
              .retire = [this](CanvasCard* card) { retireCard(card, this, channel_); },
              .remeasured = [this] { scheduleRelayout(); }}),
      cardFrames_(new CardFrames(this)), jump_(new QVariantAnimation(this)) {
    cardFrames_->setColumn(true);
    setScene(new QGraphicsScene(this));
    // An index of every card costs more than the document's text; far cards are hidden instead.
    scene()->setItemIndexMethod(QGraphicsScene::NoIndex);
    // The scene takes ownership of the root, and with it of the cards parented to it.
    scene()->addItem(root_);
    root_->setPos(docOrigin());
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Always there, so a document growing past the view never changes the width cards get.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    verticalScrollBar()->setSingleStep(24);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    // Qt then no longer saves and restores the painter around each item, so a card that alters the
    // painter has to put it back itself.
    setOptimizationFlags(QGraphicsView::DontSavePainterState);
    jump_->setDuration(L::jumpMs);
    jump_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(jump_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        verticalScrollBar()->setValue(static_cast<int>(std::lround(v.toDouble())));
    });
    // Cards styled while the jump ran moved the heading: the jump ends on where it is now.
    connect(jump_, &QVariantAnimation::finished, this, [this] {
        // The heading is looked up again by id, because the document may have been replaced during
        // the jump. It is taken out as it is used, so a later jump that has no heading is not
        // pulled to this one.
        std::optional<int> offset =
            L::blockHoldingHeading(index_->headingRanges, *index_->headings, std::exchange(jumpHeading_, {}));
        if (!offset || size_t(*offset) >= frames_.size()) return;
        QScrollBar* bar = verticalScrollBar();
        bar->setValue(
            int(std::clamp(L::topPadding + frames_[size_t(*offset)].top(), 0.0, double(bar->maximum()))));
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &DocumentColumn::scheduleStyleShown);
    // Prose the view left goes a turn later, once per turn however far it scrolled.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (releasePending_) return;
        releasePending_ = true;
        QTimer::singleShot(0, this, [this] {
            releasePending_ = false;
            showNearCards(true);
        });
    });
    // Run on its own value to turn staticRender off and set the background before a document
    // arrives; cards_ is still empty, so the layout it ends with places no rows.
    setEnvironment(env_);
    if (scroll_) scroll_->attach(this);
}

DocumentColumn::~DocumentColumn() {
    delete tracker_; // empties the handle's onScroll before the handle lets go of this view
    if (scroll_) scroll_->detach(this);
    // The scene is a child object and would delete the cards only in the base destructor, after
    // members they point to, such as tableSelectionCoordinator_, are gone.
    cards_.destroyCards();
}

// Where "doc" begins in the scene. Scroll values are scene positions and frames_ are "doc"
// positions, so going from one to the other adds or subtracts topPadding.
QPointF DocumentColumn::docOrigin() {
    return {L::sidePadding, L::topPadding};
}

void DocumentColumn::setPlaceholder(const QString& text) {
    if (text == placeholder_) return;
    placeholder_ = text;
    viewport()->update();
}

// Called at the start of a draw, before the items, so it also serves as the signal that the view
// has drawn and the workers may start.
void DocumentColumn::drawBackground(QPainter* painter, const QRectF& rect) {
    CachedCard::beginFrame(); // the cards are drawn next, within the frame's time for images
    // Queued: the frame is drawn first.
    if (backgroundPending_) QTimer::singleShot(0, this, &DocumentColumn::styleHeldProseInBackground);
    QGraphicsView::drawBackground(painter, rect);
    if (placeholder_.isEmpty()) return;
    // Worked out from what the viewport shows, so the text stays put in the view whatever the
    // scroll position: in a view 400 wide and 600 high it starts 240 below the top edge and is 360
    // wide.
    QRectF shown = mapToScene(viewport()->rect()).boundingRect();
    QRectF lines(shown.left() + 20, shown.top() + shown.height() * 0.4, shown.width() - 40, 80);
    if (!lines.intersects(rect)) return;
    painter->setFont(widgetFont(diagramFont(15)));
    painter->setPen(Appearance::of(env_.scheme).secondary);
    painter->drawText(lines, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, placeholder_);
}

double DocumentColumn::columnWidth() const {
    return L::columnWidth(viewport()->width());
}

void DocumentColumn::setEnvironment(const CardEnvironment& env) {
    // Compared before env_ is overwritten. Only another config or source folder makes the measured
    // figure sizes stale; a change of colour scheme alone keeps them.
    bool figures = !(env.config == env_.config) || env.sourceDir != env_.sourceDir;
    env_ = env;
    env_.staticRender = false;
    if (figures) cards_.forgetMeasuredFigures();
    setBackgroundBrush(Appearance::of(env_.scheme).textBackground);
    for (CanvasCard* card : cards_)
        if (card) card->setEnvironment(env_);
    if (outline_) outline_->setScheme(env_.scheme);
    relayout();
}

void DocumentColumn::setCommentStore(CommentStore* store) {
    if (store_) disconnect(store_, nullptr, this, nullptr);
    store_ = store;
    if (store_) {
        store_->setCardFrames(cardFrames_);
        // Either signal may change which blocks carry comments, and updateCommented looks at the
        // near cards again only when that set did change.
        connect(store_, &CommentStore::commentsChanged, this, &DocumentColumn::updateCommented);
        connect(store_, &CommentStore::resolutionsChanged, this, &DocumentColumn::updateCommented);
    }
    updateCommented();
}

// Only live cards are rewired here; a block without a card picks up the stored channel,
// capabilities and mode in fillCard when its card is made.
void DocumentColumn::setEditing(CanvasEditChannel* channel, CanvasEditCapabilities capabilities,
                                bool commentMode) {
    channel_ = channel;
    capabilities_ = std::move(capabilities);
    commentMode_ = commentMode;
    for (CanvasCard* card : cards_) {
        if (!card) continue;
        if (auto* prose = dynamic_cast<ProseCard*>(card)) wireProseCard(prose, proseHost());
        if (auto* diagram = dynamic_cast<DiagramCard*>(card))
            diagram->setEditing(channel_, capabilities_, commentMode_);
    }
}

// Null both for an offset outside the document and for a block that has no card now; unlike card,
// it never makes one.
CanvasCard* DocumentColumn::liveCard(int blockOffset) const {
    return blockOffset >= 0 && blockOffset < static_cast<int>(cards_.size()) ? cards_[blockOffset] : nullptr;
}

// Making the card can lay out the whole column again, so rectangles read from frames_ before this
// call may be out of date after it.
CanvasCard* DocumentColumn::card(int blockOffset) const {
    if (CanvasCard* c = liveCard(blockOffset)) return c;
    if (blockOffset < 0 || blockOffset >= static_cast<int>(cards_.size())) return nullptr;
    auto* self = const_cast<DocumentColumn*>(this);
    CanvasCard* made = self->cards_.make(size_t(blockOffset));
    // Its size is not its slot's: what lies below moves before anything is drawn.
    if (self->cards_.takeResized()) self->relayoutMade();
    return made;
}

QRectF DocumentColumn::cardFrame(int blockOffset) const {
    return blockOffset >= 0 && blockOffset < static_cast<int>(frames_.size()) ? frames_[blockOffset]
                                                                              : QRectF();
}

// A null document becomes an empty one and a missing index is built here, so the other methods can
// dereference both. document_, index_ and diagramIndex_ are replaced before the cards are
// assigned, because fillCard reads all three.
void DocumentColumn::setDocument(std::shared_ptr<const TarloDocument> document,
                                 std::shared_ptr<const DocumentIndex> index) {
    document_ = document ? std::move(document) : std::make_shared<const TarloDocument>();
    index_ = index ? std::move(index) : DocumentIndex::of(*document_);
    const std::vector<DocBlock>& blocks = document_->blocks;
    diagramIndex_ = diagramIndexByOffset(*document_);
    if (slotWidth_ != proseWidth()) {
        // Sizes measured at another width stand in as estimates until measured again.
        slotWidth_ = proseWidth();
        cards_.forgetMeasured();
    }
    frames_.clear(); // the old rows are the old document's
    cards_.assign(document_, *index_, true, slotWidth_, [&](size_t i) {
        CanvasCard* card = makeBlockCard(blocks[i], static_cast<int>(i), root_);
        card->setEnvironment(env_);
        connect(card, &CanvasCard::resized, this, &DocumentColumn::scheduleRelayout);
        return card;
    });
    cards_.takeResized(); // nothing was laid out yet
    layOutOpened();
    // The workers start at the first draw or when this timer fires, whichever comes first:
    // styleHeldProseInBackground clears the flag, and the later call returns at once. A document
    // set while the flag is still up shares the timer already running.
    if (!backgroundPending_) {
        backgroundPending_ = true;
        QTimer::singleShot(kColumnStylingFallbackMs, this, &DocumentColumn::styleHeldProseInBackground);
    }
}

// No anchor is kept, since the old scroll position says nothing about the new rows. The layout
// comes first because styleShownProse picks cards by frames_, and opening_ keeps relayoutMade from
// publishing rows that are still moving.
void DocumentColumn::layOutOpened() {
    opening_ = true;
    relayout(false);
    styleShownProse();
    opening_ = false;
}

// The flag drops before the layout, because styleShownProse and showNearCards return early while
// it is set. A second call does nothing.
void DocumentColumn::releaseStyling() {
    if (!std::exchange(stylingHeld_, false)) return;
    layOutOpened();
}

// Used for each card the store fills. Whether presenting and revealing lines are offered is
// settled here, by whether onPresent and onRevealLine are set now; when used, the hooks call
// whatever those hold at that time.
void DocumentColumn::fillCard(CanvasCard* card, size_t i) {
    int offset = static_cast<int>(i);
    card->setBlockOffset(offset);
    card->setDrag({}, nullptr); // the column has no stored positions to drag
    fillBlockCard(card, document_->blocks[i], document_);
    if (auto* prose = dynamic_cast<ProseCard*>(card)) wireProseCard(prose, proseHost());
    if (auto* diagram = dynamic_cast<DiagramCard*>(card)) {
        diagram->setEditing(channel_, capabilities_, commentMode_);
        diagram->setTableSelectionCoordinator(&tableSelectionCoordinator_);
        diagram->setOnRevealLine(hostHook(onRevealLine));
        diagram->setOnLink([this](const QUrl& url) { emit linkActivated(url); });
        // The ordinal among the diagrams, not among the blocks: with prose, diagram, table,
        // diagram, the block at offset 3 is the second diagram, so it takes ordinal 1 and
        // fileStems[1].
        int index = diagramIndex_[offset];
        diagram->setPlacement({document_->title(), index, onPresent != nullptr,
                               [this](int index) {
                                   if (onPresent) onPresent(index);
                               },
                               index_->fileStems[size_t(index)]});
    }
}

void DocumentColumn::styleHeldProseInBackground() {
    if (!backgroundPending_) return;
    backgroundPending_ = false;
    cards_.styleInBackground(slotWidth_);
}

// relayout asks for this each time, even from inside styleShownProse, so requests are gathered
// into one pass a turn. A pass that finds nothing to style runs no layout of its own, which ends
// the chain.
void DocumentColumn::scheduleStyleShown() {
    if (styleShownPending_) return;
    styleShownPending_ = true;
    QTimer::singleShot(0, this, [this] {
        styleShownPending_ = false;
        styleShownProse();
    });
}

// Repeats until a round changes nothing. A call arriving while a round runs only sets styleAgain_,
// so the running loop goes round once more instead of nesting.
void DocumentColumn::styleShownProse() {
    if (stylingHeld_) return;
    if (styling_) {
        styleAgain_ = true;
        return;
    }
    styling_ = true;
    bool styled;
    do {
        styleAgain_ = false;
        styled = false;
        double height = viewport()->height();
        // Before the view has a size, a screen stands in for it.
        if (height <= 1)
            if (QScreen* screen = QGuiApplication::primaryScreen()) height = screen->size().height();
        // Read anew each round, as relayout may move the scroll bar to hold its anchor. With a
        // view 800 high whose top is at 1000, rows touching 1000 to 2200 are styled, half a view
        // beyond what shows.
        double top = verticalScrollBar()->value() - L::topPadding, bottom = top + 1.5 * height;
        for (size_t i = 0; i < cards_.size() && i < frames_.size(); ++i) {
            // In view, a block without a card gets one, styled once, rather than measured first.
            if (!cards_[i] && !cards_.slot(i).measured && frames_[i].bottom() >= top &&
                frames_[i].top() <= bottom) {
                cards_.make(i);
                // A card that came out at its slot's size moves nothing and needs no layout.
                styled = styled || cards_.takeResized();
            }
            auto* prose = dynamic_cast<ProseCard*>(cards_[i]);
            if (!prose || !prose->stylingHeld() || frames_[i].bottom() < top || frames_[i].top() > bottom)
                continue;
            // The rows keep their old frames until the relayout after the loop, so the whole round
            // tests against one layout.
            prose->styleNow();
            styled = true;
        }
        // The styled cards' heights move the ones below: the view may now reach other held cards.
        if (styled) relayout();
    } while (styled || styleAgain_);
    styling_ = false;
}

// Cards that change size together (images arriving, a width change) cost one layout.
void DocumentColumn::scheduleRelayout() {
    if (relayoutPending_) return;
    relayoutPending_ = true;
    QTimer::singleShot(0, this, [this] {
        relayoutPending_ = false;
        relayout();
    });
}

// Rows stack in document order, each centred in the column; a diagram wider than the column is
// shrunk about its top-left corner and reserves exactly its shrunk size.
void DocumentColumn::relayout(bool keepView) {
    relayoutPending_ = false;
    QScrollBar* bar = verticalScrollBar();
    // The card at the view's top and how far into it the view starts.
    std::optional<std::pair<size_t, double>> anchor;
    // No anchor at the very top, where the view simply stays at the start; none during a jump,
    // which drives the bar itself; and none when frames_ does not match the cards, as after a new
    // document.
    if (keepView && bar->value() > 0 && jump_->state() != QAbstractAnimation::Running &&
        frames_.size() == cards_.size()) {
        double top = bar->value() - L::topPadding;
        // Finds the first row ending below the view's top, relying on the rows being in ascending
        // order. With rows at 0 to 100 and 120 to 300 and a top of 150, it is the second row, 30
        // in; should that row move to 170, the bar is set to topPadding + 200. A top of 110, in
        // the gap, gives -10 and keeps the gap.
        auto it = std::upper_bound(frames_.begin(), frames_.end(), top,
                                   [](double y, const QRectF& f) { return y < f.bottom(); });
        if (it != frames_.end()) anchor = {size_t(it - frames_.begin()), top - it->top()};
    }
    double column = columnWidth();
    double y = 0;
    frames_.assign(cards_.size(), QRectF());
    // A heading that no row claims stays at infinity, below any scroll position.
    std::vector<double> tops(index_->headings->size(), std::numeric_limits<double>::infinity());
    auto placeHeadings = [&](size_t block, double top) { // a later row wins
        // The range excludes its end: first 2 and end 4 set headings 2 and 3. All headings of a
        // block share its row's top, not their own place inside the card.
        for (uint32_t h = index_->headingRanges[block].first; h < index_->headingRanges[block].end; ++h)
            tops[h] = top;
    };
    if (slotWidth_ != proseWidth()) {
        // Sizes measured at another width stand in as estimates until measured again.
        slotWidth_ = proseWidth();
        cards_.forgetMeasured();
        // While the flag is up, styleHeldProseInBackground has yet to run and will use the new
        // slotWidth_, so nothing is started here.
        if (!backgroundPending_) cards_.measureInBackground(slotWidth_);
    }
    for (size_t i = 0; i < cards_.size(); ++i) {
        CanvasCard* card = cards_[i];
        const DocBlock& block = document_->blocks[i];
        if (!card) {
            QSizeF size = cards_.slot(i).size;
            // The slot holds the unscaled size, so it is shrunk as fitCard would shrink the card
            // and the row keeps its place when the card is made. At a scale of 0.5, a slot of 1200
            // by 600 reserves 600 by 300.
            if (block.diagram()) size *= L::fitScale(size, column);
            // A row wider than the column starts at the left edge instead of a negative x. One 501
            // wide in a column of 700 would start at 99.5 and is rounded to 100.
            QPointF at(std::round(std::max(0.0, (column - size.width()) / 2)), std::round(y));
            frames_[i] = QRectF(at, size);
            placeHeadings(i, at.y());
            y = at.y() + size.height() + L::rowSpacing;
            continue;
        }
        // Fitted before its size is read, because the width it is given can change its height.
        fitCard(card, i);
        QSizeF size = card->size() * card->scale();
        // Whole points, so an unscaled card's image is copied rather than resampled.
        QPointF at(std::round(std::max(0.0, (column - size.width()) / 2)), std::round(y));
        card->setPos(at);
        frames_[i] = QRectF(at, size);
        placeHeadings(i, at.y());
        y = at.y() + size.height() + L::rowSpacing;
    }
    // The tracker shares this vector, so changed tops go into a new one and the old one is never
    // edited.
    if (tops != *headingTops_) headingTops_ = std::make_shared<const std::vector<double>>(std::move(tops));
    // y has already moved past the last row by one spacing, which is taken off again; with no rows
    // there is nothing to take it from.
    double content = cards_.empty() ? 0 : y - L::rowSpacing;
    // Set before the bar, whose range follows the scene rectangle; otherwise the restored position
    // could be clamped to the old height.
    scene()->setSceneRect(0, 0, viewport()->width(), L::topPadding + content + L::bottomPadding);
    if (anchor)
        bar->setValue(int(std::lround(L::topPadding + frames_[anchor->first].top() + anchor->second)));
    updateOutline();
    // Needs every row in place, as it tests them all. It may make cards of another size and so run
    // relayout again from within this call.
    showNearCards(false);
    schedulePublish();
    scheduleStyleShown();
}

// Prose and images are given a width to lay themselves out in; other blocks keep their layout and
// are scaled to fit. The scale is worked out from the card's unscaled size, so fitting twice does
// not shrink it twice.
void DocumentColumn::fitCard(CanvasCard* card, size_t i) {
    const DocBlock& block = document_->blocks[i];
    double column = columnWidth(), scale = 1;
    if (block.prose())
        card->setAvailableWidth(std::min(column, L::proseMaxWidth));
    else if (block.image())
        card->setAvailableWidth(L::imageWidth(column));
    else
        scale = L::fitScale(card->size(), column);
    card->setScale(scale);
}

// Cards made at another size than their slots': what lies below moves, and its frames reach the
// store, before anything is drawn.
void DocumentColumn::relayoutMade() {
    relayout();
    // A document being opened publishes once it is laid out and styled.
    if (!opening_) publishFrames();
}

// Compared with slotWidth_ to tell whether measured sizes still hold. Once the column is wider
// than proseMaxWidth, widening the window further leaves them valid.
double DocumentColumn::proseWidth() const {
    return std::min(columnWidth(), L::proseMaxWidth);
}

// The "doc" rows within one view height of the view: 800 high with its top at 1000 gives 200 to
// 2600. This reaches further than styleShownProse does.
std::pair<double, double> DocumentColumn::nearRows() const {
    double height = viewport()->height();
    // Before the view has a size, a screen stands in for it.
    if (height <= 1)
        if (QScreen* screen = QGuiApplication::primaryScreen()) height = screen->size().height();
    double top = verticalScrollBar()->value() - L::topPadding;
    return {top - height, top + 2 * height};
}

// Does nothing between a new document and its first layout, when indexing frames_ by card would
// run past its end. A layout started from here comes back with release off, so it lets no cards
// go.
void DocumentColumn::showNearCards(bool release) {
    if (frames_.size() != cards_.size() || stylingHeld_) return;
    const std::pair<double, double> rows = nearRows();
    if (cards_.showNear(
            [&](size_t i) { return frames_[i].bottom() >= rows.first && frames_[i].top() <= rows.second; },
            release))
        scheduleStyleShown();
    if (cards_.takeResized()) relayoutMade();
}

void DocumentColumn::updateCommented() {
    if (cards_.updateCommented(store_)) showNearCards(false);
}

void DocumentColumn::updateOutline() {
    QSize view = viewport()->size();
    if (!L::showsOutline(showOutline_, index_->headings->size(), QSizeF(view))) {
        // The tracker goes first, as it was built on the outline and holds on to it.
        delete tracker_;
        tracker_ = nullptr;
        delete outline_;
        outline_ = nullptr;
        return;
    }
    if (!outline_) {
        outline_ = new DocumentColumnOutline(this);
        outline_->setScheme(env_.scheme);
        outline_->onSelect = [this](const std::string& id) { selectHeading(id); };
        tracker_ = new TrackedDocumentOutline(outline_, scroll_, this, L::activationLine, L::topPadding);
        outline_->show();
    }
    outline_->setMaxHeight(L::outlineHeight(view.height()));
    outline_->setHeadings(index_->headings);
    QRect area = viewport()->geometry();
    // QRect::right is the last pixel inside: a viewport 1000 wide starting at 0 has right 999, so
    // 1 is added to reach its edge. The outline is a child of the view, not of the viewport, hence
    // geometry.
    outline_->move(area.right() + 1 - static_cast<int>(L::outlineRight + L::outlineWidth),
                   area.top() + static_cast<int>(L::outlineTop));
    outline_->raise();
    tracker_->setInputs(index_->headings, headingTops_);
}

// An id that no block holds leaves the view where it is. The target is the row's top as laid out
// now; cards styled on the way may move it, so the id is kept for the correction when the jump
// finishes.
void DocumentColumn::selectHeading(const std::string& id) {
    std::optional<int> offset = L::blockHoldingHeading(index_->headingRanges, *index_->headings, id);
    if (!offset) return;
    QScrollBar* bar = verticalScrollBar();
    double target = std::clamp(L::topPadding + frames_[*offset].top(), 0.0, double(bar->maximum()));
    // Stopping part way emits no finished signal, so the earlier heading is not jumped to; the new
    // jump starts from wherever the bar is.
    jump_->stop();
    jumpHeading_ = id;
    jump_->setStartValue(double(bar->value()));
    jump_->setEndValue(target);
    jump_->start();
}

// True means the link was the document's own, even when no heading matches, so the caller does not
// pass it on. "#intro" is handled here, while "guide.md#intro" has a path and returns false.
bool DocumentColumn::followAnchor(const QUrl& url) {
    if (!url.scheme().isEmpty() || !url.path().isEmpty() || !url.hasFragment()) return false;
    std::vector<std::string> texts;
    for (const DocHeading& h : *index_->headings) texts.push_back(h.text);
    if (std::optional<size_t> at = headingForAnchor(texts, url.fragment().toStdString()))
        selectHeading((*index_->headings)[*at].id);
    return true;
}

// The result is in "doc". The first laid-out diagram holding the id wins, and within a diagram
// nodes are searched before groups.
std::optional<QRectF> DocumentColumn::elementRect(const std::string& id) const {
    const std::vector<DocBlock>& blocks = document_->blocks;
    for (size_t i = 0; i < cards_.size() && i < frames_.size() && i < blocks.size(); ++i) {
        // A diagram far from the view gets its card when it holds the element.
        if (!blocks[i].diagram() || (!cards_[i] && !hasElement(*blocks[i].diagram(), id))) continue;
        // card may lay the column out again, so the frame is read only after it returns.
        auto* diagram = dynamic_cast<DiagramCard*>(card(int(i)));
        if (!diagram || !diagram->laidOut()) continue;
        double s = diagram->scale();
        // Diagram coordinates are scaled and then offset by the card's place. With the row at
        // (100, 300), the inner rectangle at (10, 10) and a scale of 0.5, the diagram starts at
        // (105, 305) and a node at (40, 20) lands at (125, 315).
        QPointF at = frames_[i].topLeft() + diagram->innerRect().topLeft() * s;
        auto rect = [&](const Rect& r) {
            return QRectF(at + QPointF(r.origin.x, r.origin.y) * s, QSizeF(r.size.width, r.size.height) * s);
        };
        for (const LaidOutNode& n : diagram->laidOut()->nodes)
            if (n.id == id) return rect(n.frame);
        for (const LaidOutGroup& g : diagram->laidOut()->groups)
            if (g.id == id) return rect(g.frame);
    }
    return std::nullopt;
}

// Takes a "doc" rectangle and scrolls its centre to the middle of the view, as far as the bar's
// range allows. jumpHeading_ is cleared so that the end of the jump does not move on to an earlier
// heading.
void DocumentColumn::reveal(const QRectF& rect) {
    QScrollBar* bar = verticalScrollBar();
    double target = docOrigin().y() + rect.center().y() - viewport()->height() / 2.0;
    jump_->stop();
    jumpHeading_.clear();
    jump_->setStartValue(double(bar->value()));
    jump_->setEndValue(std::clamp(target, 0.0, double(bar->maximum())));
    jump_->start();
}

void DocumentColumn::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    relayout();
}

// Frames reach the store a turn after layout, and only when they changed.
void DocumentColumn::schedulePublish() {
    if (publishPending_) return;
    publishPending_ = true;
    QTimer::singleShot(0, this, [this] {
        publishPending_ = false;
        publishFrames();
    });
}

// Fills the spare maps instead of new ones and gives them to exchange. Blocks without a card are
// published too, from their slots, so the store has a frame for each row.
void DocumentColumn::publishFrames() {
    if (stylingHeld_) return;
    FrameMap& inner = spareFrames_.first;
    FrameMap& outer = spareFrames_.second;
    inner.reserve(cards_.size());
    outer.reserve(cards_.size());
    std::map<int64_t, double> scales;
    double column = columnWidth();
    for (size_t i = 0; i < cards_.size() && i < frames_.size(); ++i) {
        outer[static_cast<int64_t>(i)] = frames_[i];
        QRectF in = cards_.innerOf(i);
        // Without a card the scale is found as relayout found it, so the inner rectangle agrees
        // with the row.
        double s = cards_[i]                        ? cards_[i]->scale()
                   : document_->blocks[i].diagram() ? L::fitScale(cards_.slot(i).size, column)
                                                    : 1;
        // The inner rectangle is in the card's own unscaled coordinates. For a row at (0, 500), an
        // inner rectangle at (20, 10) of 400 by 200 and a scale of 0.5, it becomes (10, 505) and
        // 200 by 100.
        inner[static_cast<int64_t>(i)] = QRectF(frames_[i].topLeft() + in.topLeft() * s, in.size() * s);
        // Only scales other than 1 are listed.
        if (s != 1) scales[static_cast<int64_t>(i)] = s;
    }
    cardFrames_->exchange(inner, outer, std::move(scales));
}

} // namespace tarlo

namespace tarlo {

// Carries the channel, capabilities and mode as they stand now, which is why setEditing wires the
// live prose cards again.
ProseCardHost DocumentColumn::proseHost() {
    ProseCardHost host = proseCardHost(this, channel_, capabilities_, store_, commentMode_);
    // The column follows the document's own "#anchor" links to its headings.
    host.link = [this](const QUrl& url) {
        if (!followAnchor(url)) emit linkActivated(url);
    };
    return host;
}

} // namespace tarlo
