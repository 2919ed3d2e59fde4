/*
 * Ties a camera, a graphics scene and the input events together into a canvas that pans and zooms.
 * Input and the zoom buttons change the camera alone; its change signals lead to cameraMoved,
 * which copies scale and offset into the transform of root_ and repaints, so nothing else may move
 * the content. Animated moves share one animation, which direct input stops before it touches the
 * camera. Space is watched through an application-wide event filter, and the depth of the cursor
 * stack follows it: one level while it is held, a second during a drag.
 */
#include "app/canvas/InfiniteCanvas.h"

#include "app/canvas/CachedCard.h"
#include "app/canvas/DotGrid.h"
#include "app/comments/CommentLayer.h"
#include "app/diagram/CanvasSpacebarConsumer.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/theme/Appearance.h"

#include <QApplication>
#include <QGraphicsItem>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QToolButton>
#include <QVariantAnimation>

#include <cmath>

namespace tarlo {

namespace {

// Carries the camera transform; draws nothing and takes no hits.
class ContentRoot : public QGraphicsItem {
  public:
    // The flag spares Qt the paint call. Children are drawn despite the empty bounds, since an
    // item clips its children only when asked to.
    ContentRoot() { setFlag(ItemHasNoContents); }
    QRectF boundingRect() const override { return {}; }
    void paint(QPainter*, const QStyleOptionGraphicsItem*, QWidget*) override {}
};

constexpr double kClickTolerance = 4;

// The zoom controls' backing: a capsule of the window's material with a faint outline, so the
// controls stay readable over whatever card lies under them.
class ControlBar : public QWidget {
  public:
    ControlBar(const ColorScheme& scheme, QWidget* parent) : QWidget(parent), scheme_(scheme) {
        setObjectName("canvasControls");
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        const Appearance& a = Appearance::of(scheme_);
        QPainter p(this);
        paintCapsule(p, rect(), withAlpha(a.windowBackground, 0.92), withAlpha(a.primary, 0.08));
    }

