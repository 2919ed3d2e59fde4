#include "app/canvas/ProseCard.h"

#include "app/canvas/SharedValue.h"
#include "app/comments/CommentLayer.h"
#include "app/diagram/TaskCheckbox.h"
#include "app/editors/ProseMarkdownStyler.h"
#include "app/editors/ProseTextView.h"
#include "app/theme/Appearance.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QGraphicsProxyWidget>
#include <QGraphicsScene>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPoint>
#include <QScreen>
#include <QTextBlock>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QThread>
#include <QThreadPool>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace tarlo {

namespace {

constexpr double bubbleSize = 28;
// Text styled in the background is taken this often, in one batch.
constexpr int kBackgroundBatchMs = 150;

// The format of the character at pos (none past the text).
std::optional<QTextCharFormat> formatAt(const QTextDocument& doc, int pos) {
    if (pos < 0 || pos >= doc.characterCount() - 1) return std::nullopt;
    QTextBlock block = doc.findBlock(pos);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        QTextFragment f = it.fragment();
        if (pos >= f.position() && pos < f.position() + f.length()) return f.charFormat();
    }
    return std::nullopt;
}

// Every checkbox place with its state.
std::vector<std::pair<int, ProseTaskCheckbox>> checkboxesOf(const QTextDocument& doc) {
    std::vector<std::pair<int, ProseTaskCheckbox>> out;
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            QVariant box = it.fragment().charFormat().property(prose_property::taskCheckbox);
            if (!box.isValid()) continue;
            QPoint p = box.toPoint();
            out.emplace_back(it.fragment().position(), ProseTaskCheckbox{p.x(), p.y() != 0});
        }
    return out;
}

// A bar at the left of each quote around a block, as wide as the quote indents it; a quote's
// blocks and the spacing between them make one bar.
void drawQuoteBars(QPainter& p, const QTextDocument& doc, const Appearance& a) {
    QColor bar = a.secondary;
    bar.setAlphaF(0.5f);
    QAbstractTextDocumentLayout* layout = doc.documentLayout();
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        int depth = std::min(block.blockFormat().intProperty(prose_property::quoteDepth),
                             int(ProseMarkdownStyler::maxIndent / ProseMarkdownStyler::quoteIndent));
        if (depth <= 0) continue;
        QRectF r = layout->blockBoundingRect(block);
        QTextBlock next = block.next();
        bool joined = next.isValid() && next.blockFormat().intProperty(prose_property::quoteDepth) > 0;
        double bottom =
            joined ? layout->blockBoundingRect(next).top() : r.bottom() - block.blockFormat().bottomMargin();
        for (int level = 0; level < depth; ++level)
            p.fillRect(QRectF(level * ProseMarkdownStyler::quoteIndent + 2, r.top(), 3, bottom - r.top()),
                       bar);
    }
}

// A rough height for text not styled yet: its lines, long ones wrapped. It only holds the place
// of a card out of view until the card is styled.
// Each line takes a row at least; a long one wraps about as often as its bytes say, half a row
// more on average.
double estimatedHeight(ProseExtent extent, double width) {
    constexpr double lineHeight = 21, charWidth = 7.5;
    double perRow = std::max(width, 1.0) / charWidth;
    double lines = double(extent.lines);
    return std::ceil(std::max(lines, double(extent.bytes) / perRow + lines / 2)) * lineHeight;
}

// Null when stop was requested before the layout.
std::unique_ptr<QTextDocument> styled(std::string_view text, ColorScheme scheme, double width,
                                      std::stop_token stop = {}) {
    std::unique_ptr<QTextDocument> doc = ProseMarkdownStyler::render(text, scheme, stop);
    if (!doc || stop.stop_requested()) return nullptr;
    doc->setTextWidth(width);
    doc->documentLayout()->documentSize(); // lays it out here, not at the first paint
    return doc;
}

double textWidthFor(double availableWidth) {
    return std::clamp(availableWidth - 2 * ProseCard::padding, 1.0, ProseCard::maxTextWidth);
}

QSizeF paddedSize(double width, double height) {
    return QSizeF(width + 2 * ProseCard::padding, std::ceil(std::max(height, 0.0)) + 2 * ProseCard::padding);
}

// The laid-out text's height; the last block's spacing below would only widen the bottom padding.
double laidOutHeight(const QTextDocument& doc) {
    double height = doc.documentLayout()->documentSize().height();
    if (doc.lastBlock().isValid()) height -= doc.lastBlock().blockFormat().bottomMargin();
    return height;
}

// The round button that comments on the selected text: a plus in a bubble, darker and a little
// larger while the pointer is over it, with its help text.
class AddCommentBubble : public QGraphicsObject {
  public:
    std::function<void()> onPress;
    ColorScheme scheme = ColorScheme::light;

