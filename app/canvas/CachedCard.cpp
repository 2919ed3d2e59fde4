#include "app/canvas/CachedCard.h"

#include "app/canvas/CardImageCache.h"
#include "app/diagram/DeviceBands.h"
#include "app/diagram/DiagramText.h"
#include "app/diagram/ImageMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionGraphicsItem>
#include <QThread>
#include <QTimer>

#include <cmath>
#include <limits>
#include <unordered_set>

namespace tarlo {

namespace {

constexpr double kMaxPixels = 12e6; // a larger card at a deep zoom draws from a coarser image
// Past this many pixels a card zoomed in keeps only the tiles in view: whole images that large
// would push every other card out of the shared budget within one zoom sweep, and one image is
// drawn in one go, so its size bounds what a frame that draws one costs.
constexpr double kWholePixels = 0.5e6;
constexpr double kFirstPixels = 64e3; // the first image of a card drawn elsewhere
// The slot of the image made for the exact device scale the card last settled at.
constexpr int kExactStep = std::numeric_limits<int>::max();
constexpr int kTile = 512; // device pixels a side of the tiles a card past kWholePixels is drawn in
// Device rows per band of a scaled draw: its edges blend up to 3 spans a row, 90 at most.
constexpr int kBandRows = 30;

std::chrono::nanoseconds frameBudget = CachedCard::defaultFrameBudget;
struct Frame {
    QElapsedTimer started;
    int64_t drawingNs = 0;
    bool drew = false;
};
Frame& frame() {
    static Frame f;
    return f;
}
// A painter that never starts frames still gets a fresh budget now and then.
std::chrono::nanoseconds staleFrame = CachedCard::defaultStaleFrame;
// What drawing an image has lately cost a pixel, learnt from the images of kFirstPixels and
// more (smaller ones cost mostly their setup). On a virtual machine the first write to fresh
// memory traps, which makes a large image cost far more than its drawing.
double nsPerPixel = 15;

// While the zoom moves, scaled draws take the nearest pixel: a smooth one reads four source
// pixels for each pixel drawn and cost a zoom frame more than all else. The cards drawn so paint
// again once no card has been drawn so for kSettleAfter: the zoom holds still.
constexpr std::chrono::milliseconds kSettleAfter{120};
struct Settle {
    QPointer<QTimer> timer;
    QElapsedTimer lastRough;
    std::unordered_set<CachedCard*> cards;
};
Settle& settle() {
    static Settle s;
    return s;
}

void settleCards() {
    Settle& s = settle();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        kSettleAfter - std::chrono::nanoseconds(s.lastRough.nsecsElapsed()));
    if (left.count() > 0) return s.timer->start(left);
    std::unordered_set<CachedCard*> cards = std::move(s.cards);
    s.cards.clear();
    for (CachedCard* card : cards) card->update();
}

// Draws image scaled into target, smooth in short device bands across area (Qt hands a smooth
// draw of many rows to its thread pool, which costs more than the draw), else from the nearest
// pixels in one go.
void drawScaled(QPainter& p, const QRectF& area, const QRectF& target, const QImage& image, bool smooth) {
    p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
    if (!smooth) return p.drawImage(target, image);
    inDeviceBands(p, area, kBandRows, [&](const QRectF&) { p.drawImage(target, image); });
}

} // namespace

void CachedCard::beginFrame() {
    Frame& f = frame();
    f.started.start();
    f.drawingNs = 0;
    f.drew = false;
}

void CachedCard::setFrameBudget(std::chrono::nanoseconds budget, std::chrono::nanoseconds staleAfter) {
    frameBudget = budget;
    staleFrame = staleAfter;
}

bool CachedCard::mayDraw(double pixels, bool oneAnyway) {
    Frame& f = frame();
    if (!f.started.isValid() || f.started.nsecsElapsed() > staleFrame.count()) beginFrame();
    // One image a frame at least, so a tiny budget still makes progress; the next only when
    // what it is likely to cost still fits, so the frame's last image does not overrun.
    return (oneAnyway && !f.drew) || f.drawingNs + pixels * nsPerPixel < double(frameBudget.count());
}

