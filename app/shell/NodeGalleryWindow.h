#pragma once
// The developer gallery's window: the gallery sheet twice side by side, once light and once
// dark whatever the app's appearance, in one scroll area. Each pane is drawn once into an image
// and painted from it, so scrolling only copies pixels.

#include <QMainWindow>

namespace tarlo {

class NodeGalleryWindow : public QMainWindow {
    Q_OBJECT
  public:
    static constexpr double kSheetWidth = 560;

    explicit NodeGalleryWindow(QWidget* parent = nullptr);
};

} // namespace tarlo
