/*
 * Shows what a hint points at in a window of its own, with a shared map from target to window so
 * that an equal target reuses the window it already has. The constructor puts up a progress bar
 * and calls start, which shows inline text at once or has a file read on a pool thread. The result
 * comes back to the GUI thread as a Loaded value, and finish turns it into a canvas, a column,
 * Markdown or a placeholder. These paths all end in setContent, which swaps the widget in and
 * emits loaded.
 */
#include "app/shell/HintWindow.h"

#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/DocumentColumn.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/comments/HintBadge.h"
#include "app/comments/HintMarkdownView.h"
#include "app/devtools/LayoutTuner.h"
#include "app/navigation/ApplicationRegistry.h"
#include "app/shell/AppAppearance.h"
#include "app/shell/DocumentView.h"
#include "app/shell/Links.h"
#include "app/shell/SettingsWatch.h"
#include "app/shell/WindowRegistry.h"
#include "app/theme/TarloTheme.h"
#include "engine/io/FileIO.h"
#include "engine/io/PaletteFiles.h"
#include "engine/parse/MarkdownScanner.h"
#include "engine/text/Text.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QStackedLayout>
#include <QStyle>
#include <QThreadPool>
#include <QVBoxLayout>

#include <filesystem>
#include <map>

namespace tarlo {

namespace {

// open adds an entry and the window's destructor removes it. A QPointer turns null when its window
// is destroyed, so a leftover entry reads as no window. There is no lock: use the map on the GUI
// thread only.
std::map<HintTarget, QPointer<HintWindow>>& openWindows() {
    static std::map<HintTarget, QPointer<HintWindow>> windows;
    return windows;
}

QString folderOf(const std::string& path) {
    return QString::fromStdString(std::filesystem::path(path).parent_path().string());
}

} // namespace

// What a load found, handed from the worker to the window.
struct HintWindow::Loaded {
    std::string path;
    enum class Kind { diagram, markdownDocument, file } kind = Kind::file;
    bool failed = false;
    // Unless failed is set, finish relies on one of these being filled: text for Kind::file,
    // document for the other two kinds. It dereferences them without a check.
    std::optional<TarloDocument> document;
    std::optional<std::string> text;
    std::optional<std::string> palette;
};

HintWindow* HintWindow::open(const HintTarget& target) {
    QPointer<HintWindow>& slot = openWindows()[target];
    if (slot) {
        bringToFront(slot);
        return slot;
    }
    slot = new HintWindow(target);
    slot->show();
    return slot;
}

QList<HintWindow*> HintWindow::windows() {
    QList<HintWindow*> out;
    for (const auto& [target, window] : openWindows())
        if (window) out << window;
    return out;
}

HintWindow::HintWindow(HintTarget target) : QWidget(nullptr, Qt::Window), target_(std::move(target)) {
    // Closing deletes the window and so drops its map entry; opening the same target again
    // therefore reads the file afresh.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName("hint");
    setWindowTitle(QString::fromStdString(target_.title.value_or("Hint")));
    resize(defaultWidth, defaultHeight);
    setMinimumSize(480, 360);
    stack_ = new QStackedLayout(this);
    auto* progress = new QWidget(this);
    auto* centre = new QVBoxLayout(progress);
    auto* bar = new QProgressBar(progress);
    bar->setRange(0, 0); // indeterminate
    bar->setMaximumWidth(160);
    centre->addWidget(bar, 0, Qt::AlignCenter);
    stack_->addWidget(progress);
    // For inline text or an empty target this completes inside the constructor, so loaded is
    // emitted before open returns; look at content() before waiting for the signal.
    start();
}

HintWindow::~HintWindow() {
    auto& windows = openWindows();
    auto it = windows.find(target_);
    // Erases the entry only when it is empty or this window's own, so another window filed under
    // an equal target stays registered.
    if (it != windows.end() && (!it->second || it->second == this)) windows.erase(it);
}

void HintWindow::start() {
    // A resolved path wins over inline text, which is used only when there is no path.
    std::optional<std::string> path = target_.resolvedPath();
    if (!path) {
        if (target_.inlineText)
            showMarkdown(*target_.inlineText, QString::fromStdString(target_.baseDir));
        else
            showPlaceholder(Content::nothing, "Nothing to show", QString());
        return;
    }
    Loaded job;
    job.path = *path;
    // The diagram test comes first, so a name that passes both tests counts as a diagram.
    job.kind = namesDiagramDocument(*path)    ? Loaded::Kind::diagram
               : namesMarkdownDocument(*path) ? Loaded::Kind::markdownDocument
                                              : Loaded::Kind::file;
    // The window may be closed while the worker runs. The worker carries this guarded pointer
    // without looking at it; the test and the call to finish happen on the GUI thread, where the
    // window is also deleted, so it cannot vanish between them.
    QPointer<HintWindow> self(this);
    QThreadPool::globalInstance()->start([self, job]() mutable {
        // Regular files of bounded size only, not through a link leading out of their folder: a
        // FIFO or a device cannot block the read, nor a cloned repository show a file elsewhere.
        try {
            std::string bytes = readRepositoryFile(job.path, maxFileBytes);
            // Bytes that are not valid UTF-8 leave text unset, the same as a read that threw.
            if (isValidUtf8(bytes)) job.text = std::move(bytes);
        } catch (const FileError&) {}
        if (!job.text) {
            // A diagram document that is merely missing or unreadable shows an empty canvas; one
            // the reader refused (a FIFO, a device, too large) says so, as the other views do.
            std::error_code ec;
            auto status = std::filesystem::status(job.path, ec);
            // A missing diagram gives false and so an empty canvas; a 9 MiB one exceeds the 8 MiB
            // limit and gives true. The regular-file test precedes file_size, so the size is asked
            // only of regular files; if that call fails, it returns the largest possible value and
            // the file counts as refused.
            bool refused =
                !ec && std::filesystem::exists(status) &&
                (!std::filesystem::is_regular_file(status) ||
                 std::filesystem::file_size(job.path, ec) > maxFileBytes || leadsOutOfItsFolder(job.path));
            if (job.kind == Loaded::Kind::diagram && !refused)
                job.document = TarloDocument{};
            else
                job.failed = true;
        } else if (job.kind != Loaded::Kind::file) {
            // File access and Markdown parsing stay on the worker; the palette is only read here,
            // and finish parses its text.
            job.palette = readPaletteConfigText(job.path);
            job.document = MarkdownScanner::parse(*job.text);
            job.text.reset();
        }
        // Posted to qApp rather than to the window, which may already be gone. The queued call
        // runs from the GUI thread's event loop, where widgets may be created.
        QMetaObject::invokeMethod(
            qApp,
            [self, job = std::move(job)] {
                if (self) self->finish(job);
            },
            Qt::QueuedConnection);
    });
}

void HintWindow::finish(const Loaded& result) {
    if (result.failed) {
        showPlaceholder(Content::failed, "Couldn't open file", QString::fromStdString(result.path));
        return;
    }
    if (result.kind == Loaded::Kind::file) {
        showMarkdown(*result.text, folderOf(result.path));
        return;
    }
    CardEnvironment env;
    env.theme = result.palette ? TarloTheme(parsePaletteConfig(*result.palette)) : TarloTheme();
    env.scheme = AppearanceWatch::shared().scheme();
    env.config = sharedLayoutTuner().config();
    env.sourceDir = std::filesystem::path(result.path).parent_path().string();
    QString folder = QString::fromStdString(env.sourceDir);
    // folder is captured by value because a link may be clicked long after this method has
    // returned and result is gone.
    auto openLink = [this, folder](const QUrl& url) { openMarkdownLink(this, url, folder); };
    if (result.kind == Loaded::Kind::diagram) {
        // Read-only: no edit channel, no capabilities, no comment mode.
        canvasView_ = new InfiniteCanvas(nullptr, this);
        canvasView_->setColorScheme(env.scheme);
        canvas_ = new DocumentCanvas(canvasView_->contentRoot(), &canvasView_->camera(), canvasView_);
        connect(canvas_, &DocumentCanvas::contentSizeChanged, canvasView_, &InfiniteCanvas::setContentSize);
        connect(canvas_, &DocumentCanvas::linkActivated, this, openLink);
        canvas_->setEnvironment(env);
        canvas_->setEditing(nullptr, CanvasEditCapabilities::none(), false);
        canvas_->setDocument(*result.document);
        // Passes on the size the canvas has now, whether or not setDocument emitted
        // contentSizeChanged.
        canvasView_->setContentSize(canvas_->contentSize());
        setContent(canvasView_, Content::canvas);
    } else {
        column_ = new DocumentColumn(false, nullptr, this);
        connect(column_, &DocumentColumn::linkActivated, this, openLink);
        column_->setEnvironment(env);
        column_->setEditing(nullptr, CanvasEditCapabilities::none(), false);
        column_->setDocument(*result.document);
        setContent(column_, Content::column);
    }
}

void HintWindow::showMarkdown(const std::string& text, const QString& baseDir) {
    markdown_ = new HintMarkdownView(14, 28, 760, this);
    markdown_->onLink = [this, baseDir](const QUrl& url) { openMarkdownLink(this, url, baseDir); };
    markdown_->setMarkdown(text, baseDir);
    setContent(markdown_, Content::markdown);
}

void HintWindow::showPlaceholder(Content content, const QString& title, const QString& text) {
    placeholder_ = new QWidget(this);
    auto* column = new QVBoxLayout(placeholder_);
    column->addStretch();
    auto* icon = new QLabel(placeholder_);
    QStyle::StandardPixmap symbol =
        content == Content::failed ? QStyle::SP_FileIcon : QStyle::SP_MessageBoxQuestion;
    icon->setPixmap(style()->standardIcon(symbol).pixmap(40, 40));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(title, placeholder_);
    heading->setObjectName("placeholderTitle");
    QFont font = heading->font();
    font.setPointSizeF(font.pointSizeF() * 1.4);
    font.setBold(true);
    heading->setFont(font);
    column->addWidget(heading, 0, Qt::AlignHCenter);
    if (!text.isEmpty()) {
        auto* detail = new QLabel(text, placeholder_);
        detail->setObjectName("placeholderText");
        // A path may contain characters that look like markup; as plain text they show as they
        // are.
        detail->setTextFormat(Qt::PlainText);
        detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
        detail->setAlignment(Qt::AlignHCenter);
        detail->setForegroundRole(QPalette::PlaceholderText);
        column->addWidget(detail);
    }
    column->addStretch();
    setContent(placeholder_, content);
}

void HintWindow::setContent(QWidget* widget, Content content) {
    stack_->addWidget(widget);
    stack_->setCurrentWidget(widget);
    // Set before the signal, so a slot connected to loaded already sees the new state in
    // content().
    content_ = content;
    emit loaded();
}

QString HintWindow::placeholderTitle() const {
    auto* label = placeholder_ ? placeholder_->findChild<QLabel*>("placeholderTitle") : nullptr;
    return label ? label->text() : QString();
}

QString HintWindow::placeholderText() const {
    // showPlaceholder creates this label only for a non-empty text, so "Nothing to show" yields a
    // null string here.
    auto* label = placeholder_ ? placeholder_->findChild<QLabel*>("placeholderText") : nullptr;
    return label ? label->text() : QString();
}

void openMarkdownLink(QWidget* parent, const QUrl& url, const QString& baseDir) {
    handleDocumentLink(parent, url, baseDir);
}

void installHintActions() {
    // linkedPath takes precedence over window; a request with neither does nothing.
    setHintOpener([](const HintOpenRequest& request, QWidget* parent) {
        if (request.linkedPath)
            openLinkedDocument(parent, QString::fromStdString(*request.linkedPath));
        else if (request.window)
            HintWindow::open(*request.window);
    });
    setHintApplicationNamer([](const std::string& path) -> std::optional<std::string> {
        FileApplications apps = systemApplicationRegistry().applicationsFor(QString::fromStdString(path));
        if (!apps.defaultApplication) return std::nullopt;
        return apps.defaultApplication->name.toStdString();
    });
    QObject::connect(&SettingsWatch::shared(), &SettingsWatch::changed, &HintVisibility::shared(),
                     [](const QString& key) {
                         if (key == kHintsVisibleSetting) HintVisibility::shared().refresh();
                     });
}

} // namespace tarlo
