#pragma once
// The comments of one shown document, with what places their pins: quote resolutions,
// highlight rectangles, and the card frames of the view that shows the document. Every change of the list is
// saved to the sidecar at once; everything else stays in memory. Main thread only.

#include "app/comments/CardFrames.h"
#include "app/comments/Comment.h"
#include "app/comments/CommentElement.h"
#include "app/comments/CommentSidecar.h"
#include "app/comments/SidecarParts.h"
#include "engine/export/ProseAnchor.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/model/TarloDocument.h"

#include <QObject>
#include <QPointer>
#include <QRectF>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QTimer;

namespace tarlo {

class FileWatcher;

// The element a card comment was placed on, as the shown document draws it now.
struct PlacedElement {
    SourceTarget target{};
    const Diagram* diagram = nullptr;
    const LaidOutDiagram* laidOut = nullptr;
    QPointF pin{}; // where the pin stands, in "doc" space
};

class CommentStore final : public QObject {
    Q_OBJECT
  public:
    explicit CommentStore(QObject* parent = nullptr);
    ~CommentStore() override;

    // What the owner of a store calls instead of deleting it. A store whose changes are not all
    // in the file (a failed save, records made for an older file) outlives its owner: it keeps
    // trying to save, and the next store loaded for the same file takes its list. Any other
    // store is deleted.
    static void release(CommentStore* store);
    // The stores released with changes the file still lacks.
    static std::vector<CommentStore*> released();
    // Tests: forgets the released stores, as a new process would.
    static void dropReleased();

    static std::string sidecarPath(const std::string& documentPath);

    // The recovery copies of unsaved comments kept for a sidecar path, newest first.
    using RecoveryCopies = std::function<std::vector<std::string>(const std::string& sidecarPath)>;
    // Binds the store to a document and reads its sidecar; never saves by itself. Changes the
    // file lacks come first: those another store of the file holds, else the newest recovery
    // copy newer than the file (then written at once).
    void load(const std::string& documentPath, const RecoveryCopies& copies = {});
    // Writes the list to the sidecar, or removes the sidecar when the list is empty; the write
    // itself finishes on the shared write queue.
    void save();
    // Returns once every sidecar save asked for so far is on disk.
    static void waitForSaved();
    // Why changes are not saved: the sidecar exists but could not be opened, and may hold
    // comments a save would replace. None while saving works.
    const std::optional<std::string>& readOnlyReason() const { return readOnlyReason_; }
    // Why the last save did not reach the file (it is tried again); none once one did.
    const std::optional<std::string>& saveFailure() const { return saveFailure_; }
    // Why the list as it stands is not in the file, after every save asked for has run; none
    // when it is.
    std::optional<std::string> unsavedReason();
    // The sidecar's bytes that never reached the file, after every save asked for has run.
    std::optional<std::string> unsavedBytes();
    // Keeps the bytes of a failed save where they outlive the app, as soon as it fails (set once by
    // the app): given the sidecar path, the bytes (none once a save worked) and the copy kept so
    // far, returns the copy.
    using UnsavedKeeper = std::function<std::optional<std::string>(const std::string& sidecarPath,
                                                                   const std::optional<std::string>& bytes,
                                                                   const std::optional<std::string>& copy)>;
    static void setUnsavedKeeper(UnsavedKeeper keeper);
    // Where the bytes of the last failed save are kept, until a save works.
    const std::optional<std::string>& unsavedCopy() const { return unsavedCopy_; }
    // What the reader should be told once about the loaded sidecar (a copy kept aside), taken.
    std::optional<std::string> takeNotice();
    // The recovery copy of unsaved comments the list was taken from at load, until the list is
    // in the file.
    const std::optional<std::string>& recoveredFrom() const { return recoveredFrom_; }

