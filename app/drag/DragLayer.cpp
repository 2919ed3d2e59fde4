#include "app/drag/DragLayer.h"

#include "app/drag/InlineTextEditor.h"

#include "app/diagram/DiagramText.h"

#include <QPainter>
#include <QPointer>
#include <QStyleOptionGraphicsItem>

#include <cmath>

namespace tarlo {

DragLayer::DragLayer(QGraphicsItem* parent) : QGraphicsObject(parent) {
    // Input reaches the layer through the card's arbiter, never straight from the scene.
    setAcceptedMouseButtons(Qt::NoButton);
    setAcceptHoverEvents(false);
    setFlag(QGraphicsItem::ItemUsesExtendedStyleOption);
}

DragLayer::~DragLayer() = default;

void DragLayer::setLook(const TarloTheme& theme, ColorScheme scheme) {
    theme_ = theme;
    scheme_ = scheme;
    update();
}

void DragLayer::setLaid(const LaidOutDiagram& laid) {
    prepareGeometryChange();
    laid_ = laid;
    update();
}

const Appearance& DragLayer::appearance() const {
    return Appearance::of(scheme_);
}

QRectF DragLayer::boundingRect() const {
    return QRectF(0, 0, laid_.bounds.size.width, laid_.bounds.size.height);
}

// The drawing code sizes its text for 72-dpi devices (points are diagram units), so the layer
// paints the part in view into such an image at the device's scale and shows that.
void DragLayer::paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget*) {
    if (drawsNothing()) return;
    QRectF part = boundingRect();
    if (option) part = part.intersected(option->exposedRect);
    if (part.isEmpty()) return;
    const QTransform& t = painter->deviceTransform();
    double scale = std::hypot(t.m11(), t.m12());
    if (!(scale > 0)) return;
    QRectF pixels(part.topLeft() * scale, part.size() * scale);
    QRect whole = pixels.toAlignedRect();
    if (whole.isEmpty() || static_cast<qint64>(whole.width()) * whole.height() > 64LL * 1024 * 1024) return;
    QImage image(whole.size(), QImage::Format_ARGB32_Premultiplied);
    prepareDiagramImage(image);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.translate(-whole.topLeft());
        p.scale(scale, scale);
        draw(p);
    }
    painter->save();
    painter->setRenderHint(QPainter::SmoothPixmapTransform);
    painter->drawImage(QRectF(QPointF(whole.topLeft()) / scale, QSizeF(whole.size()) / scale), image);
    painter->restore();
}

void DragLayer::openEditor(QRectF frame, const QString& text, const QFont& font,
                           std::function<void(const QString&)> onCommit) {
    closeEditor();
    QPointer<DragLayer> self(this);
    auto takeDown = [self] {
        if (!self || !self->editor_) return;
        InlineTextEditor* editor = self->editor_;
        self->editor_ = nullptr;
        editor->hide();
        editor->deleteLater();
    };
    editor_ = new InlineTextEditor(
        frame, text, font,
        [takeDown, onCommit = std::move(onCommit)](const QString& committed) {
            takeDown();
            onCommit(committed);
        },
        takeDown, this);
}

void DragLayer::closeEditor() {
    if (!editor_) return;
    InlineTextEditor* editor = editor_;
    editor_ = nullptr;
    editor->cancel();
    editor->hide();
    editor->deleteLater();
}

std::optional<DragArbiter::Route> DragArbiter::handleAt(QPointF scenePoint) const {
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
        DragLayer* layer = *it;
        if (!layer || !layer->isVisible()) continue;
        if (auto hit = layer->handleAt(layer->mapFromScene(scenePoint))) return Route{layer, *hit};
    }
    return std::nullopt;
}

std::optional<DragArbiter::Route> DragArbiter::pressRoute(QPointF scenePoint) const {
    auto route = handleAt(scenePoint);
    if (route && route->hit.movable) return route;
    return std::nullopt;
}

std::optional<DragArbiter::Route> DragArbiter::doubleClickRoute(QPointF scenePoint) const {
    for (auto it = layers_.rbegin(); it != layers_.rend(); ++it) {
        DragLayer* layer = *it;
        if (!layer || !layer->isVisible()) continue;
        auto hit = layer->handleAt(layer->mapFromScene(scenePoint));
        if (hit && hit->renamable) return Route{layer, *hit};
    }
    return std::nullopt;
}

} // namespace tarlo