    explicit AddCommentBubble(QGraphicsItem* parent) : QGraphicsObject(parent) {
        setAcceptHoverEvents(true);
        setAcceptedMouseButtons(Qt::LeftButton);
        setToolTip("Comment on this text");
        setCursor(Qt::ArrowCursor);
        setZValue(2);
        setVisible(false);
    }
    bool hovered() const { return hovered_; }

    // The circle and its shadow; the item is centred on the bubble.
    QRectF boundingRect() const override {
        double r = bubbleSize / 2 + 6;
        return QRectF(-r, -r, 2 * r, 2 * r);
    }
    QPainterPath shape() const override {
        QPainterPath circle;
        circle.addEllipse(QPointF(), bubbleSize / 2, bubbleSize / 2);
        return circle;
    }
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
        const Appearance& a = Appearance::of(scheme);
        p->setRenderHint(QPainter::Antialiasing);
        double r = bubbleSize / 2;
        p->setPen(Qt::NoPen);
        // A soft shadow, deeper while hovered.
        constexpr int steps = 5;
        double spread = 3 + 2 * look_, opacity = 0.15 + 0.15 * look_;
        for (int i = steps; i > 0; --i) {
            p->setBrush(QColor(0, 0, 0, int(opacity * 255 / steps)));
            double out = i * 0.6 * spread / steps;
            p->drawEllipse(QPointF(0, 1), r + out, r + out);
        }
        p->setBrush(a.controlBackground);
        p->setPen(QPen(a.separator, 1));
        p->drawEllipse(QPointF(), r, r);
        p->setPen(QPen(mix(a.secondary, a.primary, look_), 1.8, Qt::SolidLine, Qt::RoundCap));
        p->drawLine(QPointF(-5, 0), QPointF(5, 0));
        p->drawLine(QPointF(0, -5), QPointF(0, 5));
    }

  protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent*) override { setHovered(true); }
    void hoverLeaveEvent(QGraphicsSceneHoverEvent*) override { setHovered(false); }
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override {
        event->accept();
        if (onPress) onPress();
    }

  private:
    static QColor mix(const QColor& from, const QColor& to, double t) {
        auto at = [t](float a, float b) { return a + static_cast<float>(t) * (b - a); };
        return QColor::fromRgbF(at(from.redF(), to.redF()), at(from.greenF(), to.greenF()),
                                at(from.blueF(), to.blueF()), at(from.alphaF(), to.alphaF()));
    }
    // The hover look eases out towards its new state, from wherever it is.
    void setHovered(bool on) {
        if (on == hovered_) return;
        hovered_ = on;
        if (!easing_) {
            easing_ = new QVariantAnimation(this);
            easing_->setDuration(hoverMilliseconds);
            QEasingCurve easeOut(QEasingCurve::BezierSpline);
            easeOut.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
            easing_->setEasingCurve(easeOut);
            connect(easing_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
                look_ = v.toDouble();
                setScale(1 + 0.1 * look_);
                update();
            });
        }
        easing_->stop();
        easing_->setStartValue(look_);
        easing_->setEndValue(on ? 1.0 : 0.0);
        easing_->start();
    }
    static constexpr int hoverMilliseconds = 120;
    bool hovered_ = false;
    double look_ = 0; // 0 at rest, 1 hovered
    QVariantAnimation* easing_ = nullptr;
};

} // namespace

// Nothing is styled before the card has its text and environment.
namespace {

const std::shared_ptr<const CanvasEditCapabilities>& noEdits() {
    static const auto* none = new std::shared_ptr<const CanvasEditCapabilities>(
        std::make_shared<const CanvasEditCapabilities>(CanvasEditCapabilities::none()));
    return *none;
}

} // namespace

ProseCard::ProseCard(int blockOffset, QGraphicsItem* parent)
    : CachedCard(blockOffset, parent), capabilities_(noEdits()) {
    // Focus lets the card take Ctrl+C for its selected text.
    setFlag(ItemIsFocusable);
    setData(kCommentTargetItemKey, true);
    updateSize();
    // The app's end waits for the workers: styling nobody will see gives up instead.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this,
            [this] { styling_.request_stop(); });
}

struct ProseCard::Layouts {
    std::unordered_set<ProseCard*> holders;
    size_t bytes = 0; // the Markdown the holders lay out
    size_t shown = 0; // the Markdown of every prose card
    bool large() const { return shown > freeLayoutBytes; }
    uint64_t clock = 0; // counts draws
    bool sweepPending = false;
};

ProseCard::Layouts& ProseCard::layouts() {
    static Layouts* held = new Layouts; // outlives every card, however late it goes
    return *held;
}

ProseCard::~ProseCard() {
    ++generation_; // a styling still running is dropped
    styling_.request_stop();
    setLayout(nullptr);
    layouts().shown -= text_.size();
}

int ProseCard::layoutsHeld() {
    return int(layouts().holders.size());
}