    // The number the next comment gets: above every number given so far, deleted ones included.
    int64_t nextNumber() const;
    Comment addComment(QPointF point, PointAnchorPolicy policy);
    // blockOffset: the block the quote was selected in, which tells it from copies elsewhere.
    Comment addComment(const ProseAnchor& anchor, QPointF point,
                       std::optional<int64_t> blockOffset = std::nullopt);
    // What an agent adds by naming where: placed as the gestures place it on the last document,
    // by the author given, and saved at once; no editor opens. The comment, or why it has no place.
    struct Added {
        std::optional<Comment> comment{};
        std::string error{};
    };
    // A node or group by id, else by label.
    Added addOnNode(const std::string& node, const std::string& text, const std::string& author);
    // Quoted prose that stands once in the document.
    Added addOnQuote(const std::string& quote, const std::string& text, const std::string& author);
    // A 1-based line: the node or group declared on it, else its diagram, else its prose.
    Added addOnLine(int64_t line, const std::string& text, const std::string& author);
    void move(const std::string& id, QPointF point, PointAnchorPolicy policy);
    void setText(const std::string& text, const std::string& id);
    // "delete": the others keep their numbers.
    void remove(const std::string& id);
    // Deletes the first comment with this number only (ids may repeat in a merged file); false
    // when there is none.
    bool removeNumbered(int64_t number);
    // The first comment with this number; null when there is none.
    const Comment* numbered(int64_t number) const;
    // Marks a comment resolved or open again; saves when that changes it.
    void setResolved(const std::string& id, bool resolved);
    // Adds a reply under a comment, by the author given (else this user), now; false when the
    // comment is gone.
    bool reply(const std::string& id, const std::string& text, const std::string& author = {});
    // Whether resolved comments are shown (pins, copied text); they are hidden until asked for.
    bool showsResolved() const { return showsResolved_; }
    void setShowsResolved(bool shows);
    // Whether a comment is shown, as showsResolved() says.
    bool shown(const Comment& comment) const { return showsResolved_ || !comment.resolved; }
    void removeAll();
    void attachBlockAnchors();
    void setHighlightRect(const std::optional<QRectF>& rect, const std::string& id);
    // Takes a newly parsed document: card comments follow their blocks (saving when one moved or
    // lost its block), prose comments find their quotes again. The store shares the document the
    // views show; it never changes it.
    void resolveAnchors(std::shared_ptr<const TarloDocument> document);
    void resolveAnchors(TarloDocument document) {
        resolveAnchors(std::make_shared<const TarloDocument>(std::move(document)));
    }

    std::optional<CommentBlockAnchor> blockAnchor(QPointF point, PointAnchorPolicy policy) const;
    std::optional<int64_t> cardOffset(QPointF point) const;
    // The smallest card whose frame holds the point; none on the bare canvas.
    std::optional<int64_t> cardContaining(QPointF point) const;
    std::optional<QPointF> anchoredPoint(int64_t blockOffset, QPointF unitPoint) const;
    // How the card of a block is scaled in the shown view (1 on the canvas).
    double cardScale(int64_t blockOffset) const;
    // The diagram of a block of the last document laid out as the context text lays it out;
    // null for other blocks.
    const LaidOutDiagram* layoutOf(int64_t blockOffset) const;
    // Any diagram laid out that way, once per diagram source.
    const LaidOutDiagram& layoutOf(const Diagram& diagram) const;
    // The element a card comment was placed on, when it has one, was placed on the shown
    // document, and is still there.
    std::optional<PlacedElement> placedElement(const Comment& comment) const;
    // Where what a comment was placed on is drawn now, in "doc" space: a card comment's element, a
    // quote's card.
    std::optional<QRectF> placedRect(const Comment& comment) const;
    // Whether a comment was placed on the shown document, not on another that shares its sidecar.
    bool placedHere(const Comment& comment) const;
    // The line of the document that declares an element of a diagram, as Tarlo::sourceLines says.
    std::optional<int64_t> sourceLineOf(const SourceTarget& target, const Diagram& diagram) const;
    std::map<std::string, QPointF> pinPositions(bool showsBackgroundPins) const;
    // Where each comment's pin stands, in the order of comments(); none for a comment not shown.
    std::vector<std::optional<QPointF>> pinPoints(bool showsBackgroundPins) const;
    // Where a card or free comment's pin stands, as pinPoints says; none for prose comments (their
    // pins stand together beside their cards) and comments not shown.
    std::optional<QPointF> pinPoint(const Comment& comment, bool showsBackgroundPins) const;

