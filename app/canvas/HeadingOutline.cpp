/*
 * Draws a document's headings as a scrollable list and marks the one being read.
 * TrackedDocumentOutline puts an action in the scroll controller's onScroll slot; each offset
 * reported there goes through activeHeading to setActiveID, which repaints on a change. Clicks
 * travel the other way, from entryAt to onSelect. Painting and hit testing share rowRect and the
 * list's own scroll_, so a click lands on the row that is drawn there.
 */
#include "app/canvas/HeadingOutline.h"

#include "app/canvas/DocumentScrollController.h"
#include "app/canvas/ProseDocument.h"
#include "app/theme/Appearance.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QPainter>
#include <QTimer>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tarlo {

namespace {

// Shared by rowHeight and paintEvent, so rows are measured in the font they are drawn with.
const QFont& entryFont() {
    static const QFont font = [] {
        QFont f = QApplication::font();
        f.setPixelSize(12);
        f.setWeight(QFont::Normal);
        return f;
    }();
    return font;
}

} // namespace

std::optional<std::string> activeHeading(double offset, const std::vector<DocHeading>& headings,
                                         const std::vector<double>& headingTops, double activationLine,
                                         double contentTopPadding) {
    if (headings.empty()) return std::nullopt;
    double threshold = offset + activationLine - contentTopPadding;
    const DocHeading* taken = nullptr;
    double takenTop = 0;
    for (size_t i = 0; i < headings.size() && i < headingTops.size(); ++i) {
        double top = headingTops[i];
        if (!(top <= threshold)) continue;
        if (!taken || top > takenTop) taken = &headings[i], takenTop = top;
    }
    return taken ? taken->id : headings.front().id;
}

// Level 1 and anything below it sit at the left edge; level 3 is indented by two steps.
double DocumentColumnOutline::indent(int64_t level) {
    return static_cast<double>(std::max<int64_t>(level - 1, 0)) * indentStep;
}

DocumentColumnOutline::DocumentColumnOutline(QWidget* parent)
    : QWidget(parent), fade_(new QVariantAnimation(this)) {
    setAttribute(Qt::WA_TranslucentBackground); // no background of its own: the column shows through
    setMouseTracking(true);
    fade_->setDuration(250);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        opacity_ = v.toDouble();
        update();
    });
    setFixedWidth(220);
}

void DocumentColumnOutline::setHeadings(HeadingList headings) {
    // The other methods dereference headings_ unchecked, so null is turned into an empty list
    // here.
    if (!headings) headings = std::make_shared<const std::vector<DocHeading>>();
    // The pointer is compared first, which spares comparing the contents of a list that is merely
    // handed in again.
    if (headings == headings_ || *headings == *headings_) return;
    headings_ = std::move(headings);
    resizeToContent();
    update();
}

void DocumentColumnOutline::setActiveID(std::optional<std::string> id) {
    if (id == active_) return;
    active_ = std::move(id);
    update();
}

void DocumentColumnOutline::setScheme(ColorScheme scheme) {
    scheme_ = scheme;
    update();
}

void DocumentColumnOutline::setMaxHeight(double maxHeight) {
    maxHeight_ = maxHeight;
    resizeToContent();
}

double DocumentColumnOutline::rowHeight() const {
    return std::ceil(QFontMetricsF(entryFont()).height());
}

double DocumentColumnOutline::contentHeight() const {
    if (headings_->empty()) return 2 * padV;
    double n = static_cast<double>(headings_->size());
    // Spacing stands only between rows: three headings take three row heights and two gaps.
    return 2 * padV + n * rowHeight() + (n - 1) * spacing;
}

// Only as tall as the entries, so the empty space below takes no clicks from the column.
void DocumentColumnOutline::resizeToContent() {
    int h = static_cast<int>(std::min(contentHeight(), maxHeight_));
    setFixedHeight(std::max(h, 0));
    // Clamped after the height is set, because the limit depends on it. Without this, a list that
    // got shorter could stay scrolled past its last row.
    scroll_ = std::clamp(scroll_, 0.0, std::max(0.0, contentHeight() - height()));
}

QString DocumentColumnOutline::entryText(size_t index) const {
    return QString::fromStdString(plainInlineText((*headings_)[index].text));
}

// In widget coordinates with the scroll already taken off, so a row out of sight has a rectangle
// outside the widget. An indent wider than the widget gives width 0, not a negative one.
QRectF DocumentColumnOutline::rowRect(size_t index) const {
    double y = padV + static_cast<double>(index) * (rowHeight() + spacing) - scroll_;
    double x = padH + indent((*headings_)[index].level);
    return QRectF(x, y, std::max(0.0, width() - padH - x), rowHeight());
}

// An unknown id gives a null rectangle.
QRectF DocumentColumnOutline::entryRect(const std::string& id) const {
    const std::vector<DocHeading>& all = *headings_;
    auto it = std::find_if(all.begin(), all.end(), [&](const DocHeading& h) { return h.id == id; });
    return it == all.end() ? QRectF() : rowRect(size_t(it - all.begin()));
}