  private:
    const ColorScheme& scheme_;
};

} // namespace

// The ring of a pulsing focus: it fades and grows once, then stays invisible.
class PulseRing : public QGraphicsItem {
  public:
    // The ring stands 7 outside the focused rect: one from (0, 0) to (100, 50) gets a ring from
    // (-7, -7) to (107, 57).
    PulseRing(const QRectF& rect, QColor colour) : rect_(rect.adjusted(-7, -7, 7, 7)), colour_(colour) {
        setProgress(0);
    }
    // Takes t from 0 to 1: opacity falls from 0.95 to 0 while the scale grows from 0.96 to 1.12.
    // At 1 the ring is still in the scene, merely transparent.
    void setProgress(double t) {
        setOpacity(0.95 * (1 - t));
        double s = 0.96 + (1.12 - 0.96) * t;
        QPointF c = rect_.center();
        // Read right to left: the centre goes to the origin, is scaled there and goes back, so the
        // ring grows about its own middle instead of drifting away from the canvas origin.
        setTransform(QTransform::fromTranslate(c.x(), c.y()).scale(s, s).translate(-c.x(), -c.y()));
    }
    // The pen is 3 wide and reaches 1.5 beyond the rect; the margin of 2 covers it.
    QRectF boundingRect() const override { return rect_.adjusted(-2, -2, 2, 2); }
    QPainterPath shape() const override { return {}; } // never hit
    void paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) override {
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(QPen(colour_, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(rect_, 10, 10);
    }

  private:
    QRectF rect_;
    QColor colour_;
};

QString scaleLabelText(double scale) {
    // The small relative nudge makes up for binary rounding before the truncation: 0.29 * 100
    // comes out just under 29 and would read 28%. A true fraction is still cut, so 0.999 reads
    // 99%.
    double percent = std::trunc(scale * 100 + 1e-9 * std::abs(scale * 100));
    return QString::number(static_cast<long long>(percent)) + "%";
}

InfiniteCanvas::InfiniteCanvas(CanvasController* controller, QWidget* parent)
    : QGraphicsView(parent), camera_(controller ? controller : new CanvasController(this)),
      performsCommands_(controller != nullptr), root_(new ContentRoot),
      animation_(new QVariantAnimation(this)), pulseAnimation_(new QVariantAnimation(this)) {
    setScene(new QGraphicsScene(this));
    // Cards are made and retired with every parse; the spatial index could keep a retired card's
    // child after it was freed and paint it. A few hundred cards need no index.
    scene()->setItemIndexMethod(QGraphicsScene::NoIndex);
    // The scene owns root_ from here on, along with what hangs under it.
    scene()->addItem(root_);
    setFrameShape(QFrame::NoFrame);
    // Without scroll bars, centring or anchors the view has no scrolling of its own, so scene
    // coordinates stay viewport pixels. drawBackground and the transform in cameraMoved rely on
    // that.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::NoAnchor);
    setViewportUpdateMode(QGraphicsView::FullViewportUpdate); // the grid moves with every pan
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    viewport()->grabGesture(Qt::PinchGesture);

    // The bar keeps a reference to scheme_, not a copy, so setColorScheme only has to repaint it.
    controls_ = new ControlBar(scheme_, this);
    auto* row = new QHBoxLayout(controls_);
    row->setContentsMargins(8, 4, 8, 4); // clear of the capsule's round ends
    row->setSpacing(5);
    auto button = [this, row](const QString& text, const QString& help, auto action) {
        auto* b = new QToolButton(controls_);
        b->setText(text);
        b->setToolTip(help);
        b->setAutoRaise(true);
        // A button that took the focus would make spaceIsOurs refuse Space after each click on the
        // bar.
        b->setFocusPolicy(Qt::NoFocus);
        connect(b, &QToolButton::clicked, this, action);
        row->addWidget(b);
        return b;
    };
    button("−", "Zoom out (Ctrl+−)", &InfiniteCanvas::zoomOut);
    scaleLabel_ = new QLabel(controls_);
    scaleLabel_->setMinimumWidth(40);
    scaleLabel_->setAlignment(Qt::AlignCenter);
    scaleLabel_->setToolTip("Actual size – 100% (Ctrl+1)");
    row->addWidget(scaleLabel_);
    button("+", "Zoom in (Ctrl++)", &InfiniteCanvas::zoomIn);
    button("Fit", "Fit to window (Ctrl+0)", &InfiniteCanvas::fit);
    scaleLabel_->installEventFilter(this);

    // Both animations only run a progress from 0 to 1; the slots turn it into a camera or a ring.
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    pulseAnimation_->setStartValue(0.0);
    pulseAnimation_->setEndValue(1.0);
    pulseAnimation_->setDuration(900);
    pulseAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(pulseAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        if (pulse_) pulse_->setProgress(v.toDouble());
    });
    connect(camera_, &CanvasController::scaleChanged, this, &InfiniteCanvas::cameraMoved);
    connect(camera_, &CanvasController::offsetChanged, this, &InfiniteCanvas::cameraMoved);
    // Content size and viewport size can arrive in either order, so the first fit is tried here
    // and again in showEvent.
    connect(camera_, &CanvasController::contentSizeChanged, camera_, &CanvasController::fitOnFirstAppearance);
    if (performsCommands_) connect(camera_, &CanvasController::seqChanged, this, &InfiniteCanvas::perform);
    // Key events go to the focused widget, which need not be the canvas; filtering the application
    // lets Space be seen first.
    qApp->installEventFilter(this);
    // Last, because it needs the root, the label and the bar to exist.
    cameraMoved();
}

InfiniteCanvas::~InfiniteCanvas() {
    // Ends the filtering before the members that eventFilter reads are destroyed.
    qApp->removeEventFilter(this);
}

void InfiniteCanvas::setContentSize(QSizeF size) {
    camera_->setContentSize(size);
}

void InfiniteCanvas::setColorScheme(ColorScheme scheme) {
    scheme_ = scheme;
    viewport()->update();
    controls_->update();
}

void InfiniteCanvas::cameraMoved() {
    double s = camera_->scale();
    QPointF o = camera_->offset();
    // Maps a canvas point to scale * point + offset: at scale 2 and offset (10, 20), the point (5,
    // 5) lands on (20, 30).
    root_->setTransform(QTransform(s, 0, 0, s, o.x(), o.y()));
    updateControls();
    viewport()->update();
}

void InfiniteCanvas::updateControls() {
    scaleLabel_->setText(scaleLabelText(camera_->scale()));
    // The new text may change the bar's size, so it is resized before its height is used to place
    // it 10 above the bottom edge.
    controls_->adjustSize();
    controls_->move(10, height() - controls_->height() - 10);
}

// Moves the camera in a straight line from where it is now to the target, for scale and offset
// alike. A call during a running move replaces it and starts from the point reached; zero or
// negative milliseconds jump at once.
void InfiniteCanvas::animateTo(const CanvasCamera& target, int milliseconds, QEasingCurve::Type curve) {
    animation_->stop();
    // The slots below are connected anew for each move. Left in place, those of the last move
    // would go on pulling the camera towards the old target.
    animation_->disconnect(this);
    CanvasCamera from = camera_->camera();
    if (milliseconds <= 0) return camera_->apply(target);
    animation_->setDuration(milliseconds);
    animation_->setEasingCurve(curve);
    // Start and target are captured by value, as the caller's target may be a temporary that is
    // gone before the first step.
    connect(animation_, &QVariantAnimation::valueChanged, this, [this, from, target](const QVariant& v) {
        double t = v.toDouble();
        camera_->apply(
            {from.scale + (target.scale - from.scale) * t, from.offset + (target.offset - from.offset) * t});
    });
    // Lands on the exact target, free of the rounding in the interpolated last step.
    connect(animation_, &QVariantAnimation::finished, this, [this, target] { camera_->apply(target); });
    animation_->start();
}

void InfiniteCanvas::zoomIn() {
    QPointF centre(camera_->viewportSize().width() / 2, camera_->viewportSize().height() / 2);
    // The factor applies to the scale of this moment, even in mid-animation: a second click at 1.1
    // asks for 1.375, not for 1.25 squared.
    animateTo(camera_->zoomTarget(camera_->scale() * 1.25, centre), 150, QEasingCurve::OutCubic);
}

void InfiniteCanvas::zoomOut() {
    QPointF centre(camera_->viewportSize().width() / 2, camera_->viewportSize().height() / 2);
    // 0.8 is the inverse of 1.25, so one step out undoes one step in.
    animateTo(camera_->zoomTarget(camera_->scale() * 0.8, centre), 150, QEasingCurve::OutCubic);
}

void InfiniteCanvas::resetZoom() {
    animateTo(camera_->actualSizeTarget(), 200, QEasingCurve::OutCubic);
}

void InfiniteCanvas::fit() {
    if (auto target = camera_->fitTarget()) animateTo(*target, 200, QEasingCurve::OutCubic);
}

void InfiniteCanvas::perform() {
    const std::optional<CanvasCommand>& command = camera_->pending();
    if (!command) return;
    switch (command->kind) {
    case CanvasCommand::Kind::fit: return fit();
    case CanvasCommand::Kind::actualSize: return resetZoom();
    case CanvasCommand::Kind::focus: {
        QSizeF viewport = camera_->viewportSize();
        // A focus that cannot be worked out, for want of a real viewport or finite numbers, is
        // dropped whole: no move and no pulse.
        if (viewport.width() <= 1 || viewport.height() <= 1 || !isFinite(command->rect)) return;
        if (command->zoom && !std::isfinite(*command->zoom)) return;
        animateTo(CanvasController::canvasFocusCamera(command->rect, command->zoom, viewport), 350,
                  QEasingCurve::InOutCubic);
        if (!command->pulse) return;
        // Only one ring exists at a time; deleting the old one also takes it out of the scene.
        delete pulse_;
        pulse_ = new PulseRing(command->rect, Appearance::of(scheme_).accent);
        // Under the root the ring shares the cards' canvas coordinates and follows the camera
        // while it is still moving.
        pulse_->setParentItem(root_);
        ++pulseID_;
        // Stopped first, because starting a running animation does nothing and the new ring would
        // join halfway through.
        pulseAnimation_->stop();
        pulseAnimation_->start();
        return;
    }
    }
}

// Returning true keeps an event from the scene; a break hands it to QGraphicsView and so to the
// cards.
bool InfiniteCanvas::viewportEvent(QEvent* event) {
    switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::NativeGesture: {
        std::optional<CanvasGesture> g = readCanvasGesture(*event);
        // A wheel or gesture event that yields no gesture is still swallowed, so the base class
        // never scrolls with it.
        if (!g) return true;
        // Otherwise the animation's next step would overwrite what the user just did.
        animation_->stop();
        if (g->kind == CanvasGesture::Kind::zoom)
            camera_->zoomTo((1 + g->magnification) * camera_->scale(), g->at);
        else
            camera_->pan(g->delta);
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        // Held Space counts as empty canvas, so a drag can start on top of a card.
        if (QGraphicsItem* item = spaceHeld_ ? nullptr : itemAt(mouse->position().toPoint()))
            if (!commentMode_ || takesCommentClicks(item))
                break; // pins open in comment mode too, and prose comments on its words
        drag_.press(mouse->position());
        clickCount_ = event->type() == QEvent::MouseButtonDblClick ? 2 : 1;
        if (spaceHeld_) cursors_.push(Qt::ClosedHandCursor);
        animation_->stop();
        return true;
    }
    case QEvent::MouseMove: {
        std::optional<QPointF> delta = drag_.move(static_cast<QMouseEvent*>(event)->position());
        if (!delta) break;
        camera_->pan(*delta);
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!drag_.pressed()) break;
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Another button let go during a drag is swallowed without ending the drag.
        if (mouse->button() != Qt::LeftButton) return true;
        QPointF at = mouse->position();
        // Measured straight from the press: ending (2, 3) away is about 3.6 and a click, ending
        // (4, 0) away is not.
        bool click = QLineF(drag_.downAt(), at).length() < kClickTolerance;
        if (camera_->scale() > 0 && click) {
            // The second press of a double click has count 2, so it places no further comment.
            if (commentMode_ && clickCount_ == 1 && onPlaceComment) onPlaceComment(camera_->canvasPoint(at));
            if (!commentMode_ && clickCount_ == 2 && onOpenSource) onOpenSource(camera_->canvasPoint(at));
        }
        drag_.release();
        // While Space is still down the open hand remains at depth 1; otherwise the stack is
        // emptied.
        cursors_.popTo(spaceHeld_ ? 1 : 0);
        return true;
    }
    default: break;
    }
    return QGraphicsView::viewportEvent(event);
}

