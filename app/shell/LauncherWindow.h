#pragma once
// Stands in for the launcher until the navigation UI lands: the app's name, Open… and the
// command-line tool install, 580 x 580.

#include <QMainWindow>

namespace tarlo {

class LauncherWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit LauncherWindow(QWidget* parent = nullptr);
};

} // namespace tarlo
