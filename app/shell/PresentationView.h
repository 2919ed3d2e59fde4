#pragma once
// Present mode's content: one diagram at a time, fitted to the window with its title above it,
// on the window's background; an exit button at the top right and, with two diagrams or more,
// a bar of previous, "n / count" and next at the bottom. The wheel and a drag pan the slide, a
// pinch zooms it about its centre, a double click fits it again. While shown it watches every
// key press of the application: space, right and down step on, left and up step back, Escape
// ends present mode; other keys pass. It draws read-only and edits nothing.

#include "app/canvas/CanvasInteraction.h"
#include "app/diagram/KindEnv.h"
#include "app/shell/KeyMonitor.h"
#include "app/theme/ColorScheme.h"
#include "app/theme/TarloTheme.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/model/Diagram.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QToolButton;
class QVariantAnimation;

namespace tarlo {

// The scale that fits a w x h diagram into a W x H window: the room is the window less 220
// across and less 240 (titled) or 150 down, at least 80 each way; within 0.1...3, and 1 for a
// diagram 1 point or less in either direction.
double presentationFit(QSizeF window, QSizeF diagram, bool titled);

class PresentationView : public QWidget {
    Q_OBJECT
  public:
    PresentationView(std::vector<Diagram> diagrams, int startIndex, TarloTheme theme, std::string sourceDir,
                     std::function<void()> onClose, QWidget* parent = nullptr);
    ~PresentationView() override;

    int current() const { return current_; }
    int count() const { return static_cast<int>(diagrams_.size()); }
    double zoom() const { return zoom_; }
    QPointF pan() const { return pan_; }
    // fit x zoom of the shown slide; 0 without one.
    double scale() const;
    // The laid-out shown slide, laid out with the built-in constants; null without one.
    const LaidOutDiagram* laid() const;
    // Where the drawing of the shown slide lies (the scaled diagram, pan included).
    QRectF slideRect() const;

    // Moves to the neighbouring diagram (+1 or -1) and fits it again, animated; at an end nothing.
    void step(int delta);
    // Fits the slide again (zoom 1, no pan), animated.
    void reset();
    void setColorScheme(ColorScheme scheme);
    ColorScheme colorScheme() const { return scheme_; }
    bool keysInstalled() const { return keys_.installed(); }

  protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    bool keyAction(int key);
    void animateTo(double zoom, QPointF pan, bool inOut);
    void update(bool controls);
    void placeControls();
    const Diagram* diagram() const;
    bool titled() const;

    std::vector<Diagram> diagrams_;
    TarloTheme theme_;
    std::string sourceDir_;
    std::function<void()> onClose_;
    int current_;
    KeyMonitor keys_;
    double zoom_ = 1;
    QPointF pan_;
    // The layout of one slide, made again only when the slide changes.
    mutable std::optional<int> memoIndex_;
    mutable std::optional<LaidOutDiagram> memo_;
    KindSettings settings_;
    struct SlideImage {
        int index = -1;
        double scale = 0;
        ColorScheme scheme = ColorScheme::light;
        QRectF part; // of the scaled slide
        QImage image;
    } cache_;
    ColorScheme scheme_ = ColorScheme::light;
    DragReader drag_;
    QVariantAnimation* animation_;
    QToolButton* exit_;
    QWidget* bar_;
    QToolButton *previous_, *next_;
    QLabel* counter_;
};

} // namespace tarlo
