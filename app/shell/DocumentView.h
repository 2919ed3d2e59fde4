#pragma once
// Shows one document session: a progress indicator until the file is read, then "Couldn't read
// document" with the load error, a ".tarlo.md" document on the infinite canvas (with a switch to
// the column), or other Markdown in the column. Owns the session (its undo stack joins the
// window's undo group), the camera and the scroll handle. start() connects and reads,
// tearDown() lets go. Comment mode ("c", Shift+C, Escape to leave) places comments on a click.
// Canvas edits go through the session's edit channel into the buffer, undoably. Beside the
// content, while the window's TerminalSession says so, the side pane with the source editor and
// the terminal.

#include "app/canvas/CardEnvironment.h"
#include "app/document/CanvasEdit.h"
#include "app/document/DocumentIndex.h"
#include "app/editors/TarloEditorPane.h"
#include "app/editors/TerminalSession.h"
#include "app/publish/PublishMenu.h"
#include "app/shell/DocumentFind.h"
#include "app/workspace/TarloDocRef.h"
#include "engine/model/TarloDocument.h"

#include <QPointer>
#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QKeyEvent;
class QLabel;
class QNetworkAccessManager;
class QPlainTextEdit;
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
class FindBar;
class InfiniteCanvas;
class PresentationWindowController;
class AccountStore;
class NoticeBar;
class PaneDivider;
class PublishStatusCard;
class SidePane;
class TerminalSession;
struct ActiveDocument;
struct WindowAgent;

