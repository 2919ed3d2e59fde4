#include "app/shell/DocumentView.h"

#include "app/canvas/CanvasController.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/DocumentColumn.h"
#include "app/canvas/DocumentScrollController.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/canvas/ProseCard.h"
#include "app/comments/CanvasKeyCatcher.h"
#include "app/comments/CommentContext.h"
#include "app/comments/CommentLayer.h"
#include "app/comments/CommentStore.h"
#include "app/devtools/LayoutTuner.h"
#include "app/document/DocumentBuffer.h"
#include "app/document/DocumentSession.h"
#include "app/shell/AppAppearance.h"
#include "app/shell/FocusedValues.h"
#include "app/shell/Links.h"
#include "app/shell/Notices.h"
#include "app/shell/QuitRoutine.h"
#include "app/shell/SettingsWatch.h"
#include "app/shell/WindowAgent.h"
#include "app/theme/PaletteWatch.h"
#include "engine/io/FileIO.h"
#include "engine/text/Text.h"

#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QDir>
#include <QGraphicsScene>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QShortcut>
#include <QStackedLayout>
#include <QStandardPaths>
#include <QStyle>
#include <QUndoGroup>
#include <QUndoStack>
#include <QVBoxLayout>

#include <filesystem>
#include <iostream>

namespace tarlo {

LayoutTuner& sharedLayoutTuner() {
    static LayoutTuner* tuner = new LayoutTuner; // lives as long as the application
    return *tuner;
}

namespace {

constexpr const char* kUnreadableTitle = "Couldn't read document";
constexpr const char* kJumpToSourceSetting = "tarlo.dev.jumpToSource";

// A copy of text that did not reach its file, in the app-data folder; none when even that fails
// (said on standard error).
std::optional<QString> keepRecoveryCopy(const QString& fileName, const std::string& text) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Recovered";
    QString path =
        QDir(folder).filePath(QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-") + fileName);
    try {
        createDirectories(folder.toStdString());
        writeFileAtomically(path.toStdString(), text);
        return path;
    } catch (const FileError& e) {
        std::cerr << "tarlo: your unsaved text of " << fileName.toStdString()
                  << " could not be kept: " << e.what() << '\n';
        return std::nullopt;
    }
}

// A write that fails after its view was torn down still says so, and its text is kept.
void reportWritesOfClosedDocuments() {
    static bool connected = false;
    if (connected) return;
    connected = true;
    QObject::connect(&DocumentWriteReports::instance(), &DocumentWriteReports::releasedBufferWriteFailed,
                     qApp, [](const QString& fileName, const QString& message, const QString& unwritten) {
                         std::optional<QString> kept = keepRecoveryCopy(fileName, unwritten.toStdString());
                         if (QuitRoutine::shared().isQuitting()) {
                             std::cerr << "tarlo: " << message.toStdString() << '\n';
                             return;
                         }
                         showAlert(nullptr, "Couldn't Save Edit",
                                   kept ? message + "\n\nYour text was kept in " + *kept + "." : message);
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
    : QWidget(parent), session_(session), stack_(new QStackedLayout(this)), loading_(makeLoading(this)),
      unreadable_(new QWidget(this)), unreadableText_(new QLabel(unreadable_)),
      documentView_(!endsWith(session->path(), ".tarlo.md")), camera_(new CanvasController(this)),
      scroll_(new DocumentScrollController(this)) {
    session_->setParent(this);
    if (undoGroup) {
        undoGroup->addStack(session_->undoStack());
        undoGroup->setActiveStack(session_->undoStack());
    }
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
    column->addWidget(unreadableText_, 0, Qt::AlignHCenter);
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
    connect(&QuitRoutine::shared(), &QuitRoutine::aboutToEnd, this, &DocumentView::keepUnwrittenText);
    // A prose edit the file no longer matches is not lost: it waits on the clipboard.
    connect(session_->buffer(), &DocumentBuffer::proseEditRefused, this, [this](const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        showAlert(window(), "Couldn't Edit Prose", ProseCard::changedInFileNotice);
    });
    reportWritesOfClosedDocuments();
    connect(session_, &DocumentSession::themeChanged, this, &DocumentView::showDocument);
    connect(&sharedLayoutTuner(), &LayoutTuner::configChanged, this, &DocumentView::showDocument);
    connect(&AppearanceWatch::shared(), &AppearanceWatch::changed, this, [this] {
        if (!document_) return;
        if (canvas_) showCanvas();
        if (column_) showColumn();
    });
    connect(&SettingsWatch::shared(), &SettingsWatch::changed, this, [this](const QString& key) {
        if (key == kCanvasEditSetting) applyEditing();
        if (key == kHintsVisibleSetting) applyHintsVisible();
    });

    // "c" (Shift too) toggles comment mode unless text is being typed; Escape leaves it.
    new CanvasKeyCatcher(this, [this](QKeyEvent* key) {
        return handleCommentKey(
            *key, commentMode_, [this] { toggleCommentMode(); }, [this] { setCommentMode(false); });
    });
}

DocumentView::~DocumentView() {
    if (started_) session_->stop();
}

void DocumentView::start() {
    if (started_) return;
    started_ = true;
    session_->start();
    if (agent_) fillAgent(*agent_);
    showDocument();
}

void DocumentView::tearDown() {
    if (!started_) return;
    session_->stop();
    started_ = false;
    setPresentingIndex(std::nullopt);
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
        if (std::optional<std::string> error = session_->loadError()) {
            unreadableText_->setText(QString::fromStdString(*error));
            stack_->setCurrentWidget(unreadable_);
        } else {
            stack_->setCurrentWidget(loading_);
        }
        emit documentChanged();
        return;
    }
    document_ = session_->document();
    if (documentView_)
        showColumn();
    else
        showCanvas();
    emit documentChanged();
}

bool DocumentView::hasCanvas() const {
    return endsWith(path(), ".tarlo.md");
}

void DocumentView::setDocumentView(bool documentView) {
    if (!hasCanvas()) documentView = true;
    if (documentView == documentView_) return;
    documentView_ = documentView;
    if (documentView_ && canvasView_) {
        canvasView_->deleteLater();
        canvasView_ = nullptr, canvas_ = nullptr;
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

// Present mode comes with a later part of the app: asking for it says so and ends it.
void DocumentView::setPresentingIndex(std::optional<int> index) {
    if (index == presentingIndex_) return;
    presentingIndex_ = index;
    emit presentingIndexChanged();
    if (!presentingIndex_) return;
    presentingIndex_.reset();
    showAlert(window(), "Not Available", "Present mode is not available in this build.");
    emit presentingIndexChanged();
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
    emit viewModeChanged(); // the menus recompute what they offer
}

// The column lives as long as the view shows it; a re-parse updates its cards in place.
void DocumentView::showColumn() {
    if (!column_) {
        column_ = new DocumentColumn(true, scroll_, this);
        stack_->addWidget(column_);
        column_->setCommentStore(session_->comments());
        column_->onPresent = [this](int index) { setPresentingIndex(index); };
        connect(column_, &DocumentColumn::notice, this,
                [this](const QString& m) { showAlert(window(), "Not Available", m); });
        connect(column_, &DocumentColumn::linkActivated, this, &DocumentView::openLink);
        columnPins_ = new CommentLayer(session_->comments(), false);
        column_->scene()->addItem(columnPins_);
        columnPins_->setPos(DocumentColumn::docOrigin());
        columnPins_->setCardFrames(&column_->cardFrames());
        columnPins_->attachToView(column_, true);
    }
    stack_->setCurrentWidget(column_);
    applyHintsVisible();
    columnPins_->setCommentMode(commentMode_);
    column_->setEnvironment(cardEnvironment());
    column_->setEditing(session_->channel(), capabilities(), commentMode_);
    column_->setDocument(*document_);
}

void DocumentView::openLink(const QUrl& url) {
    handleDocumentLink(window(), url, QString::fromStdString(cardEnvironment().sourceDir));
}

CardEnvironment DocumentView::cardEnvironment() const {
    CardEnvironment env;
    env.theme = session_->palette()->theme();
    env.scheme = AppearanceWatch::shared().scheme();
    env.config = sharedLayoutTuner().config();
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
        canvasView_->onOpenSource = [this](QPointF at) {
            if (SettingsWatch::flag(kJumpToSourceSetting, false)) jumpToSource(at);
        };
    }
    stack_->setCurrentWidget(canvasView_);
    applyHintsVisible();
    canvasPins_->setCommentMode(commentMode_);
    CardEnvironment env = cardEnvironment();
    canvasView_->setColorScheme(env.scheme);
    canvasView_->setCommentMode(commentMode_);
    canvas_->setEnvironment(env);
    canvas_->setEditing(session_->channel(), capabilities(), commentMode_);
    canvas_->setDocument(*document_);
    canvasView_->setContentSize(canvas_->contentSize());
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

// The element under a canvas point, shown in the source at its line.
void DocumentView::jumpToSource(QPointF canvasPoint) {
    if (!document_) return;
    LocatedTarget target = locateTarget(*session_->comments(), document_->blocks, canvasPoint);
    if (target.line) openSourceAtLine(*target.line);
}

// The one place the source pane is asked to open at a line.
void DocumentView::openSourceAtLine(int64_t line) {
    (void)line;
    showAlert(window(), "Not Available", "The source editor is not available in this build.");
}

std::optional<QRectF> DocumentView::elementRect(const std::string& id) const {
    return canvas_ ? canvas_->elementRect(id) : std::nullopt;
}

bool DocumentView::hasStoredCanvasPositions() const {
    if (!document_) return false;
    for (const DocBlock& b : document_->blocks)
        if (b.position()) return true;
    return false;
}

void DocumentView::resetCanvasPositions() {
    session_->buffer()->resetCanvasPositions([] { return false; }, "Reset Canvas Position",
                                             session_->undoStack());
}

void DocumentView::describe(ActiveDocument& d) {
    d.hasCanvas = canvasView_ != nullptr;
    d.isDocumentView = documentView_;
    if (hasCanvas()) d.setDocumentView = [this](bool documentView) { setDocumentView(documentView); };
    if (canvasView_) {
        d.fit = [this] { camera_->request(CanvasCommand::fit()); };
        d.actualSize = [this] { camera_->request(CanvasCommand::actualSize()); };
    }
    if (SettingsWatch::flag(kCanvasEditSetting, false) && hasStoredCanvasPositions())
        d.resetCanvasPosition = [this] { resetCanvasPositions(); };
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
}

// A write that failed is shown without holding up anything; while quitting nothing can be
// shown, so it goes to standard error.
void DocumentView::reportWriteFailure() {
    DocumentBuffer* buffer = session_->buffer();
    std::optional<QString> message = buffer->writeFailureMessage();
    if (!message) return;
    buffer->clearWriteFailureMessage();
    if (!QuitRoutine::shared().isQuitting()) {
        showAlert(window(), "Couldn't Save Edit", *message);
        return;
    }
    std::cerr << "tarlo: " << message->toStdString() << '\n';
}

// The app ends with text that never reached the file (whether or not its alert is still open):
// it goes to a recovery copy.
void DocumentView::keepUnwrittenText() {
    const std::optional<std::string>& text = session_->buffer()->unwrittenText();
    if (!text) return;
    std::string name = std::filesystem::path(path()).filename().string();
    if (std::optional<QString> kept = keepRecoveryCopy(QString::fromStdString(name), *text))
        std::cerr << "tarlo: your unsaved text was kept in " << kept->toStdString() << '\n';
}

} // namespace tarlo
