/*
 * Draws a hint as a small round icon in a graphics scene and reacts to the pointer. While hovered,
 * a hint with a target shows a label pill, and one without a target shows a HintPopover if it has
 * text. Both go through setHovering, which changes the state that boundingRect, paint and
 * setCentre read. A left click released on the icon hides the popover and calls open. The icons
 * are SVG templates, coloured at paint time and drawn by renderers that the badges share.
 */
#include "app/comments/HintBadge.h"

#include "app/comments/HintMarkdownView.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/HintBadgeGlyph.h"
#include "app/theme/Appearance.h"

#include <QCursor>
#include <QFontMetricsF>
#include <QFrame>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <map>
#include <memory>

namespace tarlo {

// The info form's hover card: the hint's title and its text as Markdown.
class HintPopover : public QFrame {
  public:
    HintPopover(const Hint& hint, QWidget* parent) : QFrame(parent, Qt::ToolTip | Qt::FramelessWindowHint) {
        setFrameShape(QFrame::StyledPanel);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(12, 12, 12, 12);
        layout->setSpacing(6);
        // A hint without a title leaves title_ null, and title() then returns null.
        if (hint.title) {
            title_ = new QLabel(QString::fromStdString(*hint.title), this);
            title_->setTextFormat(Qt::PlainText);
            QFont font = title_->font();
            font.setPointSizeF(12);
            font.setWeight(QFont::DemiBold);
            title_->setFont(font);
            title_->setForegroundRole(QPalette::PlaceholderText);
            title_->setWordWrap(true);
            layout->addWidget(title_);
        }
        text_ = new HintMarkdownView(12.5, 0, kWidth - 24, this);
        text_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        text_->setMarkdown(hint.text.value_or(""), QString()); // no base: relative sources stay unresolved
        // The width must be set before the height is read, since wrapping decides the height. 340
        // less a margin of 12 on both sides leaves 316, and rounding the height up keeps the last
        // line whole, as there is no scroll bar.
        text_->document()->setTextWidth(kWidth - 24);
        text_->setFixedSize(static_cast<int>(kWidth - 24),
                            static_cast<int>(std::ceil(text_->document()->size().height())));
        layout->addWidget(text_);
        setMaximumWidth(static_cast<int>(kWidth));
        adjustSize();
    }
    const QLabel* title() const { return title_; }
    const HintMarkdownView* text() const { return text_; }

