#include "app/shell/WindowRegistry.h"

#include "app/cli/AppFlags.h"
#include "app/devtools/LayoutTunerPanel.h"
#include "app/shell/AcknowledgementsWindow.h"
#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/ExternalOpenCoordinator.h"
#include "app/shell/LauncherWindow.h"
#include "app/shell/NodeGalleryWindow.h"
#include "app/shell/PendingReveal.h"
#include "app/shell/WindowPlacement.h"
#include "app/shell/WorkspaceWindow.h"
#include "app/workspace/ProjectLibrary.h"
#include "app/workspace/RepoStore.h"
#include "app/workspace/WorkspacePaths.h"
#include "app/workspace/WorkspaceSession.h"
#include "engine/Tarlo.h"
#include "engine/text/Text.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QShortcut>

#include <algorithm>

namespace tarlo {

void bringToFront(QWidget* window) {
    if (!window->isVisible()) placeOnScreen(window);
    if (window->isMinimized()) window->showNormal();
    window->show();
    window->raise();
    window->activateWindow();
}

namespace {

// Escape and the desktop's close keys (Ctrl+W among them) close a utility window; a key its
// menus already bind (Close Window) is left to them.
void closeOnStandardKeys(QWidget* window) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(QKeySequence::Cancel);
    keys += QKeySequence::keyBindings(QKeySequence::Close);
    keys += QKeySequence(Qt::CTRL | Qt::Key_W);
    QList<QKeySequence> unique;
    for (const QAction* action : window->findChildren<QAction*>()) unique += action->shortcuts();
    qsizetype bound = unique.size();
    for (const QKeySequence& key : keys)
        if (!key.isEmpty() && !unique.contains(key)) unique << key;
    unique.remove(0, bound);
    for (const QKeySequence& key : unique) {
        auto* shortcut = new QShortcut(key, window);
        QObject::connect(shortcut, &QShortcut::activated, window, &QWidget::close);
    }
}

} // namespace

WindowRegistry& WindowRegistry::shared() {
    static WindowRegistry* registry = new WindowRegistry; // lives as long as the application
    return *registry;
}

WindowRegistry::WindowRegistry() {
    connect(&ExternalOpenCoordinator::shared(), &ExternalOpenCoordinator::pendingChanged, this,
            &WindowRegistry::drainExternalOpens, Qt::QueuedConnection);
}

QMainWindow* WindowRegistry::openLauncher() {
    if (!launcher_) launcher_ = new LauncherWindow;
    bringToFront(launcher_);
    return launcher_;
}

QMainWindow* WindowRegistry::openAcknowledgements() {
    if (!acknowledgements_) {
        acknowledgements_ = new AcknowledgementsWindow;
        closeOnStandardKeys(acknowledgements_);
    }
    bringToFront(acknowledgements_);
    return acknowledgements_;
}

QWidget* WindowRegistry::openLayoutTuner() {
    if (!tuner_) {
        tuner_ = new LayoutTunerPanel(&sharedLayoutTuner());
        tuner_->setAttribute(Qt::WA_DeleteOnClose);
        tuner_->setWindowTitle("Layout Tuning");
        tuner_->resize(310, 680);
        closeOnStandardKeys(tuner_);
    }
    bringToFront(tuner_);
    return tuner_;
}

QMainWindow* WindowRegistry::openNodeGallery() {
    if (!gallery_) {
        gallery_ = new NodeGalleryWindow;
        closeOnStandardKeys(gallery_);
    }
    bringToFront(gallery_);
    return gallery_;
}

namespace {

// A path with symbolic links resolved and dot components removed; a missing file keeps its
// cleaned absolute path.
QString canonicalPath(const QString& path) {
    QString absolute = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    QString canonical = QFileInfo(absolute).canonicalFilePath();
    return canonical.isEmpty() ? absolute : canonical;
}

// The first shown (or minimised) window whose document is path.
QWidget* windowShowing(const QString& path) {
    QString wanted = canonicalPath(path);
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->isWindow() || !(w->isVisible() || w->isMinimized()) || w->windowFilePath().isEmpty())
            continue;
        if (canonicalPath(w->windowFilePath()) == wanted) return w;
    }
    return nullptr;
}

} // namespace

