#include "app/shell/DocumentView.h"

#include "app/canvas/CanvasController.h"
#include "app/canvas/DiagramImageActions.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/DocumentColumn.h"
#include "app/canvas/DocumentScrollController.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/canvas/ProseCard.h"
#include "app/comments/CanvasKeyCatcher.h"
#include "app/comments/CardFrames.h"
#include "app/comments/CommentContext.h"
#include "app/comments/CommentLayer.h"
#include "app/comments/CommentStore.h"
#include "app/devtools/LayoutTuner.h"
#include "app/document/DocumentBuffer.h"
#include "app/document/DocumentSession.h"
#include "app/document/RecoveryCopy.h"
#include "app/editors/TarloTerminalView.h"
#include "app/editors/TerminalSession.h"
#include "app/publish/AccountStore.h"
#include "app/publish/PublishStatusCard.h"
#include "app/shell/AppAppearance.h"
#include "app/shell/FindBar.h"
#include "app/shell/FocusedValues.h"
#include "app/shell/Links.h"
#include "app/shell/Notices.h"
#include "app/shell/PresentationView.h"
#include "app/shell/PresentationWindowController.h"
#include "app/shell/QuitRoutine.h"
#include "app/shell/SettingsWatch.h"
#include "app/shell/SidePane.h"
#include "app/shell/WindowAgent.h"
#include "app/theme/PaletteWatch.h"
#include "engine/io/FileIO.h"
#include "engine/text/Text.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QStyle>
#include <QTextCursor>
#include <QThreadPool>
#include <QTimer>

#include <QScrollBar>
#include <QUndoGroup>
#include <QUndoStack>
#include <QVBoxLayout>
#include <algorithm>

#include <filesystem>
#include <iostream>
#include <memory>