    const std::vector<Comment>& comments() const { return comments_; }
    const std::optional<std::string>& focusedID() const { return focusedID_; }
    const std::map<std::string, ProseAnchorResolution>& resolutions() const { return resolutions_; }
    const std::map<std::string, QRectF>& anchoredHighlightRects() const { return highlightRects_; }
    const std::shared_ptr<const TarloDocument>& lastDocument() const { return lastDocument_; }
    // The shown view's card frames (see CardFrames); empty while no view lends them.
    const FrameMap& frames() const;
    const FrameMap& outerFrames() const;
    // Whether the frames are the reading column's (see CardFrames::column).
    bool framesOfColumn() const;
    const std::optional<std::string>& documentPath() const { return documentPath_; }

    void setComments(std::vector<Comment> comments);
    void setFocusedID(std::optional<std::string> id);
    // The registry of the view that shows the document; read, never written.
    void setCardFrames(const CardFrames* frames);

  signals:
    void commentsChanged();
    // One comment's text or place changed, and nothing else of the list.
    void commentChanged(const std::string& id);
    void focusedIDChanged();
    void resolutionsChanged();
    void highlightRectsChanged();
    void showsResolvedChanged();
    // A notice is ready to be taken.
    void noticeRaised();
    // saveFailure() changed.
    void saveFailureChanged();

  private:
    void setResolutions(std::map<std::string, ProseAnchorResolution> resolutions);
    void setHighlightRects(std::map<std::string, QRectF> rects);
    // Other views' stores of the same file take over a saved list (they save nothing).
    void shareWithSiblings();
    void adoptSiblingList(const CommentStore& sibling);
    // Re-anchoring after a re-parse; moves maps each block of the previous document to the new.
    bool followBlocks(const BlockAlignment* alignment, const TarloDocument* before);
    // cardsBefore: each comment's block offset in the document before (detached for none).
    bool checkElements(const TarloDocument* before, const std::vector<int64_t>& cardsBefore);
    // Where a card comment's pin stood on the document shown before, its block at offset there,
    // as pinPoint said then (the view's frames are still that document's).
    std::optional<QPointF> pinBefore(const Comment& comment, const TarloDocument* before,
                                     int64_t offset) const;

    void recordElements();
    Added addOnCard(int64_t blockOffset, const std::optional<SourceTarget>& target, const std::string& text,
                    const std::string& author);
    Added addOnProse(int64_t blockOffset, CharRange range, const std::string& text,
                     const std::string& author);
    Added addMade(Comment comment, const std::string& text, const std::string& author);
    // prints: the last document's block fingerprints, when the caller has them.
    std::optional<CommentPlacement> placementAt(QPointF point, const CommentBlockAnchor& block,
                                                const std::vector<BlockFingerprint>* prints = nullptr) const;
    // What is worked out once per diagram source and kept while a document shows it: the layout,
    // where each element is declared, each recorded element found again. Comments by the
    // thousand on one diagram mostly name the same few elements.
    struct DiagramFacts {
        std::optional<LaidOutDiagram> laidOut;
        std::optional<std::vector<std::string>> lines;
        std::map<SourceTarget, std::optional<int64_t>> lineIndex;
        std::map<std::tuple<SourceTarget, std::string, std::string, std::optional<ElementSiblings>>,
                 ElementMatch, std::less<>>
            found;
        std::map<SourceTarget, std::optional<Rect>> frames;
        std::map<SourceTarget, std::optional<PlacedTarget>> placed;
        std::map<SourceTarget, std::optional<ElementSiblings>> siblings;
    };
    const std::string& documentName() const { return documentName_; }
    DiagramFacts& factsOf(const Diagram& diagram) const;
    // The facts of a diagram block of the last document; null for other blocks.
    DiagramFacts* factsOf(int64_t blockOffset) const;
    const LaidOutDiagram& layoutOfDiagram(const Diagram& diagram) const;
    const LaidOutDiagram& laidOutIn(DiagramFacts& facts, const Diagram& diagram) const;
    ElementMatch findElementIn(const CommentElement& element, DiagramFacts& facts,
                               const Diagram& diagram) const;
    std::optional<Rect> frameIn(const SourceTarget& target, DiagramFacts& facts) const;
    // Where a pin placed on an element stands on its shown card.
    std::optional<QPointF> pinOnElement(const CommentElement& element, const SourceTarget& target,
                                        DiagramFacts& facts, int64_t blockOffset) const;
    // The facts kept for the last document's diagrams only.
    void keepShownFacts();
    void takeSaveOutcome();
    // Outside changes of the sidecar: watched from load on, merged with the list in memory.
    void watchSidecar(const std::string& path);
    void outsideChanged();
    void mergeOutside(SidecarContents contents);
    // Before a save: a change of the file no notice brought yet is merged first, so that the save
    // never writes over it. Whether there was one.
    bool mergeUnseenChange();
    // The list the file holds, as far as this store knows: what it read or last wrote.
    void setBaseline(std::shared_ptr<const SidecarParts> parts);
    void saveChanged(size_t index);
    // Sends the parts to the sidecar (remove: it goes) and hears back how it went.
    void write(std::shared_ptr<const SidecarParts> parts, bool remove);
    // Whether the list, or records made for it, are not in the file.
    bool holdsUnsaved();
    // Takes the list of another store of this file that holds changes the file lacks; that store
    // stops saving.
    void takeOver(CommentStore& from);
    // Reads the newest recovery copy of unsaved comments kept for this file, when there is one.
    bool takeRecoveryCopy(const std::string& sidecar, const RecoveryCopies& copies);
    void stopSaving();
    std::string saveFailureText(const std::string& why) const;
    void resolveProse(const std::vector<std::optional<size_t>>& moves);
    Comment* find(const std::string& id);
    // Gives every comment a number of its own, once: a comment without one, or sharing one with a
    // comment before it (a file merged by hand), takes the next number.
    void giveNumbers();

