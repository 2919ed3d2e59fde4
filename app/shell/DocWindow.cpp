#include "app/shell/DocWindow.h"

#include "app/canvas/DocSwitcher.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocumentToolbar.h"
#include "app/shell/MenuModel.h"
#include "app/shell/Notices.h"
#include "app/workspace/RepoStore.h"

#include <QFileInfo>
#include <QToolBar>
#include <QUndoGroup>

namespace tarlo {

DocWindow::DocWindow(const QString& path, QWidget* parent) : QMainWindow(parent), openedPath_(path) {
    setAttribute(Qt::WA_DeleteOnClose);
    resize(1000, 720);
    undoGroup_ = new QUndoGroup(this);
    bool folder = QFileInfo(path).isDir();
    QString root = folder ? path : QFileInfo(path).absolutePath();
    auto store = std::make_unique<RepoStore>(root.toStdString());
    std::optional<std::string> initial = folder ? std::nullopt : std::optional(path.toStdString());
    content_ = new ContentView(std::move(store), initial, !folder, undoGroup_, this);
    setCentralWidget(content_);
    auto track = [this] {
        std::optional<std::string> shown = content_->currentPath();
        setWindowFilePath(shown ? QString::fromStdString(*shown) : openedPath_);
    };
    track();
    connect(content_, &ContentView::currentPathChanged, this, track);
    // The switcher names the shown document and lists the documents of its folder.
    QToolBar* bar = addToolBar("Navigation");
    bar->setMovable(false);
    auto* switcher = new DocSwitcher(bar);
    bar->addWidget(switcher);
    switcher->select = [this](const std::string& path) { content_->select(path); };
    auto list = [this, bar, switcher] {
        std::optional<std::string> shown = content_->currentPath();
        bar->setVisible(shown.has_value());
        if (!shown) return;
        std::vector<TarloDocRef> docs = content_->store().docs();
        switcher->setDocuments(*shown, QString::fromStdString(TarloDocRef::fromPath(*shown).name),
                               std::move(docs));
    };
    list();
    connect(content_, &ContentView::currentPathChanged, this, list);
    connect(&content_->store(), &RepoStore::docsChanged, this, list);
    toolbar_ = new DocumentToolbar(bar);
    toolbar_->toggleEditor = [this] { showNotAvailable(this, "The source editor"); };
    toolbar_->toggleTerminal = [this] { showNotAvailable(this, "The terminal"); };
    toolbar_->setView(content_->documentView());
    connect(content_, &ContentView::currentPathChanged, this,
            [this] { toolbar_->setView(content_->documentView()); });
    MenuModel* menus = MenuModel::install(this, this);
    connect(content_, &ContentView::stateChanged, menus, &MenuModel::refresh);
}

std::optional<ActiveDocument> DocWindow::activeDocument() const {
    return content_->activeDocument();
}

std::optional<ActiveFileViewer> DocWindow::activeFileViewer() const {
    return ActiveFileViewer{content_->isSidebarVisible(), [this] { content_->toggleSidebar(); }};
}

} // namespace tarlo
