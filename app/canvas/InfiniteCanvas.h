#pragma once
// The pannable, zoomable plane: a QGraphicsView with an identity view transform and a scene
// rect equal to the viewport, whose camera is the transform of one content-root item. One
// viewportEvent routes input: wheel and pinch to the camera anywhere, mouse to the camera on
// empty canvas, in comment mode or while Space is held, everything else to the scene.

#include "app/canvas/CanvasController.h"
#include "app/canvas/CanvasInteraction.h"
#include "app/canvas/DotGrid.h"
#include "app/canvas/OverrideCursors.h"
#include "app/theme/ColorScheme.h"

#include <QEasingCurve>
#include <QGraphicsView>

#include <functional>

class QLabel;
class QVariantAnimation;

namespace tarlo {

class PulseRing;

class InfiniteCanvas : public QGraphicsView {
    Q_OBJECT
  public:
    // controller: the window's camera, whose commands this canvas performs; null: a camera of
    // its own, which pans, zooms and fits but never performs commands.
    explicit InfiniteCanvas(CanvasController* controller = nullptr, QWidget* parent = nullptr);
    ~InfiniteCanvas() override;

    CanvasController& camera() const { return *camera_; }
    // The item every card hangs under; its coordinates are canvas points.
    QGraphicsItem* contentRoot() const { return root_; }
    // The unscaled size of the content; fits on first appearance once measured.
    void setContentSize(QSizeF size);
    void setColorScheme(ColorScheme scheme);
    ColorScheme colorScheme() const { return scheme_; }

    // A line shown in the middle of an empty canvas; empty: none.
    void setPlaceholder(const QString& text);
    const QString& placeholder() const { return placeholder_; }
    // While set (an empty document), Space is typed text, not the pan key.
    void setTypingWrites(bool on) { typingWrites_ = on; }

    void setCommentMode(bool on) { commentMode_ = on; }
    bool commentMode() const { return commentMode_; }
    std::function<void(QPointF canvasPoint)> onPlaceComment;
    std::function<void(QPointF canvasPoint)> onOpenSource;

    // The control bar's actions, animated.
    void zoomIn();
    void zoomOut();
    void resetZoom();
    void fit();
    void animateTo(const CanvasCamera& target, int milliseconds, QEasingCurve::Type curve);

    int pulseID() const { return pulseID_; }
    bool spaceHeld() const { return spaceHeld_; }
    int cursorDepth() const { return cursors_.depth(); }

  protected:
    bool viewportEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void drawBackground(QPainter* painter, const QRectF& rect) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void perform();
    void cameraMoved();
    void releaseSpace();
    bool spaceIsOurs() const;
    void updateControls();

    CanvasController* camera_;
    bool performsCommands_;
    QGraphicsItem* root_;
    PulseRing* pulse_ = nullptr;
    int pulseID_ = 0;
    QVariantAnimation* animation_;
    QVariantAnimation* pulseAnimation_;
    QWidget* controls_;
    QLabel* scaleLabel_;
    ColorScheme scheme_ = ColorScheme::light;
    bool commentMode_ = false;
    bool spaceHeld_ = false;
    bool typingWrites_ = false;
    OverrideCursors cursors_;
    DotGridTile gridTile_;
    // The mouse gesture the canvas owns, from press to release.
    DragReader drag_;
    int clickCount_ = 0;
    QString placeholder_;
};

// The scale label of the control bar: scale * 100 truncated, then "%".
QString scaleLabelText(double scale);

} // namespace tarlo
