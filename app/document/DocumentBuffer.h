#pragma once
// The source model of one open document: the text the file holds, the source pane's text, the
// parsed document every view draws, and the messages the window shows. Lives on the main
// thread; parses typing on its own one-thread executor and writes through one serial chain.

#include "app/document/CanvasEdit.h"
#include "app/document/EditorMessage.h"
#include "app/document/SharedText.h"
#include "engine/model/TarloDocument.h"

#include <QElapsedTimer>
#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUndoStack>

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QThreadPool;

namespace tarlo {

class DocumentWriteChain;
struct DocumentIndex;
class FileWatcher;
class IncrementalParser;
struct DocumentWrite;
struct DocumentWriteOutcome;

// Where the user's text stands against the file. Every outside or user event has one answer in
// each state (see the transitions in DocumentBuffer.cpp).
enum class WriteState {
    clean,          // the file holds the user's text, as far as the buffer knows
    typing,         // typing waits for autosave
    writing,        // the user's newest text is in a write under way
    held,           // an outside change met the user's lines: the file keeps it, the user's text waits
    waitingForFile, // the file was not there at the last write; the user's text waits for it
    writeFailed,    // the last write did not reach the file
};

// A change another program made to the file, which the user may take back on purpose.
struct OutsideChange {
    QString by; // the program's name, or "another program"
    // The text it changed and the text it left: shared with the file's text and the next change,
    // so keeping the latest few holds no copy of a long file.
    SharedText before;
    SharedText after;
};

// The user's text that has not reached the file; every state but clean carries it.
struct UnwrittenText {
    std::string text;            // the user's whole text
    std::string base;            // while held: the file's text the user's runs were typed on
    std::optional<QString> copy; // the copy it is kept in (held, waiting, or after a failed write)
};

class DocumentBuffer : public QObject {
    Q_OBJECT
  public:
    // A rewrite of the base text; nothing (or the same text) when it changes nothing.
    using Rewrite = std::function<std::optional<std::string>(const std::string& base)>;
    using PaneOpenQuery = std::function<bool()>;

    // A buffer for the file at path (absolute); reads nothing yet.
    explicit DocumentBuffer(std::string path, QObject* parent = nullptr);
    ~DocumentBuffer() override;

    const std::string& path() const { return path_; }
    // The current parse (null before the first load); shared, never changed once published.
    const std::shared_ptr<const TarloDocument>& document() const { return document_; }
    // What the views read off the current parse as a whole (null with it).
    const std::shared_ptr<const DocumentIndex>& index() const { return index_; }
    // Whether the file is being read and parsed on the parse thread (the first load of a long one).
    bool loading() const { return loading_; }
    // What the buffer believes the file holds: the last text read or handed to a write.
    const std::string& diskText() const { return diskText_.str(); }
    // The source pane's text; setting an equal text changes nothing.
    const std::string& editorText() const { return editorText_; }
    void setEditorText(std::string text);
    bool editorSeeded() const { return editorSeeded_; }
    // The last failed load; while set, seeding and edits are refused.
    const std::optional<QString>& loadError() const { return loadError_; }
    // The last failed or conflicting write, or refused undo; the window clears it when shown.
    const std::optional<QString>& writeFailureMessage() const { return writeFailureMessage_; }
    // Where the text of a write that could not be made is kept, while its message stands.
    const std::optional<QString>& failedTextCopy() const { return failedTextCopy_; }
    void clearWriteFailureMessage() { setWriteFailureMessage(std::nullopt); }
    // Where the user's text stands against the file, and that text while it is not in the file.
    WriteState writeState() const { return state_; }
    const UnwrittenText& unwritten() const { return unwritten_; }
    // The user's text that is held, waits for the file, or whose write failed.
    std::optional<std::string> unwrittenText() const;
    // Where the held text (see paneWritesHeld) is kept aside; none when no copy could be made.
    std::optional<QString> heldCopy() const;
    // The file was not there at the last write: the user's text waits for it.
    bool waitingForFile() const { return state_ == WriteState::waitingForFile; }
    // A write waits for another program that is writing the file (or holds it open): that
    // program's name when the system tells, else empty; none while no write waits.
    const std::optional<QString>& fileBusyWith() const { return busyWriter_; }
    // Where the user's text is kept while a write waits for another program (removed once the
    // file holds it).
    const std::optional<QString>& busyCopy() const { return busyCopy_; }
    // Lint findings of the pane's settled text (at most 25).
    const std::vector<EditorMessage>& editorMessages() const { return editorMessages_; }
    // New documents published so far.
    int64_t documentGeneration() const { return documentGeneration_; }
    // Writes queued so far.
    int64_t diskWriteGeneration() const { return diskWriteGeneration_; }
    // Text waiting for autosave.
    std::optional<std::string> pendingAutosaveText() const;
    // Typing waits for autosave, an autosave is due, or a write is queued or running.
    bool writesPending() const;
    // An empty read waits to be confirmed before the empty document is published.
    bool truncationPending() const { return truncationTimer_.isActive(); }
    // Whether a typing parse has started whose answer the main thread has not yet taken.
    bool parseInFlight() const { return parsesInFlight_ > 0; }

