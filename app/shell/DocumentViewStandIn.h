#pragma once
// Stands in for the document view: owns the document's buffer (its undo stack in the window's
// undo group), palette watch, camera and scroll handle, and shows the load error, a ".tarlo.md"
// document on the infinite canvas (with a switch to the column), or other Markdown in the
// column. Canvas drops go through the edit channel into the buffer, undoably.

#include "app/canvas/CardEnvironment.h"
#include "app/document/CanvasEdit.h"
#include "engine/model/TarloDocument.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QUndoGroup;
class QUndoStack;

namespace tarlo {

class CanvasController;
class CommentStore;
class DocumentBuffer;
class DocumentCanvas;
class DocumentColumn;
class DocumentScrollController;
class InfiniteCanvas;
class PaletteWatch;
struct ActiveDocument;
struct WindowAgent;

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
    // The reading column while it is shown; null otherwise.
    DocumentColumn* column() const { return column_; }
    DocumentBuffer* buffer() const { return buffer_; }
    QUndoStack* undoStack() const { return undoStack_; }

    // Whether the document can be shown on the canvas (a ".tarlo.md" file).
    bool hasCanvas() const;
    bool isDocumentView() const { return documentView_; }
    // Shows the column (true) or the canvas (false, ".tarlo.md" only).
    void setDocumentView(bool documentView);
    CanvasController* camera() const { return camera_; }
    DocumentScrollController* scrollController() const { return scroll_; }
    // The canvas and its cards while the canvas is shown; null otherwise.
    InfiniteCanvas* canvasView() const { return canvasView_; }
    DocumentCanvas* documentCanvas() const { return canvas_; }
    // The canvas rectangle of a node or group; none when the canvas is not shown or lacks it.
    std::optional<QRectF> elementRect(const std::string& id) const;

    // What the menus and remote control may do with this view.
    void describe(ActiveDocument& d);
    void fillAgent(WindowAgent& agent);

signals:
    void documentChanged();
    void viewModeChanged();

private:
    void showDocument();
    void showColumn();
    void showCanvas();
    CardEnvironment cardEnvironment() const;
    CanvasEditCapabilities capabilities() const;
    void reportWriteFailure();

    std::string path_;
    QUndoStack* undoStack_;
    DocumentBuffer* buffer_;
    PaletteWatch* palette_;
    std::shared_ptr<const TarloDocument> document_;
    DocumentColumn* column_ = nullptr;
    QLabel* error_;
    bool documentView_;
    CanvasController* camera_;
    DocumentScrollController* scroll_;
    CommentStore* comments_;
    CanvasEditChannel channel_;
    InfiniteCanvas* canvasView_ = nullptr;
    DocumentCanvas* canvas_ = nullptr;
};

// The layout constants every window draws with (the tuning panel edits them).
class LayoutTuner;
LayoutTuner& sharedLayoutTuner();

} // namespace tarlo
