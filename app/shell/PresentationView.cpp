/*
 * Shows diagrams one at a time as slides, fitted to the window, with zoom and pan on top of the
 * fit. The current index picks the slide, laid() lays it out, and scale() and slideRect() derive
 * its place from the window size, zoom_ and pan_. Keys, buttons and gestures change that state and
 * call update, and paintEvent draws from it through a cached image. One animation eases zoom and
 * pan back to the fit, and direct input stops it first.
 */
#include "app/shell/PresentationView.h"

#include "app/diagram/DiagramContentView.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/DrawingStyle.h"
#include "app/theme/Appearance.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace tarlo {

namespace {

constexpr int kEdge = 28;            // controls from the window's edges
constexpr double kTitleSize = 34;    // the slide title's font size
constexpr double kStackSpacing = 28; // between the title and the drawing
constexpr int kAnimationMs = 180;

// The round material behind a control: the window's colour lifted a little, with a faint rim.
class Material : public QWidget {
  public:
    Material(const ColorScheme& scheme, QWidget* parent) : QWidget(parent), scheme_(scheme) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        const Appearance& a = Appearance::of(scheme_);
        QPainter p(this);
        paintCapsule(p, rect(), withAlpha(a.textBackground, 0.9), withAlpha(a.primary, 0.1));
    }

  private:
    const ColorScheme& scheme_;
};

// Takes no focus, so clicking a control leaves the keyboard focus where it was.
QToolButton* roundButton(const QString& glyph, const QString& help, QWidget* parent) {
    auto* b = new QToolButton(parent);
    b->setText(glyph);
    b->setToolTip(help);
    b->setAutoRaise(true);
    b->setFocusPolicy(Qt::NoFocus);
    b->setFixedSize(30, 30);
    b->setFont(widgetFont(diagramFont(13, FontWeight::semibold)));
    return b;
}

// Both slideRect and paintEvent measure the title with this font, so the room left for it matches
// what is drawn.
QFont titleFont() {
    return widgetFont(diagramFont(kTitleSize, FontWeight::bold));
}

} // namespace

// Leaves margins for the controls and the title, then takes the tighter of the two ratios. A
// titled 500 × 300 diagram in a 1220 × 840 window has 1000 × 600 of room and gets 2. Tiny windows
// count as 80 of room, and the result stays within 0.1 and 3.
double presentationFit(QSizeF window, QSizeF diagram, bool titled) {
    double w = diagram.width(), h = diagram.height();
    // Written as a negation so that a NaN size also ends here.
    if (!(w > 1) || !(h > 1)) return 1;
    double roomW = std::max(window.width() - 220, 80.0);
    double roomH = std::max(window.height() - (titled ? 240 : 150), 80.0);
    return std::clamp(std::min(roomW / w, roomH / h), 0.1, 3.0);
}

PresentationView::PresentationView(std::vector<Diagram> diagrams, int startIndex, TarloTheme theme,
                                   std::string sourceDir, std::function<void()> onClose, QWidget* parent)
    : QWidget(parent), diagrams_(std::move(diagrams)), theme_(std::move(theme)),
      sourceDir_(std::move(sourceDir)), onClose_(std::move(onClose)), current_(startIndex),
      settings_(KindSettings::read()), animation_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    grabGesture(Qt::PinchGesture);
    animation_->setStartValue(0.0);
    animation_->setEndValue(1.0);
    animation_->setDuration(kAnimationMs);

    auto* exitBox = new Material(scheme_, this);
    exitBox->setFixedSize(30, 30);
    exit_ = roundButton("✕", "Exit present mode (Esc)", exitBox);
    exit_->setObjectName("exitPresentMode");
    connect(exit_, &QToolButton::clicked, this, [this] {
        if (onClose_) onClose_();
    });

    bar_ = new Material(scheme_, this);
    bar_->setObjectName("presentNavigation");
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(12, 7, 12, 7);
    row->setSpacing(14);
    previous_ = roundButton("‹", "Previous", bar_);
    previous_->setObjectName("presentPrevious");
    next_ = roundButton("›", "Next", bar_);
    next_->setObjectName("presentNext");
    counter_ = new QLabel(bar_);
    counter_->setObjectName("presentCounter");
    counter_->setMinimumWidth(52);
    counter_->setAlignment(Qt::AlignCenter);
    counter_->setFont(widgetFont(diagramFont(13, FontWeight::medium)));
    row->addWidget(previous_);
    row->addWidget(counter_);
    row->addWidget(next_);
    connect(previous_, &QToolButton::clicked, this, [this] { step(-1); });
    connect(next_, &QToolButton::clicked, this, [this] { step(+1); });
    bar_->setVisible(diagrams_.size() >= 2);
    // Comes last because it touches the counter, the buttons and the bar, which must all exist by
    // now.
    update(true);
}