namespace tarlo {

LayoutTuner& sharedLayoutTuner() {
    static LayoutTuner* tuner = new LayoutTuner; // lives as long as the application
    return *tuner;
}

namespace {

// The fonts prose is drawn in load with the first text laid out in them, tens of milliseconds:
// while a long file loads the window is idle, and they load then rather than with the document.
void warmProseFonts() {
    static bool warmed = false;
    if (std::exchange(warmed, true)) return;
    QTimer::singleShot(0, [] {
        ProseCard::measure("# Heading\n\nText **bold** *italic* `code`\n", ColorScheme::light, 600);
    });
}

constexpr const char* kUnreadableTitle = "Couldn't read document";
// A document of this many blocks, opened, has its first cards styled in a later turn than the one
// that places its blocks, each tens of milliseconds at 50 MB; that turn is a timer's rather than a
// posted call's, so a request that came meanwhile is answered between the two.
constexpr size_t kStyleNextTurnBlocks = 4000;
constexpr int kNextTurnMs = 1;
constexpr const char* kCommentModeLine = "Adding a comment: click where it goes. Esc stops.";

// Comment mode shows as a cross over the content.
void showCommentMode(QGraphicsView* view, bool on) {
    if (!view) return;
    if (on)
        view->viewport()->setCursor(Qt::CrossCursor);
    else
        view->viewport()->unsetCursor();
}

// Comments whose sidecar could not be written go aside as unwritten text does.
void keepUnsavedComments(CommentStore& store, const std::string& documentPath) {
    std::optional<std::string> comments = store.unsavedBytes();
    if (!comments) return;
    // The copy kept when the save failed follows what is unsaved now.
    if (const std::optional<std::string>& copy = store.unsavedCopy();
        copy && updateRecoveryCopy(QString::fromStdString(*copy), *comments)) {
        std::cerr << "tarlo: your unsaved comments were kept in " << *copy << '\n';
        return;
    }
    if (std::optional<QString> kept =
            keepRecoveryCopy(CommentStore::sidecarPath(documentPath), *comments, RecoveryKind::comments))
        std::cerr << "tarlo: your unsaved comments were kept in " << kept->toStdString() << '\n';
}

// A write that fails after its view was torn down still says so, and its text is kept. Comments
// of documents no view shows that could not be saved are kept aside when the app ends.
void reportWritesOfClosedDocuments() {
    static bool connected = false;
    if (connected) return;
    connected = true;
    QObject::connect(&QuitRoutine::shared(), &QuitRoutine::aboutToEnd, qApp, [] {
        for (CommentStore* store : CommentStore::released())
            if (store->documentPath()) keepUnsavedComments(*store, *store->documentPath());
    });
    QObject::connect(
        &DocumentWriteReports::instance(), &DocumentWriteReports::releasedBufferWriteFailed, qApp,
        [](const QString&, const QString& message, const QString& unwritten, const QString& path,
           const QString& keptIn) {
            std::optional<QString> kept = keptIn.isEmpty()
                                              ? keepRecoveryCopy(path.toStdString(), unwritten.toStdString())
                                              : std::optional<QString>(keptIn);
            if (QuitRoutine::shared().isQuitting()) {
                std::cerr << "tarlo: " << message.toStdString() << '\n';
                return;
            }
            // Said in the strip of the window in front (no modal to take the next keys).
            QString text = kept ? message + " Your text was kept in " + *kept + "." : message;
            QList<QWidget*> windows = QApplication::topLevelWidgets();
            if (QWidget* active = QApplication::activeWindow()) windows.prepend(active);
            for (QWidget* window : windows)
                if (auto* view = window->isVisible() ? window->findChild<DocumentView*>() : nullptr) {
                    view->noticeBar()->showNotice(text);
                    return;
                }
            std::cerr << "tarlo: " << text.toStdString() << '\n';
        });
}

QWidget* makeLoading(QWidget* parent) {
    auto* box = new QWidget(parent);
    auto* layout = new QVBoxLayout(box);
    auto* bar = new QProgressBar(box);
    bar->setRange(0, 0); // indeterminate
    bar->setTextVisible(false);
    bar->setFixedWidth(160);
    layout->addStretch();
    layout->addWidget(bar, 0, Qt::AlignHCenter);
    layout->addStretch();
    return box;
}

} // namespace

DocumentView::DocumentView(DocumentSession* session, QUndoGroup* undoGroup, QWidget* parent)
    : QWidget(parent), session_(session), main_(new QWidget(this)), stack_(new QStackedLayout(main_)),
      loading_(makeLoading(this)), unreadable_(new QWidget(this)), unreadableText_(new QLabel(unreadable_)),
      documentView_(!endsWith(session->path(), ".tarlo.md")),
      presenter_(new PresentationWindowController(this)), camera_(new CanvasController(this)),
      scroll_(new DocumentScrollController(this)) {
    session_->setParent(this);
    if (undoGroup) {
        undoGroup->addStack(session_->undoStack());
        undoGroup->setActiveStack(session_->undoStack());
    }
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto* body = new QWidget(this);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    notice_ = new NoticeBar(body);
    notice_->setMemoryKey(QString::fromStdString(session_->path()));
    bodyColumn->addWidget(notice_);
    findBar_ = new FindBar(body);
    bodyColumn->addWidget(findBar_);
    bodyColumn->addWidget(main_, 1);
    connect(findBar_, &FindBar::queryChanged, this, [this] { runFind(); });
    connect(findBar_, &FindBar::next, this, [this] { findAgain(false); });
    connect(findBar_, &FindBar::previous, this, [this] { findAgain(true); });
    connect(findBar_, &FindBar::closed, this, [this] {
        findMatches_.clear();
        findCurrent_ = -1;
        markFindMatches();
        if (QPlainTextEdit* source = findSource_)
            source->setFocus(Qt::OtherFocusReason);
        else
            setFocus(Qt::OtherFocusReason);
        findSource_ = nullptr;
    });
    // Cards made as the view moves take the marks too.
    for (auto signal : {&CanvasController::offsetChanged, &CanvasController::scaleChanged})
        connect(camera_, signal, this, [this] {
            if (findBar_->isVisible() && !findSource_) markFindMatches();
        });
    commentLine_ = new QLabel(kCommentModeLine, body);
    commentLine_->setObjectName("commentModeLine");
    commentLine_->setContentsMargins(12, 4, 12, 4);
    commentLine_->setAutoFillBackground(true);
    commentLine_->setBackgroundRole(QPalette::AlternateBase);
    commentLine_->hide();
    bodyColumn->addWidget(commentLine_);
    row->addWidget(body, 1);
    stack_->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(loading_);

    // The platform's content-unavailable view: a warning sign, the title and the error verbatim.
    auto* column = new QVBoxLayout(unreadable_);
    auto* icon = new QLabel(unreadable_);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(40, 40));
    auto* title = new QLabel(kUnreadableTitle, unreadable_);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);
    unreadableText_->setWordWrap(true);
    unreadableText_->setTextFormat(Qt::PlainText);
    unreadableText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    unreadableText_->setAlignment(Qt::AlignCenter);
    column->addStretch();
    column->addWidget(icon, 0, Qt::AlignHCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    // The full width: a wrapped label given only its size hint shows its first line alone.
    column->addWidget(unreadableText_);
    column->addStretch();
    stack_->addWidget(unreadable_);
    stack_->setCurrentWidget(loading_);

    connect(session_, &DocumentSession::documentChanged, this, [this] {
        if (agent_) agent_->document = session_->document();
        showDocument();
    });
    // Queued: the alert comes after the write chain has handled the outcome, never inside it.
    connect(session_, &DocumentSession::writeFailed, this, &DocumentView::reportWriteFailure,
            Qt::QueuedConnection);
    connect(session_->buffer(), &DocumentBuffer::holdChanged, this, &DocumentView::refreshNotice,
            Qt::QueuedConnection);
    // A failure's strip goes once a save works.
    connect(
        session_->buffer(), &DocumentBuffer::writeFailureEnded, this,
        [this] {
            if (std::exchange(showingFailure_, false)) notice_->dismiss();
        },
        Qt::QueuedConnection);
    connect(session_->buffer(), &DocumentBuffer::fileBusyChanged, this, &DocumentView::refreshNotice,
            Qt::QueuedConnection);
    connect(&QuitRoutine::shared(), &QuitRoutine::aboutToFlush, this, &DocumentView::commitOpenEdits);
    connect(&QuitRoutine::shared(), &QuitRoutine::aboutToEnd, this, [this] {
        keepUnsavedComments(*session_->comments(), path());
        keepUnwrittenText();
    });
    reportWritesOfClosedDocuments();
    // A comments file that did not decode was kept aside: the reader hears once where.
    auto commentNotice = [this] {
        if (std::optional<std::string> notice = session_->comments()->takeNotice())
            showAlert(window(), "Comments", QString::fromStdString(*notice));
    };
    connect(session_->comments(), &CommentStore::noticeRaised, this, commentNotice, Qt::QueuedConnection);
    QTimer::singleShot(0, this, commentNotice);
    // A comments save that fails shows in the strip until one works (the store tries again).
    auto commentSaveNotice = [this, shown = std::make_shared<QString>()] {
        const std::optional<std::string>& failure = session_->comments()->saveFailure();
        if (failure) {
            *shown = QString::fromStdString(*failure);
            notice_->showNotice(*shown);
        } else if (!shown->isEmpty()) {
            if (notice_->text() == *shown) notice_->dismiss();
            shown->clear();
        }
    };
    connect(session_->comments(), &CommentStore::saveFailureChanged, this, commentSaveNotice);
    // Comment mode places one comment: the one placed ends it (a turn later, once the click that
    // placed it is done with the card under it).
    commentCount_ = session_->comments()->comments().size();
    connect(session_->comments(), &CommentStore::commentsChanged, this, [this] {
        size_t count = std::exchange(commentCount_, session_->comments()->comments().size());
        if (commentMode_ && commentCount_ > count)
            QTimer::singleShot(0, this, [this] { setCommentMode(false); });
    });
    connect(session_, &DocumentSession::themeChanged, this, &DocumentView::showDocument);
    connect(&sharedLayoutTuner(), &LayoutTuner::configChanged, this, &DocumentView::showDocument);
    connect(&AppearanceWatch::shared(), &AppearanceWatch::changed, this, [this] {
        if (pane_) pane_->setScheme(AppearanceWatch::shared().scheme());
        if (!document_) return;
        if (canvas_) showCanvas();
        if (column_) showColumn();
    });
    connect(&SettingsWatch::shared(), &SettingsWatch::changed, this, [this](const QString& key) {
        if (key == kCanvasEditSetting) applyEditing();
        // A switch a drawing follows: every card draws again with it, cached images dropped.
        if (key == kUnsupportedBannerSetting || key == kHintsVisibleSetting) {
            if (canvas_) canvas_->setEnvironment(cardEnvironment());
            if (column_) column_->setEnvironment(cardEnvironment());
        }
        if (key == kHintsVisibleSetting) applyHintsVisible();
    });

    // "c" (Shift too) toggles comment mode unless text is being typed; Escape leaves it. On an
    // empty document typed keys are its first words instead.
    new CanvasKeyCatcher(this, [this](QKeyEvent* key) {
        if (typeIntoSource(*key)) return true;
        return handleCommentKey(
            *key, commentMode_, [this] { toggleCommentMode(); }, [this] { setCommentMode(false); });
    });
}

DocumentView::~DocumentView() {
    // The view shows nothing more: the committed edit only reaches the buffer and the file.
    disconnect(session_, nullptr, this, nullptr);
    disconnect(session_->buffer(), nullptr, this, nullptr);
    commitOpenEdits();
    bool leaving = started_;
    if (started_) session_->stop();
    // Unsaved comments stay with their store when the session goes (kept aside at the app's end).
    if (leaving) keepLeavingText();
}

// Text that never reached the file goes with the view only into its copy; the window, if it
// stays, says where in the strip of the document it shows next (which starts before this view is
// deleted), and opening the document again says so too.
void DocumentView::keepLeavingText() {
    // At quit too: a window closed as the app quits is gone before the end keeps its text.
    std::optional<QString> kept = keepUnwrittenText();
    if (QuitRoutine::shared().isQuitting()) return;
    if (kept && window() != this && window()->isVisible())
        keptNotices().emplace_back(
            window(), QStringLiteral("Your text of %1 was not written over the file's text. It is "
                                     "kept in %2.")
                          .arg(fileName(), *kept));
}

