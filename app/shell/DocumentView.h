#pragma once
// Shows one document session: a progress indicator until the file is read, then "Couldn't read
// document" with the load error, a ".tarlo.md" document on the infinite canvas (with a switch to
// the column), or other Markdown in the column. Owns the session (its undo stack joins the
// window's undo group), the camera and the scroll handle. start() connects and reads,
// tearDown() lets go. Comment mode ("c", Shift+C, Escape to leave) places comments on a click.
// Canvas edits go through the session's edit channel into the buffer, undoably.

#include "app/canvas/CardEnvironment.h"
#include "app/document/CanvasEdit.h"
#include "engine/model/TarloDocument.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QLabel;
class QShortcut;
class QStackedLayout;
class QUndoGroup;
class QUndoStack;

namespace tarlo {

class CanvasController;
class CommentLayer;
class CommentStore;
class DocumentBuffer;
class DocumentCanvas;
class DocumentColumn;
class DocumentScrollController;
class DocumentSession;
class InfiniteCanvas;
struct ActiveDocument;
struct WindowAgent;

class DocumentView : public QWidget {
    Q_OBJECT
  public:
    enum class Content { loading, unreadable, canvas, column };

    // Takes the session over; nothing is read before start().
    DocumentView(DocumentSession* session, QUndoGroup* undoGroup, QWidget* parent = nullptr);
    ~DocumentView() override;

    // Reads the file and its comments, fills the agent given to fillAgent, follows the file.
    // Running it again while started does nothing.
    void start();
    // Stops following the file and ends present mode; a later start() reads everything again.
    void tearDown();
    bool started() const { return started_; }

    DocumentSession* session() const { return session_; }
    const std::string& path() const;
    // The current parse; null when the document is not (yet) read.
    std::shared_ptr<const TarloDocument> document() const { return document_; }
    // Why the document could not be read.
    std::optional<std::string> loadError() const;
    Content content() const;
    // The unreadable view's title and description.
    QString unreadableTitle() const;
    QString unreadableText() const;
    // The reading column while it is shown; null otherwise.
    DocumentColumn* column() const { return column_; }
    DocumentBuffer* buffer() const;
    QUndoStack* undoStack() const;
    CommentStore* commentStore() const;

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

    bool commentMode() const { return commentMode_; }
    void setCommentMode(bool on);
    // Entering comment mode shows hints and comments in every window.
    void toggleCommentMode();
    // The pins over the canvas or the column while that is shown; null otherwise.
    CommentLayer* canvasPins() const;
    CommentLayer* columnPins() const;
    // Shows the source of the element under a canvas point (developer switch).
    void jumpToSource(QPointF canvasPoint);
    // Opens the source pane at a 1-based line.
    void openSourceAtLine(int64_t line);

    // The diagram present mode shows; none while not presenting.
    std::optional<int> presentingIndex() const { return presentingIndex_; }
    void setPresentingIndex(std::optional<int> index);

    // The edit kinds gestures may use now: every kind with the developer setting on (all but
    // card and prose placement on the column), else the text edits.
    CanvasEditCapabilities capabilities() const;
    // Whether any block of the document has a stored canvas position.
    bool hasStoredCanvasPositions() const;
    // Removes every stored position as one undoable step.
    void resetCanvasPositions();

    // What the menus and remote control may do with this view.
    void describe(ActiveDocument& d);
    void fillAgent(WindowAgent& agent);

  signals:
    void documentChanged();
    void viewModeChanged();
    void commentModeChanged(bool on);
    void presentingIndexChanged();

  private:
    void showDocument();
    void showColumn();
    void showCanvas();
    void applyEditing();
    CardEnvironment cardEnvironment() const;
    void reportWriteFailure();
    void keepUnwrittenText();
    void openLink(const QUrl& url);
    void applyHintsVisible();

    DocumentSession* session_;
    std::shared_ptr<const TarloDocument> document_;
    QStackedLayout* stack_;
    QWidget* loading_;
    QWidget* unreadable_;
    QLabel* unreadableText_;
    DocumentColumn* column_ = nullptr;
    bool documentView_;
    bool started_ = false;
    bool commentMode_ = false;
    std::optional<int> presentingIndex_;
    CanvasController* camera_;
    DocumentScrollController* scroll_;
    InfiniteCanvas* canvasView_ = nullptr;
    DocumentCanvas* canvas_ = nullptr;
    WindowAgent* agent_ = nullptr;
    QPointer<CommentLayer> canvasPins_, columnPins_; // the scenes own them
};

// The layout constants every window draws with (the tuning panel edits them).
class LayoutTuner;
LayoutTuner& sharedLayoutTuner();

} // namespace tarlo
