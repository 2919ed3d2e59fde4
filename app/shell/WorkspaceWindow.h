#pragma once
// A workspace window: the window of one workspace record, found by id in the process's library.
// Opening it marks the workspace opened, registers it among the open workspaces and shows the
// root view over the workspace's store; an unknown id shows "Project not found". It opens where
// and as the workspace's window was last left. Closing saves the record at once and, unless the
// app is quitting, forgets the workspace as open.

#include "app/shell/FocusedValues.h"
#include "app/shell/WindowMemory.h"

#include <QMainWindow>

#include <string>

class QUndoGroup;

namespace tarlo {

class ContentView;
class ProjectLibrary;

// The library of workspace records every window of this process shares.
ProjectLibrary& sharedProjectLibrary();
// That library once something has made it, else null: menus list it without making it.
ProjectLibrary* existingProjectLibrary();

class WorkspaceWindow : public QMainWindow, public FocusedValuesSource {
    Q_OBJECT
  public:
    WorkspaceWindow(std::string projectID, ProjectLibrary& library, QWidget* parent = nullptr);

    const std::string& projectID() const { return projectID_; }
    // The root view; null while the record is missing.
    ContentView* content() const { return content_; }
    bool missing() const { return content_ == nullptr; }
    // Undo and redo of the document shown.
    QUndoGroup* undoGroup() const { return undoGroup_; }

    // Place, size, maximised state and open panes as they stand now.
    WindowLayout layoutNow() const;
    // Stores layoutNow for the workspace's next window (on closing and on quitting).
    void rememberLayout();

    std::optional<ActiveDocument> activeDocument() const override;
    std::optional<ActiveFileViewer> activeFileViewer() const override;
    std::optional<ActiveProjectContext> activeProject() const override;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void showNotFound();
    void refreshTitle();
    void restoreLayout();

    std::string projectID_;
    QString workspaceName_;
    QUndoGroup* undoGroup_;
    ContentView* content_ = nullptr;
    bool gone_ = false;
};

} // namespace tarlo
