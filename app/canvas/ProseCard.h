#pragma once
// A prose block as a card: its Markdown rendered at most 660 wide inside a padding of 16, dragged
// by the pill along its top. Text can be selected (the selection is reported and offers a comment
// bubble), comment highlights sit behind their quotes, task checkboxes toggle, links open. A
// double click edits the raw Markdown in place; the finished edit leaves as one prose edit
// through the window's channel. Large blocks are styled off the main thread and fill in later
// (re-laid for a new width, a block keeps its old layout and size until then); a card told to
// hold its styling waits with an estimated height until asked to style. Laid-out text costs
// many times its Markdown, so a card far from every view lets go of it and keeps only its
// measured size; it lays the text out again (to the same size) when it is drawn or used.

#include "app/canvas/CachedCard.h"
#include "app/document/CanvasEdit.h"
#include "app/document/DocumentIndex.h"
#include "app/editors/ProseMarkdownStyler.h"
#include "app/editors/ProseTextMap.h"
#include "app/editors/ProseTextView.h"
#include "engine/model/TextSlice.h"

#include <QPointer>
#include <QTextDocument>
#include <QUrl>

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <vector>

class QGraphicsProxyWidget;
class QThreadPool;

namespace tarlo {

class ProseCard : public CachedCard {
    Q_OBJECT
  public:
    static constexpr double maxTextWidth = 660, padding = 16;
    // Markdown longer than this is styled on a worker; shorter blocks are styled at once.
    static constexpr size_t backgroundBuildBytes = 16 * 1024;

    enum class Mode { rendered, editing };

    explicit ProseCard(int blockOffset, QGraphicsItem* parent = nullptr);
    ~ProseCard() override;

    // The text is shared with the document it comes from (see fillBlockCard), not copied.
    void setProse(TextSlice text, int64_t line);
    std::string_view text() const { return text_; }
    int64_t line() const { return line_; }
    // Where finished edits and checkbox toggles go, and which edits are offered.
    void setEditing(CanvasEditChannel* channel, const CanvasEditCapabilities& capabilities);
    // Highlights without a colour take the scheme's yellow, so they follow light and dark.
    void setHighlights(std::vector<ProseHighlightAnchor> highlights);
    const std::vector<ProseHighlightAnchor>& highlights() const { return highlights_; }
    // The find bar's matches: every occurrence of query (case aside) in the shown text, the one
    // numbered current (from 0; -1: none) marked more strongly. An empty query shows none.
    void setFindQuery(const QString& query, int current);
    // How many rectangles the find marks cover (tests).
    size_t findMarks() const { return findRects_.size(); }
    // Comment mode: a click comments on the sentence under it, a drag on the words it covers;
    // the card is neither dragged nor edited.
    void setCommentMode(bool on);

    Mode mode() const { return mode_; }
    bool editAllowed() const;
    // The rendered document, laid out again here if the card had let go of it; null while a
    // large block is still being styled.
    const QTextDocument* document() const;
    // Whether the card holds its laid-out text now.
    bool holdsLayout() const { return doc_ != nullptr; }
    // How many prose cards of the process hold laid-out text now.
    static int layoutsHeld();
    // While the prose cards of the process show more Markdown than this, those far from every
    // view let go of their laid-out text; below, letting go would save little and cost styling
    // again.
    static constexpr size_t freeLayoutBytes = 256 << 10;
    // Markdown bytes of laid-out text kept at most, whether near a view or not, least recently
    // drawn let go first.
    static constexpr size_t keptLayoutBytes = 2 << 20;
    const std::optional<ProseSelection>& selection() const { return selection_; }
    // Selects document positions [start, end) as a mouse would and reports it.
    void selectRange(int start, int end);
    // Where the add-comment bubble is centred, in card coordinates (none without one).
    std::optional<QPointF> bubbleCentre() const;
    // The round "Comment on this text" button beside the selection; hidden without one, and
    // none before the card's first selection.
    QGraphicsObject* bubble() const { return bubble_; }
    // The selected rendered text, as the clipboard gets it (Ctrl+C, Edit > Copy).
    bool hasSelectedText() const;
    QString selectedText() const;
    Q_INVOKABLE void copy();
    // The editor while editing.
    ProseTextView* editor() const { return editor_; }
    // Enters editing as a double click on the word at (line, word) would.
    void beginEditing(int line = 0, const QString& word = {});
    void commitEdit(const QString& text);
    void cancelEdit();
    // Ends editing and returns the edit to send, if the text changed and editing is allowed.
    std::optional<canvas_edit::ProseEdited> takeEdit();
    // Waits for a block styled on a worker (tests, off-screen renders).
    void waitForDocument();
    // The workers that style large blocks: their own, so that saves, lints and previews never
    // queue behind a long paragraph. Styling nobody waits for any more gives up at its next run.
    static QThreadPool& stylingWorkers();