// What an empty document's canvas says.
inline constexpr const char* kEmptyDocumentPlaceholder = "Start writing, or open the source with Ctrl+]";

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

    // The diagram present mode shows; none while not presenting. Setting it opens present mode's
    // window at that diagram (replacing one that is open); clearing it closes the window.
    std::optional<int> presentingIndex() const { return presentingIndex_; }
    void setPresentingIndex(std::optional<int> index);
    PresentationWindowController* presenter() const { return presenter_; }

    // The edit kinds gestures may use now: every kind with the developer setting on (all but
    // card and prose placement on the column), else the text edits.
    CanvasEditCapabilities capabilities() const;
    // Whether any block of the document has a stored canvas position.
    bool hasStoredCanvasPositions() const;
    // Removes every stored position as one undoable step.
    void resetCanvasPositions();

    // The file name less ".tarlo.md" (exact) or a final ".md" (any case).
    QString displayName() const;
    // The block of the diagram whose card lies nearest the middle of the visible canvas; none
    // before the canvas has a viewport or when no diagram card was reported.
    std::optional<size_t> diagramBlockNearestViewportCenter() const;
    // Saves that diagram (else the first) as a PNG the user places.
    void exportDiagramPNG();

    // The documents a workspace publish sends and the key it is remembered under.
    struct PublishScope {
        std::string title{};
        std::vector<std::string> roots{}; // normalized
        std::vector<TarloDocRef> docs{};
        std::vector<TarloDocRef> looseDocs{};
        std::string workspaceKey{};
    };
    struct Publishing {
        PublishController* controller = nullptr;
        std::function<AccountStore&()> account;
        QNetworkAccessManager* network = nullptr;
        std::function<PublishScope()> scope;
    };
    // The window's publishing; the status card shows its controller's phase over the content.
    void setPublishing(Publishing publishing);
    PublishStatusCard* statusCard() const { return statusCard_; }
    // Publishes the whole workspace privately; the documents are read off the main thread.
    void startWorkspacePublish();
    // Publishes this document publicly; its link lands on the clipboard.
    void startDocumentPublish();
    DocInput documentPublishInput() const;
    // What the Publish menu may do with this view.
    ActivePublish activePublish();

    // What the menus and remote control may do with this view.
    void describe(ActiveDocument& d);
    void fillAgent(WindowAgent& agent);

    // The window's side-pane state, shared by every document view of the window; set before
    // start(). Without one the pane never opens.
    void setTerminalSession(TerminalSession* session);
    TerminalSession* terminalSession() const { return terminal_; }
    // The source tab: opens the pane on it, or closes the pane when it is what shows.
    void toggleEditor();
    // The terminal tab likewise, starting the default agent when nothing runs.
    void toggleTerminal();
    // Opens or closes the pane, keeping its tab.
    void togglePane();
    // Starts the agent in the document's folder and makes it the default.
    void launchAgent(TerminalAgent agent);
    // The source at its end for a point on no card; with "tarlo.dev.jumpToSource" on, the source
    // line of what lies under a card's point.
    void openSource(QPointF canvasPoint);
    // Opens the source tab and selects the 1-based line once the editor is shown.
    void revealSourceLine(int64_t line);
    // Whether the document holds no block yet (nothing but front matter, or nothing at all).
    bool isEmptyDocument() const { return document_ && document_->blocks.empty(); }
    // The pane while open; null otherwise.
    SidePane* sidePane() const { return pane_; }
    PaneDivider* paneDivider() const { return divider_; }
    // The strip above the content that tells of writes without taking any keystroke.
    NoticeBar* noticeBar() const { return notice_; }
    // The line at the foot that says comment mode is on and how to leave it; hidden while off.
    QLabel* commentModeLine() const { return commentLine_; }
    // The caret and scroll place the source editor reopens at.
    const EditorPositionBox& editorPosition() const { return position_; }

    // Find (Edit ▸ Find, Ctrl+F): the find bar over the document, whose matches in prose, tables
    // and diagram labels are counted, marked and shown one at a time; when the source pane has
    // the keyboard, the bar finds in its text instead. backwards: the match before the current.
    void openFind();
    void findAgain(bool backwards);
    FindBar* findBar() const { return findBar_; }
    const std::vector<FindMatch>& findMatches() const { return findMatches_; }
    int currentFindMatch() const { return findCurrent_; }

  signals:
    void documentChanged();
    void viewModeChanged();
    void commentModeChanged(bool on);
    void presentingIndexChanged();
    // The side pane opened, closed or switched tabs.
    void paneChanged();

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    void runFind();
    void showFindMatch();
    void markFindMatches();
    void findInSource(bool backwards);
    void showDocument();
    void showColumn();
    void showCanvas();
    void showCanvasView();
    void showFirstWords();
    // Opens the source tab and selects the 1-based line; none: the caret at the text's end.
    void revealSource(std::optional<int64_t> line);
    // Typing on an empty document's canvas or column writes: the source opens at its end and
    // takes the key. False when the key is not typed text meant for this view.
    bool typeIntoSource(const QKeyEvent& key);
    // What an empty document shows: the hint, unless the source it points to is open.
    QString placeholderText() const;
    void showPlaceholder();
    void applyEditing();
    CardEnvironment cardEnvironment() const;
    void reportWriteFailure();
    void commitOpenEdits();
    std::optional<QString> keepUnwrittenText();
    void keepLeavingText();
    QString fileName() const;
    // Per window: what the view that went last had kept aside, for the next view to say.
    static std::vector<std::pair<QPointer<QWidget>, QString>>& keptNotices();
    QString takeKeptNotice();
    void refreshNotice();
    // Names the next copy of this document's text the user has not opened or dismissed, with
    // buttons to open it in a window of its own or dismiss it; `also` is said with it, or alone.
    void showUnseenCopy(const QString& also = {});
    void openLink(const QUrl& url);
    void updatePresentation();
    void syncPane();
    void layoutPane();
    void setPaneOpen(bool open);
    void applyHintsVisible();

    DocumentSession* session_;
    std::shared_ptr<const TarloDocument> document_;
    std::shared_ptr<const DocumentIndex> index_; // the document's, found with its parse
    QWidget* main_;
    QStackedLayout* stack_;
    QWidget* loading_;
    QWidget* unreadable_;
    QLabel* unreadableText_;
    DocumentColumn* column_ = nullptr;
    bool documentView_;
    bool started_ = false;
    std::optional<QString> textKept_; // the copy this view's unwritten text went to
    bool commentMode_ = false;
    std::optional<int> presentingIndex_;
    PresentationWindowController* presenter_;
    CanvasController* camera_;
    DocumentScrollController* scroll_;
    InfiniteCanvas* canvasView_ = nullptr;
    DocumentCanvas* canvas_ = nullptr;
    // What showCanvas last handed the canvas: showing the same again changes nothing.
    struct CanvasInputs {
        std::shared_ptr<const TarloDocument> document;
        CardEnvironment env;
        CanvasEditCapabilities capabilities;
        bool commentMode = false;
        bool operator==(const CanvasInputs&) const = default;
    };
    std::optional<CanvasInputs> canvasInputs_;
    WindowAgent* agent_ = nullptr;
    TerminalSession* terminal_ = nullptr;
    EditorPositionBox position_;
    SidePane* pane_ = nullptr;
    PaneDivider* divider_ = nullptr;
    Publishing publishing_;
    PublishStatusCard* statusCard_ = nullptr;
    NoticeBar* notice_ = nullptr;
    FindBar* findBar_ = nullptr;
    std::vector<FindMatch> findMatches_;
    int findCurrent_ = -1;
    QPointer<QPlainTextEdit> findSource_; // the source editor the bar finds in, while it does
    QLabel* commentLine_ = nullptr;       // the status line while comment mode is on
    size_t commentCount_ = 0;
    QString holdMessage_;                            // why the user's text is held
    bool showingState_ = false;                      // the notice tells of a hold or a missing file
    bool showingFailure_ = false;                    // the notice tells of a failed write
    bool showingCopy_ = false;                       // the notice names a copy not yet seen
    QPointer<CommentLayer> canvasPins_, columnPins_; // the scenes own them
};

// The character range (UTF-16 units) of a 1-based line without its line ending; none past the
// text's lines.
std::optional<std::pair<int, int>> lineRange(int64_t line, const QString& text);

// The layout constants every window draws with (the tuning panel edits them).
class LayoutTuner;
LayoutTuner& sharedLayoutTuner();

} // namespace tarlo
