#pragma once
// The launcher window, 580 x 580 and never smaller than its content: the workspaces, the links,
// the command-line warning, the account, and the welcome over it while it is presented.

#include <QMainWindow>

#include <string>

namespace tarlo {

struct LauncherServices;
class ProjectLauncherView;

// The launcher's and the welcome's reach into the app: workspace windows, the installer, links.
LauncherServices appLauncherServices();

// Opens the window of a workspace just created; it asks for its first folder when first shown.
void openNewWorkspaceWindow(const std::string& projectID);

class LauncherWindow : public QMainWindow {
    Q_OBJECT
  public:
    explicit LauncherWindow(QWidget* parent = nullptr);
    ProjectLauncherView* view() const { return view_; }

  private:
    ProjectLauncherView* view_;
};

} // namespace tarlo