void CachedCard::drewImage(int64_t ns, double pixels) {
    Frame& f = frame();
    f.drawingNs += ns;
    f.drew = true;
    if (pixels >= kFirstPixels) nsPerPixel = 0.75 * nsPerPixel + 0.25 * double(ns) / pixels;
}

void CachedCard::sharpenLater() {
    if (sharpenPending_) return;
    sharpenPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            sharpenPending_ = false;
            update();
        },
        Qt::QueuedConnection);
}

void CachedCard::settleLater() {
    Settle& s = settle();
    s.cards.insert(this);
    s.lastRough.start();
    if (s.timer && s.timer->isActive()) return;
    if (!s.timer) {
        s.timer = new QTimer(QCoreApplication::instance());
        s.timer->setSingleShot(true);
        QObject::connect(s.timer, &QTimer::timeout, s.timer, settleCards);
    }
    s.timer->start(kSettleAfter);
}

CachedCard::~CachedCard() {
    CardImageCache::drop(this);
    settle().cards.erase(this);
}

int CachedCard::zoomStep(double deviceScale) {
    return static_cast<int>(std::ceil(std::log2(std::max(deviceScale, 1e-3)) * 4 - 1e-9));
}

double CachedCard::stepScale(int step) {
    return std::exp2(step / 4.0);
}

void CachedCard::invalidate() {
    CardImageCache::drop(this);
    ++generation_;
    update();
}

QThreadPool& CachedCard::drawingWorkers() {
    static QThreadPool* workers = [] {
        auto* pool = new QThreadPool;
        pool->setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
        // Before the application goes (its fonts with it), the workers finish their images.
        qAddPostRoutine([] {
            drawingWorkers().clear();
            drawingWorkers().waitForDone();
        });
        return pool;
    }();
    return *workers;
}

void CachedCard::drawPlaceholder(QPainter&) const {}

void CachedCard::paintPlaceholder(QPainter& painter, const QRectF& area) const {
    painter.save();
    painter.setClipRect(area, Qt::IntersectClip);
    // In short bands, as drawScaled: a zoom may show hundreds of placeholders a frame.
    inDeviceBands(painter, area, kBandRows, [&](const QRectF&) { drawPlaceholder(painter); });
    painter.restore();
}

void CachedCard::drawElsewhere(int step, int tile, QRect part, double s, const Drawing& drawing,
                               int priority) {
    if (!elsewhere_.insert({step, tile}).second) return;
    drawingWorkers().start(
        [self = QPointer<CachedCard>(this), generation = generation_, step, tile, part, s, drawing, priority,
         wanted = wantedStep_] {
            // A zoom that went on past this step leaves its images undrawn; stand-ins are kept.
            QImage drawn;
            if (priority > 0 || wanted->load() == step) drawn = drawnBy(drawing, part, s);
            QMetaObject::invokeMethod(
                qApp,
                [self, generation, step, tile, drawn = std::move(drawn)]() mutable {
                    if (!self) return;
                    self->elsewhere_.erase({step, tile});
                    // Drawn for an older look, or not at all: the next paint asks again if need be.
                    if (self->generation_ != generation || drawn.isNull()) return self->update();
                    CardImageCache::put(self.data(), step, std::move(drawn), tile);
                    self->update();
                },
                Qt::QueuedConnection);
        },
        priority);
}

QImage CachedCard::drawnBy(const Drawing& drawing, QRect part, double s, QImage drawn) {
    if (drawn.isNull()) drawn = QImage(part.size(), QImage::Format_ARGB32_Premultiplied);
    prepareDiagramImage(drawn);
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.translate(-part.topLeft());
    p.scale(s, s);
    drawing(p);
    p.end();
    return drawn;
}