std::vector<std::pair<QPointer<QWidget>, QString>>& DocumentView::keptNotices() {
    static std::vector<std::pair<QPointer<QWidget>, QString>> notices;
    return notices;
}

QString DocumentView::takeKeptNotice() {
    QString text;
    std::erase_if(keptNotices(), [&](const auto& notice) {
        if (notice.first && notice.first != window()) return false;
        if (notice.first) text = notice.second;
        return true;
    });
    return text;
}

QString DocumentView::fileName() const {
    return QString::fromStdString(std::filesystem::path(path()).filename().string());
}

// A prose edit still open when its view goes (window closed, app quitting, view switched, another
// document shown) is committed as a focus loss would, never dropped. The edits are all taken before any is
// sent: sending one redraws the document, which frees the cards the scene listed.
void DocumentView::commitOpenEdits() {
    std::vector<canvas_edit::ProseEdited> edits;
    for (QGraphicsView* view :
         {static_cast<QGraphicsView*>(canvasView_), static_cast<QGraphicsView*>(column_)}) {
        if (!view || !view->scene()) continue;
        for (QGraphicsItem* item : view->scene()->items())
            if (auto* prose = dynamic_cast<ProseCard*>(item))
                if (std::optional<canvas_edit::ProseEdited> edit = prose->takeEdit())
                    edits.push_back(std::move(*edit));
    }
    for (const canvas_edit::ProseEdited& edit : edits)
        if (session_->channel()->send) session_->channel()->send(edit);
    // A comment being typed is already in its store; its editor closes, so no popup of this
    // document outlives it and takes keys meant for the next. Not as Done: the window may be
    // going, and a comment removed now would redraw what is being torn down.
    for (CommentLayer* pins : {canvasPins_.data(), columnPins_.data()}) {
        if (!pins || !pins->editor()) continue;
        CommentStore* store = session_->comments();
        if (store->focusedID() == pins->editor()->commentID()) store->setFocusedID(std::nullopt);
        if (pins->editor()) pins->editor()->closeQuietly();
    }
}

void DocumentView::start() {
    if (started_) return;
    started_ = true;
    session_->start();
    // Text kept aside when the window's last document went, or a copy the user has not seen; and
    // comments that an earlier run could not save, taken back from their copy.
    QString comments;
    if (const std::optional<std::string>& copy = session_->comments()->recoveredFrom())
        comments = QStringLiteral("Your unsaved comments on %1 were kept in %2. They are shown again and "
                                  "saved as soon as their file can be written.")
                       .arg(fileName(), QString::fromStdString(*copy));
    if (QString kept = takeKeptNotice(); !kept.isEmpty())
        notice_->showNotice(comments.isEmpty() ? kept : kept + ' ' + comments);
    else
        showUnseenCopy(comments);
    // A pane already open (a switch to this document) shows this document's text at once.
    if (terminal_ && terminal_->paneOpen()) buffer()->seedEditorFromDisk();
    if (agent_) fillAgent(*agent_);
    showDocument();
}

void DocumentView::tearDown() {
    if (!started_) return;
    commitOpenEdits();
    session_->stop();
    started_ = false;
    setPresentingIndex(std::nullopt);
    keepLeavingText();
}

const std::string& DocumentView::path() const {
    return session_->path();
}

DocumentBuffer* DocumentView::buffer() const {
    return session_->buffer();
}

QUndoStack* DocumentView::undoStack() const {
    return session_->undoStack();
}

CommentStore* DocumentView::commentStore() const {
    return session_->comments();
}

std::optional<std::string> DocumentView::loadError() const {
    return session_->loadError();
}

DocumentView::Content DocumentView::content() const {
    if (stack_->currentWidget() == loading_) return Content::loading;
    if (stack_->currentWidget() == unreadable_) return Content::unreadable;
    return canvasView_ && stack_->currentWidget() == canvasView_ ? Content::canvas : Content::column;
}

QString DocumentView::unreadableTitle() const {
    return kUnreadableTitle;
}

QString DocumentView::unreadableText() const {
    return unreadableText_->text();
}

void DocumentView::showDocument() {
    if (!session_->document()) {
        document_.reset();
        if (column_) {
            scroll_->detach(column_);
            column_->deleteLater();
        }
        column_ = nullptr;
        if (canvasView_) canvasView_->deleteLater();
        canvasView_ = nullptr, canvas_ = nullptr;
        canvasInputs_.reset();
        if (std::optional<std::string> error = session_->loadError()) {
            unreadableText_->setText(QString::fromStdString(*error));
            stack_->setCurrentWidget(unreadable_);
        } else {
            stack_->setCurrentWidget(loading_);
            warmProseFonts();
        }
        emit documentChanged();
        return;
    }
    const bool wasEmpty = isEmptyDocument();
    document_ = session_->document();
    index_ = session_->index();
    if (documentView_)
        showColumn();
    else
        showCanvas();
    if (wasEmpty && !isEmptyDocument() && canvas_ && !documentView_) showFirstWords();
    // The content may have come to the front: the publish card stays over it.
    if (statusCard_) statusCard_->place();
    emit documentChanged();
}

// The first words of an empty document show where writing starts, at the top left at full size,
// beside the pane that opened for them: not centred on their first letter, as a fit would, and then
// growing under the pane.
void DocumentView::showFirstWords() {
    const FrameMap& cards = canvas_->cardFrames().outer();
    if (cards.empty()) return;
    QPointF topLeft = cards.begin()->second.topLeft();
    for (const auto& [offset, frame] : cards)
        topLeft = QPointF(std::min(topLeft.x(), frame.left()), std::min(topLeft.y(), frame.top()));
    const QPointF margin(CanvasController::margin, CanvasController::margin);
    camera_->apply({1, margin - topLeft});
}

bool DocumentView::hasCanvas() const {
    return endsWith(path(), ".tarlo.md");
}

void DocumentView::setDocumentView(bool documentView) {
    if (!hasCanvas()) documentView = true;
    if (documentView == documentView_) return;
    commitOpenEdits();
    documentView_ = documentView;
    if (documentView_ && canvasView_) {
        canvasView_->deleteLater();
        canvasView_ = nullptr, canvas_ = nullptr;
        canvasInputs_.reset();
    }
    if (!documentView_ && column_) {
        scroll_->detach(column_);
        column_->deleteLater();
        column_ = nullptr;
    }
    if (document_) documentView_ ? showColumn() : showCanvas();
    emit viewModeChanged();
}

CanvasEditCapabilities DocumentView::capabilities() const {
    if (!SettingsWatch::flag(kCanvasEditSetting, false)) return CanvasEditCapabilities::textOnly();
    return documentView_ ? CanvasEditCapabilities::allButCardPlacement() : CanvasEditCapabilities::all();
}

void DocumentView::setCommentMode(bool on) {
    if (on == commentMode_) return;
    commentMode_ = on;
    if (on) SettingsWatch::shared().setValue(kHintsVisibleSetting, true);
    applyEditing();
    emit commentModeChanged(on);
}

