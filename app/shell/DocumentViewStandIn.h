#pragma once
// Stands in for the document view until the document column lands: loads one document, keeps
// its undo stack in the window's undo group, and shows the load error or its diagrams.

#include "engine/model/TarloDocument.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QUndoGroup;
class QUndoStack;

namespace tarlo {

class DiagramColumn;

class DocumentViewStandIn : public QWidget {
    Q_OBJECT
public:
    DocumentViewStandIn(std::string path, QUndoGroup* undoGroup, QWidget* parent = nullptr);
    ~DocumentViewStandIn() override;

    const std::string& path() const { return path_; }
    // The parsed document; null when it could not be loaded.
    std::shared_ptr<const TarloDocument> document() const { return document_; }
    // Why the document could not be loaded.
    const std::optional<std::string>& loadError() const { return loadError_; }
    // The diagram column; null when nothing loaded.
    DiagramColumn* column() const { return column_; }
    QUndoStack* undoStack() const { return undoStack_; }

private:
    std::string path_;
    std::shared_ptr<const TarloDocument> document_;
    std::optional<std::string> loadError_;
    DiagramColumn* column_ = nullptr;
    QUndoStack* undoStack_;
};

} // namespace tarlo
