#pragma once
// The toolbar menu that names the open document and lists the documents beside it; choosing
// one writes its path to the selection, which opens it.

#include "app/workspace/TarloDocRef.h"

#include <QToolButton>

#include <functional>
#include <string>
#include <vector>

namespace tarlo {

class DocSwitcher : public QToolButton {
    Q_OBJECT
  public:
    explicit DocSwitcher(QWidget* parent = nullptr);

    // currentID: the open document's path; docs: listed in this order.
    void setDocuments(std::string currentID, const QString& currentName, std::vector<TarloDocRef> docs);
    const std::vector<TarloDocRef>& documents() const { return docs_; }

    // Writes the workspace window's selection.
    std::function<void(const std::string& path)> select;

  private:
    void rebuildMenu();

    std::string currentID_;
    std::vector<TarloDocRef> docs_;
};

} // namespace tarlo
