#pragma once
// Stands in for the workspace sidebar until the navigation UI lands: the store's documents as a
// list; choosing one selects it.

#include <QListWidget>

#include <string>

namespace tarlo {

class FolderStoreStandIn;

class SidebarStandIn : public QListWidget {
    Q_OBJECT
  public:
    explicit SidebarStandIn(const FolderStoreStandIn& store, QWidget* parent = nullptr);

    // Lists the store again and marks the selected path.
    void reload(const std::string& selected);

  signals:
    void documentChosen(const std::string& path);

  private:
    const FolderStoreStandIn& store_;
};

} // namespace tarlo