QMainWindow* WindowRegistry::openWorkspace(const std::string& projectID) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* ws = qobject_cast<WorkspaceWindow*>(w);
            ws && ws->projectID() == projectID && ws->isVisible()) {
            bringToFront(ws);
            return ws;
        }
    auto* window = new WorkspaceWindow(projectID, sharedProjectLibrary());
    bringToFront(window);
    return window;
}

void WindowRegistry::restoreWorkspaces() {
    if (isTesting() || isRunningForPreviews()) return;
    std::vector<std::string> ids = WorkspaceSession::shared().idsToRestore(sharedProjectLibrary().projects());
    for (const std::string& id : ids) openWorkspace(id);
    if (!ids.empty() && launcher_) launcher_->close();
}

DocWindow* WindowRegistry::openDoc(const QString& given) {
    QString path = QDir::cleanPath(QDir::current().absoluteFilePath(given));
    if (auto* doc = qobject_cast<DocWindow*>(windowShowing(path))) {
        bringToFront(doc);
        return doc;
    }
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* doc = qobject_cast<DocWindow*>(w); doc && doc->openedPath() == path) {
            // A window opened on this file that has since switched to another document shows it
            // again, rather than coming forward on the other one.
            if (!QFileInfo(path).isDir() && doc->content()->currentPath() != path.toStdString())
                doc->content()->select(path.toStdString());
            bringToFront(doc);
            return doc;
        }
    auto* doc = new DocWindow(path);
    bringToFront(doc);
    return doc;
}

bool WindowRegistry::bringDocumentWindowToFront(const QString& path) {
    QWidget* w = windowShowing(path);
    if (!w) return false;
    bringToFront(w);
    return true;
}

QMainWindow* WindowRegistry::openFromOutside(const QString& given) {
    QString path = canonicalPath(given);
    QFileInfo info(path);
    bool folder = info.isDir();
    // What is no folder and no document (or is gone) has its own window say what it is.
    if (!folder && (!info.isFile() || !isDocumentFileName(info.fileName().toStdString())))
        return openDoc(given);
    std::string canonical = path.toStdString();
    ProjectLibrary& library = sharedProjectLibrary();
    std::optional<TarloProject> project;
    if (folder) {
        // A folder is its own workspace, not part of a larger one that happens to hold it.
        for (const TarloProject& p : library.projects())
            if (std::any_of(p.folders.begin(), p.folders.end(),
                            [&](const std::string& f) { return tarlo::canonicalPath(f) == canonical; })) {
                project = p;
                break;
            }
    } else {
        project = library.projectContaining(canonical);
        if (!project) project = library.projectListing(canonical);
    }
    if (folder && !project)
        project = library.createProject(library.uniqueProjectName(std::string(lastPathComponent(canonical))),
                                        {canonical});
    // A document no workspace holds is remembered as itself, by its own name in Open Recent and
    // the launcher: its folder (the home folder, say) is never scanned or watched on its account.
    if (!project) {
        TarloProject loose =
            TarloProject::make(library.uniqueProjectName(std::string(lastPathComponent(canonical))), {});
        loose.looseFiles = {canonical};
        library.save(loose);
        project = loose;
    }
    WorkspaceWindow* open = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* ws = qobject_cast<WorkspaceWindow*>(w);
            ws && ws->projectID() == project->id && ws->isVisible())
            open = ws;
    // A plain Markdown document asked for by name is listed, whatever the workspace showed so far.
    bool markdown = !folder && !endsWith(lowercased(canonical), std::string(Tarlo::documentExtension));
    if (markdown && !project->showMarkdown) {
        if (open && open->content()) {
            open->content()->store().setShowMarkdown(true);
        } else {
            project->showMarkdown = true;
            library.save(*project);
        }
    }
    if (!folder) PendingReveal::shared().add(project->id, canonical);
    QMainWindow* window = openWorkspace(project->id);
    // A window that was already open takes the document now if it lists it; else its next scan
    // finds it.
    if (open && open->content() && !folder) {
        ContentView* content = open->content();
        if (std::optional<std::string> listed =
                PendingReveal::shared().takePath(project->id, content->store()))
            content->select(*listed);
        else
            content->store().rescan();
    }
    return window;
}

void WindowRegistry::drainExternalOpens() {
    QStringList paths = ExternalOpenCoordinator::shared().take();
    for (const QString& path : paths) openFromOutside(path);
}

QList<QMainWindow*> WindowRegistry::windows() const {
    QList<QMainWindow*> out;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<QMainWindow*>(w); m && m->isVisible()) out << m;
    return out;
}

} // namespace tarlo
