#pragma once
// The root view of a document window: the sidebar beside the shown document, the window's
// remote-control agent, and the selection that switches documents. On first showing it selects
// a document another part asked to reveal, else the opened file, else the first document, and
// starts the store's first scan; each new document list may reveal or select again.

#include "app/shell/FocusedValues.h"
#include "app/shell/WindowAgent.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>
#include <vector>

class QNetworkAccessManager;
class QSplitter;
class QUndoGroup;
class QStackedWidget;

namespace tarlo {

class AccountStore;
class DocumentView;
class PublishController;
class EmptyStateView;
class NoticeBar;
struct TrashedDocument;
class RepoStore;
class SidebarView;
class TerminalSession;

class ContentView : public QWidget {
    Q_OBJECT
  public:
    // The view owns the store.
    ContentView(std::unique_ptr<RepoStore> store, std::optional<std::string> initialFile,
                bool startSidebarCollapsed, QUndoGroup* undoGroup, QWidget* parent = nullptr);
    ~ContentView() override;

    // The shown document's path: the selection when the store lists it, else the opened file;
    // nothing when neither.
    std::optional<std::string> currentPath() const;
    DocumentView* documentView() const { return documentView_; }
    // The detail while no document is shown.
    EmptyStateView* emptyState() const { return empty_; }
    SidebarView* sidebar() const { return sidebar_; }
    // The window's strip for what the sidebar did ("Moved … to the Trash", with Undo).
    NoticeBar* noticeBar() const { return notice_; }
    RepoStore& store() const { return *store_; }
    WindowAgent& agent() { return agent_; }
    // The window's side pane: open or not, its tab and its terminal.
    TerminalSession* terminalSession() const { return terminal_; }
    const std::optional<std::string>& selection() const { return selection_; }

    // Selects the document at path; the same current path keeps its view. The document shown
    // until then goes into the window's history.
    void select(const std::string& path);
    // The documents shown before (back) and after it (forward), as a browser's history: each
    // shows the nearest one that is still a document of the store; false when there is none.
    bool canGoBack() const { return !back_.empty(); }
    bool canGoForward() const { return !forward_.empty(); }
    bool goBack();
    bool goForward();
    // The history items a window's menus show.
    void fillHistory(ActiveFileViewer& viewer);
    // Paths dropped on the window (local files and folders): see addURLsToWorkspace.
    void dropPaths(const std::vector<std::string>& paths);

    bool isSidebarVisible() const;
    void toggleSidebar();

    std::optional<ActiveDocument> activeDocument() const;
    ActiveProjectContext activeProject();
    std::optional<ActivePublish> activePublish() const;

    // The window's publishing state.
    PublishController* publisher() const { return publisher_; }
    // The account publishes go out under; the app's own unless one is given.
    void setAccountStore(AccountStore* account);
    AccountStore& accountStore() const;

  signals:
    // The shown document changed (or the sidebar): menus recompute their states.
    void stateChanged();
    void currentPathChanged(const QString& path);

  protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

  private:
    void startup();
    void documentsChanged();
    void selectFirstDocumentIfNeeded();
    void showCurrent();
    void trashed(const TrashedDocument& trashed, bool wasShown);
    bool stepThroughHistory(std::vector<std::string>& from, std::vector<std::string>& to);

    std::unique_ptr<RepoStore> store_;
    std::optional<std::string> selection_;
    std::optional<std::string> navigated_;
    std::vector<std::string> back_, forward_;
    bool appeared_ = false;
    bool windowResolved_ = false;
    QUndoGroup* undoGroup_;
    WindowAgent agent_;
    NoticeBar* notice_;
    QSplitter* splitter_;
    SidebarView* sidebar_;
    QStackedWidget* detail_;
    EmptyStateView* empty_;
    DocumentView* documentView_ = nullptr;
    TerminalSession* terminal_;
    PublishController* publisher_;
    QNetworkAccessManager* network_;
    AccountStore* account_ = nullptr;
};

} // namespace tarlo
