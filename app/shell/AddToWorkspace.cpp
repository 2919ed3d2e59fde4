/*
 * Sorts a batch of paths into folders and documents and adds them to the workspace, asking first
 * about documents outside the watched folders. The questions go through
 * WorkspacePrompts::current(), which is either a replacement installed with set() or the built-in
 * dialogs. Folders are added before the documents are checked, so the check runs against a store
 * that already has them.
 */
#include "app/shell/AddToWorkspace.h"

#include "app/workspace/RepoStore.h"
#include "app/workspace/WorkspacePaths.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <sys/stat.h>

namespace tarlo {

namespace {

// Returns a reference to the static pointer, so set() can assign through it and current() can read
// it. Null means that no replacement is installed.
WorkspacePrompts*& override() {
    static WorkspacePrompts* prompts = nullptr;
    return prompts;
}

} // namespace

// One path gives the singular wording with the file's name in quotes; otherwise the count is
// shown, as in "3 files aren’t in a watched folder".
AddFolderAlert addFolderAlert(const std::vector<std::string>& outside) {
    AddFolderAlert a;
    a.title = "Add to Workspace";
    bool one = outside.size() == 1;
    a.text = one ? QString(u'\u201C') + QString::fromStdString(std::string(lastPathComponent(outside[0]))) +
                       QString::fromUtf8(
                           "\u201D isn\u2019t in a watched folder. Add its folder to the workspace, or just "
                           "this file?")
                 : QString::number(outside.size()) +
                       QString::fromUtf8(
                           " files aren\u2019t in a watched folder. Add their folders to the workspace, or "
                           "just these files?");
    a.addButton = one ? "Add Folder" : "Add Folders";
    a.filesButton = one ? "Just This File" : "Just These Files";
    return a;
}

AddFolderChoice WorkspacePrompts::addFolderOrFile(QWidget* parent, const std::vector<std::string>& outside) {
    AddFolderAlert a = addFolderAlert(outside);
    QMessageBox box(QMessageBox::NoIcon, a.title, a.title, QMessageBox::NoButton, parent);
    box.setInformativeText(a.text);
    QPushButton* add = box.addButton(a.addButton, QMessageBox::AcceptRole);
    QPushButton* files = box.addButton(a.filesButton, QMessageBox::ActionRole);
    box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(add);
    box.exec();
    // exec() blocks until the box closes. Whatever ends it other than these two buttons, Escape
    // included, counts as cancel.
    if (box.clickedButton() == add) return AddFolderChoice::addFolders;
    if (box.clickedButton() == files) return AddFolderChoice::justFiles;
    return AddFolderChoice::cancel;
}

// Returns at once and calls done later, when the panel finishes, so whatever done refers to must
// still exist then. A cancelled panel gives nullopt.
void WorkspacePrompts::chooseFolderSheet(QWidget* window, const QString& message,
                                         std::function<void(std::optional<std::string>)> done) {
    QFileDialog* panel = makeFolderPanel(window, message);
    panel->setWindowModality(Qt::WindowModal);
    QObject::connect(panel, &QFileDialog::finished, panel, [panel, done = std::move(done)](int result) {
        QStringList chosen = panel->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            done(chosen.front().toStdString());
        else
            done(std::nullopt);
        // Deletion is deferred because this runs inside the panel's own signal; deleting it here
        // would destroy the sender and this lambda while both are in use.
        panel->deleteLater();
    });
    panel->open();
}

WorkspacePrompts& WorkspacePrompts::current() {
    static WorkspacePrompts standard;
    return override() ? *override() : standard;
}

// Stores the pointer without taking ownership, so the object must outlive its use here. Passing
// null brings the built-in dialogs back.
void WorkspacePrompts::set(WorkspacePrompts* prompts) {
    override() = prompts;
}

QFileDialog* makeFolderPanel(QWidget* parent, const QString& message) {
    // A short title, as dialogs have on the Linux desktop; the sentence is its description.
    auto* panel = new QFileDialog(parent, "Add Folder");
    panel->setAccessibleDescription(message);
    panel->setFileMode(QFileDialog::Directory);
    panel->setOption(QFileDialog::ShowDirsOnly);
    panel->setLabelText(QFileDialog::Accept, "Add");
    return panel;
}

void addURLsToWorkspace(const std::vector<std::string>& paths, RepoStore& store, QWidget* parent,
                        const std::function<void(const std::string&)>& reveal,
                        const std::function<void(const std::string&)>& openFile) {
    std::vector<std::string> folders, files;
    for (const std::string& p : paths) {
        struct stat st {};
        // stat follows symbolic links, so a link to a folder is treated as a folder.
        if (::stat(p.c_str(), &st) != 0) continue; // gone: skipped without a word
        // A path that is neither a directory nor named like a document lands in neither list and
        // is dropped silently.
        if (S_ISDIR(st.st_mode))
            folders.push_back(p);
        else if (isDocumentFileName(lastPathComponent(p)))
            files.push_back(p);
    }
    for (const std::string& f : folders) store.addFolder(f);
    if (files.empty()) return;
    // Without a project nothing is asked or added for the files: each one is simply opened.
    if (!store.hasProject()) {
        for (const std::string& f : files) openFile(f);
        return;
    }
    std::vector<std::string> outside;
    for (const std::string& f : files)
        if (!store.isInScanRoot(f)) outside.push_back(f);
    // With every file already in a watched folder there is nothing to ask, and only the first is
    // revealed. In a mixed batch of two inside and one outside, the question covers just the one
    // outside.
    if (outside.empty()) return reveal(files.front());
    switch (WorkspacePrompts::current().addFolderOrFile(parent, outside)) {
    case AddFolderChoice::addFolders:
        // Adds the folder holding each file; two files from one folder pass the same path twice.
        // Nothing is revealed in this case.
        for (const std::string& f : outside) store.addFolder(parentPath(f));
        break;
    case AddFolderChoice::justFiles:
        for (const std::string& f : outside) store.addLooseFile(f);
        reveal(canonicalPath(outside.front()));
        break;
    // Cancelling affects only the files asked about; folders from the same batch have already been
    // added above.
    case AddFolderChoice::cancel: break;
    }
}

PendingFolderPrompt& PendingFolderPrompt::shared() {
    static PendingFolderPrompt prompt;
    return prompt;
}

} // namespace tarlo
