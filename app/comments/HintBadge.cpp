#include "app/comments/HintBadge.h"

#include "app/comments/HintMarkdownView.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/HintBadgeGlyph.h"
#include "app/diagram/KindEnv.h"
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
#include <QPropertyAnimation>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <filesystem>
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

HintOpener& opener() {
    static HintOpener handler;
    return handler;
}

HintApplicationNamer& applicationNamer() {
    static HintApplicationNamer namer;
    return namer;
}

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
    static std::map<QString, std::unique_ptr<QSvgRenderer>> renderers;
    QString svg = QString::fromLatin1(source).arg(ink.name(QColor::HexRgb), page.name(QColor::HexRgb));
    auto& slot = renderers[svg];
    if (!slot) slot = std::make_unique<QSvgRenderer>(svg.toUtf8());
    return *slot;
}

QString qtext(const std::string& s) {
    return QString::fromStdString(s);
}

// The label of a target: its last non-empty piece between slashes, else the target itself.
std::string fileNameLabel(const std::string& target) {
    std::string_view rest(target), last;
    while (!rest.empty()) {
        size_t slash = rest.find('/');
        std::string_view piece = rest.substr(0, slash);
        if (!piece.empty()) last = piece;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return last.empty() ? target : std::string(last);
}

double labelSize(bool compact) {
    return compact ? 11 : 13;
}
double margin(bool compact) {
    return compact ? 2 : 3;
}

} // namespace

void setHintOpener(HintOpener handler) {
    opener() = std::move(handler);
}

void setHintApplicationNamer(HintApplicationNamer namer) {
    applicationNamer() = std::move(namer);
}

std::string trimmedHintTitle(const std::string& title) {
    static const std::string_view marks[] = {"\u2197\uFE0F", " ",      "\u2197", "\u279A",
                                             "\u2192",       "\u21AA", "\u203A", "\u00BB"};
    std::string_view s(title);
    for (bool cut = true; cut && !s.empty();) {
        cut = false;
        for (std::string_view mark : marks)
            if (s.ends_with(mark)) {
                s.remove_suffix(mark.size());
                cut = true;
                break;
            }
    }
    return std::string(s);
}

HintVisibility& HintVisibility::shared() {
    static HintVisibility* visibility = new HintVisibility; // lives as long as the application
    return *visibility;
}

HintVisibility::HintVisibility() : visible_(KindSettings::read().hintsVisible) {}

void HintVisibility::refresh() {
    bool now = KindSettings::read().hintsVisible;
    if (now == visible_) return;
    visible_ = now;
    emit changed(now);
}

HintBadge::HintBadge(Hint hint, bool compact, bool hidden, QString sourceDir, QGraphicsItem* parent)
    : QGraphicsObject(parent), hint_(std::move(hint)), compact_(compact), hidden_(hidden),
      sourceDir_(std::move(sourceDir)) {
    setAcceptHoverEvents(true);
    setAcceptedMouseButtons(Qt::LeftButton);
    setCursor(Qt::ArrowCursor);
    // Panning moves the cached image; only a zoom draws the icon again.
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    if (!hint_.target) setToolTip(qtext(hint_.title.value_or("Hint")));
}

HintBadge::~HintBadge() {
    if (popover_) popover_->deleteLater();
}

double HintBadge::side() const {
    return hintBadgeSide(compact_);
}

void HintBadge::setScheme(ColorScheme scheme) {
    if (scheme == scheme_) return;
    scheme_ = scheme;
    update();
}

void HintBadge::setCentre(QPointF centre) {
    centre_ = centre;
    setPos(hovering_ && hint_.target ? centre - QPointF(5, 0) : centre);
}

std::string HintBadge::targetSymbol() const {
    return namesMarkdownDocument(hint_.target.value_or("")) ? "arrow.up.forward.circle.fill"
                                                            : "chevron.left.forwardslash.chevron.right";
}

std::string HintBadge::actionLabel() const {
    if (hint_.title && !hint_.title->empty()) return trimmedHintTitle(*hint_.title);
    std::string target = hint_.target.value_or("");
    if (namesMarkdownDocument(target) || sourceDir_.isEmpty() || !applicationNamer())
        return fileNameLabel(target);
    HintTarget resolve{sourceDir_.toStdString(), std::nullopt, std::nullopt, hint_.target};
    if (std::optional<std::string> path = resolve.resolvedPath())
        if (std::optional<std::string> name = applicationNamer()(*path)) return "Open in " + *name;
    return fileNameLabel(target);
}

HintOpenRequest HintBadge::openRequest() const {
    HintOpenRequest request;
    if (hint_.target && !sourceDir_.isEmpty()) {
        HintTarget resolve{sourceDir_.toStdString(), std::nullopt, std::nullopt, hint_.target};
        if (std::optional<std::string> path = resolve.resolvedPath()) {
            request.linkedPath = *path;
            return request;
        }
    }
    HintTarget target;
    target.baseDir = sourceDir_.toStdString();
    if (hint_.title) target.title = trimmedHintTitle(*hint_.title);
    target.inlineText = hint_.text;
    target.relativePath = hint_.target;
    request.window = std::move(target);
    return request;
}

void HintBadge::open() {
    if (opener()) opener()(openRequest(), hostWidget());
}

QWidget* HintBadge::hostWidget() const {
    if (!scene() || scene()->views().isEmpty()) return nullptr;
    return scene()->views().first()->window();
}