void ProseCard::setLayout(std::unique_ptr<QTextDocument> doc) {
    Layouts& held = layouts();
    if (doc_) {
        held.holders.erase(this);
        held.bytes -= layoutBytes_;
    }
    doc_ = std::move(doc);
    map_.reset();
    if (!doc_) return;
    released_ = false;
    layoutBytes_ = text_.size();
    held.holders.insert(this);
    held.bytes += layoutBytes_;
    lastDrawn_ = ++held.clock;
    keepWithinBudget(this);
    scheduleSweep();
}

bool ProseCard::releasable() const {
    return doc_ && mode_ == Mode::rendered && !building_ && !held_ && !staticRender_ && !selected_ &&
           !pressedOnText_;
}

void ProseCard::releaseLayout() {
    if (!releasable()) return;
    setLayout(nullptr);
    released_ = true;
}

// Past the budget the least recently drawn cards let go first, whether or not they are in view:
// a card in view lays its text out again when it is next drawn. The card just laid out stays.
void ProseCard::keepWithinBudget(ProseCard* keep) {
    Layouts& held = layouts();
    while (held.bytes > keptLayoutBytes) {
        ProseCard* oldest = nullptr;
        for (ProseCard* card : held.holders)
            if (card != keep && card->releasable() && (!oldest || card->lastDrawn_ < oldest->lastDrawn_))
                oldest = card;
        if (!oldest) return;
        oldest->releaseLayout();
    }
}

void ProseCard::scheduleSweep() {
    Layouts& held = layouts();
    if (held.sweepPending || !QCoreApplication::instance()) return;
    held.sweepPending = true;
    QTimer::singleShot(0, QCoreApplication::instance(), &ProseCard::sweep);
}

void ProseCard::sweep() {
    Layouts& held = layouts();
    held.sweepPending = false;
    if (!held.large()) return;
    std::vector<ProseCard*> far;
    for (ProseCard* card : held.holders)
        if (card->releasable() && !card->nearView()) far.push_back(card);
    for (ProseCard* card : far) card->releaseLayout();
}

void ProseCard::restoreLayout(bool wait) {
    if (doc_ || !released_ || building_) return;
    if (wait || text_.size() <= backgroundBuildBytes) {
        setLayout(styled(text_, scheme_, textWidth_));
        // The same text at the same width lays out to the same size; should it not, the card
        // takes the new one once the drawing that asked is done.
        if (doc_ && measuredSize() != size_)
            QMetaObject::invokeMethod(
                this, [this] { updateSize(); }, Qt::QueuedConnection);
        return;
    }
    // A large block comes back on a worker, keeping its size; drawn meanwhile as its background.
    ++generation_;
    styling_.request_stop();
    styling_ = std::stop_source();
    building_ = restoring_ = true;
    startStyling(false);
}

const QTextDocument* ProseCard::document() const {
    auto* self = const_cast<ProseCard*>(this);
    self->restoreLayout(true);
    if (doc_) self->lastDrawn_ = ++layouts().clock;
    return doc_.get();
}

void ProseCard::setProse(TextSlice text, int64_t line) {
    line_ = line;
    // The same text from a newer document: the card holds that document's, so an older one goes.
    bool same = text == text_;
    size_t before = text_.size();
    text_ = std::move(text);
    if (same && (doc_ || building_ || released_)) return;
    layouts().shown += text_.size() - before;
    // While editing, the text being edited stays; the new one shows after the edit.
    rebuild();
}

void ProseCard::setEditing(CanvasEditChannel* channel, const CanvasEditCapabilities& capabilities) {
    channel_ = channel;
    capabilities_ = sharedValue(capabilities);
}

void ProseCard::setHighlights(std::vector<ProseHighlightAnchor> highlights) {
    if (highlights == highlights_) return;
    highlights_ = std::move(highlights);
    applyHighlights();
}

void ProseCard::setFindQuery(const QString& query, int current) {
    if (query == findQuery_ && current == findCurrent_) return;
    findQuery_ = query;
    findCurrent_ = current;
    applyHighlights();
}

void ProseCard::setCommentMode(bool on) {
    if (on == commentMode_) return;
    commentMode_ = on;
    pressedOnText_ = false;
    setSelection(0, 0);
}

bool ProseCard::editAllowed() const {
    return capabilities_->allows(CanvasEditKind::proseEdited) && line_ > 0 && !staticRender_;
}

void ProseCard::setEnvironment(const CardEnvironment& env) {
    staticRender_ = env.staticRender;
    if (env.scheme == scheme_ && (doc_ || building_ || released_)) return;
    scheme_ = env.scheme;
    rebuild();
}

void ProseCard::setAvailableWidth(double width) {
    double w = textWidthFor(width);
    if (w == textWidth_) return;
    textWidth_ = w;
    if (editor_) {
        editor_->setFixedWidth(int(std::ceil(w)));
        editor_->document()->setTextWidth(w);
    }
    if (doc_ && text_.size() <= backgroundBuildBytes) {
        doc_->setTextWidth(w);
        map_.reset();
        updateSize();
        applyHighlights();
        invalidate();
    } else {
        rebuild();
    }
}

