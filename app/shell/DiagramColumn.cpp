/*
 * Shows diagrams one under another in a vertical scroll area. The constructor lays each one out at
 * its natural size. A resize runs relayout(), which gives each entry its top and scale and sizes
 * the canvas; the canvas's paint event then comes back to paintColumn(), which draws the exposed
 * entries. The entry list is what these steps share, so positions mean something only once
 * relayout() has run. A null image marks an entry as not drawn at the current width and
 * appearance.
 */
#include "app/shell/DiagramColumn.h"

#include "app/diagram/DiagramContentView.h"
#include "app/diagram/DiagramText.h"
#include "app/shell/AppAppearance.h"
#include "app/theme/Appearance.h"
#include "engine/layout/CachingTextMeasurer.h"
#include "engine/layout/DiagramLayout.h"

#include <QFontMetricsF>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace tarlo {

namespace {

// The margin is taken on both sides inside the column's width: a viewport of 1000 leaves 936 for
// content, and one of 1400 or more leaves 1336.
constexpr double kMargin = 32;
constexpr double kGap = 40;
constexpr double kTitleGap = 10;
constexpr int kMaxColumnWidth = 1400;

// Widget text is sized in pixels; the diagram fonts assume a 72 dpi device.
QFont columnFont(int pixels, QFont::Weight weight) {
    QFont font = diagramFont(pixels);
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

const QFont& titleFont() {
    // Built on first use, because a QFont needs the application object to exist.
    static const QFont font = columnFont(15, QFont::DemiBold);
    return font;
}

double textHeight(const QString& text, const QFont& font, double width) {
    // The huge height leaves only the width to limit the text. The wrap flag matches the one
    // paintColumn() draws with, so the room reserved fits the lines drawn.
    return QFontMetricsF(font).boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap, text).height();
}

} // namespace

// The widget inside the scroll area; painting is the column's.
class DiagramColumnCanvas : public QWidget {
public:
    // The column is kept in a member because setWidget() gives the canvas another parent, the
    // scroll area's viewport.
    explicit DiagramColumnCanvas(DiagramColumn* column) : QWidget(column), column_(column) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        QPainter painter(this);
        column_->paintColumn(painter, event->rect());
    }

private:
    DiagramColumn* column_;
};

DiagramColumn::DiagramColumn(const std::vector<Diagram>& diagrams, TarloTheme theme, const LayoutConfig& config,
                             QWidget* parent)
    : QScrollArea(parent), theme_(std::move(theme)) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    verticalScrollBar()->setSingleStep(24);
    canvas_ = new DiagramColumnCanvas(this);
    setWidget(canvas_);
    // One measurer for the whole document, so repeated labels are measured once.
    CachingTextMeasurer measurer;
    entries_.reserve(diagrams.size());
    for (const Diagram& d : diagrams) {
        // The layout does not depend on the window's width, so it is done once here. Image, top,
        // title height and scale are placeholders until relayout() and the first paint.
        entries_.push_back({d, DiagramLayout::layout(d, config, measurer), {}, 0, 0, 1});
    }
    connect(&AppearanceWatch::shared(), &AppearanceWatch::changed, this, &DiagramColumn::redraw);
}

void DiagramColumn::redraw() {
    for (Entry& e : entries_) e.image = QImage();
    canvas_->update();
}

int DiagramColumn::drawnCount() const {
    // Counts the images held now, so it drops back to 0 after redraw() or a change of width.
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.image.isNull(); }));
}

void DiagramColumn::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    relayout();
}

void DiagramColumn::relayout() {
    double width = viewport()->width();
    // With a viewport of 1000 the content is 936 wide, and a diagram 1872 wide gets scale 0.5; one
    // 500 wide stays at 1, as diagrams are never enlarged.
    double content = std::min<double>(width, kMaxColumnWidth) - 2 * kMargin;
    double y = kMargin;
    for (Entry& e : entries_) {
        e.top = y;
        e.titleHeight = e.diagram.title && !e.diagram.title->empty()
                            ? textHeight(qtext(*e.diagram.title), titleFont(), content) + kTitleGap
                            : 0;
        // Keeps the division below from meeting a zero width when a diagram is empty.
        double w = std::max(1.0, e.laid.bounds.size.width);
        e.scale = content > 0 ? std::min(1.0, content / w) : 1;
        double height = e.laid.bounds.size.height * e.scale;
        // An untitled first diagram 200 high puts the next top at 32 + 200 + 40 = 272.
        y += e.titleHeight + height + kGap;
    }
    // Scales follow from the width alone, so a change of height keeps the drawn images.
    if (width != width_) {
        for (Entry& e : entries_) e.image = QImage();
        width_ = width;
    }
    // Kept last: a taller canvas can bring up the vertical scroll bar, which narrows the viewport
    // and starts another relayout() from inside this call.
    canvas_->resize(static_cast<int>(width), static_cast<int>(std::ceil(std::max(y, 1.0))));
}

void DiagramColumn::paintColumn(QPainter& painter, const QRect& exposed) {
    const Appearance& a = Appearance::of(AppearanceWatch::shared().scheme());
    painter.fillRect(exposed, a.textBackground);
    // Centres a column that has reached its maximum: a width of 2000 gives (2000 - 1400) / 2 + 32
    // = 332.
    double left = (width_ - std::min<double>(width_, kMaxColumnWidth)) / 2 + kMargin;
    double content = std::min<double>(width_, kMaxColumnWidth) - 2 * kMargin;
    double dpr = canvas_->devicePixelRatioF();
    bool drewAny = false;
    for (Entry& e : entries_) {
        double height = e.laid.bounds.size.height * e.scale;
        QRectF box(left, e.top, content, e.titleHeight + height);
        if (!box.intersects(exposed)) continue;
        if (e.titleHeight > 0) {
            painter.setFont(titleFont());
            painter.setPen(a.primary);
            painter.drawText(QRectF(left, e.top, content, e.titleHeight), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                             qtext(*e.diagram.title));
        }
        double top = e.top + e.titleHeight;
        QSizeF size(e.laid.bounds.size.width * e.scale, height);
        if (e.image.isNull()) {
            // Drawn off screen at the diagram fonts' resolution, then blitted while scrolling.
            QSize pixels(std::max(1, int(std::ceil(size.width() * dpr))), std::max(1, int(std::ceil(size.height() * dpr))));
            // Sized in device pixels: a drawing of 300 by 200 at a ratio of 2 needs 600 by 400.
            e.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            prepareDiagramImage(e.image);
            e.image.fill(a.textBackground);
            QPainter p(&e.image);
            p.setRenderHint(QPainter::Antialiasing);
            p.setRenderHint(QPainter::TextAntialiasing);
            p.scale(e.scale * dpr, e.scale * dpr);
            drawDiagram(p, e.laid, theme_, a);
            p.end();
            // Set only after painting. The painter above already scales by dpr, and an image that
            // carried the ratio by then would have it applied twice.
            e.image.setDevicePixelRatio(dpr);
            drewAny = true;
        }
        double x = left + std::max(0.0, (content - size.width()) / 2);
        painter.drawImage(QPointF(x, top), e.image);
    }
    // A paint that only blits cached images does not count, and announced_ stays set, so drawing
    // again after redraw() sends no second signal.
    if (drewAny && !announced_) {
        announced_ = true;
        emit firstFrameDrawn();
    }
}

} // namespace tarlo