void DocumentView::toggleCommentMode() {
    setCommentMode(!commentMode_);
}

void DocumentView::setPresentingIndex(std::optional<int> index) {
    if (index == presentingIndex_) return;
    presentingIndex_ = index;
    emit presentingIndexChanged();
    updatePresentation();
}

// A new index opens a fresh presentation; without one, or without a parse, the window closes.
void DocumentView::updatePresentation() {
    if (!presentingIndex_ || !document_) return presenter_->close();
    auto end = [this] { setPresentingIndex(std::nullopt); };
    auto* view = new PresentationView(document_->diagrams(), *presentingIndex_, session_->palette()->theme(),
                                      cardEnvironment().sourceDir, end);
    presenter_->present(view, AppearanceWatch::shared().scheme(), end);
}

// Capabilities and comment mode reach the shown content at once.
void DocumentView::applyEditing() {
    if (canvas_) {
        canvas_->setEditing(session_->channel(), capabilities(), commentMode_);
        canvasView_->setCommentMode(commentMode_);
    }
    if (column_) column_->setEditing(session_->channel(), capabilities(), commentMode_);
    for (CommentLayer* pins : {canvasPins_.data(), columnPins_.data()})
        if (pins) pins->setCommentMode(commentMode_);
    showCommentMode(canvasView_, commentMode_);
    showCommentMode(column_, commentMode_);
    commentLine_->setVisible(commentMode_);
    emit viewModeChanged(); // the menus recompute what they offer
}

// The column lives as long as the view shows it; a re-parse updates its cards in place.
void DocumentView::showColumn() {
    if (!column_) {
        column_ = new DocumentColumn(true, scroll_, this);
        connect(column_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] {
            if (findBar_->isVisible() && !findSource_) markFindMatches();
        });
        stack_->addWidget(column_);
        column_->setCommentStore(session_->comments());
        column_->onPresent = [this](int index) { setPresentingIndex(index); };
        column_->onRevealLine = [this](int64_t line) { revealSourceLine(line); };
        connect(column_, &DocumentColumn::notice, this,
                [this](const QString& m) { showAlert(window(), "Not Available", m); });
        connect(column_, &DocumentColumn::linkActivated, this, &DocumentView::openLink);
        columnPins_ = new CommentLayer(session_->comments(), false);
        column_->scene()->addItem(columnPins_);
        columnPins_->setPos(DocumentColumn::docOrigin());
        columnPins_->setCardFrames(&column_->cardFrames());
        columnPins_->attachToView(column_, true);
    }
    const bool fresh = stack_->currentWidget() != column_;
    stack_->setCurrentWidget(column_);
    applyHintsVisible();
    columnPins_->setCommentMode(commentMode_);
    showCommentMode(column_, commentMode_);
    column_->setEnvironment(cardEnvironment());
    column_->setEditing(session_->channel(), capabilities(), commentMode_);
    // A long document's first cards are styled in the next turn; the column draws nothing until
    // then, so no empty frame shows.
    if (fresh && document_->blocks.size() >= kStyleNextTurnBlocks) {
        column_->holdStyling();
        column_->setUpdatesEnabled(false);
    }
    column_->setDocument(document_, index_);
    showPlaceholder();
    if (!column_->stylingHeld()) return;
    QTimer::singleShot(kNextTurnMs, column_, [this, column = column_] {
        if (column != column_) return; // the view moved on
        column_->releaseStyling();
        column_->setUpdatesEnabled(true);
    });
}

void DocumentView::openLink(const QUrl& url) {
    handleDocumentLink(window(), url, QString::fromStdString(cardEnvironment().sourceDir));
}

CardEnvironment DocumentView::cardEnvironment() const {
    CardEnvironment env;
    env.theme = session_->palette()->theme();
    env.scheme = AppearanceWatch::shared().scheme();
    env.config = sharedLayoutTuner().config();
    env.kinds = KindSettings::read();
    env.sourceDir = std::filesystem::absolute(path()).parent_path().string();
    return env;
}

// The canvas and its cards live as long as the view shows the canvas; a re-parse updates them.
void DocumentView::showCanvas() {
    if (!canvasView_) {
        canvasView_ = new InfiniteCanvas(camera_, this);
        stack_->addWidget(canvasView_);
        canvas_ = new DocumentCanvas(canvasView_->contentRoot(), camera_, canvasView_);
        canvas_->setCommentStore(session_->comments());
        canvas_->onPresent = [this](int index) { setPresentingIndex(index); };
        canvas_->onRevealLine = [this](int64_t line) { revealSourceLine(line); };
        canvasView_->onPlaceComment = [this](QPointF at) {
            session_->comments()->addComment(at, PointAnchorPolicy::containingCard);
        };
        connect(canvas_, &DocumentCanvas::contentSizeChanged, canvasView_, &InfiniteCanvas::setContentSize);
        connect(canvas_, &DocumentCanvas::notice, this,
                [this](const QString& m) { showAlert(window(), "Not Available", m); });
        connect(canvas_, &DocumentCanvas::linkActivated, this, &DocumentView::openLink);
        canvasPins_ = new CommentLayer(session_->comments(), true, canvasView_->contentRoot());
        canvasPins_->setCardFrames(&canvas_->cardFrames());
        canvasPins_->attachToView(canvasView_, false);
        canvasView_->onOpenSource = [this](QPointF at) { openSource(at); };
    }
    applyHintsVisible();
    canvasPins_->setCommentMode(commentMode_);
    CardEnvironment env = cardEnvironment();
    canvasView_->setColorScheme(env.scheme);
    canvasView_->setCommentMode(commentMode_);
    showCommentMode(canvasView_, commentMode_);
    // Opening a document shows it more than once before its first frame; a repeat costs nothing.
    CanvasInputs inputs{document_, env, capabilities(), commentMode_};
    if (inputs != canvasInputs_) {
        canvas_->setEnvironment(env);
        canvas_->setEditing(session_->channel(), inputs.capabilities, commentMode_);
        // A long document's first cards are styled in the next turn, and shown with them.
        if (stack_->currentWidget() != canvasView_ && document_->blocks.size() >= kStyleNextTurnBlocks)
            canvas_->holdStyling();
        canvas_->setDocument(document_, index_);
        canvasInputs_ = std::move(inputs);
    }
    canvasView_->setContentSize(canvas_->contentSize());
    showPlaceholder();
    if (!canvas_->stylingHeld()) return showCanvasView();
    QTimer::singleShot(kNextTurnMs, canvas_, [this, canvas = canvas_] {
        if (canvas != canvas_) return; // the view moved on
        canvas_->releaseStyling();
        canvasView_->setContentSize(canvas_->contentSize());
        showCanvasView();
    });
}

// Shown only once its cards are set: a canvas made in a window already on screen (another
// document switched to) is fitted to its content as one opened fresh is, not to an empty one.
void DocumentView::showCanvasView() {
    stack_->setCurrentWidget(canvasView_);
}

CommentLayer* DocumentView::canvasPins() const {
    return canvasPins_;
}

CommentLayer* DocumentView::columnPins() const {
    return columnPins_;
}

