/*
 * Builds the launcher window and the set of callbacks through which its view opens workspaces,
 * links and the installer. The window deletes itself on close, and view_ goes with it as its
 * child.
 */
#include "app/shell/LauncherWindow.h"

#include "app/navigation/LauncherView.h"
#include "app/navigation/OnboardingController.h"
#include "app/publish/AccountStore.h"
#include "app/publish/PublishConfig.h"
#include "app/shell/AddToWorkspace.h"
#include "app/shell/CLIInstallPrompt.h"
#include "app/shell/Links.h"
#include "app/shell/MenuModel.h"
#include "app/shell/Notices.h"
#include "app/shell/WindowRegistry.h"
#include "app/shell/WorkspaceWindow.h"

namespace tarlo {

void openNewWorkspaceWindow(const std::string& projectID) {
    // Recorded before the window opens, so the request for a first folder is already waiting when
    // it is first shown.
    PendingFolderPrompt::shared().insert(projectID);
    WindowRegistry::shared().openWorkspace(projectID);
}

LauncherServices appLauncherServices() {
    LauncherServices services;
    services.openWorkspace = [](const std::string& id) { WindowRegistry::shared().openWorkspace(id); };
    services.openNewWorkspace = openNewWorkspaceWindow;
    services.installCLI = installWithAdminPrompt;
    services.openURL = openExternalLink;
    services.alert = showAlert;
    services.docsURL = docsURL();
    services.feedbackURL = feedbackURL();
    services.skillsRepository = skillsRepository();
    return services;
}

LauncherWindow::LauncherWindow(QWidget* parent) : QMainWindow(parent) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle("Tarlo");
    alertFailedAppSignIns(); // the account row's sign-in says why it failed
    // A null source leaves the items that need a workspace or a document disabled.
    MenuModel::install(this, nullptr);
    view_ = new ProjectLauncherView(sharedProjectLibrary(), OnboardingController::shared(),
                                    AccountStore::shared(), appLauncherServices(), this);
    setCentralWidget(view_);
    // Taken after the menu bar and the view are in place, since the hint is worked out from them.
    setMinimumSize(minimumSizeHint());
    resize(580, 580);
}

} // namespace tarlo
