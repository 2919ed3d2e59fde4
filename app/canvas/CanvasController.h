#pragma once
// The camera of the infinite canvas: a canvas point p shows at p * scale + offset. Pure state
// and arithmetic; the canvas view decides when an operation runs and whether it animates.
// Non-finite numbers never reach it: every write of one is refused.

#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <optional>

namespace tarlo {

struct CanvasCamera {
    double scale = 1;
    QPointF offset;
    bool operator==(const CanvasCamera&) const = default;
};

struct CanvasCommand {
    enum class Kind { focus, fit, actualSize };
    Kind kind = Kind::fit;
    QRectF rect;                // focus: canvas rectangle
    std::optional<double> zoom; // focus: explicit scale
    bool pulse = false;         // focus: ring around rect

    static CanvasCommand fit() { return {Kind::fit, {}, {}, false}; }
    static CanvasCommand actualSize() { return {Kind::actualSize, {}, {}, false}; }
    static CanvasCommand focus(const QRectF& rect, std::optional<double> zoom, bool pulse) {
        return {Kind::focus, rect, zoom, pulse};
    }
};

class CanvasController : public QObject {
    Q_OBJECT
  public:
    static constexpr double minScale = 0.15, maxScale = 5, maxFocusScale = 1.6, maxFitScale = 1.4;
    static constexpr double margin = 20, fitAllowance = 40;

    explicit CanvasController(QObject* parent = nullptr);

    double scale() const { return scale_; }
    QPointF offset() const { return offset_; }
    QSizeF viewportSize() const { return viewportSize_; }
    QSizeF contentSize() const { return contentSize_; }
    bool didFit() const { return didFit_; }
    int64_t seq() const { return seq_; }
    const std::optional<CanvasCommand>& pending() const { return pending_; }
    CanvasCamera camera() const { return {scale_, offset_}; }

    // Equal values store silently; non-finite values are refused.
    void setScale(double scale);
    void setOffset(QPointF offset);
    void setViewportSize(QSizeF size);
    void setContentSize(QSizeF size);
    // Where the cards are in the content; the first view turns to them when its usual place
    // (the content's top left) would show none.
    void setOccupiedRect(const QRectF& rect) { occupied_ = rect; }
    // Scale, then offset.
    void apply(const CanvasCamera& camera);

    // Sets pending, then counts seq up; the canvas view performs it.
    void request(const CanvasCommand& command);

    // Fits once, when sizes are first measured (see openingTarget); until the user moves the
    // view, a change of the view's width fits it again.
    void fitOnFirstAppearance();
    // The camera a document opens at: its own size, narrowed to the width when wider.
    CanvasCamera openingTarget() const;
    // Targets of the animated operations; none while sizes are unmeasured.
    std::optional<CanvasCamera> fitTarget() const;
    CanvasCamera actualSizeTarget() const;
    CanvasCamera zoomTarget(double requested, QPointF anchor) const;
    static CanvasCamera canvasFocusCamera(const QRectF& rect, std::optional<double> zoom, QSizeF viewport);

    void fitToWidth();
    void actualSize();
    void zoomTo(double requested, QPointF anchor);
    void zoomBy(double factor);
    void pan(QPointF delta);
    QPointF canvasPoint(QPointF viewPoint) const;

  signals:
    void scaleChanged();
    void offsetChanged();
    void viewportSizeChanged();
    void contentSizeChanged();
    void didFitChanged();
    void seqChanged();
    void pendingChanged();

  private:
    double scale_ = 1;
    QPointF offset_;
    QSizeF viewportSize_, contentSize_;
    QRectF occupied_;
    bool didFit_ = false;
    std::optional<CanvasCamera> kept_;
    int64_t seq_ = 0;
    std::optional<CanvasCommand> pending_;
};

bool isFinite(QPointF p);
bool isFinite(const QRectF& r);

} // namespace tarlo
