#pragma once
// Where a document asked for from a window (a link in it, `tarlo goto` from its terminal) is
// shown. In that same window, panes and terminal as they were, when its workspace holds the file
// or when the file lies beside one of the window's loose documents; else in the window of the
// open workspace that holds it, brought forward; else in the window of the library's workspace
// that holds it; else as the caller's Outside says.

#include <optional>
#include <string>

class QWidget;

namespace tarlo {

struct WindowAgent;

struct DocumentRoute {
    enum class Where { here, otherWindow, workspaceOpened, outside };
    Where where = Where::here;
    // The store listed the file and its window shows it now; otherwise the window shows it once
    // its scan lists it.
    bool shown = false;
    std::string name;      // the document's name, when shown
    std::string path;      // as the store has it when shown, else canonical
    std::string workspace; // the workspace's name ("workspace" for a store without a record)
    std::string window;    // the token of the other window that shows it
};

// What becomes of a file no workspace holds: a new workspace around its repository (goto), or a
// window of its own that says the document is in no workspace (a link).
enum class OutsideDocument { newWorkspace, looseWindow };

// Routes the Markdown file at canonical (an existing file, links resolved) asked for from the
// window of agent `from` (none: no window asked).
DocumentRoute routeDocument(const std::string& canonical, WindowAgent* from, OutsideDocument outside);

// The registered agent of the window that holds widget; none when it has none.
WindowAgent* agentOfWindow(const QWidget* widget);

// A file named stem (".tarlo.md" first, then ".md") beside one of the store's loose documents
// in folder; the path, or nothing.
std::optional<std::string> looseSibling(const WindowAgent& agent, const std::string& stem);

} // namespace tarlo