void ProseCard::rebuild() {
    uint64_t generation = ++generation_;
    restoring_ = false;
    // A styling of the text shown before gives up rather than finish for nobody.
    styling_.request_stop();
    styling_ = std::stop_source();
    if (staticRender_ || (!held_ && text_.size() <= backgroundBuildBytes)) {
        building_ = false;
        adopt(styled(text_, scheme_, textWidth_), generation);
        return;
    }
    if (held_ && !heldInBackground_) {
        // Nothing stale stays while the text waits: the estimated height stands in.
        building_ = false;
        released_ = false;
        setLayout(nullptr);
        selected_.reset();
        selection_.reset();
        syncBubble();
        highlightRects_.clear();
        findRects_.clear();
        updateSize();
        invalidate();
        return;
    }
    // Styling and laying out a large block takes long: a worker does it, the card fills in later.
    building_ = true;
    if (held_) {
        // Text out of view waits its turn, so styling it never crowds out the GUI thread.
        BackgroundStyling& queue = backgroundStyling();
        queue.waiting.emplace_back(this);
        queue.startNext();
    } else {
        startStyling(false);
    }
    updateSize();
}

void ProseCard::startStyling(bool queued) {
    QPointer<ProseCard> self(this);
    QThread* main = thread();
    stylingWorkers().start(
        [self, main, queued, generation = generation_, stop = styling_.get_token(), text = text_,
         scheme = scheme_, width = textWidth_] {
            QTextDocument* doc = styled(text, scheme, width, stop).release();
            if (doc) doc->moveToThread(main);
            QMetaObject::invokeMethod(
                qApp,
                [self, doc, generation, queued] {
                    std::unique_ptr<QTextDocument> owned(doc);
                    if (queued) return backgroundStyling().finished({self, std::move(owned), generation});
                    if (self && owned) self->adopt(std::move(owned), generation);
                },
                Qt::QueuedConnection);
        },
        queued ? -1 : 0); // text out of view yields to other work
}

QThreadPool& ProseCard::stylingWorkers() {
    static QThreadPool* workers = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
        // A styled document keeps drawing with the fonts its worker loaded, and Qt frees a thread's
        // font faces when the thread ends: an idle worker retired after its 30 s would leave every
        // card it styled to crash at its next new zoom. The workers live as long as the app.
        pool->setExpiryTimeout(-1);
        // Before the application goes (its fonts with it), the workers finish: every card has
        // stopped its styling when the event loop ended, so this is a short wait.
        qAddPostRoutine([] {
            stylingWorkers().clear();
            stylingWorkers().waitForDone();
        });
        return pool;
    }();
    return *workers;
}

ProseCard::BackgroundStyling& ProseCard::backgroundStyling() {
    static BackgroundStyling* queue = [] {
        auto* made = new BackgroundStyling;
        // Styled text nobody took goes while the application's fonts are still there.
        qAddPostRoutine([] { backgroundStyling().styled.clear(); });
        return made;
    }();
    return *queue;
}

void ProseCard::BackgroundStyling::startNext() {
    int most = std::max(1, QThread::idealThreadCount() / 4);
    while (running < most && !waiting.empty()) {
        QPointer<ProseCard> card = waiting.front();
        waiting.pop_front();
        // A card gone, or styled here since it was queued, needs no worker.
        if (!card || !card->held_ || !card->building_) continue;
        ++running;
        card->startStyling(true);
    }
}

void ProseCard::BackgroundStyling::finished(Styled result) {
    --running;
    if (result.card && result.doc) styled.push_back(std::move(result));
    startNext();
    if (takePending || styled.empty()) return;
    takePending = true;
    QTimer::singleShot(kBackgroundBatchMs, qApp, [this] { take(); });
}

void ProseCard::BackgroundStyling::take() {
    takePending = false;
    std::vector<Styled> batch = std::move(styled);
    styled.clear();
    for (Styled& s : batch)
        if (s.card) s.card->adopt(std::move(s.doc), s.generation);
}

void ProseCard::holdStyling() {
    held_ = true;
}

void ProseCard::styleNow() {
    if (!held_) return;
    held_ = heldInBackground_ = false;
    rebuild();
}

void ProseCard::styleInBackground() {
    if (!held_ || heldInBackground_) return;
    heldInBackground_ = true;
    rebuild();
}

void ProseCard::waitForDocument() {
    if (held_ && !heldInBackground_) styleNow();
    restoreLayout(true);
    while (building_ && !styling_.stop_requested()) {
        stylingWorkers().waitForDone(50);
        QCoreApplication::processEvents();
    }
}