PresentationView::~PresentationView() = default;

// Null for an index outside the list, as with no diagrams; laid, titled and paintEvent rely on
// that.
const Diagram* PresentationView::diagram() const {
    if (current_ < 0 || current_ >= count()) return nullptr;
    return &diagrams_[static_cast<size_t>(current_)];
}

bool PresentationView::titled() const {
    const Diagram* d = diagram();
    return d && d->title && !d->title->empty();
}

// Keeps one layout, for the current slide, so zooming, panning and resizing reuse it. The pointer
// holds until a call after a slide change replaces the layout.
const LaidOutDiagram* PresentationView::laid() const {
    const Diagram* d = diagram();
    if (!d) return nullptr;
    if (memoIndex_ != current_) {
        // The built-in constants: a slide looks the same whatever the tuning panel holds.
        memo_ = DiagramLayout::layout(*d, LayoutConfig::defaults(), CachingTextMeasurer());
        memoIndex_ = current_;
    }
    return &*memo_;
}

// The fit is worked out anew from the present window size, so a zoom of 1 means fitted even after
// a resize.
double PresentationView::scale() const {
    const LaidOutDiagram* l = laid();
    if (!l) return 0;
    QSizeF size(l->bounds.size.width, l->bounds.size.height);
    return presentationFit(QSizeF(width(), height()), size, titled()) * zoom_;
}

QRectF PresentationView::slideRect() const {
    const LaidOutDiagram* l = laid();
    if (!l) return {};
    double s = scale();
    QSizeF drawn(l->bounds.size.width * s, l->bounds.size.height * s);
    double titleHeight = titled() ? QFontMetricsF(titleFont()).height() + kStackSpacing : 0;
    // Title and drawing are centred as one stack. In a window 840 high, a title block of 70 and a
    // drawing of 600 leave 170, so the drawing starts at 85 + 70 = 155.
    double top = (height() - (titleHeight + drawn.height())) / 2 + titleHeight;
    QPointF origin((width() - drawn.width()) / 2, top);
    return QRectF(origin + pan_, drawn);
}

// Stops at both ends without wrapping. The new slide shows at once, starting from the old zoom and
// pan and easing to the fit.
void PresentationView::step(int delta) {
    int next = current_ + delta;
    if (next < 0 || next >= count()) return;
    current_ = next;
    update(true);
    animateTo(1, {}, true);
}

void PresentationView::reset() {
    animateTo(1, {}, false);
}

void PresentationView::setColorScheme(ColorScheme scheme) {
    scheme_ = scheme;
    update(true);
}

void PresentationView::animateTo(double zoom, QPointF pan, bool inOut) {
    animation_->stop();
    // Drops the previous run's handlers, which hold their own start and target and would otherwise
    // write zoom and pan as well.
    animation_->disconnect(this);
    double fromZoom = zoom_;
    QPointF fromPan = pan_;
    animation_->setEasingCurve(inOut ? QEasingCurve::InOutQuad : QEasingCurve::OutQuad);
    // The start and target are captured by value: going from zoom 3 to 1, the value 0.5 gives 2. A
    // run stopped midway leaves zoom and pan where they were.
    connect(animation_, &QVariantAnimation::valueChanged, this, [=, this](const QVariant& v) {
        double t = v.toDouble();
        zoom_ = fromZoom + (zoom - fromZoom) * t;
        pan_ = fromPan + (pan - fromPan) * t;
        update(false);
    });
    connect(animation_, &QVariantAnimation::finished, this, [=, this] {
        zoom_ = zoom;
        pan_ = pan;
        update(false);
    });
    animation_->start();
}

// Pass true when the slide or colours change, false when only zoom or pan did. This overload hides
// QWidget's own update, hence the qualified call at the end.
void PresentationView::update(bool controls) {
    if (controls) {
        counter_->setText(QString("%1 / %2").arg(current_ + 1).arg(count()));
        previous_->setEnabled(current_ != 0);
        next_->setEnabled(current_ + 1 != count());
        const Appearance& a = Appearance::of(scheme_);
        QPalette palette = counter_->palette();
        palette.setColor(QPalette::WindowText, a.secondary);
        palette.setColor(QPalette::ButtonText, a.primary);
        for (QWidget* w : std::initializer_list<QWidget*>{counter_, previous_, next_, exit_})
            w->setPalette(palette);
        placeControls();
    }
    QWidget::update();
}

void PresentationView::placeControls() {
    exit_->parentWidget()->move(width() - kEdge - 30, kEdge);
    // The counter's text can change the bar's width, so the bar is resized before it is centred.
    bar_->adjustSize();
    bar_->move((width() - bar_->width()) / 2, height() - kEdge - bar_->height());
}

