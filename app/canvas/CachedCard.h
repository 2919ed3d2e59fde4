#pragma once
// A card whose content is drawn once per zoom step into an image at the diagram fonts'
// resolution and then blitted, so panning and zooming repaint nothing but images. Off screen
// (render mode) the content is drawn exactly, straight into the target.

#include "app/canvas/CanvasCard.h"
#include "app/canvas/CardImageCache.h"

#include <QThreadPool>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <utility>

namespace tarlo {

class CachedCard : public CanvasCard {
    Q_OBJECT
  public:
    using CanvasCard::CanvasCard;
    ~CachedCard() override;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The zoom step an image is drawn at for a device scale: the next quarter octave up.
    static int zoomStep(double deviceScale);
    static double stepScale(int step);
    // A new frame starts: its time for drawing images begins anew. Past the budget a card
    // shows its nearest image scaled and draws the sharp one in a later frame.
    static void beginFrame();
    // A frame no painter began ends staleAfter after it started (tests that count the images of
    // one frame lengthen it, so a slow machine cannot split their frame in two).
    static void setFrameBudget(std::chrono::nanoseconds budget,
                               std::chrono::nanoseconds staleAfter = defaultStaleFrame);
    // Enough for a few cards, short of a dropped frame.
    static constexpr std::chrono::milliseconds defaultFrameBudget{4};
    static constexpr std::chrono::milliseconds defaultStaleFrame{100};
    // Drawn off screen for an image: no input, no later event-loop turn.
    bool staticRender() const { return staticRender_; }
    // Draws the images of cards whose content is slow to draw, away from the main thread.
    static QThreadPool& drawingWorkers();
    // An image of this card is being drawn by a worker.
    bool drawingElsewhere() const { return !elsewhere_.empty(); }

  protected:
    // Paints the content at card coordinates on a 72-dpi device.
    virtual void drawContent(QPainter& painter) const = 0;
    // The content's drawing as a task that holds all it reads, for a worker thread; none when
    // the content is quick to draw where it is. While a worker draws, the card shows the nearest
    // image it has, else its placeholder.
    using Drawing = std::function<void(QPainter&)>;
    virtual Drawing slowDrawing() const { return {}; }
    virtual void drawPlaceholder(QPainter& painter) const;
    // One image of this card took long to draw here: its next ones are better drawn elsewhere.
    // Long enough that a busy machine does not send a small card to the workers.
    bool drewSlowly() const { return drewSlowly_; }
    static constexpr std::chrono::milliseconds slowDraw{250};
    // The content looks different: every cached image goes.
    void invalidate();
    bool staticRender_ = false;

  private:
    // The placeholder over area of the card.
    void paintPlaceholder(QPainter& painter, const QRectF& area) const;
    // Shows the image at the step for deviceScale once a worker has drawn it.
    void paintDrawnElsewhere(QPainter& painter, double deviceScale, bool moving, const Drawing& drawing);
    // Asks a worker for part of the card at scale s, kept as (step, tile) once drawn; once only
    // while it is being drawn. Higher priorities are drawn first.
    void drawElsewhere(int step, int tile, QRect part, double s, const Drawing& drawing, int priority);
    // The part of a drawing, in its pixels at scale s, drawn in into (of part's size; a new image when
    // null).
    static QImage drawnBy(const Drawing& drawing, QRect part, double s, QImage into = {});
    // The whole-card image nearest step; when there is none, a small one is asked for.
    CardImageCache::Near standInElsewhere(int step, const Drawing& drawing);
    // Copies the image at exactly scale, made once from the step image; false when there is none.
    bool paintExact(QPainter& painter, double scale, int step);
    // Draws the part of the content in view from tiles, made as they come into view.
    void paintTiles(QPainter& painter, double deviceScale, bool settled, bool moving, const Drawing& drawing);
    // The part of the card, in its pixels at scale s, drawn into an image of its own.
    QImage drawnPart(QRect part, double s);
    // Whether this frame still has time to draw an image of so many pixels; oneAnyway: the
    // frame's first image is drawn whatever it costs.
    static bool mayDraw(double pixels = 0, bool oneAnyway = true);
    // Counts an image just drawn against the frame's time and learns what a pixel costs.
    static void drewImage(int64_t ns, double pixels);
    // Paints again once the frame is done, to draw the image a stand-in took the place of.
    void sharpenLater();
    // Paints again once the zoom has held still a moment, to draw smooth what a moving zoom
    // drew from the nearest pixels.
    void settleLater();
    bool sharpenPending_ = false;
    double lastScale_ = 0;  // the device scale of the last paint
    double exactScale_ = 0; // the scale of the exact image, when it is kept
    double tileScale_ = 0;  // the scale of the exact tiles, when kept
    QSizeF drawnSize_;      // the card's size when its kept images were drawn
    bool drewSlowly_ = false;
    std::set<std::pair<int, int>> elsewhere_; // the (step, tile) images workers draw
    // The step the card was last shown at: workers skip the images of steps a zoom went past.
    std::shared_ptr<std::atomic<int>> wantedStep_ = std::make_shared<std::atomic<int>>(0);
    uint64_t generation_ = 0; // counts changes of look: a worker's image of an older one is dropped
};

} // namespace tarlo
