/*
 * Shows a capsule of round buttons that fades in and out, and runs a button's action when a click
 * ends on it. The row owns the buttons as child items and passes its color scheme down to them.
 * Whether they take clicks is worked out in one place from two flags, shown and comment mode, and
 * has to be worked out again whenever a flag or the set of buttons changes.
 */
#include "app/canvas/DiagramHoverToolbar.h"

#include "app/theme/Appearance.h"

#include <QEasingCurve>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace tarlo {

namespace {

using Glyph = DiagramHoverToolbar::Glyph;

// The glyphs, drawn in a 12-point box centred in the button.
void drawGlyph(QPainter& p, Glyph glyph, QPointF centre, const QColor& color) {
    p.save();
    // Moves the origin to the corner of the 12-point box. In a 28-point button the centre is (14,
    // 14), so the box starts at (8, 8).
    p.translate(centre - QPointF(6, 6));
    QPen pen(color, 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    switch (glyph) {
    case Glyph::copy:
        // A full front sheet, then the two visible edges of a sheet behind it.
        p.drawRoundedRect(QRectF(3.5, 3.5, 8, 8), 1.5, 1.5);
        p.drawPolyline(QPolygonF({QPointF(8.5, 1), QPointF(2.5, 1), QPointF(1, 2.5), QPointF(1, 8.5)}));
        break;
    case Glyph::save:
        // An arrow pointing down into an open tray.
        p.drawLine(QPointF(6, 0.5), QPointF(6, 7.5));
        p.drawPolyline(QPolygonF({QPointF(3, 4.8), QPointF(6, 7.8), QPointF(9, 4.8)}));
        p.drawPolyline(QPolygonF({QPointF(1, 8), QPointF(1, 11.5), QPointF(11, 11.5), QPointF(11, 8)}));
        break;
    case Glyph::present:
        // Two arrows pointing away from each other, to the lower left and upper right corners.
        p.drawLine(QPointF(1, 11), QPointF(5, 7));
        p.drawPolyline(QPolygonF({QPointF(1, 7.5), QPointF(1, 11), QPointF(4.5, 11)}));
        p.drawLine(QPointF(11, 1), QPointF(7, 5));
        p.drawPolyline(QPolygonF({QPointF(7.5, 1), QPointF(11, 1), QPointF(11, 4.5)}));
        break;
    }
    p.restore();
}

} // namespace

DiagramHoverToolbar::DiagramHoverToolbar(QGraphicsItem* parent)
    : QGraphicsObject(parent), fade_(new QVariantAnimation(this)) {
    setOpacity(0);
    setZValue(1);
    fade_->setDuration(120);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    connect(fade_, &QVariantAnimation::valueChanged, this,
            [this](const QVariant& v) { setOpacity(v.toDouble()); });
    updateHits();
}

// Replaces the whole row, so pointers taken from buttons() earlier no longer hold. Call it from
// outside a button's own action, because the button being run would be deleted along with that
// action.
void DiagramHoverToolbar::setActions(std::function<void()> onCopy, std::function<void()> onSave,
                                     std::function<void()> onPresent, bool showsPresent) {
    for (DiagramToolbarButton* b : buttons_) delete b;
    buttons_.clear();
    prepareGeometryChange();
    buttons_.push_back(new DiagramToolbarButton(Glyph::copy, "Copy Image", std::move(onCopy), this));
    buttons_.push_back(new DiagramToolbarButton(Glyph::save, "Save Image\u2026", std::move(onSave), this));
    if (showsPresent)
        buttons_.push_back(
            new DiagramToolbarButton(Glyph::present, "Present full screen", std::move(onPresent), this));
    // New buttons start out light and must be given the row's current scheme.
    for (DiagramToolbarButton* b : buttons_) b->setScheme(scheme_);
    arrange();
    // A new button accepts hover and mouse buttons by default, so the flags have to be applied to
    // it afresh.
    updateHits();
}

void DiagramHoverToolbar::setScheme(ColorScheme scheme) {
    scheme_ = scheme;
    for (DiagramToolbarButton* b : buttons_) b->setScheme(scheme);
    update();
}

void DiagramHoverToolbar::setCommentMode(bool on) {
    commentMode_ = on;
    updateHits();
}

void DiagramHoverToolbar::setShown(bool shown) {
    // A repeated call leaves a running fade alone instead of starting it over.
    if (shown == shown_) return;
    shown_ = shown;
    fade_->stop();
    // Starting from the present opacity avoids a jump when the direction turns midway: a fade-out
    // reversed at 0.4 runs from 0.4 to 1.
    fade_->setStartValue(opacity());
    fade_->setEndValue(shown ? 1.0 : 0.0);
    fade_->start();
    // Clicks are switched at once, not when the fade ends, so a row that is fading out no longer
    // takes them.
    updateHits();
}

// Clicks reach the buttons only while the row shows and comment mode is off.
void DiagramHoverToolbar::updateHits() {
    bool takes = shown_ && !commentMode_;
    for (DiagramToolbarButton* b : buttons_) {
        b->setAcceptedMouseButtons(takes ? Qt::LeftButton : Qt::NoButton);
        b->setAcceptHoverEvents(takes);
    }
    // The row itself takes no clicks, so those between the buttons go to whatever lies beneath. It
    // still accepts hover in comment mode.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(shown_);
}

// The buttons' left edges fall at 4, 34 and 64.
void DiagramHoverToolbar::arrange() {
    double x = inset;
    for (DiagramToolbarButton* b : buttons_) {
        b->setPos(x, inset);
        x += buttonSize + spacing;
    }
}

QRectF DiagramHoverToolbar::boundingRect() const {
    double n = static_cast<double>(buttons_.size());
    // Three buttons give 3 * 28 + 2 * 2 + 8 = 96, two give 66. The max keeps an empty row from
    // subtracting a gap.
    double width = n * buttonSize + std::max(0.0, n - 1) * spacing + 2 * inset;
    return QRectF(0, 0, width, buttonSize + 2 * inset);
}

void DiagramHoverToolbar::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    const Appearance& a = Appearance::of(scheme_);
    QRectF r = boundingRect();
    p->setRenderHint(QPainter::Antialiasing);
    QColor fill = a.controlBackground;
    fill.setAlphaF(0.92f);
    QColor edge = a.separator;
    p->setPen(QPen(edge, 0.5));
    p->setBrush(fill);
    // The inset is half the pen width, which keeps the outline within the bounds.
    p->drawRoundedRect(r.adjusted(0.25, 0.25, -0.25, -0.25), r.height() / 2, r.height() / 2);
}