void ProseCard::adopt(std::unique_ptr<QTextDocument> doc, uint64_t generation) {
    if (generation != generation_) return;
    bool restored = restoring_;
    restoring_ = building_ = false;
    held_ = heldInBackground_ = false;
    if (doc) setLayout(std::move(doc));
    map_.reset();
    if (restored) {
        // The same text back for drawing: nothing else changed.
        if (measuredSize() != size_) updateSize();
        return invalidate();
    }
    selected_.reset();
    selection_.reset();
    syncBubble();
    updateSize();
    applyHighlights();
    invalidate();
    // Text laid out only to be measured goes again at once when no view is near it.
    if (layouts().large() && !nearView()) releaseLayout();
}

void ProseCard::updateSize() {
    QSizeF size = measuredSize();
    if (mode_ == Mode::editing && editor_) proxy_->resize(textWidth_, editor_->contentHeight());
    if (size == size_) return;
    prepareGeometryChange();
    size_ = size;
    emit resized();
}

QSizeF ProseCard::measuredSize() const {
    double height = 20, width = textWidth_;
    if (mode_ == Mode::editing && editor_) {
        height = editor_->contentHeight();
    } else if (released_ && !doc_) {
        return size_; // measured when the text was laid out
    } else if (doc_) {
        // The card is as wide as the text shown: while a worker lays the text out for a new
        // width, the old layout keeps its own width rather than spill past a narrower card.
        width = doc_->textWidth();
        height = laidOutHeight(*doc_);
    } else if (held_) {
        height = estimatedHeight(ProseExtent::of(text_), textWidth_);
    }
    return paddedSize(width, height);
}

std::optional<QSizeF> ProseCard::measure(std::string_view text, ColorScheme scheme, double availableWidth,
                                         std::stop_token stop) {
    double width = textWidthFor(availableWidth);
    std::unique_ptr<QTextDocument> doc = styled(text, scheme, width, stop);
    if (!doc) return std::nullopt;
    return paddedSize(width, laidOutHeight(*doc));
}

QSizeF ProseCard::estimate(ProseExtent extent, double availableWidth) {
    double width = textWidthFor(availableWidth);
    return paddedSize(width, estimatedHeight(extent, width));
}

void ProseCard::adoptMeasuredSize(QSizeF size) {
    if (doc_ || building_ || mode_ != Mode::rendered) return;
    held_ = heldInBackground_ = false;
    released_ = true;
    if (size == size_) return;
    prepareGeometryChange();
    size_ = size;
    emit resized();
}

const ProseTextMap& ProseCard::textMap() const {
    if (!map_) map_ = std::make_unique<ProseTextMap>(*doc_);
    return *map_;
}

void ProseCard::applyHighlights() {
    if (mode_ == Mode::rendered && (!highlights_.empty() || !findQuery_.isEmpty())) restoreLayout(true);
    highlightRects_.clear();
    findRects_.clear();
    if (!doc_ || mode_ != Mode::rendered) return;
    if (!findQuery_.isEmpty()) {
        int n = 0;
        for (QTextCursor at = doc_->find(findQuery_); !at.isNull(); at = doc_->find(findQuery_, at), ++n)
            for (const QRectF& r : proseRangeRects(*doc_, at.selectionStart(), at.selectionEnd()))
                findRects_.emplace_back(n == findCurrent_, r.translated(padding, padding));
    }
    for (const ProseHighlightAnchor& h : highlights_) {
        std::vector<QRectF> rects;
        for (auto [a, b] : h.quote.isEmpty() ? std::vector<std::pair<int, int>>{} : textMap().find(h))
            for (const QRectF& r : proseRangeRects(*doc_, a, b))
                rects.push_back(r.translated(padding, padding));
        std::optional<QRectF> bounds;
        for (const QRectF& r : rects) bounds = bounds ? bounds->united(r) : r;
        if (onHighlightGeometry) onHighlightGeometry(h.id, bounds);
        if (!rects.empty()) highlightRects_.emplace_back(h.color, std::move(rects));
    }
    update();
}

void ProseCard::drawContent(QPainter& p) const {
    const Appearance& a = Appearance::of(scheme_);
    QColor fill = a.controlBackground;
    fill.setAlphaF(mode_ == Mode::editing ? 0.7f : 0.45f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(QPointF(), size_), 10, 10);
    if (mode_ == Mode::editing) {
        QColor ring = a.accent;
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(QPointF(), size_).adjusted(0.75, 0.75, -0.75, -0.75), 10, 10);
        return; // the editor draws the text
    }
    // Text let go of while out of view is laid out again to be drawn.
    const_cast<ProseCard*>(this)->restoreLayout(false);
    if (!doc_) return;
    p.save();
    p.translate(padding, padding);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, a.primary);
    // Lines outside the clip are left out, not drawn unseen: a page shows only its part of a card.
    if (p.hasClipping()) context.clip = p.clipBoundingRect();
    doc_->documentLayout()->draw(&p, context);
    drawQuoteBars(p, *doc_, a);
    for (const auto& [pos, box] : checkboxesOf(*doc_))
        drawTaskCheckbox(p, box.isChecked, proseRangeBounds(*doc_, pos, pos + 1).center(), a);
    p.restore();
}

