#pragma once
// Owns present mode's full-screen window. present() replaces any open window (without running
// its outside-close action), sizes the new one to the primary screen (1440 x 900 without one)
// and shows it full screen; a window closed from outside (the window manager, the user) runs
// the outside-close action once; close() closes it quietly. Destroying the controller closes it.

#include "app/theme/ColorScheme.h"

#include <QObject>
#include <QPointer>
#include <QSize>

#include <functional>
#include <optional>

class QWidget;

namespace tarlo {

class PresentationView;

class PresentationWindowController : public QObject {
    Q_OBJECT
  public:
    explicit PresentationWindowController(QObject* parent = nullptr);
    ~PresentationWindowController() override;

    // Shows view (taken over) in a new full-screen window drawn in scheme.
    void present(PresentationView* view, ColorScheme scheme, std::function<void()> onExternalClose);
    void close();

    QWidget* window() const { return window_; }
    PresentationView* view() const;
    // The size the window was given before going full screen.
    QSize contentSize() const { return contentSize_; }

    // The primary screen's size, none without a screen; tests replace it.
    using ScreenSize = std::function<std::optional<QSize>()>;
    static void setScreenSize(ScreenSize screenSize);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QPointer<QWidget> window_;
    std::function<void()> externalClose_;
    QSize contentSize_;
};

} // namespace tarlo