DiagramToolbarButton::DiagramToolbarButton(Glyph glyph, const QString& help, std::function<void()> action,
                                           QGraphicsItem* parent)
    : QGraphicsObject(parent), glyph_(glyph), action_(std::move(action)) {
    setToolTip(help);
    setAcceptHoverEvents(true);
}

void DiagramToolbarButton::setScheme(ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

void DiagramToolbarButton::trigger() {
    if (action_) action_();
}

QRectF DiagramToolbarButton::boundingRect() const {
    return QRectF(0, 0, DiagramHoverToolbar::buttonSize, DiagramHoverToolbar::buttonSize);
}

// A circle of radius 14, used for the hover fill as well as for deciding whether a click ended on
// the button.
QPainterPath DiagramToolbarButton::shape() const {
    QPainterPath path;
    double s = DiagramHoverToolbar::buttonSize;
    path.addRoundedRect(boundingRect(), s / 2, s / 2);
    return path;
}

void DiagramToolbarButton::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    const Appearance& a = Appearance::of(scheme_);
    p->setRenderHint(QPainter::Antialiasing);
    if (hovering_) {
        QColor fill = a.primary;
        fill.setAlphaF(0.12f);
        p->setPen(Qt::NoPen);
        p->setBrush(fill);
        p->drawPath(shape());
    }
    drawGlyph(*p, glyph_, boundingRect().center(), hovering_ ? a.primary : a.secondary);
}

void DiagramToolbarButton::hoverEnterEvent(QGraphicsSceneHoverEvent*) {
    hovering_ = true;
    update();
}

void DiagramToolbarButton::hoverLeaveEvent(QGraphicsSceneHoverEvent*) {
    hovering_ = false;
    update();
}

void DiagramToolbarButton::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return event->ignore();
    // Accepting the press makes this item the mouse grabber, so the release arrives here even when
    // the pointer has left the button.
    event->accept();
}

void DiagramToolbarButton::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    // Dragging off before letting go cancels the click. A release at (1, 1) is inside the square
    // but about 18.4 from the centre, so nothing runs.
    if (shape().contains(event->pos())) trigger();
}

} // namespace tarlo