    // Wiring by the document view: whether the source pane is open, and its undo stack.
    void setPaneOpenQuery(PaneOpenQuery query) { paneOpen_ = std::move(query); }
    bool paneOpen() const { return paneOpen_ && paneOpen_(); }
    void setUndoStack(QUndoStack* stack) { undoStack_ = stack; }
    QUndoStack* undoStack() const { return undoStack_; }

    // Who wrote the file when a change from outside is read and no process holds it open: the
    // view names the program its terminal runs, if any.
    using WriterQuery = std::function<std::optional<QString>()>;
    void setOutsideWriterQuery(WriterQuery query) { outsideWriter_ = std::move(query); }
    // Changes other programs made, newest last (the latest few); Ctrl+Z never takes them back.
    const std::deque<OutsideChange>& outsideChanges() const { return outsideChanges_; }
    // Takes the newest outside change back through the three-way merge, as one undoable step
    // written as any edit is; where later edits touched its lines it refuses, says why and keeps
    // the change. Whether it was taken back.
    bool takeBackOutsideChange();

    // Reads and parses the file (first load); a long file on the parse thread.
    void load();
    // A watcher notice: re-reads the file (after any writes in flight) and applies a change.
    void reloadFromDisk(bool editorOpen);
    // Watches the file; onChange runs for every notice. Started before load(), so a write landing
    // while the file is read sends a notice.
    void startWatching(std::function<void()> onChange);
    // Fills the pane's text when the pane is shown (waiting typing wins over the file).
    void seedEditorFromDisk();
    // The pane's report of a changed text: autosave in 0.5 s, parse after a 0.03 s pause.
    void editorTextDidChange(const std::string& text);
    // Typing in the pane: takes text as the pane's text and files the change as an undo step.
    void typeInPane(const std::string& text);
    // Whether the user's text is held back: an outside change touched the very lines the user
    // edited. The file keeps the outside text; the pane keeps the user's, and a copy is kept
    // aside, until the user takes or discards it (or the file comes to hold the same).
    bool paneWritesHeld() const { return state_ == WriteState::held; }
    // Writes the held text over the file's text ("Keep Mine").
    void takeHeldText();
    // Drops the held text: the pane shows the file's text again ("Use File").
    void discardHeldText();
    // The pane closed: the views show what the file holds (and typing still waiting).
    void paneClosed();
    // The text for whole-document actions: the seeded pane's text, else the file's.
    std::string currentSourceText(bool editorOpen) const;
    // Tear-down when the view goes: ends the watch, writes waiting typing, cancels timers.
    void stop();
    // "Window closed" (after stop) and "quit": the user's text that no write now under way
    // carries is kept in a recovery copy (held text and failed writes already have one). The
    // copy's path, if any.
    std::optional<QString> keepUnwrittenText(bool quitting);

