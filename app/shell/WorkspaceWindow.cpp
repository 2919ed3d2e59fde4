#include "app/shell/WorkspaceWindow.h"

#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/QuitRoutine.h"
#include "app/shell/WindowMemory.h"
#include "app/shell/WindowRegistry.h"
#include "app/workspace/ProjectLibrary.h"
#include "app/workspace/RepoStore.h"
#include "app/workspace/WorkspaceSession.h"

#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QStyle>
#include <QUndoGroup>
#include <QVBoxLayout>

#include <filesystem>

namespace tarlo {

namespace {
ProjectLibrary* madeLibrary = nullptr;
}

ProjectLibrary& sharedProjectLibrary() {
    static QSettings* settings = new QSettings; // both live as long as the application
    static ProjectLibrary* library = [] {
        auto* made = madeLibrary = new ProjectLibrary(*settings);
        // A deleted workspace leaves no window layout behind.
        QObject::connect(made, &ProjectLibrary::projectRemoved, made, &forgetWindowLayout);
        return made;
    }();
    return *library;
}

ProjectLibrary* existingProjectLibrary() {
    return madeLibrary;
}

WorkspaceWindow::WorkspaceWindow(std::string projectID, ProjectLibrary& library, QWidget* parent)
    : QMainWindow(parent), projectID_(std::move(projectID)), undoGroup_(new QUndoGroup(this)) {
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1100, 760);
    if (!library.project(projectID_)) {
        showNotFound();
        return;
    }
    library.markOpened(projectID_);
    WorkspaceSession::shared().registerWorkspace(projectID_);
    auto store = std::make_unique<RepoStore>(*library.project(projectID_), RepoStore::savingInto(library));
    workspaceName_ = QString::fromStdString(store->project()->name);
    content_ = new ContentView(std::move(store), std::nullopt, false, undoGroup_, this);
    setCentralWidget(content_);
    // The title follows the record's name: a rename in the launcher, or the name the workspace
    // takes from its first folder.
    connect(&library, &ProjectLibrary::projectsChanged, this, [this, &library] {
        if (std::optional<TarloProject> record = library.project(projectID_)) {
            workspaceName_ = QString::fromStdString(record->name);
            refreshTitle();
        }
    });
    // The shown document, so a request to show it again brings this window forward.
    auto track = [this] {
        std::optional<std::string> shown = content_->currentPath();
        setWindowFilePath(shown ? QString::fromStdString(*shown) : QString());
        refreshTitle();
    };
    track();
    connect(content_, &ContentView::currentPathChanged, this, track);
    installDocumentBars(this, content_);
    restoreLayout();
    // Quitting leaves the windows open: each is remembered as it stands.
    connect(&QuitRoutine::shared(), &QuitRoutine::aboutToFlush, this, &WorkspaceWindow::rememberLayout);
}

WindowLayout WorkspaceWindow::layoutNow() const {
    WindowLayout layout{saveGeometry(), content_->isSidebarVisible(), std::nullopt};
    if (TerminalSession* session = content_->terminalSession(); session->paneOpen())
        layout.pane = session->activeTab();
    return layout;
}

void WorkspaceWindow::rememberLayout() {
    if (content_ && !gone_) storeWindowLayout(projectID_, layoutNow());
}

// Place, size and maximised state at once; the panes once the first document shows, since the
// source and the terminal belong to a document and its folder.
void WorkspaceWindow::restoreLayout() {
    std::optional<WindowLayout> layout = storedWindowLayout(projectID_);
    if (!layout) return;
    if (restoreGeometry(layout->geometry)) setProperty("tarloPlaced", true);
    if (content_->isSidebarVisible() != layout->sidebarVisible) content_->toggleSidebar();
    if (!layout->pane) return;
    EditorPaneTab tab = *layout->pane;
    auto once = std::make_shared<QMetaObject::Connection>();
    auto open = [this, tab, once] {
        DocumentView* view = content_->documentView();
        if (!view) return;
        disconnect(*once);
        TerminalSession* session = content_->terminalSession();
        if (session->paneOpen()) return;
        if (tab == EditorPaneTab::source) {
            view->toggleEditor();
            return;
        }
        // A plain shell, never an agent started unasked.
        session->launch(TerminalAgent::shell, std::filesystem::absolute(view->path()).parent_path().string(),
                        content_->agent().token);
        view->togglePane();
    };
    *once = connect(content_, &ContentView::currentPathChanged, this, open, Qt::QueuedConnection);
    open();
}

// The shown document's file first, then its workspace, so the taskbar and the window switcher
// tell apart windows of one workspace. A workspace named after its one file says it once.
void WorkspaceWindow::refreshTitle() {
    std::optional<std::string> shown = content_ ? content_->currentPath() : std::nullopt;
    QString file = shown ? QFileInfo(QString::fromStdString(*shown)).fileName() : QString();
    setWindowTitle(file.isEmpty() || file == workspaceName_ ? workspaceName_
                                                            : file + QStringLiteral(" — ") + workspaceName_);
}

void WorkspaceWindow::showNotFound() {
    setWindowTitle("Project not found");
    auto* box = new QWidget(this);
    auto* column = new QVBoxLayout(box);
    auto* icon = new QLabel(box);
    icon->setPixmap(style()->standardIcon(QStyle::SP_DirIcon).pixmap(48, 48));
    auto* title = new QLabel("Project not found", box);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);
    auto* text = new QLabel("This project may have been deleted or moved.", box);
    auto* open = new QPushButton("Open Launcher", box);
    connect(open, &QPushButton::clicked, this, [this] {
        WindowRegistry::shared().openLauncher();
        close();
    });
    column->addStretch();
    for (QWidget* w : std::initializer_list<QWidget*>{icon, title, text, open})
        column->addWidget(w, 0, Qt::AlignHCenter);
    column->addStretch();
    setCentralWidget(box);
}

// The record is saved at once; outside quitting the workspace is no longer open.
void WorkspaceWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (!event->isAccepted() || gone_) return;
    rememberLayout();
    gone_ = true;
    if (content_) content_->store().flushPendingSave();
    if (content_ && !WorkspaceSession::shared().isTerminating())
        WorkspaceSession::shared().unregisterWorkspace(projectID_);
}

std::optional<ActiveDocument> WorkspaceWindow::activeDocument() const {
    return content_ ? content_->activeDocument() : std::nullopt;
}

std::optional<ActiveProjectContext> WorkspaceWindow::activeProject() const {
    if (!content_) return std::nullopt;
    return content_->activeProject();
}

std::optional<ActiveFileViewer> WorkspaceWindow::activeFileViewer() const {
    if (!content_) return std::nullopt;
    ActiveFileViewer viewer{content_->isSidebarVisible(), [this] { content_->toggleSidebar(); }, {}, {}};
    content_->fillHistory(viewer);
    return viewer;
}

} // namespace tarlo