    std::vector<Comment> comments_;
    int64_t nextNumber_ = 1; // the least number never given
    bool showsResolved_ = false;
    std::optional<std::string> focusedID_;
    std::map<std::string, ProseAnchorResolution> resolutions_;
    std::map<std::string, QRectF> highlightRects_;
    std::shared_ptr<const TarloDocument> lastDocument_;
    ProseAnchorIndexCache anchorIndex_;     // the prose of lastDocument_, rendered for anchoring
    QPointer<const CardFrames> cardFrames_; // the view may go first
    std::optional<std::string> documentPath_;
    std::string fileKey_; // the file's identity among the stores of open views
    // A sidecar that exists but does not decode, kept aside once before the first save over it.
    std::optional<std::string> unreadableBytes_;
    bool oversizedSidecar_ = false;
    std::optional<std::string> readOnlyReason_;
    std::optional<std::string> notice_;
    std::string documentName_; // the file name of documentPath_
    // By diagram source; a new document keeps the ones it shows.
    mutable std::map<std::string, DiagramFacts> diagrams_;
    mutable std::vector<DiagramFacts*> blockFacts_; // by block of lastDocument_, filled as asked
    mutable CachingTextMeasurer measurer_;
    std::unordered_set<std::string> elementsSought_; // comments without a recorded element, looked for once
    // A comment just made whose editor is still open with nothing typed: not written until it has
    // text or its editor closes, so ending the app then never leaves an empty comment behind.
    std::optional<std::string> awaitingText_;
    // The outcome of the latest save, written by the write queue's thread.
    struct SaveOutcome;
    std::shared_ptr<SaveOutcome> saveOutcome_;
    uint64_t saveGeneration_ = 0;
    std::optional<std::string> saveFailure_;
    std::shared_ptr<const SidecarParts> unsaved_; // the parts of the latest save, until it worked
    std::optional<std::string> unsavedCopy_;      // where a failed save's bytes are kept
    bool removeUnsaved_ = false;                  // that save removes the sidecar
    QTimer* retry_ = nullptr;
    bool released_ = false;       // its owner is gone
    bool unsavedRecords_ = false; // records made in memory for an older file, not saved yet
    std::optional<std::string> recoveredFrom_;
    SidecarPartCache parts_;
    // What the file held when last read or written by this store; the base of a merge.
    std::shared_ptr<const SidecarParts> baseline_;
    std::optional<FileStamp> knownStamp_; // none: the file was not there
    FileWatcher* watcher_ = nullptr;
    QTimer* outsideCheck_ = nullptr;
    bool checkAfterSave_ = false;  // a notice came while a save was on its way
    bool merging_ = false;         // a save waits for the merge to end
    uint64_t takenGeneration_ = 0; // of the latest save outcome taken
    int unreadableTries_ = 0;      // an outside file read before its writer finished
};

} // namespace tarlo
