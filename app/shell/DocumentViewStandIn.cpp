/*
 * Shows one document file as a reading column, an infinite canvas or an error label. The buffer is
 * the source of truth: when it signals a change, showDocument takes a fresh snapshot, re-anchors
 * the comments and hands the result to the current view. Theme and layout tuning changes take the
 * same route. At most one of column_ and canvasView_ is set, because switching drops one before
 * building the other. The camera and scroll handle belong to this widget, so they outlast either
 * view.
 */
#include "app/shell/DocumentViewStandIn.h"

#include "app/canvas/CanvasController.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/DocumentColumn.h"
#include "app/canvas/DocumentScrollController.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/comments/CommentStore.h"
#include "app/devtools/LayoutTuner.h"
#include "app/document/DocumentBuffer.h"
#include "app/shell/AppAppearance.h"
#include "app/shell/FocusedValues.h"
#include "app/shell/WindowAgent.h"
#include "engine/text/Text.h"
#include "app/shell/Notices.h"
#include "app/shell/QuitRoutine.h"
#include "app/theme/PaletteWatch.h"
#include "engine/io/FileIO.h"

#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QUndoGroup>
#include <QUndoStack>
#include <QVBoxLayout>

#include <filesystem>
#include <iostream>

namespace tarlo {

// Built on the first call and held by pointer, so no destructor runs for it during static teardown
// at exit.
LayoutTuner& sharedLayoutTuner() {
    static LayoutTuner* tuner = new LayoutTuner; // lives as long as the application
    return *tuner;
}

// path_ is declared first in the class and so is initialised first; the initialisers after it read
// path_, since the parameter has been moved from. A file named "notes.md" starts in the column,
// "plan.tarlo.md" on the canvas.
DocumentViewStandIn::DocumentViewStandIn(std::string path, QUndoGroup* undoGroup, QWidget* parent)
    : QWidget(parent), path_(std::move(path)), undoStack_(new QUndoStack(this)),
      buffer_(new DocumentBuffer(path_, this)), palette_(new PaletteWatch(path_, this)), error_(new QLabel(this)),
      documentView_(!endsWith(path_, ".tarlo.md")), camera_(new CanvasController(this)),
      scroll_(new DocumentScrollController(this)), comments_(new CommentStore(this)) {
    channel_.send = [this](const CanvasEdit& edit) { buffer_->applyCanvasEdit(edit); };
    comments_->load(path_);
    // Without a group the stack still works for this view alone.
    if (undoGroup) {
        undoGroup->addStack(undoStack_);
        undoGroup->setActiveStack(undoStack_);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    error_->hide();
    layout->addWidget(error_);

    buffer_->setUndoStack(undoStack_);
    buffer_->setPaneOpenQuery([] { return false; });
    connect(buffer_, &DocumentBuffer::documentChanged, this, &DocumentViewStandIn::showDocument);
    connect(buffer_, &DocumentBuffer::loadErrorChanged, this, &DocumentViewStandIn::showDocument);
    connect(buffer_, &DocumentBuffer::writeFailureMessageChanged, this, &DocumentViewStandIn::reportWriteFailure);
    connect(palette_, &PaletteWatch::themeChanged, this, &DocumentViewStandIn::showDocument);
    connect(&sharedLayoutTuner(), &LayoutTuner::configChanged, this, &DocumentViewStandIn::showDocument);
    // An appearance change leaves the parse as it was, so the view in use is refreshed directly,
    // without a new snapshot or a documentChanged signal.
    connect(&AppearanceWatch::shared(), &AppearanceWatch::changed, this, [this] {
        if (!document_) return;
        if (canvas_) showCanvas();
        if (column_) showColumn();
    });
    buffer_->load();
    buffer_->startWatching([this] { buffer_->reloadFromDisk(false); });
    // Called directly so that a first state, document or error, is on screen whether or not load()
    // signalled.
    showDocument();
}

// The buffer is a child widget's object and is deleted only later, by the base destructor.
// Stopping it here ends the watching while the members its callback reaches through this are still
// intact.
DocumentViewStandIn::~DocumentViewStandIn() {
    buffer_->stop();
}

std::optional<std::string> DocumentViewStandIn::loadError() const {
    if (!buffer_->loadError()) return std::nullopt;
    return buffer_->loadError()->toStdString();
}

void DocumentViewStandIn::showDocument() {
    // On failure both views go and the snapshot is dropped, so document() returns null and a later
    // successful load builds the view anew.
    if (buffer_->loadError() || !buffer_->document()) {
        document_.reset();
        if (column_) {
            // The scroll handle outlives the column, so it must let go first. deleteLater defers
            // the deletion to the event loop; clearing the pointers at once makes the rest of the
            // class treat the views as gone.
            scroll_->detach(column_);
            column_->deleteLater();
        }
        column_ = nullptr;
        if (canvasView_) canvasView_->deleteLater();
        canvasView_ = nullptr, canvas_ = nullptr;
        QString name = QString::fromStdString(std::filesystem::path(path_).filename().string());
        error_->setText("Couldn't open " + name + "\n\n" + buffer_->loadError().value_or("The document is not loaded."));
        error_->show();
        emit documentChanged();
        return;
    }
    error_->hide();
    // A new immutable copy for each change: whoever still holds the previous shared pointer keeps
    // a consistent old document.
    document_ = std::make_shared<const TarloDocument>(*buffer_->document());
    comments_->resolveAnchors(*document_);
    if (documentView_)
        showColumn();
    else
        showCanvas();
    emit documentChanged();
}

bool DocumentViewStandIn::hasCanvas() const {
    return endsWith(path_, ".tarlo.md");
}

// For a file without a canvas the request is forced to true, which is already the mode, so asking
// for false returns early with no signal. If no document is loaded, just the mode changes, and the
// next successful showDocument builds the matching view.
void DocumentViewStandIn::setDocumentView(bool documentView) {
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

// Read from the settings on every showCanvas, so a changed setting takes effect at the next
// refresh of the canvas.
CanvasEditCapabilities DocumentViewStandIn::capabilities() const {
    return QSettings().value("tarlo.dev.canvasEdit", false).toBool() ? CanvasEditCapabilities::all()
                                                                      : CanvasEditCapabilities::textOnly();
}

// The column lives as long as the view shows it; a re-parse updates its cards in place.
void DocumentViewStandIn::showColumn() {
    if (!column_) {
        column_ = new DocumentColumn(true, scroll_, this);
        layout()->addWidget(column_);
        column_->setCommentStore(comments_);
        connect(column_, &DocumentColumn::notice, this, [this](const QString& m) { showAlert(window(), "Not Available", m); });
    }
    column_->setEnvironment(cardEnvironment());
    column_->setDocument(*document_);
}

CardEnvironment DocumentViewStandIn::cardEnvironment() const {
    CardEnvironment env;
    env.theme = palette_->theme();
    env.scheme = AppearanceWatch::shared().scheme();
    env.config = sharedLayoutTuner().config();
    // Made absolute so the folder does not depend on how the path was given: with "/work" as
    // current directory, "docs/a.md" gives "/work/docs".
    env.sourceDir = std::filesystem::absolute(path_).parent_path().string();
    return env;
}

// The canvas and its cards live as long as the view shows the canvas; a re-parse updates them.
void DocumentViewStandIn::showCanvas() {
    if (!canvasView_) {
        canvasView_ = new InfiniteCanvas(camera_, this);
        layout()->addWidget(canvasView_);
        canvas_ = new DocumentCanvas(canvasView_->contentRoot(), camera_, canvasView_);
        canvas_->setCommentStore(comments_);
        connect(canvas_, &DocumentCanvas::contentSizeChanged, canvasView_, &InfiniteCanvas::setContentSize);
        connect(canvas_, &DocumentCanvas::notice, this, [this](const QString& m) { showAlert(window(), "Not Available", m); });
    }
    CardEnvironment env = cardEnvironment();
    canvasView_->setColorScheme(env.scheme);
    canvas_->setEnvironment(env);
    canvas_->setEditing(&channel_, capabilities());
    canvas_->setDocument(*document_);
    // The signal connected above covers later size changes; this call passes on the size as it
    // stands after this document was set.
    canvasView_->setContentSize(canvas_->contentSize());
}

std::optional<QRectF> DocumentViewStandIn::elementRect(const std::string& id) const {
    return canvas_ ? canvas_->elementRect(id) : std::nullopt;
}

// Fills in a picture of the present moment: fit and actualSize are set just while the canvas is
// shown, so it has to be described again after a mode change. The closures hold a plain this and
// must not be called once the view is gone.
void DocumentViewStandIn::describe(ActiveDocument& d) {
    d.hasCanvas = canvasView_ != nullptr;
    d.isDocumentView = documentView_;
    if (hasCanvas()) d.setDocumentView = [this](bool documentView) { setDocumentView(documentView); };
    if (canvasView_) {
        d.fit = [this] { camera_->request(CanvasCommand::fit()); };
        d.actualSize = [this] { camera_->request(CanvasCommand::actualSize()); };
    }
}

void DocumentViewStandIn::fillAgent(WindowAgent& agent) {
    agent.camera = camera_;
    agent.documentScroll = scroll_;
    // Looked up at call time, so the same closure gives a rectangle on the canvas and none while
    // the column is shown.
    agent.elementRect = [this](const std::string& id) { return elementRect(id); };
    agent.setDocumentView = [this](bool documentView) { setDocumentView(documentView); };
}

// A write that failed is shown; at quit nothing can be shown, so the text goes to a recovery
// copy in the app-data folder, named on standard error.
void DocumentViewStandIn::reportWriteFailure() {
    std::optional<QString> message = buffer_->writeFailureMessage();
    if (!message) return;
    // The text was copied first. If clearing signals again, the nested call finds no message and
    // returns, so one failure is reported once.
    buffer_->clearWriteFailureMessage();
    if (!QuitRoutine::shared().isQuitting()) {
        showAlert(window(), "Couldn't Save Edit", *message);
        return;
    }
    QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + "/Recovered";
    QString name = QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss-") +
                   QString::fromStdString(std::filesystem::path(path_).filename().string());
    // The folder must exist before the write. A FileError from either step ends in the catch,
    // which still prints the original failure.
    try {
        createDirectories(folder.toStdString());
        writeFileAtomically(QDir(folder).filePath(name).toStdString(), buffer_->diskText());
        std::cerr << "tarlo: " << message->toStdString() << "\ntarlo: your text was kept in "
                  << QDir(folder).filePath(name).toStdString() << '\n';
    } catch (const FileError& e) {
        std::cerr << "tarlo: " << message->toStdString() << "\ntarlo: no recovery copy either: " << e.what() << '\n';
    }
}

} // namespace tarlo
