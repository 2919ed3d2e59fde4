/*
 * Paints a card's diagram in two ways. draw shows the present state: it applies held elements and
 * dropped quadrant points to a copy of the layout, filters out hidden ids and paints the rest.
 * elsewhere returns a self-contained function that paints frame and layout as laid, without drops
 * or previews. Both keep what they derive from a layout under its serial, so a changed layout must
 * come with a new serial.
 */
#include "app/canvas/CardDrawing.h"

#include "app/diagram/DiagramContentView.h"
#include "app/diagram/DiagramPasses.h"
#include "app/drag/QuadrantDragLayer.h"
#include "app/kinds/TreemapView.h"
#include "app/theme/Appearance.h"

#include <QPainter>

namespace tarlo {

namespace {

// A tile of a large card shows a small part of its drawing: elements wholly outside the device,
// with room for their strokes and arrowheads, are not drawn at all.
void hideOutsideDevice(const QPainter& p, const LaidOutDiagram& shown, std::set<std::string>& hidden) {
    if (!drawsGraphSurface(shown.kind) || !p.device()) return;
    constexpr double kRoom = 64; // diagram units
    QRectF device(0, 0, p.device()->width(), p.device()->height());
    const QTransform toDevice = p.combinedTransform();
    // A device 256 wide at scale 2, without translation, covers 0 to 128 diagram units, widened
    // here to -64 to 192.
    QRectF view = toDevice.inverted().mapRect(device).adjusted(-kRoom, -kRoom, kRoom, kRoom);
    QRectF drawing(shown.bounds.origin.x, shown.bounds.origin.y, shown.bounds.size.width,
                   shown.bounds.size.height);
    // A singular transform inverts to the identity, which would make view meaningless, hence the
    // check. A drawing wholly in view skips the loop. QRectF::intersects is false for a rectangle
    // without width or height, so the corner test keeps a flat element that starts in view.
    if (toDevice.isInvertible() && !view.contains(drawing))
        for (const auto& [id, r] : elementBounds(shown))
            if (!r.intersects(view) && !view.contains(r.topLeft())) hidden.insert(id);
}

bool quadrantDropped(const CardDragLayers& layers) {
    auto* quadrant = layers.layer<QuadrantDragLayer>();
    return quadrant && !quadrant->dropped().empty();
}

} // namespace

CardDrawing::CardDrawing() = default;
CardDrawing::~CardDrawing() = default;

bool CardDrawing::asLaid(const HeldElements& held, const CardDragLayers& layers) {
    return held.empty() && !quadrantDropped(layers) && !layers.hidesDrawing() && layers.hidden().empty();
}

void CardDrawing::draw(QPainter& p, const LaidOutDiagram& laid, int64_t serial, const HeldElements& held,
                       const CardDragLayers& layers, const KindEnv& env) const {
    if (layers.hidesDrawing()) return; // a layer's preview shows in place of the drawing
    std::optional<LaidOutDiagram> moved;
    if (!held.empty()) moved = heldLayout(laid, held.overrides(), held.labelOffsets());
    // Dropped points go on top of the held layout when there is one, so neither change hides the
    // other.
    if (quadrantDropped(layers))
        moved = layers.layer<QuadrantDragLayer>()->withDropped(moved ? *moved : laid);
    const LaidOutDiagram& shown = moved ? *moved : laid;
    std::set<std::string> hidden = layers.hidden();
    hideOutsideDevice(p, shown, hidden);
    // A held layout is drawn once, while its drop is solved: only the card's own is kept.
    const ResolvedDiagram* resolved = nullptr;
    if (!moved) {
        // Both tests matter: lookChanged empties the pointer but leaves the serial. A new theme or
        // appearance does not show in the serial, so lookChanged has to be called for it.
        if (!resolved_ || resolvedSerial_ != serial) {
            resolved_ = std::make_unique<const ResolvedDiagram>(resolveDiagram(laid, env.theme, env.a));
            resolvedSerial_ = serial;
        }
        resolved = resolved_.get();
    }
    ElementFilter filter;
    // Refers to the local set, which lives until drawDiagram returns.
    if (!hidden.empty()) filter = [&](const std::string& id) { return !hidden.count(id); };
    drawDiagram(p, shown, env.theme, env.a, env.settings, filter, resolved);
}

std::function<void(QPainter&)> CardDrawing::elsewhere(const CardChrome& chrome, const LaidOutDiagram& laid,
                                                      int64_t serial, const CardEnvironment& env) const {
    if (!shared_ || sharedSerial_ != serial) {
        shared_ = std::make_shared<const LaidOutDiagram>(laid);
        sharedSerial_ = serial;
    }
    KindSettings settings = env.kinds;
    settings.hintsVisible = false; // live badges stand for the glyphs on screen
    // Holds values and a shared pointer to the layout, so it can still run after the card is gone
    // or has moved on to a newer layout.
    return [chrome, laid = shared_, theme = env.theme, scheme = env.scheme, settings](QPainter& p) {
        const Appearance& a = Appearance::of(scheme);
        chrome.draw(p, a);
        p.translate(chrome.inner.topLeft());
        drawDiagram(p, *laid, theme, a, settings);
    };
}

QString CardDrawing::shortenedTextAt(const LaidOutDiagram& laid, QPointF at) {
    std::optional<std::string> whole =
        laid.kind == DiagramKind::treemap ? treemapShortenedAt(laid, at) : groupTitleShortenedAt(laid, at);
    return whole ? QString::fromStdString(*whole) : QString();
}

void CardDrawing::lookChanged() {
    resolved_.reset();
}

} // namespace tarlo
