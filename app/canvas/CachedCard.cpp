#include "app/canvas/CachedCard.h"

#include "app/canvas/CardImageCache.h"
#include "app/diagram/DiagramText.h"

#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace tarlo {

namespace {

constexpr double kMaxPixels = 12e6; // a larger card at a deep zoom draws from a coarser image

} // namespace

CachedCard::~CachedCard() {
    CardImageCache::drop(this);
}

int CachedCard::zoomStep(double deviceScale) {
    return static_cast<int>(std::ceil(std::log2(std::max(deviceScale, 1e-3)) * 4 - 1e-9));
}

double CachedCard::stepScale(int step) {
    return std::exp2(step / 4.0);
}

void CachedCard::invalidate() {
    CardImageCache::drop(this);
    update();
}

void CachedCard::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QSizeF box = size();
    if (box.isEmpty()) return;
    if (staticRender_) return drawContent(*painter);
    const QTransform& world = painter->worldTransform();
    double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    double deviceScale = std::hypot(world.m11(), world.m12()) * ratio;
    int step = zoomStep(deviceScale);
    double area = box.width() * box.height();
    while (step > -40 && area * stepScale(step) * stepScale(step) > kMaxPixels) --step;
    const QImage* image = CardImageCache::find(this, step);
    if (!image) {
        double s = stepScale(step);
        QImage drawn(std::max(1, int(std::ceil(box.width() * s))), std::max(1, int(std::ceil(box.height() * s))),
                     QImage::Format_ARGB32_Premultiplied);
        prepareDiagramImage(drawn);
        drawn.fill(Qt::transparent);
        QPainter p(&drawn);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.scale(s, s);
        drawContent(p);
        p.end();
        CardImageCache::put(this, step, std::move(drawn));
        image = CardImageCache::find(this, step);
    }
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(QPointF(), QSizeF(image->width(), image->height()) / stepScale(step)), *image);
}

} // namespace tarlo