void DocumentView::applyHintsVisible() {
    bool visible = SettingsWatch::flag(kHintsVisibleSetting, true);
    for (CommentLayer* pins : {canvasPins_.data(), columnPins_.data()})
        if (pins) pins->setHintsVisible(visible);
}

std::optional<QRectF> DocumentView::elementRect(const std::string& id) const {
    if (canvas_) return canvas_->elementRect(id);
    return column_ ? column_->elementRect(id) : std::nullopt;
}

bool DocumentView::hasStoredCanvasPositions() const {
    if (!document_) return false;
    for (const DocBlock& b : document_->blocks)
        if (b.position()) return true;
    return false;
}

void DocumentView::resetCanvasPositions() {
    QPointer<TerminalSession> terminal(terminal_);
    session_->buffer()->resetCanvasPositions([terminal] { return terminal && terminal->paneOpen(); },
                                             "Reset Canvas Position", session_->undoStack());
}

QString DocumentView::displayName() const {
    QString name = QString::fromStdString(std::filesystem::path(path()).filename().string());
    if (name.endsWith(".tarlo.md")) return name.chopped(9);
    if (name.toLower().endsWith(".md")) return name.chopped(3);
    return name;
}

std::optional<size_t> DocumentView::diagramBlockNearestViewportCenter() const {
    if (!document_) return std::nullopt;
    QSizeF viewport = camera_->viewportSize();
    if (viewport.width() <= 1 || viewport.height() <= 1) return std::nullopt;
    double s = std::max(camera_->scale(), 0.0001);
    QPointF center((viewport.width() * 0.5 - camera_->offset().x()) / s,
                   (viewport.height() * 0.5 - camera_->offset().y()) / s);
    std::optional<size_t> best;
    double bestDistance = 0;
    for (const auto& [index, rect] : session_->comments()->frames()) {
        if (index < 0 || size_t(index) >= document_->blocks.size()) continue;
        if (!document_->blocks[size_t(index)].diagram()) continue;
        // Distance to the rectangle, not to its middle: a card holding the centre is at 0.
        double dx = std::max({rect.left() - center.x(), 0.0, center.x() - rect.right()});
        double dy = std::max({rect.top() - center.y(), 0.0, center.y() - rect.bottom()});
        double distance = dx * dx + dy * dy;
        if (!best || distance < bestDistance) best = size_t(index), bestDistance = distance;
    }
    return best;
}

void DocumentView::exportDiagramPNG() {
    if (!document_) return;
    const Diagram* diagram = nullptr;
    if (std::optional<size_t> block = diagramBlockNearestViewportCenter())
        diagram = document_->blocks[*block].diagram();
    if (!diagram) {
        for (const DocBlock& b : document_->blocks)
            if ((diagram = b.diagram())) break;
    }
    if (!diagram) return;
    CardEnvironment env = cardEnvironment();
    std::string title = document_->title().value_or(displayName().toStdString());
    saveDiagramPNG({*diagram, env.theme, env.sourceDir, env.scheme, std::nullopt}, title);
}

void DocumentView::setPublishing(Publishing publishing) {
    publishing_ = std::move(publishing);
    delete statusCard_;
    statusCard_ = publishing_.controller ? new PublishStatusCard(publishing_.controller, main_) : nullptr;
}

DocInput DocumentView::documentPublishInput() const {
    DocInput input;
    input.relPath = std::filesystem::path(path()).filename().string();
    std::optional<std::string> title = document_ ? document_->title() : std::nullopt;
    input.title = title.value_or(displayName().toStdString());
    input.source = buffer()->currentSourceText(terminal_ && terminal_->paneOpen());
    return input;
}

void DocumentView::startDocumentPublish() {
    if (!publishing_.controller || !publishing_.network) return;
    QPointer<DocumentView> self(this);
    DocInput input = documentPublishInput();
    publishing_.controller->start(
        publishing_.account(),
        PublishController::publishDocument(*publishing_.network, [input] { return input; }));
}

namespace {

// Collects the workspace's documents on a worker (files, git, the palette file), then sends
// them from the main thread; dismissing while it reads sends nothing.
PublishController::Operation collectedOffMainThread(QNetworkAccessManager& network,
                                                    std::function<WorkspacePublishInput()> collect,
                                                    std::string workspaceKey) {
    QPointer<QNetworkAccessManager> manager(&network);
    return [manager, collect = std::move(collect), workspaceKey = std::move(workspaceKey)](
               PublishController::Finish finish) -> std::function<void()> {
        auto cancelled = std::make_shared<bool>(false);
        auto abortSend = std::make_shared<std::function<void()>>();
        QThreadPool::globalInstance()->start([manager, collect, workspaceKey, finish, cancelled, abortSend] {
            WorkspacePublishInput input = collect();
            QMetaObject::invokeMethod(
                qApp,
                [manager, input = std::move(input), workspaceKey, finish, cancelled, abortSend] {
                    if (*cancelled) return;
                    if (!manager) return finish(std::nullopt, "the network is not available");
                    *abortSend = PublishController::publishWorkspace(
                        *manager, [input] { return input; }, workspaceKey)(finish);
                },
                Qt::QueuedConnection);
        });
        return [cancelled, abortSend] {
            *cancelled = true;
            if (*abortSend) (*abortSend)();
        };
    };
}

} // namespace

void DocumentView::startWorkspacePublish() {
    if (!publishing_.controller || !publishing_.network) return;
    PublishScope scope = publishing_.scope ? publishing_.scope() : PublishScope{};
    if (scope.title.empty())
        scope.title = std::filesystem::absolute(path()).parent_path().filename().string();
    // The shown document goes with what the pane holds, saved or not.
    std::optional<std::string> shownText = buffer()->currentSourceText(terminal_ && terminal_->paneOpen());
    std::string shown = path();
    auto collect = [scope, shown, shownText] {
        return collectWorkspaceInput(scope.title, scope.roots, scope.docs, scope.looseDocs, shown, shownText);
    };
    publishing_.controller->start(publishing_.account(),
                                  collectedOffMainThread(*publishing_.network, collect, scope.workspaceKey));
}

ActivePublish DocumentView::activePublish() {
    ActivePublish p;
    p.canExportPNG = document_ && document_->hasDiagram();
    QPointer<DocumentView> self(this);
    p.exportPNG = [self] {
        if (self) self->exportDiagramPNG();
    };
    p.publishWorkspace = [self] {
        if (self) self->startWorkspacePublish();
    };
    p.copyDocumentLink = [self] {
        if (self) self->startDocumentPublish();
    };
    std::string key = publishing_.scope ? publishing_.scope().workspaceKey : std::string();
    p.workspaceLink = PublishController::publishedWorkspaceURL(key);
    p.workspaceCloudID = PublishController::publishedWorkspaceID(key);
    return p;
}