    // Writes waiting autosave text now; an invalid future when nothing was waiting.
    QFuture<void> flushPendingAutosave();
    // Writes waiting typing now; the future of that write, else of the last one already queued;
    // an invalid future when the file already holds what was written.
    QFuture<void> flushWrites();
    // Queues a write of text that expects the file to hold expected (callers set diskText first).
    QFuture<void> enqueueDiskWrite(const std::string& text, const std::string& expected,
                                   const QString& reason);
    // At quit: every live buffer's waiting typing, else its last unfinished write.
    static std::vector<QFuture<void>> flushAllPendingWrites();
    // The pause after typing before it is written, for buffers made from now on; tests that
    // only wait it out shorten it.
    static constexpr int defaultAutosaveDelayMs = 500;
    static void setAutosaveDelay(int ms);
    // Files from this size are loaded, and parsed again after an outside change, off the main
    // thread; tests lower it.
    static constexpr uintmax_t defaultBackgroundLoadBytes = 1 << 20;
    static void setBackgroundLoadBytes(uintmax_t bytes);

    // Applies one canvas edit as one undoable rewrite.
    void applyCanvasEdit(const CanvasEdit& edit);
    // Removes every stored card position ("Reset Canvas Position").
    void resetCanvasPositions(const PaneOpenQuery& paneOpen, const QString& actionName, QUndoStack* stack);
    // The one commit routine: rewrites the base text and, when it changed, publishes it,
    // registers an undo step named name and (pane closed) queues its write.
    void applyNamedChange(const Rewrite& rewrite, const QString& name, const PaneOpenQuery& paneOpen,
                          QUndoStack* stack);
    // Undo and redo: applies the change from expected to restore to the text as it is now, through
    // the three-way merge; refuses with a message and returns false where the text changed since
    // on the lines that change touches.
    bool replaceText(const std::string& restore, const std::string& expected, const QString& actionName,
                     const PaneOpenQuery& paneOpen);
    // Whether replaceText would change the text now (not refused, not a no-op).
    bool replaceWouldChange(const std::string& restore, const std::string& expected,
                            const PaneOpenQuery& paneOpen) const;
    // The text an edit or undo works on: the pane's when it is open, else the held or waiting
    // text, else the file's.
    const std::string& textUnderEdit(bool paneOpen) const;
    // Tells the user that undoing actionName was refused because the text changed since.
    void refuseUndo(const QString& actionName);

  signals:
    void documentChanged();
    void editorTextChanged();
    void loadErrorChanged();
    void writeFailureMessageChanged();
    void editorMessagesChanged();
    // The hold on the user's text began or ended, or the file went missing or came back.
    void holdChanged();
    // A write began or stopped waiting for another program that writes the file.
    void fileBusyChanged();
    // A write reached the file after one failed: what said the failure can go.
    void writeFailureEnded();

  private:
    std::optional<std::string> readDisk() const;
    int msUntilWritten();
    void confirmTruncation(bool editorOpen);
    void paneShownTo(bool open);
    void applyDiskText(const SharedText& text, bool editorOpen);
    void loadInBackground();
    void loadFailed(const QString& why, int error);
    void loaded(SharedText text, TarloDocument document, std::shared_ptr<const DocumentIndex> index);
    void readAgainAfterLoad();
    // index: the document's, when found with its parse; else found here.
    void publish(TarloDocument document, SharedText text,
                 std::shared_ptr<const DocumentIndex> index = nullptr);
    // Parses text (unchanged diagrams kept) and publishes it.
    void publishParsed(SharedText text);
    void scheduleAutosave(const std::string& text);
    void settle();
    void refreshEditorMessages(const std::string& text, uint64_t settleTicket);
    void startBackgroundParse(SharedText text);
    void writeFinished(const DocumentWrite& write, const DocumentWriteOutcome& outcome, int64_t generation);
    void chainDrained();
    void commit(const std::string& base, const std::string& newText, bool paneOpen, const QString& name,
                QUndoStack* stack, const PaneOpenQuery& paneOpenQuery);
    bool holdEnds(const std::string& text);
    void noteOutsideChange(const SharedText& before, const SharedText& after);
    std::optional<QString> outsideWriter() const;
    std::optional<std::string> replaced(const std::string& restore, const std::string& expected,
                                        const std::string& base) const;
    void rebaseOnto(const SharedText& theirs, bool editorOpen);
    // note: said after the conflict's message.
    void hold(const std::string& base, const std::string& mine, const std::string& theirs, const QString& why,
              const QString& reason, const QString& note = {});
    void holdProseEdit(const canvas_edit::ProseEdited& edit, const QString& reason);
    void enter(WriteState next);
    QFuture<void> autosaveNow();
    std::optional<QString> keepFailedText(const std::string& text);
    std::optional<QString> copyUnwrittenText();
    void fileBusy(const std::optional<QString>& writer);
    void keepBusyCopy(const std::string& text);
    std::string userText(bool editorOpen) const;
    void setLoadError(std::optional<QString> error);
    void readAgainIfLeased(int error);
    void setWriteFailureMessage(std::optional<QString> message, std::optional<QString> copy = std::nullopt);
    void setEditorMessages(std::vector<EditorMessage> messages);