void ProseCard::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    lastDrawn_ = ++layouts().clock;
    CachedCard::paint(painter, option, widget);
    const Appearance& a = Appearance::of(scheme_);
    painter->save();
    painter->setPen(Qt::NoPen);
    if (mode_ == Mode::rendered) {
        for (const auto& [color, rects] : highlightRects_) {
            QColor c = color.isValid() ? color : a.yellow;
            c.setAlphaF(0.28f);
            for (const QRectF& r : rects) painter->fillRect(r, c);
        }
        for (const auto& [current, r] : findRects_) {
            QColor c = current ? a.orange : a.yellow;
            c.setAlphaF(current ? 0.55f : 0.35f);
            painter->fillRect(r, c);
        }
        if (selected_ && doc_) {
            QColor c = a.accent;
            c.setAlphaF(0.3f);
            for (const QRectF& r : proseRangeRects(*doc_, selected_->first, selected_->second))
                painter->fillRect(r.translated(padding, padding), c);
        }
    }
    if (double shown = pillOpacity(); shown > 0 && mode_ == Mode::rendered) {
        QColor grip = a.secondary;
        grip.setAlphaF(static_cast<float>(pillGripOpacity() * shown));
        painter->setPen(Qt::NoPen);
        painter->setBrush(grip);
        painter->drawRoundedRect(QRectF(size_.width() / 2 - 32, pillHeight / 2 - 2.5, 64, 5), 2.5, 2.5);
    }
    painter->restore();
}

// Beside the selection's end, raised above its first line; on the text's first line it stays
// inside the card, off whatever lies above the card.
QPointF ProseCard::bubbleCentreFor(const QRectF& r) {
    return QPointF(r.right() + 18, std::max(r.top() - 14, 10.0));
}

std::optional<QPointF> ProseCard::bubbleCentre() const {
    if (mode_ != Mode::rendered || commentMode_ || !selection_ || selection_->quote.isEmpty())
        return std::nullopt;
    QPointF centre = bubbleCentreFor(selection_->rect);
    // Text above the selection where the bubble would rise (a heading over a paragraph's first
    // line): it comes down beside the selection's end instead, off those letters.
    if (doc_ && selected_) {
        const double r = bubbleSize / 2, top = selection_->rect.top();
        auto* layout = doc_->documentLayout();
        for (QTextBlock block = doc_->findBlock(selected_->first); block.isValid();
             block = block.previous()) {
            QRectF box = layout->blockBoundingRect(block);
            if (box.bottom() <= centre.y() - r) break;
            for (int l = 0; l < block.layout()->lineCount(); ++l) {
                QTextLine line = block.layout()->lineAt(l);
                QRectF ink = line.naturalTextRect().translated(box.topLeft());
                ink.setHeight(line.ascent() + line.descent());
                if (ink.bottom() > top + 0.5 || ink.bottom() <= centre.y() - r) continue;
                if (ink.right() <= centre.x() - r || ink.left() >= centre.x() + r) continue;
                centre.setY(std::max(centre.y(), ink.bottom() + r));
            }
        }
    }
    return centre + QPointF(padding, padding);
}

int ProseCard::positionAt(QPointF cardPoint) const {
    if (!doc_) return 0;
    return std::max(0, doc_->documentLayout()->hitTest(cardPoint - QPointF(padding, padding), Qt::FuzzyHit));
}

std::optional<ProseTaskCheckbox> ProseCard::checkboxAt(QPointF cardPoint) const {
    if (!doc_) return std::nullopt;
    int i = positionAt(cardPoint);
    int length = doc_->characterCount() - 1;
    for (int at : {std::min(i, length - 1), i - 1}) {
        std::optional<QTextCharFormat> f = formatAt(*doc_, at);
        if (!f) continue;
        QVariant box = f->property(prose_property::taskCheckbox);
        if (!box.isValid()) continue;
        // Only the drawn box takes the click, not the text beside it.
        QRectF glyph = proseRangeBounds(*doc_, at, at + 1).translated(padding, padding);
        if (!glyph.adjusted(-4, -4, 4, 4).contains(cardPoint)) return std::nullopt;
        QPoint p = box.toPoint();
        return ProseTaskCheckbox{p.x(), p.y() != 0};
    }
    return std::nullopt;
}

QString ProseCard::linkAt(QPointF cardPoint) const {
    if (!doc_) return {};
    return doc_->documentLayout()->anchorAt(cardPoint - QPointF(padding, padding));
}

void ProseCard::setSelection(int start, int end) {
    if (start > end) std::swap(start, end);
    if (end > start)
        selected_ = std::pair(start, end);
    else
        selected_.reset();
    selection_ = selected_ ? textMap().selection(start, end) : std::nullopt;
    syncBubble();
    update();
}