// Returns whether the key was used. An arrow at the first or last slide still counts as used,
// though nothing moves.
bool PresentationView::keyAction(int key) {
    switch (key) {
    case Qt::Key_Space:
    case Qt::Key_Right:
    case Qt::Key_Down: step(+1); return true;
    case Qt::Key_Left:
    case Qt::Key_Up: step(-1); return true;
    case Qt::Key_Escape:
        if (onClose_) onClose_();
        return true;
    default: return false;
    }
}

bool PresentationView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Wheel:
    case QEvent::NativeGesture: {
        std::optional<CanvasGesture> g = readCanvasGesture(*event);
        // A wheel or gesture event that yields no canvas gesture is swallowed too.
        if (!g) return true;
        // Otherwise the next animation frame would overwrite what the gesture sets.
        animation_->stop();
        // Zoom multiplies: at 2, a magnification of 0.1 gives 2.2. Its limits apply on top of the
        // fit, so a fit of 2 can reach a scale of 16.
        if (g->kind == CanvasGesture::Kind::zoom)
            zoom_ = std::clamp((1 + g->magnification) * zoom_, 0.25, 8.0); // about the centre
        else
            pan_ += g->delta;
        update(false);
        return true;
    }
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton) break;
        animation_->stop();
        drag_.press(mouse->position());
        return true;
    }
    case QEvent::MouseButtonDblClick: {
        if (static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton) break;
        // Ends the drag, so moving on with the button still down does not pan against the reset.
        drag_.release();
        reset();
        return true;
    }
    case QEvent::MouseMove: {
        std::optional<QPointF> delta = drag_.move(static_cast<QMouseEvent*>(event)->position());
        if (!delta) break;
        pan_ += *delta;
        update(false);
        return true;
    }
    case QEvent::MouseButtonRelease:
        if (!drag_.pressed()) break;
        drag_.release();
        return true;
    default: break;
    }
    return QWidget::event(event);
}

// The slide is painted into an image of diagram-unit fonts and blitted, so a pan only moves it.
// A slide zoomed far past the window keeps just its visible part.
void PresentationView::paintEvent(QPaintEvent*) {
    const Appearance& a = Appearance::of(scheme_);
    QPainter p(this);
    p.fillRect(rect(), a.windowBackground);
    const LaidOutDiagram* l = laid();
    if (!l) return;
    QRectF slide = slideRect();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    if (titled()) {
        QFont font = titleFont();
        double h = QFontMetricsF(font).height();
        QRectF line(0, slide.top() - pan_.y() - kStackSpacing - h, width(), h); // the title stays put
        p.setFont(font);
        p.setPen(a.primary);
        p.drawText(line, Qt::AlignCenter, QString::fromStdString(*diagram()->title));
    }
    double s = scale();
    // Up to four times the window's area the whole slide is kept. For a 1000 × 800 window that
    // includes a slide of 2000 × 1600.
    bool whole = slide.width() * slide.height() <= 4.0 * width() * height();
    // Measured from the slide's own corner: with the slide at (-500, -300), the visible part
    // starts at (500, 300). A whole slide's part does not change with panning, so the cache still
    // matches; a partial one's does, and is redrawn.
    QRectF part = whole ? QRectF(QPointF(0, 0), slide.size())
                        : slide.intersected(QRectF(rect())).translated(-slide.topLeft());
    if (part.isEmpty()) return;
    if (!(cache_.index == current_ && cache_.scale == s && cache_.scheme == scheme_ && cache_.part == part)) {
        double dpr = devicePixelRatioF();
        QImage image(QSize(static_cast<int>(std::ceil(part.width() * dpr)),
                           static_cast<int>(std::ceil(part.height() * dpr))),
                     QImage::Format_ARGB32_Premultiplied);
        prepareDiagramImage(image);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter ip(&image);
        // Puts the part's corner at the image's origin; slide coordinates hold from here on.
        ip.translate(-part.topLeft());
        if (fillsOfferedSpace(l->kind)) {
            // A chart lays itself out at the final size: crisp text and marks, fonts grown by s.
            drawDiagramFilling(ip, *l, theme_, a, settings_, slide.size(), s);
        } else {
            ip.scale(s, s);
            drawDiagram(ip, *l, theme_, a, settings_);
        }
        ip.end();
        cache_ = {current_, s, scheme_, part, std::move(image)};
    }
    // Adding the part's offset puts it back in the window: (-500, -300) + (500, 300) is (0, 0).
    p.drawImage(slide.topLeft() + part.topLeft(), cache_.image);
}

void PresentationView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeControls();
}

void PresentationView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The handler is in place only while the view is shown; hideEvent removes it. Only the key
    // code is passed on, so modifiers make no difference.
    keys_.install([this](const QKeyEvent& key) { return keyAction(key.key()); });
}

void PresentationView::hideEvent(QHideEvent* event) {
    keys_.remove();
    QWidget::hideEvent(event);
}

} // namespace tarlo