CardImageCache::Near CachedCard::standInElsewhere(int step, const Drawing& drawing) {
    CardImageCache::Near near = CardImageCache::nearest(this, step);
    if (near.image) return near;
    // A small image of the whole card first, ahead of the larger ones asked for.
    const double area = size().width() * size().height();
    while (step > -40 && area * stepScale(step) * stepScale(step) > kFirstPixels) --step;
    const double s = stepScale(step);
    drawElsewhere(step, -1,
                  QRect(0, 0, std::max(1, int(std::ceil(size().width() * s))),
                        std::max(1, int(std::ceil(size().height() * s)))),
                  s, drawing, 1);
    return near;
}

void CachedCard::paintDrawnElsewhere(QPainter& painter, double deviceScale, bool moving,
                                     const Drawing& drawing) {
    const double area = size().width() * size().height();
    int step = zoomStep(deviceScale);
    while (step > -40 && area * stepScale(step) * stepScale(step) > kMaxPixels) --step;
    wantedStep_->store(step);
    const QImage* image = CardImageCache::find(this, step);
    int shown = step;
    if (!image) {
        const double s = stepScale(step);
        drawElsewhere(step, -1,
                      QRect(0, 0, std::max(1, int(std::ceil(size().width() * s))),
                            std::max(1, int(std::ceil(size().height() * s)))),
                      s, drawing, 0);
        const CardImageCache::Near near = standInElsewhere(step, drawing);
        image = near.image;
        shown = near.step;
    }
    if (moving) settleLater();
    if (!image) return drawPlaceholder(painter);
    QRectF target(QPointF(), QSizeF(image->width(), image->height()) / stepScale(shown));
    drawScaled(painter, target, target, *image, !moving);
}

void CachedCard::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    QSizeF box = size();
    if (box.isEmpty()) return;
    if (staticRender_) return drawContent(*painter);
    // An image shows the card at the size it was drawn for: one of another size would land its
    // old content beside the card, where no repaint of the card reaches, or misplace its tiles.
    if (box != drawnSize_) {
        CardImageCache::drop(this);
        ++generation_;
        drawnSize_ = box;
    }
    const QTransform& world = painter->worldTransform();
    double ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    double deviceScale = std::hypot(world.m11(), world.m12()) * ratio;
    int step = zoomStep(deviceScale);
    double area = box.width() * box.height();
    bool plain = ratio == 1 && world.type() <= QTransform::TxScale && world.m11() == world.m22();
    // While the zoom holds still (panning), a scaled draw of the step image every frame costs
    // far more than one image at the exact scale, copied unscaled: Qt's raster engine spreads
    // every transformed draw over its thread pool.
    bool settled = deviceScale == lastScale_;
    // Only a zoom in motion takes the cheap draw: a card's first frame is drawn smooth.
    bool moving = !settled && lastScale_ != 0;
    lastScale_ = deviceScale;
    // A card slow to draw is drawn by workers, in tiles at the zoom steps.
    const Drawing drawing = slowDrawing();
    if (plain && area * deviceScale * deviceScale > kWholePixels)
        return paintTiles(*painter, deviceScale, settled && !drawing, moving, drawing);
    if (drawing) return paintDrawnElsewhere(*painter, deviceScale, moving, drawing);
    while (step > -40 && area * stepScale(step) * stepScale(step) > kMaxPixels) --step;
    if (settled && plain && stepScale(step) >= deviceScale && paintExact(*painter, deviceScale, step)) return;
    const int wanted = step;
    const QImage* image = CardImageCache::find(this, step);
    // While the zoom moves, a neighbouring step's image does for a frame: building one per step
    // crossed would stall the sweep and crowd the other cards out of the budget.
    for (int near : {step + 1, step - 1, step + 2}) {
        if (image || settled) break;
        if ((image = CardImageCache::find(this, near))) step = near;
    }
    auto pixelsAt = [&](int st) { return area * stepScale(st) * stepScale(st); };
    // While the zoom moves, a card that has a stand-in draws only what fits the budget: the
    // sharp images come once it holds still.
    if (!image && !mayDraw(pixelsAt(step), settled)) {
        auto stand = CardImageCache::nearest(this, step);
        if ((image = stand.image)) step = stand.step;
    }
    // A card never drawn before, past the budget: its placeholder, and its image in a later
    // frame. However many cards a zoom brings into view, a frame draws a budget's worth.
    if (!image && !mayDraw(pixelsAt(step))) {
        sharpenLater();
        return paintPlaceholder(*painter, QRectF(QPointF(), box));
    }
    if (step != wanted) sharpenLater();
    if (moving) settleLater();
    if (!image) {
        double s = stepScale(step);
        QSize pixels(std::max(1, int(std::ceil(box.width() * s))),
                     std::max(1, int(std::ceil(box.height() * s))));
        CardImageCache::put(this, step, drawnPart(QRect(QPoint(), pixels), s));
        image = CardImageCache::find(this, step);
    }
    QRectF target(QPointF(), QSizeF(image->width(), image->height()) / stepScale(step));
    drawScaled(*painter, target, target, *image, !moving);
}

