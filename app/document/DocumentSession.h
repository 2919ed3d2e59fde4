#pragma once
// One open document without any widget: its buffer, undo stack, palette watch, comments and the
// edit channel views hand their edits to. A document view shows a session; the session outlives
// switches between canvas and column.

#include "app/document/CanvasEdit.h"
#include "app/document/DocumentBuffer.h"
#include "app/document/DocumentIndex.h"
#include "engine/model/TarloDocument.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class QUndoStack;

namespace tarlo {

class CommentStore;
class PaletteWatch;

class DocumentSession : public QObject {
    Q_OBJECT
  public:
    // Reads the comments' sidecar and the palette; the document itself waits for start().
    explicit DocumentSession(std::string path, QObject* parent = nullptr);
    ~DocumentSession() override;

    const std::string& path() const { return path_; }
    DocumentBuffer* buffer() const { return buffer_; }
    QUndoStack* undoStack() const { return undoStack_; }
    PaletteWatch* palette() const { return palette_; }
    CommentStore* comments() const { return comments_; }
    // Canvas edits sent here go into the buffer, undoably.
    CanvasEditChannel* channel() { return &channel_; }

    // Whether the source pane is open; closed until an editor answers.
    void setPaneOpenQuery(DocumentBuffer::PaneOpenQuery query);

    // Reads and parses the file, then follows it on disk.
    void start();
    // Stops following the file; writes already asked for still finish.
    void stop();

    // The current parse; null while the document is not loaded.
    std::shared_ptr<const TarloDocument> document() const { return document_; }
    // What the views read off the current parse as a whole; null with it.
    std::shared_ptr<const DocumentIndex> index() const { return index_; }
    // Why the document could not be loaded.
    std::optional<std::string> loadError() const;

  signals:
    // A new parse, or a load error came or went.
    void documentChanged();
    // The document's palette changed.
    void themeChanged();
    // A write failed; the message is the buffer's writeFailureMessage().
    void writeFailed();

  private:
    void takeDocument();

    std::string path_;
    QUndoStack* undoStack_;
    DocumentBuffer* buffer_;
    PaletteWatch* palette_;
    CommentStore* comments_;
    CanvasEditChannel channel_;
    std::shared_ptr<const TarloDocument> document_;
    std::shared_ptr<const DocumentIndex> index_;
    bool started_ = false;
    uint64_t taken_ = 0; // documents taken from the buffer
};

} // namespace tarlo
