/*
 * Keeps each workspace's window layout in QSettings under its own group, which reading, storing
 * and forgetting all name through the same helper.
 */
#include "app/shell/WindowMemory.h"

#include <QSettings>

namespace tarlo {

namespace {

QString group(const std::string& workspaceID) {
    return QStringLiteral("tarlo.windows/") + QString::fromStdString(workspaceID);
}

} // namespace

std::optional<WindowLayout> storedWindowLayout(const std::string& workspaceID) {
    QSettings settings;
    settings.beginGroup(group(workspaceID));
    QByteArray geometry = settings.value("geometry").toByteArray();
    // Geometry decides whether a layout exists: without it the sidebar and pane values are
    // ignored.
    if (geometry.isEmpty()) return std::nullopt;
    WindowLayout layout{geometry, settings.value("sidebar", true).toBool(), std::nullopt};
    QString pane = settings.value("pane").toString();
    if (pane == "source") layout.pane = EditorPaneTab::source;
    if (pane == "terminal") layout.pane = EditorPaneTab::terminal;
    return layout;
}

void storeWindowLayout(const std::string& workspaceID, const WindowLayout& layout) {
    QSettings settings;
    settings.beginGroup(group(workspaceID));
    settings.setValue("geometry", layout.geometry);
    settings.setValue("sidebar", layout.sidebarVisible);
    // A closed pane is written too, so it replaces a tab name stored earlier; it reads back as no
    // pane.
    settings.setValue("pane", !layout.pane                            ? QString()
                              : *layout.pane == EditorPaneTab::source ? QStringLiteral("source")
                                                                      : QStringLiteral("terminal"));
}

void forgetWindowLayout(const std::string& workspaceID) {
    // Removing the group's key drops the settings beneath it, so the next read returns none.
    QSettings().remove(group(workspaceID));
}

} // namespace tarlo