void CachedCard::paintTiles(QPainter& painter, double deviceScale, bool settled, bool moving,
                            const Drawing& drawing) {
    // Settled, the tiles are drawn at the exact scale and copied unscaled; while the zoom moves,
    // at the zoom step, so the next sweep finds them.
    int step = settled ? kExactStep : zoomStep(deviceScale);
    double s = settled ? deviceScale : stepScale(step);
    if (settled && tileScale_ != deviceScale) {
        CardImageCache::drop(this, kExactStep);
        tileScale_ = deviceScale;
    }
    const QTransform world = painter.worldTransform();
    QRect device(0, 0, painter.device()->width(), painter.device()->height());
    if (painter.hasClipping()) device &= world.mapRect(painter.clipBoundingRect()).toAlignedRect();
    QPoint origin(int(std::lround(world.dx())), int(std::lround(world.dy())));
    QSize pixels(int(std::ceil(size().width() * s)), int(std::ceil(size().height() * s)));
    // The part in view, in the card's pixels at s.
    QRectF shown = QTransform::fromScale(s, s).mapRect(world.inverted().mapRect(QRectF(device)));
    shown &= QRectF(QPointF(), QSizeF(pixels));
    if (shown.isEmpty()) return;
    int columns = (pixels.width() + kTile - 1) / kTile;
    int left = int(shown.left()) / kTile,
        right = std::min(columns - 1, int(std::ceil(shown.right())) / kTile);
    int top = int(shown.top()) / kTile;
    int bottom = std::min((pixels.height() - 1) / kTile, int(std::ceil(shown.bottom())) / kTile);
    // A card with no image to stand in and tiles to draw shows its placeholder under the tiles
    // it has: once for the card, its path is as costly whatever it covers.
    bool missing = false;
    for (int ty = top; ty <= bottom && !missing; ++ty)
        for (int tx = left; tx <= right && !missing; ++tx)
            missing = !CardImageCache::find(this, step, ty * columns + tx);
    if (missing && !CardImageCache::nearest(this, zoomStep(deviceScale)).image)
        paintPlaceholder(painter, QTransform::fromScale(1 / s, 1 / s).mapRect(shown));
    for (int ty = top; ty <= bottom; ++ty)
        for (int tx = left; tx <= right; ++tx) {
            QRect r(tx * kTile, ty * kTile, std::min(kTile, pixels.width() - tx * kTile),
                    std::min(kTile, pixels.height() - ty * kTile));
            int tile = ty * columns + tx;
            const QImage* image = CardImageCache::find(this, step, tile);
            double tilePixels = double(r.width()) * r.height();
            if (!image && (drawing || !mayDraw(tilePixels, settled))) {
                CardImageCache::Near stand;
                if (drawing) {
                    wantedStep_->store(step);
                    drawElsewhere(step, tile, r, s, drawing, 0);
                    stand = standInElsewhere(zoomStep(deviceScale), drawing);
                } else {
                    stand = CardImageCache::nearest(this, zoomStep(deviceScale));
                }
                // No image of the card yet and no time left: the placeholder shows, the tile
                // comes later.
                if (!stand.image && (drawing || !mayDraw(tilePixels))) {
                    if (!drawing) sharpenLater();
                    continue;
                }
                if (stand.image) {
                    // The whole card's image, scaled, stands in for the tile this frame (a
                    // worker's tile asks for its own frame when it arrives).
                    if (!drawing) sharpenLater();
                    if (moving) settleLater();
                    painter.save();
                    QRectF target(QPointF(r.topLeft()) / s, QSizeF(r.size()) / s);
                    painter.setClipRect(target, Qt::IntersectClip);
                    drawScaled(painter, target, QRectF(QPointF(), size()), *stand.image, !moving);
                    painter.restore();
                    continue;
                }
            }
            if (!image) {
                CardImageCache::put(this, step, drawnPart(r, s), tile);
                image = CardImageCache::find(this, step, tile);
            }
            painter.save();
            if (settled) {
                painter.resetTransform();
                painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
                painter.drawImage(origin + r.topLeft(), *image);
            } else {
                // Whole-pixel edges, so neighbouring tiles meet without a seam.
                if (moving) settleLater();
                painter.setRenderHint(QPainter::Antialiasing, false);
                QRectF target(QPointF(r.topLeft()) / s, QSizeF(r.size()) / s);
                drawScaled(painter, target, target, *image, !moving);
            }
            painter.restore();
        }
}