void DocumentView::describe(ActiveDocument& d) {
    d.path = path();
    d.hasCanvas = canvasView_ != nullptr;
    d.isDocumentView = documentView_;
    if (hasCanvas()) d.setDocumentView = [this](bool documentView) { setDocumentView(documentView); };
    if (canvasView_) {
        d.fit = [this] { camera_->request(CanvasCommand::fit()); };
        d.actualSize = [this] { camera_->request(CanvasCommand::actualSize()); };
    }
    if (SettingsWatch::flag(kCanvasEditSetting, false) && hasStoredCanvasPositions())
        d.resetCanvasPosition = [this] { resetCanvasPositions(); };
    bool open = terminal_ && terminal_->paneOpen();
    d.isEditorVisible = open && terminal_->activeTab() == EditorPaneTab::source;
    d.isTerminalVisible = open && terminal_->activeTab() == EditorPaneTab::terminal;
    QPointer<DocumentView> self(this);
    if (const std::deque<OutsideChange>& outside = buffer()->outsideChanges(); !outside.empty()) {
        d.outsideChangeBy = outside.back().by;
        d.undoOutsideChange = [self] {
            if (self) self->buffer()->takeBackOutsideChange();
        };
    }
    d.toggleEditor = [self] {
        if (self) self->toggleEditor();
    };
    d.find = [self] {
        if (self) self->openFind();
    };
    d.findNext = [self] {
        if (self) self->findAgain(false);
    };
    d.findPrevious = [self] {
        if (self) self->findAgain(true);
    };
    d.tell = [self](const QString& text) {
        if (self) self->noticeBar()->showNotice(text);
    };
    d.whenSaved = [self](ActiveDocument::Saved done) {
        auto settle = [self, done] {
            if (!self) return done(QStringLiteral("the document was closed"));
            // A hold or a failed write keeps the shown text out of the file.
            if (self->buffer()->unwrittenText())
                return done(QStringLiteral("its changes could not be saved first"));
            done(std::nullopt);
        };
        QFuture<void> write = self ? self->buffer()->flushWrites() : QFuture<void>();
        if (!write.isValid()) return settle();
        write.then(self.data(), settle);
    };
    d.toggleTerminal = [self] {
        if (self) self->toggleTerminal();
    };
}

void DocumentView::setTerminalSession(TerminalSession* session) {
    if (terminal_) disconnect(terminal_, nullptr, this, nullptr);
    terminal_ = session;
    QPointer<TerminalSession> guard(session);
    session_->setPaneOpenQuery([guard] { return guard && guard->paneOpen(); });
    // An outside change made while the terminal runs a program is named after that program.
    buffer()->setOutsideWriterQuery([guard]() -> std::optional<QString> {
        TarloTerminalView* terminal = guard ? guard->terminalView() : nullptr;
        return terminal ? terminal->runningProgram() : std::nullopt;
    });
    if (terminal_) connect(terminal_, &TerminalSession::changed, this, &DocumentView::syncPane);
    syncPane();
}

void DocumentView::setPaneOpen(bool open) {
    if (terminal_) terminal_->setPaneOpen(open);
}

void DocumentView::toggleEditor() {
    if (!terminal_) return;
    if (terminal_->paneOpen() && terminal_->activeTab() == EditorPaneTab::source) {
        setPaneOpen(false);
        return;
    }
    if (!terminal_->paneOpen()) buffer()->seedEditorFromDisk();
    terminal_->setActiveTab(EditorPaneTab::source);
    setPaneOpen(true);
    // Shown by a key or a menu item, the editor takes the keyboard: what is typed next is source.
    if (pane_) pane_->editor()->setFocus(Qt::OtherFocusReason);
}

void DocumentView::toggleTerminal() {
    if (!terminal_) return;
    if (terminal_->paneOpen() && terminal_->activeTab() == EditorPaneTab::terminal) {
        setPaneOpen(false);
        return;
    }
    if (!terminal_->paneOpen()) buffer()->seedEditorFromDisk();
    if (!terminal_->launchedAgent())
        launchAgent(defaultTerminalAgent());
    else
        terminal_->setActiveTab(EditorPaneTab::terminal);
    setPaneOpen(true);
}

void DocumentView::togglePane() {
    if (!terminal_) return;
    if (!terminal_->paneOpen()) buffer()->seedEditorFromDisk();
    setPaneOpen(!terminal_->paneOpen());
}

void DocumentView::launchAgent(TerminalAgent agent) {
    if (!terminal_) return;
    SettingsWatch::shared().setValue(kTerminalAgentSetting, rawValue(agent));
    std::optional<std::string> token;
    if (agent_) token = agent_->token;
    terminal_->launch(agent, std::filesystem::absolute(path()).parent_path().string(), token);
}

void DocumentView::openSource(QPointF canvasPoint) {
    if (!document_) return;
    // The empty canvas is a way in to writing: the source, with the caret at its end.
    const auto& frames = session_->comments()->frames();
    if (std::none_of(frames.begin(), frames.end(),
                     [&](const auto& f) { return f.second.contains(canvasPoint); }))
        return revealSource(std::nullopt);
    if (!SettingsWatch::flag(kJumpToSourceSetting, false)) return;
    LocatedTarget target = locateTarget(*session_->comments(), document_->blocks, canvasPoint);
    if (!target.line) return;
    revealSourceLine(*target.line);
}

QString DocumentView::placeholderText() const {
    bool sourceOpen = terminal_ && terminal_->paneOpen() && terminal_->activeTab() == EditorPaneTab::source;
    return isEmptyDocument() && !sourceOpen ? QString(kEmptyDocumentPlaceholder) : QString();
}

void DocumentView::showPlaceholder() {
    if (canvasView_) {
        canvasView_->setPlaceholder(placeholderText());
        canvasView_->setTypingWrites(isEmptyDocument());
    }
    if (column_) column_->setPlaceholder(placeholderText());
}

bool DocumentView::typeIntoSource(const QKeyEvent& key) {
    if (!terminal_ || !isEmptyDocument() || (!canvasView_ && !column_)) return false;
    if (key.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) return false;
    if (key.text().isEmpty() || !key.text().front().isPrint()) return false;
    // Only keys meant for the shown content: not the sidebar's, not a toolbar's. The view itself
    // holds the keyboard when it took the place of a view whose editor had it.
    QWidget* focus = QApplication::focusWidget();
    QWidget* shown = stack_->currentWidget();
    if (focus && focus != this && focus != main_ && shown != focus && !shown->isAncestorOf(focus))
        return false;
    if (!(terminal_->paneOpen() && terminal_->activeTab() == EditorPaneTab::source)) {
        if (!terminal_->paneOpen()) buffer()->seedEditorFromDisk();
        terminal_->setActiveTab(EditorPaneTab::source);
        setPaneOpen(true);
    }
    if (!pane_) return false;
    TarloEditorPane* editor = pane_->editor();
    QTextCursor caret = editor->textCursor();
    caret.movePosition(QTextCursor::End);
    editor->setTextCursor(caret);
    editor->setFocus(Qt::OtherFocusReason);
    QKeyEvent typed(QEvent::KeyPress, key.key(), key.modifiers(), key.text(), key.isAutoRepeat(),
                    key.count());
    QCoreApplication::sendEvent(editor, &typed);
    return true;
}

void DocumentView::revealSourceLine(int64_t line) {
    revealSource(line);
}

