/*
 * Builds a window around one ContentView for a file or folder, and fits the navigation bar and
 * menus to a main window that shows such a view. The constructor makes the undo group, the store
 * and the view in that order, since each is handed on to the view, and installs the bars last
 * because they read from it. After that, signals from the view and its store make the bars read
 * the current state again. The FocusedValuesSource methods keep nothing of their own and ask the
 * view on each call.
 */
#include "app/shell/DocWindow.h"

#include "app/canvas/DocSwitcher.h"
#include "app/editors/TerminalSession.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocumentToolbar.h"
#include "app/shell/DocumentView.h"
#include "app/shell/MenuModel.h"
#include "app/shell/Notices.h"
#include "app/workspace/RepoStore.h"

#include <QFileInfo>
#include <QToolBar>
#include <QUndoGroup>

namespace tarlo {

DocWindow::DocWindow(const QString& path, QWidget* parent) : QMainWindow(parent), openedPath_(path) {
    // The window deletes itself when closed, so it must be created with new, and a pointer to it
    // must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 720);
    undoGroup_ = new QUndoGroup(this);
    bool folder = QFileInfo(path).isDir();
    // Opening "/a/b.md" gives the root "/a" with that file as the initial document; opening the
    // folder "/a" gives the same root and no initial document.
    QString root = folder ? path : QFileInfo(path).absolutePath();
    auto store = std::make_unique<RepoStore>(root.toStdString());
    std::optional<std::string> initial = folder ? std::nullopt : std::optional(path.toStdString());
    content_ = new ContentView(std::move(store), initial, !folder, undoGroup_, this);
    setCentralWidget(content_);
    // With no current document the window goes back to naming the path it was opened on.
    auto track = [this] {
        std::optional<std::string> shown = content_->currentPath();
        setWindowFilePath(shown ? QString::fromStdString(*shown) : openedPath_);
    };
    // Called once by hand, because the signal is connected only afterwards and would not report
    // what the view already shows.
    track();
    connect(content_, &ContentView::currentPathChanged, this, track);
    toolbar_ = installDocumentBars(this, content_);
}

DocumentToolbar* installDocumentBars(QMainWindow* window, ContentView* content) {
    // Null when the window does not implement the interface; the menus are then installed with a
    // null source.
    auto* source = dynamic_cast<FocusedValuesSource*>(window);
    // The switcher names the shown document and lists the documents of its folder.
    QToolBar* bar = window->addToolBar("Navigation");
    bar->setMovable(false);
    auto* switcher = new DocSwitcher(bar);
    bar->addWidget(switcher);
    // The callbacks here hold content as a bare pointer, so it has to stay alive as long as the
    // bar can call them.
    switcher->select = [content](const std::string& path) { content->select(path); };
    auto list = [content, bar, switcher] {
        // The document on show, also while its file is missing: no other one is named or ticked.
        std::optional<std::string> shown =
            content->documentView() ? std::optional(content->documentView()->path()) : content->currentPath();
        // With no document to name, the whole bar is hidden and the switcher keeps its last list
        // unseen.
        bar->setVisible(shown.has_value());
        if (!shown) return;
        switcher->setDocuments(*shown, QString::fromStdString(TarloDocRef::fromPath(*shown).name),
                               content->store().visibleSiblings(*shown));
    };
    // Fills the switcher for the present state; the connections below repeat it when the shown
    // document, the folder's documents or the filters change. The bar is their context object, so
    // they end with it.
    list();
    QObject::connect(content, &ContentView::currentPathChanged, bar, list);
    QObject::connect(&content->store(), &RepoStore::docsChanged, bar, list);
    QObject::connect(&content->store(), &RepoStore::filtersChanged, bar, list);
    auto* toolbar = new DocumentToolbar(bar);
    toolbar->paneOpen = [content] { return content->terminalSession()->paneOpen(); };
    // The document view is looked up at each click, since another may be on show by then; with
    // none, the click does nothing.
    toolbar->toggleEditor = [content] {
        if (DocumentView* view = content->documentView()) view->toggleEditor();
    };
    toolbar->toggleTerminal = [content] {
        if (DocumentView* view = content->documentView()) view->toggleTerminal();
    };
    toolbar->setView(content->documentView());
    QObject::connect(content->terminalSession(), &TerminalSession::changed, toolbar,
                     &DocumentToolbar::refresh);
    // Hands over the view again at each change of path, so the toolbar does not hold on to an
    // earlier one.
    QObject::connect(content, &ContentView::currentPathChanged, toolbar,
                     [content, toolbar] { toolbar->setView(content->documentView()); });
    MenuModel* menus = MenuModel::install(window, source);
    QObject::connect(content, &ContentView::stateChanged, menus, &MenuModel::refresh);
    return toolbar;
}

std::optional<ActiveDocument> DocWindow::activeDocument() const {
    return content_->activeDocument();
}

std::optional<ActivePublish> DocWindow::activePublish() const {
    return content_->activePublish();
}

std::optional<ActiveProjectContext> DocWindow::activeProject() const {
    return content_->activeProject();
}

std::optional<ActiveFileViewer> DocWindow::activeFileViewer() const {
    // The last two fields start empty and fillHistory() is given the struct to complete. The
    // toggle captures this window, so it must not be called once the window is gone.
    ActiveFileViewer viewer{content_->isSidebarVisible(), [this] { content_->toggleSidebar(); }, {}, {}};
    content_->fillHistory(viewer);
    return viewer;
}

} // namespace tarlo