// Rows have one height, so the row under a point is found by arithmetic, not by a search.
int DocumentColumnOutline::entryAt(QPointF at) const {
    double row = std::floor((at.y() + scroll_ - padV) / (rowHeight() + spacing));
    // Compared as a double before any cast, since a negative row must not become a size_t.
    if (row < 0 || row >= double(headings_->size())) return -1;
    QRectF r = rowRect(size_t(row));
    // The arithmetic counts the gap below a row as part of it, so the rectangle decides: with rows
    // 15 high and 6 apart, a point 17 below the first row's top computes as row 0 but hits
    // nothing. The indent to the left of an entry is no hit either.
    bool inside = at.y() >= r.top() && at.y() < r.bottom() && at.x() >= r.left() && at.x() < r.right();
    return inside ? static_cast<int>(row) : -1;
}

void DocumentColumnOutline::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(opacity_);
    p.setFont(entryFont());
    const Appearance& a = Appearance::of(scheme_);
    QFontMetricsF fm(entryFont());
    // Only the rows in sight: a long document's outline has thousands.
    double step = rowHeight() + spacing;
    // Near the top scroll_ - padV is negative, and the max keeps it from wrapping in the cast.
    auto first = size_t(std::max(0.0, std::floor((scroll_ - padV) / step)));
    for (size_t i = first; i < headings_->size(); ++i) {
        const DocHeading& h = (*headings_)[i];
        QRectF r = rowRect(i);
        // Rows run downwards in order, so nothing after this one can be in sight.
        if (r.top() > height()) break;
        if (r.bottom() < 0) continue;
        p.setPen(active_ && *active_ == h.id ? a.primary : a.secondary);
        QString text = fm.elidedText(entryText(i), Qt::ElideRight, r.width());
        p.drawText(r, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    }
}

void DocumentColumnOutline::mousePressEvent(QMouseEvent* event) {
    int i = event->button() == Qt::LeftButton ? entryAt(event->position()) : -1;
    // An ignored press goes on to the parent widget, so clicks beside the entries are not
    // swallowed.
    if (i < 0) return event->ignore();
    if (onSelect) onSelect((*headings_)[size_t(i)].id);
}

void DocumentColumnOutline::wheelEvent(QWheelEvent* event) {
    // Touchpads give pixels, used as they are; a wheel notch is 120 units and moves three row
    // heights. A positive delta scrolls towards the top.
    double dy = !event->pixelDelta().isNull() ? event->pixelDelta().y()
                                              : event->angleDelta().y() / 120.0 * 3 * rowHeight();
    double limit = std::max(0.0, contentHeight() - height());
    double next = std::clamp(scroll_ - dy, 0.0, limit);
    if (next == scroll_) return event->ignore(); // at an end: the column scrolls instead
    scroll_ = next;
    update();
}

void DocumentColumnOutline::fadeTo(double opacity) {
    fade_->stop();
    // Starts from the opacity shown now, so a pointer that leaves halfway through the fade causes
    // no jump.
    fade_->setStartValue(opacity_);
    fade_->setEndValue(opacity);
    fade_->start();
}

void DocumentColumnOutline::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    fadeTo(1.0);
}

void DocumentColumnOutline::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    fadeTo(dimmed);
}

bool DocumentColumnOutline::event(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        int i = entryAt(help->pos());
        // The tip carries the full text, which the row itself may show elided.
        if (i >= 0)
            QToolTip::showText(help->globalPos(), entryText(size_t(i)), this);
        else
            QToolTip::hideText();
        return true;
    }
    return QWidget::event(event);
}

TrackedDocumentOutline::TrackedDocumentOutline(DocumentColumnOutline* list, DocumentScrollController* scroll,
                                               QAbstractScrollArea* view, double activationLine,
                                               double contentTopPadding)
    : list_(list), scroll_(scroll), view_(view), activationLine_(activationLine),
      contentTopPadding_(contentTopPadding) {}

// A column on its way out must not empty or take the slot of the column that replaced it.
bool TrackedDocumentOutline::ownsHandle() const {
    // With no view attached the slot counts as free, and this column may use it.
    return scroll_ && (!scroll_->scrollView() || scroll_->scrollView() == view_);
}

TrackedDocumentOutline::~TrackedDocumentOutline() {
    // The installed action is removed only if this object put one in and the slot has not passed
    // to another column.
    if (installed_ && ownsHandle()) scroll_->onScroll = nullptr;
}

// Both pointers must be non-null by the time the heading is evaluated. Headings are compared by
// pointer alone, tops also by value, so a fresh but equal set of tops does not reinstall the
// action.
void TrackedDocumentOutline::setInputs(HeadingList headings, HeadingTops headingTops) {
    if (installed_ && headings == headings_ && (headingTops == tops_ || *headingTops == *tops_)) return;
    headings_ = std::move(headings);
    tops_ = std::move(headingTops);
    installed_ = true;
    if (ownsHandle()) {
        // The values of this installation; the next change installs a fresh action.
        scroll_->onScroll = [list = list_, headings = headings_, tops = tops_, line = activationLine_,
                             pad = contentTopPadding_](double offset) {
            if (list) list->setActiveID(activeHeading(offset, *headings, *tops, line, pad));
        };
    }
    // Runs on a later pass of the event loop and reads the offset then, not now. With this as
    // context, the call is dropped if the object is destroyed first.
    QTimer::singleShot(0, this, [this] { evaluate(ownsHandle() ? scroll_->offsetY() : 0); });
}

void TrackedDocumentOutline::evaluate(double offset) {
    if (list_)
        list_->setActiveID(activeHeading(offset, *headings_, *tops_, activationLine_, contentTopPadding_));
}

} // namespace tarlo