// Space is the canvas's only while focus is in the canvas (not in an item's editor) or nowhere.
bool InfiniteCanvas::spaceIsOurs() const {
    if (typingWrites_ || !isVisible() || window() != QApplication::activeWindow()) return false;
    QWidget* focus = QApplication::focusWidget();
    if (!focus) return true;
    if (focus->property("canvasSpacebarConsumer").toBool()) return false;
    if (focus != this && focus != viewport()) return false;
    QGraphicsItem* item = scene()->focusItem();
    // The cast gives null for an item that is no QGraphicsObject, which then passes this test.
    if (item && dynamic_cast<const CanvasSpacebarConsumer*>(item->toGraphicsObject())) return false;
    // An item that accepts input methods is one being typed into, so it keeps its spaces.
    return !(item && item->flags().testFlag(QGraphicsItem::ItemAcceptsInputMethod));
}

bool InfiniteCanvas::eventFilter(QObject* watched, QEvent* event) {
    // The application filter sees this release before the label's own; returning true ends
    // delivery there, so the reset runs once.
    if (watched == scaleLabel_ && event->type() == QEvent::MouseButtonRelease) {
        resetZoom();
        return true;
    }
    QEvent::Type type = event->type();
    // Once the window is inactive or hidden, the key's release may go elsewhere and Space would
    // seem held for good. The event itself still passes on.
    if ((type == QEvent::WindowDeactivate || type == QEvent::Hide) && watched == window()) {
        releaseSpace();
        return false;
    }
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Space || key->modifiers() != Qt::NoModifier) return false;
    auto* target = qobject_cast<QWidget*>(watched);
    // The application filter also sees events for objects that are no widgets, and for other
    // windows; those pass untouched.
    if (!target || target->window() != window()) return false;
    if (type == QEvent::KeyRelease) {
        if (!spaceHeld_) return false;
        // Auto-repeat can send releases while the key is still down; they are swallowed but do not
        // end the hold.
        if (!key->isAutoRepeat()) releaseSpace();
        return true;
    }
    // Ownership is decided at the first press. Later repeats are swallowed even if the focus has
    // moved, so no stray spaces are typed in mid-pan.
    if (!spaceHeld_ && !spaceIsOurs()) return false;
    if (!spaceHeld_) {
        spaceHeld_ = true;
        cursors_.push(Qt::OpenHandCursor);
    }
    return true;
}

