#pragma once
// Stands in for the document view until the document column lands: owns the document's buffer
// (its undo stack in the window's undo group) and palette watch, and shows the load error or
// the diagrams drawn with the tuner's constants.

#include "engine/model/TarloDocument.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QUndoGroup;
class QUndoStack;

namespace tarlo {

class DiagramColumn;
class DocumentBuffer;
class PaletteWatch;

class DocumentViewStandIn : public QWidget {
    Q_OBJECT
public:
    DocumentViewStandIn(std::string path, QUndoGroup* undoGroup, QWidget* parent = nullptr);
    ~DocumentViewStandIn() override;

    const std::string& path() const { return path_; }
    // The current parse; null when the document could not be loaded.
    std::shared_ptr<const TarloDocument> document() const { return document_; }
    // Why the document could not be loaded.
    std::optional<std::string> loadError() const;
    // The diagram column; null when nothing loaded.
    DiagramColumn* column() const { return column_; }
    DocumentBuffer* buffer() const { return buffer_; }
    QUndoStack* undoStack() const { return undoStack_; }

signals:
    void documentChanged();

private:
    void showDocument();
    void reportWriteFailure();

    std::string path_;
    QUndoStack* undoStack_;
    DocumentBuffer* buffer_;
    PaletteWatch* palette_;
    std::shared_ptr<const TarloDocument> document_;
    DiagramColumn* column_ = nullptr;
    QLabel* error_;
};

// The layout constants every window draws with (the tuning panel edits them).
class LayoutTuner;
LayoutTuner& sharedLayoutTuner();

} // namespace tarlo
