#include "app/canvas/ProseCard.h"

#include "app/canvas/ProseDocument.h"
#include "app/theme/Appearance.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsSceneMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace tarlo {

ProseCard::ProseCard(int blockOffset, QGraphicsItem* parent) : CachedCard(blockOffset, parent) {
    rebuild();
}

void ProseCard::setProse(const std::string& text, int64_t line) {
    line_ = line;
    if (text == text_ && doc_) return;
    text_ = text;
    rebuild();
}

void ProseCard::setEnvironment(const CardEnvironment& env) {
    staticRender_ = env.staticRender;
    if (env.scheme == scheme_) return;
    scheme_ = env.scheme;
    rebuild();
}

void ProseCard::setAvailableWidth(double width) {
    double w = std::clamp(width - 2 * padding, 1.0, maxTextWidth);
    if (w == textWidth_) return;
    textWidth_ = w;
    rebuild();
}

void ProseCard::rebuild() {
    doc_ = makeProseDocument(text_, scheme_, textWidth_);
    QSizeF size(textWidth_ + 2 * padding, std::ceil(doc_->size().height()) + 2 * padding);
    if (size != size_) {
        prepareGeometryChange();
        size_ = size;
        emit resized();
    }
    invalidate();
}

void ProseCard::drawContent(QPainter& p) const {
    const Appearance& a = Appearance::of(scheme_);
    QColor fill = a.controlBackground;
    fill.setAlphaF(0.45f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(QRectF(QPointF(), size_), 10, 10);
    p.save();
    p.translate(padding, padding);
    QAbstractTextDocumentLayout::PaintContext context;
    context.palette.setColor(QPalette::Text, a.primary);
    doc_->documentLayout()->draw(&p, context);
    p.restore();
}

void ProseCard::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) {
    CachedCard::paint(painter, option, widget);
    if (!pillRevealed()) return;
    const Appearance& a = Appearance::of(scheme_);
    QColor grip = a.secondary;
    grip.setAlphaF(0.55f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(grip);
    painter->drawRoundedRect(QRectF(size_.width() / 2 - 32, pillHeight / 2 - 2.5, 64, 5), 2.5, 2.5);
}

void ProseCard::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) {
    if (event->button() != Qt::LeftButton || staticRender_) return event->ignore();
    if (onNotice) onNotice(editingNotice);
}

} // namespace tarlo
