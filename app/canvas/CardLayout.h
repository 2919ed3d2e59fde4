#pragma once
// A diagram card's layout, made once per layout key and layout constants (a prose edit elsewhere,
// or a move of the card, lays out nothing). A diagram quick to lay out, or one drawn off screen,
// is laid out at once; a larger one on a worker, while the card shows its placeholder at the size
// it had or an estimate, and a layout nobody wants any more is dropped or never begun.

#include "app/canvas/CardEnvironment.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/model/Diagram.h"

#include <QSizeF>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tarlo {

class CardLayout {
  public:
    // landed runs on the main thread when a worker's layout became the card's.
    explicit CardLayout(std::function<void()> landed);
    ~CardLayout();
    CardLayout(const CardLayout&) = delete;
    CardLayout& operator=(const CardLayout&) = delete;

    // A layout made elsewhere of a key with the given constants, taken instead of laying it out.
    using Prelaid =
        std::function<std::optional<LaidOutDiagram>(const Diagram& key, const LayoutConfig& config)>;
    // Lays the diagram out unless the layout held was made from the same key and constants;
    // false when it was kept. shown: the drawing's size on screen, kept while a worker lays out.
    bool update(const std::shared_ptr<const Diagram>& diagram,
                const std::shared_ptr<const CardEnvironment>& env, bool staticRender, QSizeF shown,
                const Prelaid& prelaid);

    const std::optional<LaidOutDiagram>& laid() const { return laid_; }
    // The layout to draw: none while laying out, or when the card shows a notice instead.
    const LaidOutDiagram* drawn() const { return laid_ && !notice_ ? &*laid_ : nullptr; }
    // Why the card shows a line of text in place of a drawing (too large, nothing to draw).
    const std::optional<std::string>& notice() const { return notice_; }
    bool layingOut() const { return layingOut_; }
    // The drawing's size: the laid-out bounds, the notice's, or meanwhile the size shown while a
    // worker lays it out.
    QSizeF drawingSize() const;
    // Counts the layouts this card took, so what was made from one knows when it is stale.
    int64_t serial() const { return serial_; }

    // A layout with its phases recorded as intervals when the performance log is on.
    static LaidOutDiagram layOut(const Diagram& diagram, const LayoutConfig& config,
                                 const TextMeasuring& measurer);
    // Layouts made since the process started.
    static int64_t count();
    // The drawing's size shown while a worker lays the diagram out, when nothing was shown before.
    static QSizeF estimatedDrawing(const Diagram& diagram);
    // The drawing's size a card laying the diagram out at once would take (safe on a worker).
    static QSizeF drawingSizeOf(const Diagram& diagram, const LayoutConfig& config);

  private:
    void layOutElsewhere();
    void take(LaidOutDiagram laid);

    std::function<void()> landed_;
    std::shared_ptr<const Diagram> diagram_;
    std::shared_ptr<const CardEnvironment> env_; // the one whose constants the layout was made with
    std::optional<LaidOutDiagram> laid_;
    std::optional<std::string> notice_;
    bool layingOut_ = false, staticRender_ = false;
    QSizeF pendingSize_;
    int64_t serial_ = 0;
    // Kept across layouts of a larger diagram, shared with the worker laying it out; none for a
    // small one.
    std::shared_ptr<const CachingTextMeasurer> measurer_;
    // The ticket of the layout wanted: a worker's layout of an older one is dropped, and one not
    // begun is never made.
    std::shared_ptr<std::atomic<uint64_t>> wanted_ = std::make_shared<std::atomic<uint64_t>>(0);
};

} // namespace tarlo