  private:
    static constexpr double kWidth = 340;
    QLabel* title_ = nullptr;
    HintMarkdownView* text_ = nullptr;
};

namespace {

// The icons, on a 24-unit square: %1 the foreground, %2 the page colour behind text.
const char* kInfoIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
    R"(<circle cx="12" cy="12" r="12" fill="%1"/><circle cx="12" cy="6.6" r="1.7" fill="%2"/>)"
    R"(<path d="M12 10.6v7.2" stroke="%2" stroke-width="2.8" stroke-linecap="round" fill="none"/></svg>)";
const char* kDocumentIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
    R"(<circle cx="12" cy="12" r="12" fill="%1"/>)"
    R"(<path d="M7.5 16.5L16 8M9.8 7.8H16.2V14.2" stroke="%2" stroke-width="2.4" stroke-linecap="round" )"
    R"(stroke-linejoin="round" fill="none"/></svg>)";
// The code symbol sits on a disc of its own at half the disc's size.
const char* kCodeIcon =
    R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
    R"(<circle cx="12" cy="12" r="12" fill="%1"/>)"
    R"(<path d="M9.2 8.4L6 12l3.2 3.6M14.8 8.4L18 12l-3.2 3.6M13 7.2l-2 9.6" stroke="%2" stroke-width="1.9" )"
    R"(stroke-linecap="round" stroke-linejoin="round" fill="none"/></svg>)";

QSvgRenderer& icon(const char* source, const QColor& ink, const QColor& page) {
    // Keyed by the finished SVG text, so an icon in a given pair of colours is parsed once and
    // reused by later paints. Entries are not removed, which keeps the returned reference valid.
    static std::map<QString, std::unique_ptr<QSvgRenderer>> renderers;
    // HexRgb leaves out the alpha channel, so both colours enter the SVG as opaque.
    QString svg = QString::fromLatin1(source).arg(ink.name(QColor::HexRgb), page.name(QColor::HexRgb));
    auto& slot = renderers[svg];
    if (!slot) slot = std::make_unique<QSvgRenderer>(svg.toUtf8());
    return *slot;
}

QString qtext(const std::string& s) {
    return QString::fromStdString(s);
}

double labelSize(bool compact) {
    return compact ? 11 : 13;
}
double margin(bool compact) {
    return compact ? 2 : 3;
}

} // namespace

HintBadge::HintBadge(Hint hint, bool compact, bool hidden, QString sourceDir, QGraphicsItem* parent)
    : QGraphicsObject(parent), hint_(std::move(hint)), compact_(compact), hidden_(hidden),
      sourceDir_(std::move(sourceDir)) {
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(Qt::ArrowCursor);
    // Panning moves the cached image; only a zoom draws the icon again.
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    // The link form gets no tooltip, as its pill already names the target.
    if (!hint_.target) setToolTip(qtext(hint_.title.value_or("Hint")));
}

HintBadge::~HintBadge() {
    // The popover's parent is the host window, if there is one, and not the badge, so it would
    // outlive the badge without this. The QPointer reads null if the window has already destroyed
    // it.
    if (popover_) popover_->deleteLater();
}

double HintBadge::side() const {
    return hintBadgeSide(compact_);
}

void HintBadge::setScheme(ColorScheme scheme) {
    if (scheme == scheme_) return;
    scheme_ = scheme;
    // The cached image would keep the old colours without this.
    update();
}

void HintBadge::setCentre(QPointF centre) {
    // The unshifted centre is kept so that setHovering can apply it again without the shift adding
    // up: x 100 becomes 95 while hovering and 100 again afterwards.
    centre_ = centre;
    setPos(hovering_ && hint_.target ? centre - QPointF(5, 0) : centre);
}
QWidget* HintBadge::hostWidget() const {
    // Null until the badge is in a scene that has a view; a popover made then has no parent.
    if (!scene() || scene()->views().isEmpty()) return nullptr;
    return scene()->views().first()->window();
}

QRectF HintBadge::pillRect() const {
    QFont font = diagramFont(labelSize(compact_));
    double text = QFontMetricsF(font).horizontalAdvance(qtext(hoverLabel_));
    double m = margin(compact_), s = side();
    double height = s + 2 * m;
    // The pill starts one margin left of the icon and leaves 6 between icon and text and 14 after
    // it. With a side of 20, a margin of 3 and a text of 60 it starts at -13 and is 100 wide and
    // 26 high.
    return QRectF(-s / 2 - m, -height / 2, (s + 6) + text + 14, height);
}

QRectF HintBadge::boundingRect() const {
    double s = side();
    QRectF square(-s / 2, -s / 2, s, s);
    // The bounds must cover all that paint draws in the current state, or parts of the pill would
    // be cut off or left behind.
    if (hovering_ && hint_.target) return square.united(pillRect());
    return square;
}

QPainterPath HintBadge::shape() const {
    // Only the circle counts for hits, so the pill takes neither hover nor clicks.
    double s = side();
    QPainterPath circle;
    circle.addEllipse(QRectF(-s / 2, -s / 2, s, s));
    return circle;
}

void HintBadge::paint(QPainter* p, const QStyleOptionGraphicsItem*, QWidget*) {
    const Appearance& a = Appearance::of(scheme_);
    p->setRenderHint(QPainter::Antialiasing);
    if (hovering_ && hint_.target) {
        QRectF pill = pillRect();
        QColor glass = a.controlBackground;
        glass.setAlphaF(0.92f);
        QColor rim = a.separator;
        p->setPen(QPen(rim, 0.5));
        p->setBrush(glass);
        p->drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);
        // One line, never cut short: the pill is as wide as the label.
        double s = side();
        p->setFont(diagramFont(labelSize(compact_)));
        p->setPen(a.primary);
        // The offset repeats the one in pillRect, which leaves the text its own width plus the 14
        // at the end.
        p->drawText(QRectF(pill.left() + s + 6, pill.top(), pill.width() - s - 6, pill.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, qtext(hoverLabel_));
    }
    // Comes after the pill, so a hidden badge draws no icon but still shows its label on hover.
    if (hidden_) return;
    double symbol = compact_ ? 12 : 16, inset = compact_ ? 1 : 2.5;
    QColor ink = hovering_ ? a.primary : a.secondary;
    // The page-coloured disc behind the symbol fills the cut-outs of a filled symbol.
    p->setPen(Qt::NoPen);
    p->setBrush(a.textBackground);
    // The disc stays inside the symbol's edge: a radius of 8 - 2.5 = 5.5, or 6 - 1 = 5 when
    // compact.
    double disc = symbol / 2 - inset;
    p->drawEllipse(QPointF(0, 0), disc, disc);
    const char* source = !hint_.target                                      ? kInfoIcon
                         : targetSymbol() == "arrow.up.forward.circle.fill" ? kDocumentIcon
                                                                            : kCodeIcon;
    icon(source, ink, a.textBackground).render(p, QRectF(-symbol / 2, -symbol / 2, symbol, symbol));
}

void HintBadge::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    // Fetched before hovering_ changes, because boundingRect measures the label from then on;
    // until then the pill is not part of the bounds.
    if (hovering && hint_.target) hoverLabel_ = actionLabel();
    // Has to run before hovering_ changes, while boundingRect still gives the old area.
    prepareGeometryChange();
    hovering_ = hovering;
    // Lifts the hovered badge, and with it the pill, above sibling badges at 0.
    setZValue(hovering ? 1 : 0);
    setCentre(centre_);
    update();
    if (hint_.target) return;
    if (hovering && hint_.text) {
        QWidget* host = hostWidget();
        // Made on the first hover and only hidden afterwards, so later hovers reuse it.
        if (!popover_) popover_ = new HintPopover(hint_, host);
        QPoint at = QCursor::pos();
        if (scene() && !scene()->views().isEmpty()) {
            QGraphicsView* view = scene()->views().first();
            // The spot 4 units under the icon goes from item to scene to view to screen
            // coordinates; without a view the cursor's position is used.
            QPointF below = mapToScene(QPointF(0, side() / 2 + 4));
            at = view->viewport()->mapToGlobal(view->mapFromScene(below));
        }
        // Moving left by half the width centres the popover on that spot.
        popover_->move(at - QPoint(popover_->width() / 2, 0));
        popover_->show();
    } else if (popover_) {
        popover_->hide();
    }
}

void HintBadge::hoverEnterEvent(QGraphicsSceneHoverEvent* event) {
    QGraphicsObject::hoverEnterEvent(event);
    setHovering(true);
}

void HintBadge::hoverLeaveEvent(QGraphicsSceneHoverEvent* event) {
    QGraphicsObject::hoverLeaveEvent(event);
    setHovering(false);
}

void HintBadge::mousePressEvent(QGraphicsSceneMouseEvent* event) {
    // Accepting the press makes this item the mouse grabber, without which the release would not
    // arrive here.
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        event->ignore();
}

void HintBadge::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    // A press that is dragged off the circle before the release opens nothing.
    if (event->button() == Qt::LeftButton && shape().contains(event->pos())) {
        if (popover_) popover_->hide();
        open();
    }
}

} // namespace tarlo