void ProseCard::syncBubble() {
    std::optional<QPointF> centre = bubbleCentre();
    // Made at the first selection: most cards of a long document are never selected.
    if (!centre && !bubble_) return;
    if (!bubble_) {
        auto* made = new AddCommentBubble(this);
        made->onPress = [this] { addCommentOnSelection(); };
        bubble_ = made;
    }
    auto* bubble = static_cast<AddCommentBubble*>(bubble_);
    bubble->scheme = scheme_;
    if (centre) bubble->setPos(*centre);
    bubble->setVisible(centre.has_value());
    bubble->update();
}

void ProseCard::addCommentOnSelection() {
    if (!selection_) return;
    ProseSelection selected = *selection_;
    setSelection(0, 0);
    if (onAddComment) onAddComment(selected);
}

bool ProseCard::hasSelectedText() const {
    return mode_ == Mode::rendered && selected_ && doc_;
}

// Paragraphs and line breaks as line feeds; a task checkbox's stand-in character is left out.
QString ProseCard::selectedText() const {
    if (!hasSelectedText()) return {};
    QTextCursor cursor(doc_.get());
    cursor.setPosition(selected_->first);
    cursor.setPosition(selected_->second, QTextCursor::KeepAnchor);
    QString text = cursor.selectedText();
    text.replace(QChar::ParagraphSeparator, '\n').replace(QChar::LineSeparator, '\n');
    text.remove(QChar::ObjectReplacementCharacter);
    return text;
}

void ProseCard::copy() {
    if (hasSelectedText()) QApplication::clipboard()->setText(selectedText());
}

void ProseCard::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Copy) && hasSelectedText()) {
        copy();
        event->accept();
        return;
    }
    event->ignore();
}

void ProseCard::selectRange(int start, int end) {
    if (mode_ != Mode::rendered) return;
    restoreLayout(true);
    if (!doc_) return;
    setSelection(start, end);
}

// The sentence under a document position, without the spaces after it; the word when the
// sentence is only spaces.
std::pair<int, int> ProseCard::sentenceAt(int position) const {
    QTextBlock block = doc_->findBlock(position);
    QString text = block.text();
    int at = position - block.position(), start = 0, end = int(text.size());
    QTextBoundaryFinder sentences(QTextBoundaryFinder::Sentence, text);
    for (int b = sentences.toNextBoundary(); b != -1; b = sentences.toNextBoundary()) {
        if (b > at) {
            end = b;
            break;
        }
        start = b;
    }
    while (end > start && text[end - 1].isSpace()) --end;
    if (end > start) return {block.position() + start, block.position() + end};
    QTextCursor word(doc_.get());
    word.setPosition(position);
    word.select(QTextCursor::WordUnderCursor);
    return {word.selectionStart(), word.selectionEnd()};
}

void ProseCard::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (mode_ == Mode::rendered) restoreLayout(true);
    // Comment mode: a click comments on the sentence under it, a drag on the words it covers.
    if (commentMode_) {
        if (event->button() != Qt::LeftButton || mode_ != Mode::rendered || staticRender_ || !doc_)
            return event->ignore();
        pressedOnText_ = true;
        selectAnchor_ = positionAt(event->pos());
        setSelection(*selectAnchor_, *selectAnchor_);
        return;
    }
    if (event->button() != Qt::LeftButton || mode_ != Mode::rendered || staticRender_ ||
        startsDrag(event->pos()))
        return CanvasCard::mousePressEvent(event);
    if (!(event->modifiers() & Qt::ControlModifier) && editAllowed())
        if (std::optional<ProseTaskCheckbox> box = checkboxAt(event->pos())) {
            if (std::optional<std::string> toggled =
                    ProseMarkdownStyler::toggleTaskCheckbox(text_, box->sourceLine))
                if (channel_ && channel_->send)
                    channel_->send(canvas_edit::ProseEdited{line_, *toggled, text_.str()});
            return;
        }
    pressedOnText_ = true;
    selectAnchor_ = positionAt(event->pos());
    setSelection(*selectAnchor_, *selectAnchor_);
}

void ProseCard::mouseMoveEvent(QGraphicsSceneMouseEvent* event) {
    if (!pressedOnText_ || !selectAnchor_) return CanvasCard::mouseMoveEvent(event);
    setSelection(*selectAnchor_, positionAt(event->pos()));
}

void ProseCard::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (!pressedOnText_) return CanvasCard::mouseReleaseEvent(event);
    pressedOnText_ = false;
    if (commentMode_) {
        if (!selected_ && selectAnchor_ && doc_) {
            auto [start, end] = sentenceAt(*selectAnchor_);
            setSelection(start, end);
        }
        addCommentOnSelection();
        return;
    }
    // A click that selected nothing on a link follows it.
    if (!selected_ && onLink)
        if (QString href = linkAt(event->pos()); !href.isEmpty()) onLink(QUrl(href));
}

