#pragma once
// How a workspace's window was left (its place and size, maximised or not, and which panes were
// open), kept in the settings by workspace so the window opens the same way at the next start.

#include "app/editors/TerminalSession.h"

#include <QByteArray>

#include <optional>
#include <string>

namespace tarlo {

struct WindowLayout {
    QByteArray geometry; // place, size and maximised state, as the window saves them
    bool sidebarVisible = true;
    std::optional<EditorPaneTab> pane; // the side pane's tab while it is open
    bool operator==(const WindowLayout&) const = default;
};

// The layout last stored for the workspace; none when there is none or it cannot be read.
std::optional<WindowLayout> storedWindowLayout(const std::string& workspaceID);
void storeWindowLayout(const std::string& workspaceID, const WindowLayout& layout);
void forgetWindowLayout(const std::string& workspaceID);

} // namespace tarlo