void DocumentView::revealSource(std::optional<int64_t> line) {
    if (!terminal_) return;
    bool alreadyShowing = terminal_->paneOpen() && terminal_->activeTab() == EditorPaneTab::source;
    if (!terminal_->paneOpen()) buffer()->seedEditorFromDisk();
    terminal_->setActiveTab(EditorPaneTab::source);
    setPaneOpen(true);
    QString text = QString::fromStdString(buffer()->editorText()).replace("\r\n", "\n");
    std::optional<std::pair<int, int>> range =
        line ? lineRange(*line, text) : std::pair(int(text.size()), int(text.size()));
    if (!range) return;
    // An editor built from now on opens with the line selected; the shown one selects it once the
    // pane has appeared and laid out.
    position_.selections = {{range->first, range->second}};
    QPointer<DocumentView> self(this);
    QTimer::singleShot(alreadyShowing ? 50 : 250, this, [self, range] {
        if (self && self->pane_) self->pane_->editor()->reveal(range->first, range->second);
    });
}

// The pane exists only while the session has it open; switching documents rebuilds it here.
void DocumentView::syncPane() {
    bool open = terminal_ && terminal_->paneOpen();
    if (open && !pane_) {
        QString name = QString::fromStdString(std::filesystem::path(path()).filename().string());
        pane_ = new SidePane(terminal_, buffer(), &position_, name, AppearanceWatch::shared().scheme(), this);
        QPointer<DocumentView> self(this);
        pane_->launchAgent = [self](TerminalAgent agent) {
            if (self) self->launchAgent(agent);
        };
        pane_->hidePane = [self] {
            if (self) self->togglePane();
        };
        static_cast<QHBoxLayout*>(layout())->addWidget(pane_);
        pane_->show();
        divider_ = new PaneDivider(this);
        divider_->documentWidth = [self] { return self ? double(self->width()) : 0.0; };
        connect(&EditorPaneLayout::shared(), &EditorPaneLayout::widthChanged, pane_,
                [this] { layoutPane(); });
        divider_->show();
        layoutPane();
    } else if (!open && pane_) {
        delete divider_;
        divider_ = nullptr;
        delete pane_;
        pane_ = nullptr;
        EditorPaneLayout::shared().endDrag();
        buffer()->paneClosed();
    }
    showPlaceholder();
    emit paneChanged();
}

void DocumentView::layoutPane() {
    if (!pane_) return;
    pane_->setPaneWidth(int(std::lround(EditorPaneLayout::shared().shownWidth(width()))));
    layout()->activate();
    // The strip lies over the pane's leading edge, centred on it.
    divider_->setGeometry(pane_->x() - divider_->width() / 2, 0, divider_->width(), height());
    divider_->raise();
}

void DocumentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutPane();
}

std::optional<std::pair<int, int>> lineRange(int64_t line, const QString& text) {
    if (line < 1) return std::nullopt;
    auto isBreak = [](QChar c) { return c == '\n' || c == '\r' || c == QChar(0x2028) || c == QChar(0x2029); };
    int start = 0;
    int n = int(text.size());
    for (int64_t current = 1; start < n; ++current) {
        int end = start;
        while (end < n && !isBreak(text[end])) ++end;
        if (current == line) return std::pair(start, end);
        // A carriage return and line feed end one line together.
        int next = end + 1;
        if (end < n && text[end] == '\r' && next < n && text[next] == '\n') ++next;
        start = next;
    }
    return std::nullopt;
}

void DocumentView::fillAgent(WindowAgent& agent) {
    agent_ = &agent;
    agent.documentPath = path();
    agent.document = session_->document();
    agent.commentStore = session_->comments();
    agent.camera = camera_;
    agent.documentScroll = scroll_;
    agent.elementRect = [this](const std::string& id) { return elementRect(id); };
    agent.setDocumentView = [this](bool documentView) { setDocumentView(documentView); };
    agent.revealInColumn = [this](const QRectF& rect) {
        if (canvas_ || !column_) return false;
        column_->reveal(rect);
        return true;
    };
}

namespace {

// A recovery copy in a window of its own: read only, so its text can be read and copied without
// the copy changing.
void openRecoveryCopyWindow(const QString& copy) {
    auto* window = new QPlainTextEdit;
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setObjectName("recoveryCopyWindow");
    window->setReadOnly(true);
    window->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    const QString title = recoveryCopyKind(copy) == RecoveryKind::replacedFileText
                              ? QStringLiteral("Replaced file text – %1")
                              : QStringLiteral("Recovered text – %1");
    window->setWindowTitle(title.arg(QFileInfo(copy).fileName()));
    try {
        window->setPlainText(QString::fromStdString(readOwnFile(copy.toStdString(), kMaxDocumentBytes)));
    } catch (const FileError& e) {
        window->setPlainText(QString::fromUtf8(e.what()));
    }
    window->resize(720, 560);
    window->show();
}

} // namespace

void DocumentView::showUnseenCopy(const QString& also) {
    std::vector<QString> copies = unseenRecoveryCopies(path());
    // The copy of what this view is holding right now is named by its own notice.
    const DocumentBuffer* b = buffer();
    std::erase_if(copies, [&](const QString& c) {
        return c == b->busyCopy() || c == b->unwritten().copy || c == b->failedTextCopy();
    });
    if (copies.empty()) {
        if (!also.isEmpty())
            notice_->showNotice(also);
        else if (showingCopy_)
            notice_->dismiss();
        showingCopy_ = false;
        return;
    }
    const QString copy = copies.front();
    QString text = recoveryCopyKind(copy) == RecoveryKind::replacedFileText
                       ? QStringLiteral("The text of %1 that your lines replaced is kept in %2.")
                       : QStringLiteral("A copy of your unsaved text of %1 is kept in %2.");
    text = text.arg(fileName(), copy);
    if (copies.size() > 1) text += QStringLiteral(" %1 more copies are kept.").arg(copies.size() - 1);
    if (!also.isEmpty()) text += ' ' + also;
    QPointer<DocumentView> self(this);
    notice_->showNotice(text, {{"Open Copy",
                                [self, copy] {
                                    markRecoveryCopySeen(copy);
                                    openRecoveryCopyWindow(copy);
                                    if (self) self->showUnseenCopy();
                                }},
                               {"Dismiss", [self, copy] {
                                    markRecoveryCopySeen(copy);
                                    if (self) self->showUnseenCopy();
                                }}});
    showingCopy_ = true;
}

// A write that failed is shown without holding up anything and without taking a keystroke;
// while quitting nothing can be shown, so it goes to standard error.
void DocumentView::reportWriteFailure() {
    refreshNotice();
}

