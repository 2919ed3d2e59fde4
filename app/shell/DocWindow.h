#pragma once
// A "doc" window: a document or folder opened from outside a workspace, 1000 x 720. It shows a
// ContentView over a store of the folder alone; its window file path is the shown document.

#include "app/shell/FocusedValues.h"

#include <QMainWindow>

class QUndoGroup;

namespace tarlo {

class ContentView;
class DocumentToolbar;

class DocWindow : public QMainWindow, public FocusedValuesSource {
    Q_OBJECT
  public:
    // path: the file or folder the window was opened on (a missing path counts as a file).
    explicit DocWindow(const QString& path, QWidget* parent = nullptr);

    // The path the window was opened on.
    const QString& openedPath() const { return openedPath_; }
    ContentView* content() const { return content_; }
    QUndoGroup* undoGroup() const { return undoGroup_; }
    DocumentToolbar* toolbar() const { return toolbar_; }

    std::optional<ActiveDocument> activeDocument() const override;
    std::optional<ActiveFileViewer> activeFileViewer() const override;
    std::optional<ActiveProjectContext> activeProject() const override;
    std::optional<ActivePublish> activePublish() const override;

  private:
    QString openedPath_;
    QUndoGroup* undoGroup_;
    ContentView* content_;
    DocumentToolbar* toolbar_;
};

// The navigation bar (the document switcher and the document toolbar) and the menus of a window
// showing a root view; returns the document toolbar.
DocumentToolbar* installDocumentBars(QMainWindow* window, ContentView* content);

} // namespace tarlo