void InfiniteCanvas::releaseSpace() {
    if (!spaceHeld_) return;
    spaceHeld_ = false;
    cursors_.popTo(0);
}

void InfiniteCanvas::drawBackground(QPainter* painter, const QRectF& rect) {
    CachedCard::beginFrame(); // the cards are drawn next
    const Appearance& a = Appearance::of(scheme_);
    painter->fillRect(rect, a.textBackground);
    if (auto grid = dotGridMetrics(camera_->scale(), camera_->offset(), viewport()->size())) {
        QColor dot = a.primary;
        dot.setAlphaF(0.16f);
        paintDotGrid(*painter, rect, *grid, dot, gridTile_);
    }
    if (!placeholder_.isEmpty()) {
        // Placed in viewport pixels, so the text stays put while the camera moves: in a viewport
        // 500 high it starts at 200.
        QRectF lines(0, viewport()->height() * 0.4, viewport()->width(), 80);
        if (lines.intersects(rect)) {
            painter->setFont(widgetFont(diagramFont(15)));
            painter->setPen(a.secondary);
            painter->drawText(lines.adjusted(20, 0, -20, 0),
                              Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap, placeholder_);
        }
    }
}

void InfiniteCanvas::setPlaceholder(const QString& text) {
    if (text == placeholder_) return;
    placeholder_ = text;
    viewport()->update();
}

void InfiniteCanvas::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    // Keeps the scene rect equal to the viewport, without which scene points would no longer be
    // viewport pixels.
    setSceneRect(QRectF(QPointF(0, 0), viewport()->size()));
    camera_->setViewportSize(viewport()->size());
    updateControls();
}

void InfiniteCanvas::showEvent(QShowEvent* event) {
    QGraphicsView::showEvent(event);
    // The size must reach the camera before the fit that depends on it.
    camera_->setViewportSize(viewport()->size());
    camera_->fitOnFirstAppearance();
}

void InfiniteCanvas::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::ZoomIn)) return zoomIn();
    if (event->matches(QKeySequence::ZoomOut)) return zoomOut();
    // Catches Ctrl with the equals key as well, for layouts where plus needs Shift and the
    // standard sequence does not match.
    if (event->modifiers() & Qt::ControlModifier) {
        switch (event->key()) {
        case Qt::Key_Plus:
        case Qt::Key_Equal: return zoomIn();
        case Qt::Key_Minus: return zoomOut();
        default: break;
        }
    }
    QGraphicsView::keyPressEvent(event);
}

} // namespace tarlo
