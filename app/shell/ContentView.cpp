#include "app/shell/ContentView.h"

#include "app/document/DocumentSession.h"
#include "app/editors/TerminalSession.h"
#include "app/publish/AccountStore.h"
#include "app/publish/PublishController.h"
#include "app/shell/DocumentView.h"
#include "app/shell/FolderStoreStandIn.h"
#include "app/shell/Notices.h"
#include "app/shell/SidebarStandIn.h"
#include "engine/text/Text.h"

#include <QLabel>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QShowEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <filesystem>

namespace tarlo {

ContentView::ContentView(std::unique_ptr<FolderStoreStandIn> store, std::optional<std::string> initialFile,
                         bool startSidebarCollapsed, QUndoGroup* undoGroup, QWidget* parent)
    : QWidget(parent), store_(std::move(store)), undoGroup_(undoGroup), terminal_(new TerminalSession(this)),
      publisher_(new PublishController(this)), network_(new QNetworkAccessManager(this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    sidebar_ = new SidebarStandIn(*store_, splitter_);
    detail_ = new QStackedWidget(splitter_);
    empty_ = new QLabel(QString::fromStdString("No Markdown documents in " + store_->folder()), detail_);
    static_cast<QLabel*>(empty_)->setAlignment(Qt::AlignCenter);
    detail_->addWidget(empty_);
    splitter_->addWidget(sidebar_);
    splitter_->addWidget(detail_);
    splitter_->setStretchFactor(1, 1);
    splitter_->setSizes({220, 780});
    layout->addWidget(splitter_);
    sidebar_->setVisible(!startSidebarCollapsed);

    agent_.store = store_.get();
    agent_.select = [this](const std::string& path) { select(path); };
    connect(sidebar_, &SidebarStandIn::documentChosen, this, &ContentView::select);

    if (initialFile) {
        select(*initialFile);
    } else if (!store_->documents().empty()) {
        select(store_->documents().front().path);
    } else {
        sidebar_->reload({});
    }
}

ContentView::~ContentView() {
    WindowAgentRegistry::shared().remove(&agent_);
    // The document views go before the pane state they show.
    delete splitter_;
    documentView_ = nullptr;
}

std::optional<std::string> ContentView::currentPath() const {
    if (!documentView_) return std::nullopt;
    return documentView_->path();
}

void ContentView::select(const std::string& path) {
    if (documentView_ && documentView_->path() == path) return;
    // A new view per shown document; nothing of the previous one is kept.
    auto* view = new DocumentView(new DocumentSession(path), undoGroup_, detail_);
    detail_->addWidget(view);
    detail_->setCurrentWidget(view);
    if (documentView_) {
        documentView_->tearDown();
        documentView_->deleteLater();
    }
    documentView_ = view;
    view->fillAgent(agent_);
    view->setTerminalSession(terminal_);
    QPointer<ContentView> self(this);
    view->setPublishing({publisher_, [self]() -> AccountStore& { return self->accountStore(); }, network_,
                         [self] {
                             DocumentView::PublishScope scope;
                             if (!self) return scope;
                             // A folder without a workspace record: named and keyed by the folder.
                             std::error_code error;
                             std::filesystem::path root =
                                 std::filesystem::weakly_canonical(self->store_->folder(), error);
                             if (error) root = self->store_->folder();
                             scope.title = root.filename().string();
                             scope.roots = {root.string()};
                             for (const StoreDocument& d : self->store_->documents())
                                 scope.docs.push_back(TarloDocRef::fromPath(d.path));
                             scope.workspaceKey = workspaceKey(std::nullopt, scope.roots);
                             return scope;
                         }});
    view->start();
    connect(view, &DocumentView::documentChanged, this, [this, view] {
        if (view == documentView_) agent_.document = view->document();
    });
    connect(view, &DocumentView::viewModeChanged, this, &ContentView::stateChanged);
    connect(view, &DocumentView::commentModeChanged, this, &ContentView::stateChanged);
    connect(view, &DocumentView::paneChanged, this, &ContentView::stateChanged);
    sidebar_->reload(path);
    emit currentPathChanged(QString::fromStdString(path));
    emit stateChanged();
}

bool ContentView::isSidebarVisible() const {
    return !sidebar_->isHidden();
}

void ContentView::toggleSidebar() {
    sidebar_->setVisible(sidebar_->isHidden());
    emit stateChanged();
}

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
    account_ = account;
}

AccountStore& ContentView::accountStore() const {
    return account_ ? *account_ : AccountStore::shared();
}

// Minimising sends spontaneous hide and show events; the window stays registered through them.
void ContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    agent_.window = window();
    WindowAgentRegistry::shared().add(&agent_);
}

void ContentView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    WindowAgentRegistry::shared().remove(&agent_);
}

} // namespace tarlo
