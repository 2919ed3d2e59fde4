#pragma once
// The root view of a document window: the sidebar beside the shown document, the window's
// remote-control agent, and the selection that switches documents.

#include "app/shell/FocusedValues.h"
#include "app/shell/WindowAgent.h"

#include <QWidget>

#include <memory>
#include <optional>
#include <string>

class QNetworkAccessManager;
class QSplitter;
class QUndoGroup;
class QStackedWidget;

namespace tarlo {

class AccountStore;
class DocumentView;
class PublishController;
class FolderStoreStandIn;
class SidebarStandIn;
class TerminalSession;

class ContentView : public QWidget {
    Q_OBJECT
  public:
    ContentView(std::unique_ptr<FolderStoreStandIn> store, std::optional<std::string> initialFile,
                bool startSidebarCollapsed, QUndoGroup* undoGroup, QWidget* parent = nullptr);
    ~ContentView() override;

    // The shown document's path, or nothing.
    std::optional<std::string> currentPath() const;
    DocumentView* documentView() const { return documentView_; }
    const FolderStoreStandIn& store() const { return *store_; }
    WindowAgent& agent() { return agent_; }
    // The window's side pane: open or not, its tab and its terminal.
    TerminalSession* terminalSession() const { return terminal_; }

    // Shows the document at path (listed in the store or not); the same path keeps its view.
    void select(const std::string& path);

    bool isSidebarVisible() const;
    void toggleSidebar();

    std::optional<ActiveDocument> activeDocument() const;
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

  private:
    std::unique_ptr<FolderStoreStandIn> store_;
    QUndoGroup* undoGroup_;
    WindowAgent agent_;
    QSplitter* splitter_;
    SidebarStandIn* sidebar_;
    QStackedWidget* detail_;
    QWidget* empty_;
    DocumentView* documentView_ = nullptr;
    TerminalSession* terminal_;
    PublishController* publisher_;
    QNetworkAccessManager* network_;
    AccountStore* account_ = nullptr;
};

} // namespace tarlo
