/*
 * Builds the content of a workspace window: a sidebar beside a stack that shows either the empty
 * state or one document view, with a notice bar above. Choosing a document, stepping through
 * history and revealing a path set selection_ and then call showCurrent, which replaces the view
 * when the current path differs from the one shown. Work is spread over time: the constructor lays
 * out the widgets, the first showing registers the agent and queues startup, and later changes of
 * the store's documents pick up a reveal or first document that was not listed yet.
 */
#include "app/shell/ContentView.h"

#include "app/document/DocumentSession.h"
#include "app/editors/TerminalSession.h"
#include "app/navigation/FileContextMenu.h"
#include "app/navigation/SidebarView.h"
#include "app/publish/AccountStore.h"
#include "app/publish/PublishController.h"
#include "app/shell/AddToWorkspace.h"
#include "app/shell/DocumentView.h"
#include "app/shell/EmptyStateView.h"
#include "app/shell/Notices.h"
#include "app/shell/PendingReveal.h"
#include "app/shell/WindowRegistry.h"
#include "app/workspace/RepoStore.h"
#include "engine/text/Text.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <filesystem>

namespace tarlo {

// store must not be null, as the sidebar and the empty state are built on a reference to it.
ContentView::ContentView(std::unique_ptr<RepoStore> store, std::optional<std::string> initialFile,
                         bool startSidebarCollapsed, QUndoGroup* undoGroup, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), navigated_(std::move(initialFile)), undoGroup_(undoGroup),
      terminal_(new TerminalSession(this)), publisher_(new PublishController(this)),
      network_(new QNetworkAccessManager(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    notice_ = new NoticeBar(this);
    layout->addWidget(notice_);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    sidebar_ = new SidebarView(*store_, splitter_);
    sidebar_->setOnTrashed([this](const TrashedDocument& t, bool wasSelected) { trashed(t, wasSelected); });
    sidebar_->setChooseFolder([](QWidget* window, std::function<void(std::optional<std::string>)> done) {
        WorkspacePrompts::current().chooseFolderSheet(window, kAddFolderMessage, std::move(done));
    });
    sidebar_->setFileContextMenu([](QMenu& menu, const QString& path) {
        addFileContextMenu(menu, path, systemApplicationRegistry());
    });
    detail_ = new QStackedWidget(splitter_);
    empty_ = new EmptyStateView(*store_, detail_);
    detail_->addWidget(empty_);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(detail_);
    // With stretch 1 against 0, extra window width goes to the document while the sidebar keeps
    // its own; the starting sizes share out 1100 pixels.
    splitter_->setStretchFactor(1, 1);
    splitter_->setStretchFactor(0, 0);
    splitter_->setSizes({270, 830});
    layout->addWidget(splitter_, 1);
    sidebar_->setVisible(!startSidebarCollapsed);
    setAcceptDrops(true);

    // The agent is filled in stages: store and select here, the window in showEvent, and the
    // document's part by fillAgent whenever a view is made.
    agent_.store = store_.get();
    agent_.select = [this](const std::string& path) { select(path); };
    // An empty path means the sidebar has no selection any more. The file the window was opened on
    // may still be current then, so the detail need not become empty.
    connect(sidebar_, &SidebarView::selectionChosen, this, [this](const QString& path) {
        if (path.isEmpty()) {
            selection_.reset();
            showCurrent();
        } else {
            select(path.toStdString());
        }
    });
    connect(sidebar_, &SidebarView::openChosen, this, [this](const QString& path) {
        select(path.toStdString());
        if (documentView_) documentView_->setFocus(Qt::ShortcutFocusReason);
    });
    connect(store_.get(), &RepoStore::docsChanged, this, &ContentView::documentsChanged);
    // Comes last because it uses the sidebar, the stack and the empty state. appeared_ is still
    // false, so the store is not told of an active path yet; startup does that.
    showCurrent();
}

ContentView::~ContentView() {
    // The registry holds a plain pointer to agent_, so it has to be taken out before this object
    // goes.
    WindowAgentRegistry::shared().remove(&agent_);
    // The document views go before the pane state they show.
    delete splitter_;
    // The view was a descendant of the splitter and has been deleted with it.
    documentView_ = nullptr;
}

// The selection counts only while the store lists it. Once a selected document leaves the store,
// the answer falls back to the file the window was opened on, or to nothing.
std::optional<std::string> ContentView::currentPath() const {
    if (std::optional<TarloDocRef> d = store_->doc(selection_)) return d->path;
    return navigated_;
}

// Going from A to B puts A on back_ and empties forward_; choosing the document already shown
// leaves both as they are.
void ContentView::select(const std::string& path) {
    std::optional<std::string> shown = currentPath();
    if (shown && *shown != path) {
        back_.push_back(*shown);
        forward_.clear();
    }
    selection_ = path;
    showCurrent();
}

namespace {

// The nearest entry at the end of from that the store still lists, taken off it; the entries
// passed over are dropped.
std::optional<std::string> takeListed(std::vector<std::string>& from, const RepoStore& store) {
    // With A, B, C in the list and C no longer in the store, C is dropped, B is returned and A
    // remains.
    while (!from.empty()) {
        std::string path = std::move(from.back());
        from.pop_back();
        if (store.doc(path)) return path;
    }
    return std::nullopt;
}

} // namespace

bool ContentView::goBack() {
    return stepThroughHistory(back_, forward_);
}

bool ContentView::goForward() {
    return stepThroughHistory(forward_, back_);
}

// Shows the nearest listed document of from; the one shown until then goes onto to.
bool ContentView::stepThroughHistory(std::vector<std::string>& from, std::vector<std::string>& to) {
    // When no entry is listed any more this returns false and keeps the shown document, though the
    // stale entries have already been dropped.
    std::optional<std::string> next = takeListed(from, *store_);
    if (!next) return false;
    if (std::optional<std::string> shown = currentPath()) to.push_back(*shown);
    // Set directly, not through select, which would add to back_ and clear forward_ in the middle
    // of a step.
    selection_ = *next;
    showCurrent();
    return true;
}

// A direction with no entries leaves its callback untouched. The callbacks hold a guarded pointer,
// so calling one after this view is gone does nothing.
void ContentView::fillHistory(ActiveFileViewer& viewer) {
    QPointer<ContentView> self(this);
    if (canGoBack())
        viewer.back = [self] {
            if (self) self->goBack();
        };
    if (canGoForward())
        viewer.forward = [self] {
            if (self) self->goForward();
        };
}

// Once per store: a pending reveal, else the opened file, else the document shown last, else the
// first document; then the store's first full scan.
void ContentView::startup() {
    // A reveal whose document is not listed yet blocks the choice of a first document;
    // documentsChanged takes it up once the store lists it.
    std::string key = workspaceKey(*store_);
    if (std::optional<std::string> revealed = PendingReveal::shared().takePath(key, *store_))
        select(*revealed);
    else if (!navigated_ && !PendingReveal::shared().hasPending(key))
        selectFirstDocumentIfNeeded();
    // Needed even when nothing was selected just now: a document shown by the constructor came
    // before appeared_ was set, so showCurrent did not report it.
    store_->setActiveDocPath(currentPath());
    // The mark is kept on the store, so showing the window again queues startup but does not scan
    // a second time.
    if (!store_->didStartup()) {
        store_->setDidStartup(true);
        store_->rescan();
    }
}

void ContentView::documentsChanged() {
    sidebar_->setSelection(currentPath());
    // Before the first showing, startup is still to come and makes the same choices itself.
    if (!appeared_) return;
    std::string key = workspaceKey(*store_);
    if (std::optional<std::string> revealed = PendingReveal::shared().takePath(key, *store_)) {
        select(*revealed);
        return;
    }
    if (navigated_ || PendingReveal::shared().hasPending(key)) return;
    // Put off until the event loop runs, so the selection does not change inside the store's own
    // signal. Several queued calls do no harm, as the function returns once something is selected.
    QTimer::singleShot(0, this, &ContentView::selectFirstDocumentIfNeeded);
}

namespace {

// Depth first through the nodes: the first one carrying a document.
const TarloDocRef* firstDocument(const std::vector<TarloTreeNode>& nodes) {
    // A node's own document comes before those of its children, and a folder's contents come
    // before its later siblings: a folder holding x.md followed by a.md gives x.md.
    for (const TarloTreeNode& n : nodes) {
        if (n.doc) return &*n.doc;
        if (n.children)
            if (const TarloDocRef* d = firstDocument(*n.children)) return d;
    }
    return nullptr;
}

} // namespace

void ContentView::selectFirstDocumentIfNeeded() {
    if (selection_) return;
    // The document this workspace showed last, while it is still one of its documents (the scan
    // cache may list a file deleted since).
    if (const std::optional<TarloProject>& record = store_->project(); record && record->shownPath) {
        // With the error code, a failing check counts as no file instead of throwing, and the
        // search goes on to the first listed document.
        std::error_code ec;
        if (std::optional<TarloDocRef> shown = store_->doc(record->shownPath);
            shown && std::filesystem::is_regular_file(shown->path, ec))
            return select(shown->path);
    }
    // Pinned documents come first, then the root groups in their order; when none holds a
    // document, nothing is selected and the empty state stays.
    const std::vector<RootGroup>& groups = store_->rootGroups();
    if (const TarloDocRef* d = firstDocument(store_->pinnedNodes(groups))) return select(d->path);
    for (const RootGroup& g : groups)
        if (const TarloDocRef* d = firstDocument(g.nodes)) return select(d->path);
}

// The detail follows the current path: a new view for a new path, the empty state for none.
void ContentView::showCurrent() {
    std::optional<std::string> path = currentPath();
    if (appeared_) store_->setActiveDocPath(path);
    // Staying on the same path keeps the existing view, so its state survives a repeated
    // selection. The store has been told of the path by then.
    if (documentView_ && path && documentView_->path() == *path) return;
    if (documentView_) {
        // deleteLater leaves the old view alive until control returns to the event loop, so it is
        // torn down now and the pointer cleared before a new one is built.
        documentView_->tearDown();
        documentView_->deleteLater();
        documentView_ = nullptr;
    }
    if (!path) {
        detail_->setCurrentWidget(empty_);
        sidebar_->setSelection(std::nullopt);
        emit currentPathChanged(QString());
        emit stateChanged();
        return;
    }
    // A new view per shown document; nothing of the previous one is kept.
    auto* view = new DocumentView(new DocumentSession(*path), undoGroup_, detail_);
    detail_->addWidget(view);
    detail_->setCurrentWidget(view);
    documentView_ = view;
    view->fillAgent(agent_);
    view->setTerminalSession(terminal_);
    QPointer<ContentView> self(this);
    // The scope is gathered each time it is asked for, not when the view is made, so it follows
    // folders and documents added since. If the window is gone an empty scope is returned.
    view->setPublishing({publisher_, [self]() -> AccountStore& { return self->accountStore(); }, network_,
                         [self] {
                             DocumentView::PublishScope scope;
                             if (!self) return scope;
                             // A workspace is named after its record, a folder without one after itself.
                             const RepoStore& store = *self->store_;
                             // Without a record the title is the last part of the first root:
                             // /srv/notes gives "notes". With no root either, the title is left
                             // unset.
                             scope.roots = store.normalizedScanRoots();
                             if (store.project())
                                 scope.title = store.project()->name;
                             else if (!scope.roots.empty())
                                 scope.title = std::filesystem::path(scope.roots.front()).filename().string();
                             scope.docs = store.docs();
                             for (const std::string& loose : store.looseFiles())
                                 scope.looseDocs.push_back(TarloDocRef::fromPath(loose));
                             scope.workspaceKey = workspaceKey(store);
                             return scope;
                         }});
    view->start();
    connect(view, &DocumentView::documentChanged, this, [this, view] {
        // A replaced view can still emit until it is deleted; the comparison keeps its document
        // from overwriting the agent's current one.
        if (view == documentView_) agent_.document = view->document();
    });
    connect(view, &DocumentView::viewModeChanged, this, &ContentView::stateChanged);
    connect(view, &DocumentView::commentModeChanged, this, &ContentView::stateChanged);
    connect(view, &DocumentView::paneChanged, this, &ContentView::stateChanged);
    // Sidebar and signals come last, so listeners that ask for the active document already find
    // the new view.
    sidebar_->setSelection(*path);
    emit currentPathChanged(QString::fromStdString(*path));
    emit stateChanged();
}

// The sidebar moved a document to the Trash: the window says so and offers to put it back.
void ContentView::trashed(const TrashedDocument& trashed, bool shown) {
    QString name = QString::fromStdString(std::filesystem::path(trashed.path).filename().string());
    QPointer<ContentView> self(this);
    // The closure copies the trash record, since Undo may be pressed long after the reference
    // passed in has ended.
    notice_->showNotice(QStringLiteral("Moved “%1” to the Trash.").arg(name),
                        {{"Undo", [self, trashed, name, shown] {
                              if (!self) return;
                              self->notice_->dismiss();
                              if (!self->store_->restoreFromTrash(trashed))
                                  return showAlert(
                                      self->window(), "Couldn’t put it back",
                                      QStringLiteral("“%1” could not be put back from the Trash: "
                                                     "it is no longer there, or another file took "
                                                     "its place.")
                                          .arg(name));
                              // Shown again once the store lists it again.
                              if (shown)
                                  PendingReveal::shared().add(workspaceKey(*self->store_), trashed.path);
                          }}});
}

bool ContentView::isSidebarVisible() const {
    // isVisible would also be false while the window itself is not shown; isHidden tells only
    // whether the sidebar was put away.
    return !sidebar_->isHidden();
}

void ContentView::toggleSidebar() {
    sidebar_->setVisible(sidebar_->isHidden());
    emit stateChanged();
}

ActiveProjectContext ContentView::activeProject() {
    QPointer<ContentView> self(this);
    // A document chosen from the menus takes the keyboard, so a new one is typed into at once.
    return {store_.get(), selection_, [self](const std::string& path) {
                if (!self) return;
                self->select(path);
                if (self->documentView_) self->documentView_->setFocus(Qt::OtherFocusReason);
            }};
}

// Nothing while the empty state is shown.
std::optional<ActiveDocument> ContentView::activeDocument() const {
    if (!documentView_) return std::nullopt;
    ActiveDocument d;
    documentView_->describe(d);
    return d;
}

std::optional<ActivePublish> ContentView::activePublish() const {
    if (!documentView_) return std::nullopt;
    return documentView_->activePublish();
}

void ContentView::setAccountStore(AccountStore* account) {
    // Null goes back to the shared store. Document views ask through accountStore on each call, so
    // a change also reaches a view already open.
    account_ = account;
}

AccountStore& ContentView::accountStore() const {
    return account_ ? *account_ : AccountStore::shared();
}

// Minimising sends spontaneous hide and show events; the window stays registered through them.
void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    // Looked up at each showing, when this view sits inside its top-level window, and set before
    // the agent is registered for others to find.
    agent_.window = window();
    WindowAgentRegistry::shared().add(&agent_);
    // From here on showCurrent reports the active path to the store and documentsChanged may
    // select documents.
    appeared_ = true;
    // Queued so that selecting and scanning start after the show event has been handled.
    QTimer::singleShot(0, this, &ContentView::startup);
    if (windowResolved_) return;
    windowResolved_ = true;
    // A new workspace asks for its first folder once, on its first showing.
    if (PendingFolderPrompt::shared().take(workspaceKey(*store_)))
        QTimer::singleShot(0, this, [this] {
            // The answer may arrive after the window is closed, so the store is held by a guarded
            // pointer; a cancelled chooser brings no folder and adds nothing.
            QPointer<RepoStore> store = store_.get();
            WorkspacePrompts::current().chooseFolderSheet(window(), kFirstFolderMessage,
                                                          [store](std::optional<std::string> folder) {
                                                              if (store && folder) store->addFolder(*folder);
                                                          });
        });
}

namespace {

// Web addresses and other non-file URLs are passed over, so a mixed drop yields just its local
// paths.
std::vector<std::string> localPaths(const QMimeData* mime) {
    std::vector<std::string> paths;
    if (!mime || !mime->hasUrls()) return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    return paths;
}

} // namespace

void ContentView::dragEnterEvent(QDragEnterEvent* event) {
    // Without acceptance here Qt would not deliver the drop, so a drag carrying no local path is
    // turned down from the start.
    if (!localPaths(event->mimeData()).empty()) event->acceptProposedAction();
}

void ContentView::dropEvent(QDropEvent* event) {
    std::vector<std::string> paths = localPaths(event->mimeData());
    if (paths.empty()) return;
    event->acceptProposedAction();
    dropPaths(paths);
}

void ContentView::dropPaths(const std::vector<std::string>& paths) {
    addURLsToWorkspace(
        paths, *store_, window(), [this](const std::string& path) { select(path); },
        [](const std::string& file) { WindowRegistry::shared().openDoc(QString::fromStdString(file)); });
}

void ContentView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    // Undoes the registration made in showEvent, and a later showing adds the agent again. The
    // destructor removes it once more, so the registry must accept an agent it no longer holds.
    WindowAgentRegistry::shared().remove(&agent_);
}

} // namespace tarlo
