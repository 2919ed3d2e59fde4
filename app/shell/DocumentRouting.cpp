#include "app/shell/DocumentRouting.h"

#include "app/shell/ContentView.h"
#include "app/shell/DocWindow.h"
#include "app/shell/Notices.h"
#include "app/shell/PendingReveal.h"
#include "app/shell/WindowAgent.h"
#include "app/shell/WindowRegistry.h"
#include "app/shell/WorkspaceWindow.h"
#include "app/workspace/GitRoot.h"
#include "app/workspace/ProjectLibrary.h"
#include "app/workspace/RepoStore.h"
#include "app/workspace/WorkspacePaths.h"

#include <QApplication>

#include <filesystem>

namespace tarlo {

namespace {

std::string workspaceName(const RepoStore& store) {
    return store.project() ? store.project()->name : "workspace";
}

// Whether one of the store's loose documents lies in the file's folder.
bool besideLooseDocument(const RepoStore& store, const std::string& canonical) {
    std::string folder = parentPath(canonical);
    for (const std::string& loose : store.looseFiles())
        if (parentPath(canonicalPath(loose)) == folder) return true;
    return false;
}

// Shows the file in the owner's window: at once when its store lists it, else once a scan does.
DocumentRoute showIn(WindowAgent& owner, const std::string& canonical, DocumentRoute::Where where) {
    RepoStore& store = *owner.store;
    DocumentRoute route{where, false, {}, canonical, workspaceName(store), owner.token};
    std::optional<TarloDocRef> doc = store.doc(canonical);
    // A plain Markdown document asked for by name is listed, whatever the sidebar showed so far.
    if (doc && doc->kind == DocKind::markdown && !store.showMarkdown()) store.setShowMarkdown(true);
    if (doc && owner.select) {
        owner.select(doc->path);
        route.shown = true;
        route.name = doc->name;
        route.path = doc->path;
    } else {
        PendingReveal::shared().add(workspaceKey(store), canonical);
        store.rescan();
    }
    if (where == DocumentRoute::Where::otherWindow && owner.window) bringToFront(owner.window);
    return route;
}

} // namespace

WindowAgent* agentOfWindow(const QWidget* widget) {
    if (!widget) return nullptr;
    const QWidget* window = widget->window();
    for (WindowAgent* agent : WindowAgentRegistry::shared().agents())
        if (agent->window == window) return agent;
    return nullptr;
}

std::optional<std::string> looseSibling(const WindowAgent& agent, const std::string& stem) {
    if (!agent.store || stem.empty() || stem.find('/') != std::string::npos) return std::nullopt;
    for (const std::string& loose : agent.store->looseFiles())
        for (const char* suffix : {".tarlo.md", ".md"}) {
            std::string path = parentPath(canonicalPath(loose)) + "/" + stem + suffix;
            std::error_code ec;
            if (std::filesystem::is_regular_file(path, ec)) return canonicalPath(path);
        }
    return std::nullopt;
}

DocumentRoute routeDocument(const std::string& canonical, WindowAgent* from, OutsideDocument outside) {
    // This window: its folders or loose files hold the file, or it lies beside a loose document
    // of it, which it then joins.
    if (from && from->store) {
        RepoStore& store = *from->store;
        if (!store.isInScanRoot(canonical) && besideLooseDocument(store, canonical))
            store.addLooseFile(canonical);
        if (store.isInScanRoot(canonical)) return showIn(*from, canonical, DocumentRoute::Where::here);
    }
    for (WindowAgent* other : WindowAgentRegistry::shared().agents())
        if (other != from && other->store && other->store->isInScanRoot(canonical))
            return showIn(*other, canonical, DocumentRoute::Where::otherWindow);
    // No open window holds it: the library's workspace that does, shown once its scan lists it.
    ProjectLibrary& library = sharedProjectLibrary();
    std::optional<TarloProject> project = library.projectContaining(canonical);
    if (!project && outside == OutsideDocument::newWorkspace) {
        std::string root = canonicalPath(gitRootFolder(canonical));
        project =
            library.createProject(library.uniqueProjectName(std::string(lastPathComponent(root))), {root});
    }
    if (project) {
        PendingReveal::shared().add(project->id, canonical);
        WindowRegistry::shared().openWorkspace(project->id);
        return {DocumentRoute::Where::workspaceOpened, false, {}, canonical, project->name, {}};
    }
    DocWindow* window = WindowRegistry::shared().openDoc(QString::fromStdString(canonical));
    window->content()->noticeBar()->showNotice(
        QStringLiteral("“%1” is in no workspace: it is shown here on its own, with the documents beside it.")
            .arg(QString::fromStdString(std::string(lastPathComponent(canonical)))));
    return {DocumentRoute::Where::outside, true, TarloDocRef::fromPath(canonical).name, canonical, {}, {}};
}

} // namespace tarlo