    // Text set from now on waits unstyled, with an estimated height, until styleNow() or
    // styleInBackground(): a canvas styles the cards in view first and the rest later.
    void holdStyling();
    // True while the text waits for styling (a worker may be styling it).
    bool stylingHeld() const { return held_; }
    // Styles held text here and now; a worker still styling it is overtaken.
    void styleNow();
    // Styles held text on a worker; the card fills in when it is done.
    void styleInBackground();
    // The size a card showing text takes when laid out for a width it may use; none when stop
    // was asked for first. Safe on any thread: hosts measure blocks that have no card.
    static std::optional<QSizeF> measure(std::string_view text, ColorScheme scheme, double availableWidth,
                                         std::stop_token stop = {});
    // The size a card showing text takes while it waits for styling.
    static QSizeF estimate(ProseExtent extent, double availableWidth);
    // The size the text was measured at for the card's width elsewhere: the card keeps it, held
    // no more, and lays its text out when it is first drawn or used.
    void adoptMeasuredSize(QSizeF size);

    QSizeF size() const override { return size_; }
    QRectF innerRect() const override { return QRectF(QPointF(), size_); }
    void setEnvironment(const CardEnvironment& env) override;
    void setAvailableWidth(double width) override;

    // Told what cannot be done (a refused edit, a missing feature).
    std::function<void(const QString& message)> onNotice;
    // A link was activated.
    std::function<void(const QUrl& url)> onLink;
    // The bubble beside the selection was pressed: comment on the selected text.
    std::function<void(const ProseSelection& selection)> onAddComment;
    // Where each highlight landed, in card coordinates (none: not found).
    std::function<void(int id, std::optional<QRectF> rect)> onHighlightGeometry;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

    // The bubble's centre for a selection rectangle in the text's coordinates.
    static QPointF bubbleCentreFor(const QRectF& selectionRect);

  protected:
    void drawContent(QPainter& painter) const override;
    void mousePressEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseMoveEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseReleaseEvent(QGraphicsSceneMouseEvent* event) override;
    void mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // While editing: a left press elsewhere in the same window commits.
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // Held text styled on workers, a few at a time in the order asked; main thread only.
    // Their results are taken a batch at a time: each new size moves every card below it, and
    // one relayout for a batch costs what one for each card would cost.
    struct BackgroundStyling {
        struct Styled {
            QPointer<ProseCard> card;
            std::unique_ptr<QTextDocument> doc;
            uint64_t generation;
        };
        std::deque<QPointer<ProseCard>> waiting;
        std::vector<Styled> styled;
        int running = 0;
        bool takePending = false;
        void startNext();
        void finished(Styled result);
        void take();
    };
    static BackgroundStyling& backgroundStyling();
    // Styles the current text on a worker; queued: one of the background turns.
    void startStyling(bool queued);
    void rebuild();
    void adopt(std::unique_ptr<QTextDocument> doc, uint64_t generation);
    // Every change of the laid-out text goes through here, so the process knows who holds one.
    void setLayout(std::unique_ptr<QTextDocument> doc);
    // Lets go of the laid-out text, keeping the size; only a card nobody is reading or editing.
    bool releasable() const;
    void releaseLayout();
    // Lays the text let go of out again, here (a large block: on a worker when not waited for).
    void restoreLayout(bool wait);
    // Held layouts: who holds one, the Markdown they lay out, the drawing clock.
    struct Layouts;
    static Layouts& layouts();
    static void keepWithinBudget(ProseCard* keep);
    // Soon after a card laid its text out, the cards far from every view let go of theirs.
    static void scheduleSweep();
    static void sweep();
    void updateSize();
    // The size the card takes for what it shows now.
    QSizeF measuredSize() const;
    void applyHighlights();
    void endEditing();
    int positionAt(QPointF cardPoint) const;
    std::optional<ProseTaskCheckbox> checkboxAt(QPointF cardPoint) const;
    QString linkAt(QPointF cardPoint) const;
    const ProseTextMap& textMap() const;
    void setSelection(int start, int end);
    std::pair<int, int> sentenceAt(int position) const;
    void syncBubble();
    void addCommentOnSelection();

    TextSlice text_;
    int64_t line_ = 0;
    ColorScheme scheme_ = ColorScheme::light;
    double textWidth_ = maxTextWidth;
    std::unique_ptr<QTextDocument> doc_;
    bool released_ = false;  // doc_ let go of: size_ is its measured size
    bool restoring_ = false; // a worker lays out the text let go of, for the same size
    size_t layoutBytes_ = 0; // the Markdown counted for doc_
    uint64_t lastDrawn_ = 0; // on the layouts' clock
    uint64_t generation_ = 0;
    std::stop_source styling_; // stops the worker styling text no longer wanted
    bool building_ = false;
    bool held_ = false, heldInBackground_ = false;
    QSizeF size_;
    Mode mode_ = Mode::rendered;
    CanvasEditChannel* channel_ = nullptr;
    std::shared_ptr<const CanvasEditCapabilities> capabilities_; // never null; shared by the cards
    bool commentMode_ = false;
    std::vector<ProseHighlightAnchor> highlights_;
    std::vector<std::pair<QColor, std::vector<QRectF>>> highlightRects_;
    QString findQuery_;
    int findCurrent_ = -1;
    std::vector<std::pair<bool, QRectF>> findRects_; // current match or not, where
    mutable std::unique_ptr<ProseTextMap> map_;
    std::optional<std::pair<int, int>> selected_;
    std::optional<ProseSelection> selection_;
    std::optional<int> selectAnchor_;
    bool pressedOnText_ = false;
    QGraphicsProxyWidget* proxy_ = nullptr;
    QGraphicsObject* bubble_ = nullptr;
    QPointer<ProseTextView> editor_;
    std::string editBase_; // the text shown when editing began
};

} // namespace tarlo
