#pragma once
// The leading column of a workspace window: the flat list of pinned documents, workspace folders
// and loose files (rows from SidebarRows), a "+" that makes a new diagram, a filter field and a
// file-type menu at the foot; inline rename, context menus, drags of document paths and drops
// that move documents into a section's folder. The selection is the window's document path.

#include "app/navigation/GitRepo.h"
#include "app/navigation/SidebarRows.h"
#include "app/theme/ThemeEditorPopover.h"
#include "app/workspace/Trash.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QAction;
class QLabel;
class QLineEdit;
class QListView;
class QListWidget;
class QTimer;
class QMenu;
class QToolButton;

namespace tarlo {

class RepoStore;
class SidebarRowModel;

// What one row shows, worked out from the row and the store's marks.
struct SidebarRowLook {
    enum class Symbol { folder, tarloDocument, markdownDocument, star };
    std::string title;
    Symbol symbol = Symbol::folder;
    int depth = 0;
    std::optional<bool> isExpanded; // absent: no disclosure mark
    bool isPinned = false;
    std::optional<GitRepo::Info> repo;
    bool isUnseen = false;
    bool showsUnseenDot = false;
    bool isSelected = false;
    bool isTargeted = false; // a drag is over this row's section
    bool isEditing = false;  // the name field covers the title
    std::string help;        // the row's own help text (a workspace folder's path)
};

class SidebarView : public QWidget {
    Q_OBJECT
  public:
    explicit SidebarView(RepoStore& store, QWidget* parent = nullptr);
    ~SidebarView() override;

    // Items of the file context menu for a path, added where the row menus embed them.
    using FileMenuHook = std::function<void(QMenu& menu, const QString& path)>;
    void setFileContextMenu(FileMenuHook hook) { fileMenu_ = std::move(hook); }
    // Asks for a folder to add; done gets it, or nothing. Default: a folder chooser.
    using ChooseFolder =
        std::function<void(QWidget* parent, std::function<void(std::optional<std::string>)> done)>;
    void setChooseFolder(ChooseFolder choose) { chooseFolder_ = std::move(choose); }
    // Shows the alert of a failed action. Default: a message box.
    using ShowAlert = std::function<void(const QString& title, const QString& message)>;
    void setShowAlert(ShowAlert show) { showAlert_ = std::move(show); }
    // Told of each document the sidebar moved to the Trash (and whether it was the selected one),
    // which the window offers to put back.
    using Trashed = std::function<void(const TrashedDocument& trashed, bool wasSelected)>;
    void setOnTrashed(Trashed trashed) { onTrashed_ = std::move(trashed); }

    const std::optional<std::string>& selection() const { return selection_; }
    // The window's selection changed: the matching rows are highlighted.
    void setSelection(std::optional<std::string> path);

    // The rows on screen, in order.
    const std::vector<SidebarRow>& rows() const { return *rows_; }
    // The index of the row with this id, or -1.
    int rowIndex(const std::string& id) const;
    SidebarRowLook look(int row) const;

    QListView* list() const { return list_; }
    QLineEdit* filterField() const { return filter_; }
    QLineEdit* nameField() const { return nameField_; }
    QToolButton* newButton() const { return newButton_; }
    QToolButton* typeMenuButton() const { return typeButton_; }
    QLabel* scanningLabel() const { return scanning_; }
    // Under the names: the documents whose text holds what the filter says (names that match
    // already stand above); a click shows one. Filled a moment after the filter stops changing.
    QListWidget* textMatches() const { return textMatches_; }
    void searchText();
    // The text after the last row: "No matches", or the add-folder button's label; empty: none.
    QString trailingText() const;
    // What an empty folder's row says: "No diagrams found", or, when Markdown files there are
    // hidden, how many ("5 Markdown files hidden — Show"; a click on the row shows them).
    QString emptyFolderNote(int row) const;
    // The number of hidden Markdown files in an empty folder's row; 0 for any other row.
    int hiddenMarkdownCount(int row) const;
    const std::optional<std::string>& editingDocID() const { return editingDocID_; }
    const std::set<std::string>& collapsed() const { return collapsed_; }
    ThemeEditorPopover* themeEditor() const { return themeEditor_; }

    // The row's context menu; none for rows without one.
    std::unique_ptr<QMenu> contextMenu(int row);
    // Collapses or expands a section or folder.
    void toggle(const std::string& key);
    void newDiagram();
    void beginNameEdit(const std::string& path, bool asNew);
    void commitNameEdit();
    void cancelNameEdit();
    void moveToTrash(const TarloDocRef& doc);
    // Moves the documents named one per line in text into the row's folder; whether any moved.
    bool dropOnRow(int row, const QString& text);
    void setTargetedSection(std::optional<std::string> section);
    void addFolder();
    // Rebuilds the rows when their inputs changed; always repaints.
    void refresh();

    // The keys of a file list: F2 renames and Delete moves the selected document to the Trash;
    // Return opens the row with the keyboard (a document opens, a header folds). False for any
    // other key.
    bool handleKey(int key);

  signals:
    // The sidebar wrote the selection: a path, or an empty text for none.
    void selectionChosen(const QString& path);
    // Return on a document: it is to be shown and take the keyboard.
    void openChosen(const QString& path);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void choose(std::optional<std::string> path);
    void rowActivated(int row);
    void showThemeEditor(int row);
    void placeNameField();
    int nameFieldRow() const; // the row of the document being named, or -1
    void placeTrailing();
    void failed(const char* what, const std::string& path, const QString& message);
    void syncTypeMenu();
    void paintGlass();
    const std::optional<GitRepo::Info>& repoFor(const std::string& folder) const;
    std::vector<TarloTreeNode> pinnedNodes(const std::vector<RootGroup>& groups) const;

    RepoStore& store_;
    std::optional<std::string> selection_;
    std::set<std::string> collapsed_;
    SidebarRowsCache cache_;
    const std::vector<SidebarRow>* rows_ = &cache_.cachedRows;
    std::optional<std::string> editingDocID_;
    std::optional<std::string> newlyCreatedID_;
    std::optional<std::string> targetedSectionID_;
    bool hidingNameField_ = false;
    // The row list the model last showed: a rebuilt one resets the model.
    const SidebarRow* shownRowsData_ = nullptr;
    size_t shownRowsSize_ = 0;
    enum class Trailing { none, noMatches, addFolder } trailing_ = Trailing::none;
    // Hidden ".md" files below each empty folder row's path, counted at each refresh.
    std::map<std::string, int, std::less<>> hiddenMarkdown_;
    // Header rows read the repository once per rebuild and per change of a HEAD.
    mutable std::map<std::string, std::optional<GitRepo::Info>> repos_;

    QListView* list_;
    SidebarRowModel* model_;
    QLineEdit* filter_;
    QLineEdit* nameField_;
    QToolButton* newButton_;
    QToolButton* typeButton_;
    QLabel* scanning_;
    QLabel* textMatchesTitle_;
    QListWidget* textMatches_;
    QTimer* textSearch_;
    QAction* glass_ = nullptr;
    QPointer<QWidget> trailingWidget_;
    QPointer<ThemeEditorPopover> themeEditor_;
    FileMenuHook fileMenu_;
    ChooseFolder chooseFolder_;
    ShowAlert showAlert_;
    Trashed onTrashed_;

    friend class SidebarListView;
};

} // namespace tarlo