    std::string path_;
    std::optional<std::string> linkedTo_; // where path_ led when it was read through a link
    std::shared_ptr<const TarloDocument> document_;
    std::shared_ptr<const DocumentIndex> index_;
    bool loading_ = false;
    bool reloadAfterLoad_ = false; // a change was noticed while loading
    SharedText diskText_;
    std::string editorText_;
    bool editorSeeded_ = false;
    std::optional<QString> loadError_;
    std::optional<QString> writeFailureMessage_;
    std::optional<QString> failedTextCopy_;
    bool failureStanding_ = false; // a write failed, and none has reached the file since
    WriteState state_ = WriteState::clean;
    UnwrittenText unwritten_;
    std::vector<EditorMessage> editorMessages_;
    std::unique_ptr<FileWatcher> watcher_;
    std::unique_ptr<IncrementalParser> canvasParser_;
    std::shared_ptr<IncrementalParser> typingParser_; // used only on parsePool_'s one thread
    std::unique_ptr<QThreadPool> parsePool_;
    QTimer parseTimer_;
    QTimer truncationTimer_;
    QTimer settleTimer_;
    QTimer quietTimer_;  // a file still being written is read again once quiet
    QTimer leasedTimer_; // a file a save holds leased is read again once free
    std::optional<QString> busyWriter_;
    std::optional<QString> busyCopy_;
    // The busy copy as the buffer leaves it, for writes that end after it is gone.
    std::shared_ptr<std::optional<QString>> copyLeftBehind_ = std::make_shared<std::optional<QString>>();
    std::optional<std::pair<int64_t, QString>> takenCopy_; // a held copy Keep Mine's write carries
    std::string parseText_;
    int64_t parseGeneration_ = 0;
    uint64_t parseTicket_ = 0;
    int parsesInFlight_ = 0;
    bool truncationEditorOpen_ = false;
    SharedText publishedText_;   // the text the current document was parsed from
    QElapsedTimer pendingSince_; // typing has waited for autosave since
    int64_t truncationGeneration_ = 0;
    uint64_t settleTicket_ = 0;
    DocumentWriteChain* writeChain_; // deletes itself once released and drained
    std::optional<bool> reloadAfterWrites_;
    int64_t diskWriteGeneration_ = 0;
    int64_t documentGeneration_ = 0;
    PaneOpenQuery paneOpen_ = [] { return false; };
    QPointer<QUndoStack> undoStack_;
    WriterQuery outsideWriter_;
    std::deque<OutsideChange> outsideChanges_;
};

// Outcomes of writes whose buffer is gone: the app shows them instead of dropping them.
class DocumentWriteReports : public QObject {
    Q_OBJECT
  public:
    static DocumentWriteReports& instance();
  signals:
    // fileName: the document's file name; unwrittenText: the text that did not reach it; keptIn:
    // the copy that already holds it (the one kept while the write waited), else empty.
    void releasedBufferWriteFailed(const QString& fileName, const QString& message,
                                   const QString& unwrittenText, const QString& documentPath,
                                   const QString& keptIn);
};

} // namespace tarlo
