#pragma once
// How folders and files the user hands a window reach its workspace: dropped or opened paths
// are sorted into folders (added) and Markdown files (selected when inside, else the user is
// asked whether to add their folders or just the files); the folder chooser; and the first-folder
// prompt a new workspace shows once. The questions go through an interface tests answer.

#include <QString>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

class QFileDialog;
class QWidget;

namespace tarlo {

class RepoStore;

enum class AddFolderChoice { addFolders, justFiles, cancel };

// The alert's texts for the files outside every workspace folder (at least one).
struct AddFolderAlert {
    QString title, text, addButton, filesButton;
};
AddFolderAlert addFolderAlert(const std::vector<std::string>& outsideFiles);

// Where the flows ask the user; the default shows a modal alert and a window-modal chooser.
class WorkspacePrompts {
  public:
    virtual ~WorkspacePrompts() = default;
    virtual AddFolderChoice addFolderOrFile(QWidget* parent, const std::vector<std::string>& outsideFiles);
    // Shows the folder chooser as a sheet on window; done gets the chosen folder, or nothing.
    virtual void chooseFolderSheet(QWidget* window, const QString& message,
                                   std::function<void(std::optional<std::string>)> done);

    static WorkspacePrompts& current();
    // Tests put their own in place (null: the default again).
    static void set(WorkspacePrompts* prompts);
};

// A folder chooser titled "Add Folder": one folder, may create folders, "Add" as its prompt;
// message describes it.
QFileDialog* makeFolderPanel(QWidget* parent, const QString& message);

// Dropped paths: folders are added; Markdown files inside the workspace reveal the first one,
// outside ones are asked about; a store without a record opens each file in a window instead.
void addURLsToWorkspace(const std::vector<std::string>& paths, RepoStore& store, QWidget* parent,
                        const std::function<void(const std::string&)>& reveal,
                        const std::function<void(const std::string&)>& openFile);

// The workspaces that must still ask for their first folder, each once.
class PendingFolderPrompt {
  public:
    static PendingFolderPrompt& shared();
    void insert(const std::string& key) { keys_.insert(key); }
    // Whether the key was waiting; it is not any more.
    bool take(const std::string& key) { return keys_.erase(key) > 0; }

  private:
    std::set<std::string> keys_;
};

inline constexpr const char* kFirstFolderMessage =
    "Choose a folder of Markdown and Tarlo files for this workspace.";
inline constexpr const char* kAddFolderMessage = "Choose a folder to add to this workspace.";

} // namespace tarlo
