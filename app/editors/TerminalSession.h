#pragma once
// The state of a window's side pane: open or not, which tab shows, and the terminal started in
// it for the user's login shell or a coding agent inside that shell, with the window's control
// token as TARLO_WINDOW. The session owns the terminal; closing the window ends its child.

#include "app/editors/TarloTerminalView.h"

#include <QObject>
#include <QPointer>

#include <map>
#include <optional>
#include <string>

namespace tarlo {

enum class TerminalAgent { clod, codex, shell };
enum class EditorPaneTab { source, terminal };

// "clod", "codex", "shell"; anything else: none.
std::optional<TerminalAgent> terminalAgentFrom(const std::string& raw);
const char* rawValue(TerminalAgent agent);

// The login shell: SHELL, else the password entry's, else /bin/sh.
std::string loginShell(const std::map<std::string, std::string>& environment);
// A word for a shell command line: as is when it holds only [A-Za-z0-9_./-], else single-quoted.
std::string shellQuoted(const std::string& word);
// The shell command line that runs an agent (none: nothing) and then a login shell; an agent the
// shell cannot find is named in one plain line, with how to choose another. With the folder of
// an installed `tarlo` launcher, a PATH the profile built without it gets it added, for the
// agent and for the interactive shell that follows (not a login shell then: its profile would
// build PATH again).
std::string agentCommandLine(const std::string& command, const std::string& shell,
                             const std::string& launcherFolder = {});
// The folder holding the user's `tarlo` launcher ($HOME/.local/bin) when one is installed there.
std::optional<std::string> installedLauncherFolder(const std::map<std::string, std::string>& environment);
// The child's program, arguments and environment (only the listed variables of the app's).
TerminalLaunch terminalLaunch(TerminalAgent agent, const std::string& directory,
                              const std::optional<std::string>& windowToken,
                              const std::map<std::string, std::string>& environment,
                              const std::optional<std::string>& launcherFolder = std::nullopt);
// The app's own environment as a map.
std::map<std::string, std::string> processEnvironment();

class TerminalSession : public QObject {
    Q_OBJECT
  public:
    explicit TerminalSession(QObject* parent = nullptr);
    ~TerminalSession() override;

    bool paneOpen() const { return paneOpen_; }
    void setPaneOpen(bool open);
    EditorPaneTab activeTab() const { return activeTab_; }
    void setActiveTab(EditorPaneTab tab);
    std::optional<TerminalAgent> launchedAgent() const { return launchedAgent_; }
    TarloTerminalView* terminalView() const { return view_; }

    // Starts the agent in the folder (the same agent running is only shown again).
    void launch(TerminalAgent agent, const std::string& directory,
                const std::optional<std::string>& windowToken);
    void killTerminal();

    // The terminal is in view: the pane open on its tab with a terminal in it.
    bool terminalShown() const { return paneOpen_ && activeTab_ == EditorPaneTab::terminal && view_; }

  signals:
    void changed();

  private:
    // Tells the pane, then moves the keyboard: a terminal coming into view takes it, and one
    // leaving view with it gives it back to where it was before the terminal took it.
    struct Before {
        bool shown;
        bool keyboard;
        TarloTerminalView* view;
        QWidget* focus;
    };
    Before before() const;
    void notify(const Before& was);

    QPointer<QWidget> returnFocus_;
    bool paneOpen_ = false;
    EditorPaneTab activeTab_ = EditorPaneTab::source;
    std::optional<TerminalAgent> launchedAgent_;
    QPointer<TarloTerminalView> view_;
};

} // namespace tarlo
