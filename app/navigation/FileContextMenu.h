#pragma once
// The items that hand a file or folder to other applications: open it with its default
// application, with any that can open it, and show it in the file manager.

#include "app/navigation/ApplicationRegistry.h"

#include <QMenu>

#include <functional>
#include <optional>
#include <vector>

namespace tarlo {

// Adds the open item, "Open With", a divider and "Open Containing Folder" for path, asking
// registry afresh.
void addFileContextMenu(QMenu& menu, const QString& path, ApplicationRegistry& registry);

// The chooser's prompt for the file at path.
QString applicationChooserMessage(const QString& path);

// Asks the user for one of applications (absent: cancelled); tests put their own in.
using ApplicationChooser = std::function<std::optional<DesktopApplication>(
    QWidget* parent, const QString& message, const std::vector<DesktopApplication>& applications)>;
// An empty chooser restores the dialog.
void setApplicationChooser(ApplicationChooser chooser);

} // namespace tarlo