void ProseCard::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    if (mode_ == Mode::rendered) restoreLayout(true);
    if (event->button() != Qt::LeftButton || staticRender_ || mode_ != Mode::rendered || !doc_)
        return event->ignore();
    if (commentMode_) return mousePressEvent(event); // the second click of two comments again
    int at = positionAt(event->pos());
    QTextCursor word(doc_.get());
    word.setPosition(at);
    word.select(QTextCursor::WordUnderCursor);
    setSelection(word.selectionStart(), word.selectionEnd());
    if (!linkAt(event->pos()).isEmpty()) return; // a double click on a link does not edit
    // The caret goes to the clicked word on its source line.
    int line = 0;
    QString chosen;
    if (selection_ && selection_->blockLineRange) {
        line = selection_->blockLineRange->first;
        chosen = selection_->quote;
    } else if (std::optional<QTextCharFormat> f = formatAt(*doc_, at)) {
        if (QVariant span = f->property(prose_property::sourceSpan); span.isValid())
            line = span.toPoint().x();
    }
    beginEditing(line, chosen);
}

void ProseCard::beginEditing(int line, const QString& word) {
    if (mode_ == Mode::editing || !editAllowed()) return;
    // Its size after the edit comes from the laid-out text.
    restoreLayout(true);
    mode_ = Mode::editing;
    editBase_ = text_.str();
    selected_.reset();
    selection_.reset();
    syncBubble();
    highlightRects_.clear();
    editor_ =
        new ProseTextView(QString::fromUtf8(text_.data(), qsizetype(text_.size())), scheme_, textWidth_);
    proxy_ = new QGraphicsProxyWidget(this);
    proxy_->setWidget(editor_);
    proxy_->setPos(padding, padding);
    QPointer<ProseTextView> view = editor_;
    auto commit = [this, view] {
        if (view) commitEdit(view->markdown());
    };
    editor_->onCommitKey = commit;
    editor_->onBlurCommit = commit;
    editor_->onCancelKey = [this] { cancelEdit(); };
    editor_->onCmdClickLink = [this](const QUrl& url) {
        if (onLink) onLink(url);
    };
    connect(editor_, &ProseTextView::heightChanged, this, [this] { updateSize(); });
    if (line > 0) editor_->placeCaret(line, word);
    updateSize();
    invalidate();
    proxy_->setFocus(Qt::OtherFocusReason);
    editor_->setFocus(Qt::OtherFocusReason);
    qApp->installEventFilter(this);
}

bool ProseCard::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress || mode_ != Mode::editing || !proxy_ || !scene())
        return false;
    auto* press = static_cast<QMouseEvent*>(event);
    auto* widget = qobject_cast<QWidget*>(watched);
    if (press->button() != Qt::LeftButton || !widget || scene()->views().isEmpty()) return false;
    QGraphicsView* view = scene()->views().front();
    if (widget->window() != view->window()) return false; // another window is no click away
    if (widget == view->viewport()) {
        QPointF at = view->mapToScene(press->position().toPoint());
        if (proxy_->sceneBoundingRect().contains(at)) return false;
    } else if (editor_ && (widget == editor_ || editor_->isAncestorOf(widget))) {
        return false;
    }
    QTimer::singleShot(0, this, [this] {
        if (editor_) commitEdit(editor_->markdown());
    });
    return false;
}

void ProseCard::endEditing() {
    mode_ = Mode::rendered;
    syncBubble();
    qApp->removeEventFilter(this);
    if (editor_) {
        editor_->onCommitKey = editor_->onBlurCommit = editor_->onCancelKey = nullptr;
        editor_->onCmdClickLink = nullptr;
    }
    // The editor may be the one calling: it goes once its event is done.
    if (proxy_) proxy_->deleteLater();
    proxy_ = nullptr;
    editor_ = nullptr;
    updateSize();
    applyHighlights();
    invalidate();
}

void ProseCard::commitEdit(const QString& text) {
    if (mode_ != Mode::editing) return;
    std::string base = editBase_;
    endEditing();
    selection_.reset();
    selected_.reset();
    std::string edited = text.toStdString();
    if (!editAllowed() || edited == base || !channel_ || !channel_->send) return;
    channel_->send(canvas_edit::ProseEdited{line_, edited, base});
}

std::optional<canvas_edit::ProseEdited> ProseCard::takeEdit() {
    if (mode_ != Mode::editing || !editor_) return std::nullopt;
    std::string edited = editor_->markdown().toStdString();
    std::string base = editBase_;
    endEditing();
    if (!editAllowed() || edited == base) return std::nullopt;
    return canvas_edit::ProseEdited{line_, edited, base};
}

void ProseCard::cancelEdit() {
    if (mode_ != Mode::editing) return;
    endEditing();
    selection_.reset();
    selected_.reset();
}

} // namespace tarlo