QImage CachedCard::drawnPart(QRect part, double s) {
    QElapsedTimer clock;
    clock.start();
    // Memory of images the cache let go: fresh pages cost a trap on their first write.
    QImage drawn = drawnBy([this](QPainter& p) { drawContent(p); }, part, s,
                           reusedImage(part.width(), part.height(), QImage::Format_ARGB32_Premultiplied));
    drewImage(clock.nsecsElapsed(), double(part.width()) * part.height());
    drewSlowly_ = drewSlowly_ || clock.nsecsElapsed() > std::chrono::nanoseconds(slowDraw).count();
    return drawn;
}

bool CachedCard::paintExact(QPainter& painter, double scale, int step) {
    const QImage* exact = exactScale_ == scale ? CardImageCache::find(this, kExactStep) : nullptr;
    if (!exact) {
        const QImage* source = CardImageCache::find(this, step);
        if (!source) return false;
        // When the pan starts every card in view wants its copy: past the budget the step image
        // stands in, scaled, and the copy waits for a later frame.
        QSize pixels(std::max(1, int(std::ceil(size().width() * scale))),
                     std::max(1, int(std::ceil(size().height() * scale))));
        if (!mayDraw(double(pixels.width()) * pixels.height())) {
            sharpenLater();
            return false;
        }
        QElapsedTimer clock;
        clock.start();
        CardImageCache::put(this, kExactStep,
                            source->scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        drewImage(clock.nsecsElapsed(), 0); // a copy, cheaper than drawing: it teaches nothing
        exactScale_ = scale;
        exact = CardImageCache::find(this, kExactStep);
        if (!exact) return false;
    }
    // Whole device pixels: a fractional position would make the copy a transformed draw again.
    QPointF at = painter.worldTransform().map(QPointF());
    painter.save();
    painter.resetTransform();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false); // keeps Qt on its plain copy
    painter.drawImage(QPoint(int(std::lround(at.x())), int(std::lround(at.y()))), *exact);
    painter.restore();
    return true;
}

} // namespace tarlo