void DocumentView::refreshNotice() {
    DocumentBuffer* buffer = session_->buffer();
    std::optional<QString> message = buffer->writeFailureMessage();
    std::optional<QString> failedCopy = buffer->failedTextCopy();
    if (message) buffer->clearWriteFailureMessage();
    if (QuitRoutine::shared().isQuitting()) {
        if (message) std::cerr << "tarlo: " << message->toStdString() << '\n';
        return;
    }
    // Whatever shows now takes a failure's place.
    if (message || buffer->paneWritesHeld() || buffer->waitingForFile() || buffer->fileBusyWith())
        showingFailure_ = false;
    if (buffer->paneWritesHeld()) {
        if (message) holdMessage_ = *message;
        QString text = holdMessage_ + " Your text stays in the source pane";
        text += buffer->heldCopy() ? " and a copy is kept in " + *buffer->heldCopy() + "." : ".";
        QPointer<DocumentBuffer> guard(buffer);
        notice_->showNotice(text, {{"Keep Mine",
                                    [guard] {
                                        if (guard) guard->takeHeldText();
                                    }},
                                   {"Use File", [guard] {
                                        if (guard) guard->discardHeldText();
                                    }}});
        showingState_ = true;
        // The held text is shown where it can be read and edited.
        if (terminal_ && !(terminal_->paneOpen() && terminal_->activeTab() == EditorPaneTab::source)) {
            terminal_->setActiveTab(EditorPaneTab::source);
            setPaneOpen(true);
        }
    } else if (buffer->waitingForFile()) {
        QString name = QString::fromStdString(std::filesystem::path(path()).filename().string());
        QString text =
            name + " is not there right now. Your text waits in Tarlo and is saved once the file is back";
        const std::optional<QString>& copy = buffer->unwritten().copy;
        text += copy ? "; a copy is kept in " + *copy + "."
                     : "; if it does not come back, a copy is kept when the window closes.";
        notice_->showNotice(text);
        showingState_ = true;
    } else if (const std::optional<QString>& writer = buffer->fileBusyWith()) {
        QString text = fileName() + " is being written by another program";
        if (!writer->isEmpty()) text += " (" + *writer + ")";
        text += buffer->busyCopy()
                    ? ". Your typing is kept in " + *buffer->busyCopy() + " and saved when it is done."
                    : ". Your typing is kept in Tarlo and saved when it is done.";
        notice_->showNotice(text);
        showingState_ = true;
    } else if (message) {
        notice_->showNotice(failedCopy ? *message + ". Your text is kept in " + *failedCopy + "." : *message);
        showingState_ = false;
        showingFailure_ = true;
        return;
    } else if (showingState_) {
        notice_->dismiss();
        showingState_ = false;
    }
}

// The view goes, or the app ends, with text that never reached the file: it goes to a recovery
// copy. The copy's path, if any.
std::optional<QString> DocumentView::keepUnwrittenText() {
    if (textKept_) return textKept_; // the end of the app and the view's own end both ask
    std::optional<QString> kept = session_->buffer()->keepUnwrittenText(QuitRoutine::shared().isQuitting());
    if (kept) std::cerr << "tarlo: your unsaved text was kept in " << kept->toStdString() << '\n';
    textKept_ = kept;
    return kept;
}

// ---- find

void DocumentView::openFind() {
    // The source pane finds in its own text: the bar reads what to find, the editor selects it.
    QWidget* focus = QApplication::focusWidget();
    auto* source = qobject_cast<QPlainTextEdit*>(focus);
    findSource_ = source && isAncestorOf(source) && !findBar_->isAncestorOf(source) ? source : nullptr;
    if (findSource_ && findSource_->textCursor().hasSelection() &&
        !findSource_->textCursor().selectedText().contains(QChar::ParagraphSeparator)) {
        QSignalBlocker quiet(findBar_->field());
        findBar_->field()->setText(findSource_->textCursor().selectedText());
    }
    findBar_->open();
    runFind();
}

void DocumentView::runFind() {
    if (findSource_) {
        QTextCursor start = findSource_->textCursor();
        start.setPosition(start.selectionStart());
        findSource_->setTextCursor(start);
        return findInSource(false);
    }
    QString query = findBar_->query();
    findMatches_ = document_ ? findInDocument(*document_, query) : std::vector<FindMatch>{};
    findCurrent_ = findMatches_.empty() ? -1 : 0;
    showFindMatch();
}

void DocumentView::findAgain(bool backwards) {
    if (!findBar_->isVisible() || findBar_->query().isEmpty()) return openFind();
    if (findSource_) return findInSource(backwards);
    if (findMatches_.empty()) return showFindMatch();
    int n = int(findMatches_.size());
    findCurrent_ = ((findCurrent_ < 0 ? 0 : findCurrent_) + (backwards ? n - 1 : 1)) % n;
    showFindMatch();
}

// In the source pane: the editor's own find, wrapping round at either end; the count is of the
// whole text.
void DocumentView::findInSource(bool backwards) {
    QPlainTextEdit* editor = findSource_;
    QString query = findBar_->query();
    if (!editor || query.isEmpty()) return findBar_->setCount(-1, 0);
    QTextDocument::FindFlags flags;
    if (backwards) flags |= QTextDocument::FindBackward;
    if (!editor->find(query, flags)) {
        QTextCursor wrap = editor->textCursor();
        wrap.movePosition(backwards ? QTextCursor::End : QTextCursor::Start);
        editor->setTextCursor(wrap);
        editor->find(query, flags);
    }
    const QString text = editor->toPlainText();
    int total = 0, current = -1;
    int at = editor->textCursor().hasSelection() ? editor->textCursor().selectionStart() : -1;
    for (qsizetype i = text.indexOf(query, 0, Qt::CaseInsensitive); i >= 0;
         i = text.indexOf(query, i + query.size(), Qt::CaseInsensitive), ++total)
        if (i == at) current = total;
    findBar_->setCount(current, total);
}

void DocumentView::showFindMatch() {
    findBar_->setCount(findCurrent_, int(findMatches_.size()));
    if (findCurrent_ >= 0 && findCurrent_ < int(findMatches_.size())) {
        const FindMatch& m = findMatches_[size_t(findCurrent_)];
        const int block = int(m.block);
        std::optional<QRectF> rect;
        if (m.where == FindMatch::Where::label) rect = elementRect(m.element);
        if (canvas_) {
            if (!rect && canvas_->card(block)) rect = canvas_->cardFrames().outerFrame(block);
            if (rect)
                camera_->request(
                    CanvasCommand::focus(*rect, std::nullopt, m.where == FindMatch::Where::label));
        } else if (column_) {
            if (!rect && column_->card(block)) rect = column_->cardFrame(block);
            if (rect) column_->reveal(*rect);
        }
    }
    markFindMatches();
}

// The prose cards on show mark every match, the current one more strongly.
void DocumentView::markFindMatches() {
    if (!document_) return;
    QString query = findBar_->isVisible() && !findSource_ ? findBar_->query() : QString();
    const FindMatch* current = findCurrent_ >= 0 && findCurrent_ < int(findMatches_.size())
                                   ? &findMatches_[size_t(findCurrent_)]
                                   : nullptr;
    auto mark = [&](auto* view) {
        if (!view) return;
        for (size_t i = 0; i < document_->blocks.size(); ++i) {
            if (!document_->blocks[i].prose()) continue;
            if (auto* card = dynamic_cast<ProseCard*>(view->liveCard(int(i))))
                card->setFindQuery(query,
                                   current && current->block == i && current->where != FindMatch::Where::label
                                       ? current->occurrence
                                       : -1);
        }
    };
    mark(canvas_);
    mark(column_);
}

} // namespace tarlo