QRectF HintBadge::pillRect() const {
    QFont font = diagramFont(labelSize(compact_));
    double text = QFontMetricsF(font).horizontalAdvance(qtext(hoverLabel_));
    double m = margin(compact_), s = side();
    double height = s + 2 * m;
    return QRectF(-s / 2 - m, -height / 2, (s + 6) + text + 14, height);
}

QRectF HintBadge::boundingRect() const {
    double s = side();
    QRectF square(-s / 2, -s / 2, s, s);
    if (hovering_ && hint_.target) return square.united(pillRect());
    return square;
}

QPainterPath HintBadge::shape() const {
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
        p->drawText(QRectF(pill.left() + s + 6, pill.top(), pill.width() - s - 6, pill.height()),
                    Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, qtext(hoverLabel_));
    }
    if (hidden_) return;
    double symbol = compact_ ? 12 : 16, inset = compact_ ? 1 : 2.5;
    QColor ink = hovering_ ? a.primary : a.secondary;
    // The page-coloured disc behind the symbol fills the cut-outs of a filled symbol.
    p->setPen(Qt::NoPen);
    p->setBrush(a.textBackground);
    double disc = symbol / 2 - inset;
    p->drawEllipse(QPointF(0, 0), disc, disc);
    const char* source = !hint_.target                                      ? kInfoIcon
                         : targetSymbol() == "arrow.up.forward.circle.fill" ? kDocumentIcon
                                                                            : kCodeIcon;
    icon(source, ink, a.textBackground).render(p, QRectF(-symbol / 2, -symbol / 2, symbol, symbol));
}

void HintBadge::setHovering(bool hovering) {
    if (hovering == hovering_) return;
    if (hovering && hint_.target) hoverLabel_ = actionLabel();
    prepareGeometryChange();
    hovering_ = hovering;
    setZValue(hovering ? 1 : 0);
    setCentre(centre_);
    update();
    if (hint_.target) return;
    if (hovering && hint_.text) {
        QWidget* host = hostWidget();
        if (!popover_) popover_ = new HintPopover(hint_, host);
        QPoint at = QCursor::pos();
        if (scene() && !scene()->views().isEmpty()) {
            QGraphicsView* view = scene()->views().first();
            QPointF below = mapToScene(QPointF(0, side() / 2 + 4));
            at = view->viewport()->mapToGlobal(view->mapFromScene(below));
        }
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
    if (event->button() == Qt::LeftButton)
        event->accept();
    else
        event->ignore();
}

void HintBadge::mouseReleaseEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() == Qt::LeftButton && shape().contains(event->pos())) {
        if (popover_) popover_->hide();
        open();
    }
}

HintBadgeLayer::HintBadgeLayer(QGraphicsItem* parent)
    : QGraphicsObject(parent), fade_(new QPropertyAnimation(this, "opacity", this)) {
    setFlag(QGraphicsItem::ItemHasNoContents);
    fade_->setDuration(fadeInMilliseconds);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    connect(&HintVisibility::shared(), &HintVisibility::changed, this, [this] { applyVisibility(); });
    applyVisibility();
}

void HintBadgeLayer::setDiagram(const LaidOutDiagram* laid, const EdgeLabelOffsets& offsets,
                                const QString& sourceDir, ColorScheme scheme) {
    std::vector<HintSpot> spots = laid ? hintSpots(*laid, offsets) : std::vector<HintSpot>{};
    bool same = spots.size() == spots_.size() && sourceDir == sourceDir_;
    for (size_t i = 0; same && i < spots.size(); ++i)
        same = spots[i].hint == spots_[i].hint && spots[i].compact == spots_[i].compact &&
               spots[i].hidden == spots_[i].hidden;
    spots_ = std::move(spots);
    scheme_ = scheme;
    if (!same) {
        sourceDir_ = sourceDir;
        rebuild();
    }
    // Badges that stay the same only move.
    for (size_t i = 0; i < badges_.size(); ++i) {
        badges_[i]->setScheme(scheme_);
        badges_[i]->setCentre(QPointF(spots_[i].centre.x, spots_[i].centre.y));
    }
    applyVisibility();
}

void HintBadgeLayer::rebuild() {
    for (HintBadge* b : badges_) delete b;
    badges_.clear();
    for (const HintSpot& s : spots_) {
        auto* badge = new HintBadge(s.hint, s.compact, s.hidden, sourceDir_, this);
        badge->setScheme(scheme_);
        badges_.push_back(badge);
    }
}

void HintBadgeLayer::setEnabled(bool enabled) {
    enabled_ = enabled;
    applyVisibility();
}

void HintBadgeLayer::setDragActive(bool active) {
    if (active == dragActive_) return;
    dragActive_ = active;
    fade_->stop();
    if (active) {
        setOpacity(0);
    } else {
        fade_->setStartValue(opacity());
        fade_->setEndValue(1.0);
        fade_->start();
    }
    applyVisibility();
}

bool HintBadgeLayer::showing() const {
    return enabled_ && HintVisibility::shared().visible() && !dragActive_;
}

// A badge nobody can see takes no clicks either: hidden items receive no events.
void HintBadgeLayer::applyVisibility() {
    setVisible(enabled_ && HintVisibility::shared().visible());
    for (HintBadge* b : badges_) b->setAcceptedMouseButtons(dragActive_ ? Qt::NoButton : Qt::LeftButton);
}

} // namespace tarlo
