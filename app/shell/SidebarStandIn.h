#pragma once
// Stands in for the workspace sidebar until the navigation UI lands: every document of the store
// as a list; choosing one selects it.

#include <QListWidget>

#include <string>

namespace tarlo {

class RepoStore;

class SidebarStandIn : public QListWidget {
    Q_OBJECT
  public:
    explicit SidebarStandIn(const RepoStore& store, QWidget* parent = nullptr);

    // Lists the store again and marks the selected path.
    void reload(const std::string& selected);

  signals:
    void documentChosen(const std::string& path);

  private:
    const RepoStore& store_;
};

} // namespace tarlo
