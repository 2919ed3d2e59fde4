/*
 * Works out the command line and environment for a terminal's child process and keeps the state of
 * the pane that shows it. The string helpers feed terminalLaunch, whose result launch hands to a
 * new view. Each change to the session follows one order: take a Before snapshot, alter the
 * members, then call notify, which compares old and new to decide where the keyboard goes. A
 * snapshot taken after the change would hide that the terminal had come or gone.
 */
#include "app/editors/TerminalSession.h"

#include <QApplication>
#include <QTimer>

#include <cctype>
#include <pwd.h>
#include <unistd.h>
#include <utility>

extern char** environ;

namespace tarlo {

// Matches exactly, case included, so "Codex" gives none; rawValue turns each result back into the
// same string.
std::optional<TerminalAgent> terminalAgentFrom(const std::string& raw) {
    if (raw == "clod") return TerminalAgent::clod;
    if (raw == "codex") return TerminalAgent::codex;
    if (raw == "shell") return TerminalAgent::shell;
    return std::nullopt;
}

const char* rawValue(TerminalAgent agent) {
    switch (agent) {
    case TerminalAgent::clod: return "clod";
    case TerminalAgent::codex: return "codex";
    case TerminalAgent::shell: return "shell";
    }
    return "shell";
}

std::map<std::string, std::string> processEnvironment() {
    std::map<std::string, std::string> out;
    // The array ends with a null entry, and environ itself may be null once the environment has
    // been cleared.
    for (char** e = environ; e && *e; ++e) {
        std::string entry(*e);
        size_t eq = entry.find('=');
        // Splits at the first "=", so "A=b=c" gives A the value "b=c". Of duplicate names emplace
        // keeps the first.
        if (eq != std::string::npos) out.emplace(entry.substr(0, eq), entry.substr(eq + 1));
    }
    return out;
}

std::string loginShell(const std::map<std::string, std::string>& environment) {
    if (auto it = environment.find("SHELL"); it != environment.end() && !it->second.empty())
        return it->second;
    // getpwuid returns null when the user has no entry, and its result lies in static storage, so
    // the shell is copied out at once.
    if (const passwd* entry = getpwuid(getuid()); entry && entry->pw_shell && *entry->pw_shell)
        return entry->pw_shell;
    return "/bin/sh";
}

std::string shellQuoted(const std::string& word) {
    // An empty word has to become '' or it would vanish from the command line.
    bool plain = !word.empty();
    for (char c : word)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '/' || c == '-'))
            plain = false;
    if (plain) return word;
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // one and opens it again: it's becomes 'it'\''s'.
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The checks run in the login shell, whose profile sets the PATH the agent is looked up on. Plain
// lists of commands rather than if/else, so that sh, bash, zsh and fish all read them.
std::string agentCommandLine(const std::string& command, const std::string& shell,
                             const std::string& launcherFolder) {
    std::string agent;
    if (!command.empty()) {
        // Tested twice below: after the first test || prints the notice, after the second && runs
        // the agent. A missing command thus fails both and falls through to the shell.
        std::string found = "command -v " + shellQuoted(command) + " >/dev/null 2>&1";
        std::string notFound = shellQuoted("tarlo: " + command +
                                           " was not found on your PATH; install it, or "
                                           "choose another agent from the menu of the \"" +
                                           command + "\" button above");
        // The agent signs the comments it makes through tarlo; the shell after it is the person's.
        agent = found + " || echo " + notFound + "; " + found + " && TARLO_AUTHOR=" + shellQuoted(command) +
                " " + command + "; ";
    }
    std::string sh = shellQuoted(shell);
    // exec puts the login shell in place of the one running these commands, so leaving it ends the
    // child.
    std::string then = agent + "exec " + sh + " -l";
    if (launcherFolder.empty()) return then;
    // The profile's PATH finds `tarlo`, or there is none to add: as above. Otherwise everything
    // runs again in a shell given the PATH with the folder, and ends in an interactive shell.
    std::string folder = shellQuoted(launcherFolder);
    // Succeeds when tarlo is already found or the folder has no executable one; only when both
    // tests fail does the part after the next || run.
    std::string fine =
        "command -v tarlo >/dev/null 2>&1 || test ! -x " + shellQuoted(launcherFolder + "/tarlo");
    // The shell expands $PATH when this runs, and the folder goes last, so earlier entries win.
    // The agent's commands, already quoted inside, are quoted once more as the single argument of
    // -c.
    std::string withFolder = "exec env PATH=\"$PATH\":" + folder + " " + sh + " " +
                             (agent.empty() ? "-i" : "-c " + shellQuoted(agent + "exec " + sh + " -i"));
    return fine + " || " + withFolder + "; " + then;
}

std::optional<std::string> installedLauncherFolder(const std::map<std::string, std::string>& environment) {
    auto home = environment.find("HOME");
    if (home == environment.end() || home->second.empty()) return std::nullopt;
    std::string folder = home->second + "/.local/bin";
    if (access((folder + "/tarlo").c_str(), X_OK) != 0) return std::nullopt;
    return folder;
}

TerminalLaunch terminalLaunch(TerminalAgent agent, const std::string& directory,
                              const std::optional<std::string>& windowToken,
                              const std::map<std::string, std::string>& environment,
                              const std::optional<std::string>& launcherFolder) {
    TerminalLaunch launch;
    launch.program = loginShell(environment);
    launch.directory = directory;
    const char* command = agent == TerminalAgent::clod    ? "claude"
                          : agent == TerminalAgent::codex ? "codex"
                                                          : "";
    // A plain shell also needs -c when there is a launcher folder, since the command line is what
    // adds it to PATH.
    if (*command || launcherFolder)
        launch.arguments = {"-l", "-c",
                            agentCommandLine(command, launch.program, launcherFolder.value_or(""))};
    else
        launch.arguments = {"-l"};
    auto& env = launch.environment;
    env.push_back("TERM=xterm-256color");
    env.push_back("COLORTERM=truecolor");
    auto lang = environment.find("LANG");
    env.push_back("LANG=" + (lang != environment.end() && !lang->second.empty() ? lang->second
                                                                                : std::string("C.UTF-8")));
    // Variables the app lacks are left out, not passed on empty. PATH is not listed: the login
    // shell's profile sets it.
    for (const char* name : {"LOGNAME", "USER", "DISPLAY", "LC_CTYPE", "LC_ALL", "HOME", "XDG_RUNTIME_DIR",
                             "DBUS_SESSION_BUS_ADDRESS", "WAYLAND_DISPLAY", "XAUTHORITY", "TMPDIR"})
        if (auto it = environment.find(name); it != environment.end())
            env.push_back(std::string(name) + "=" + it->second);
    if (windowToken) env.push_back("TARLO_WINDOW=" + *windowToken);
    return launch;
}

TerminalSession::TerminalSession(QObject* parent) : QObject(parent) {}

TerminalSession::~TerminalSession() {
    returnFocus_ = nullptr; // the window is going: nothing to give the keyboard back to
    killTerminal();
}

// Whether the view holds the keyboard is recorded here because killTerminal has cleared view_ by
// the time notify runs.
TerminalSession::Before TerminalSession::before() const {
    return {terminalShown(), view_ && view_->holdsKeyboard(), view_, QApplication::focusWidget()};
}

void TerminalSession::notify(const Before& was) {
    emit changed();
    bool shown = terminalShown();
    // When one shown terminal replaces another, returnFocus_ stays as it was, since the focus just
    // before may have been in the old terminal.
    if (shown && (!was.shown || was.view != view_)) {
        // Opened, or another terminal started in its place: typing goes to it at once.
        if (!was.shown) returnFocus_ = was.focus;
        view_->takeKeyboard();
    } else if (!shown && was.shown) {
        if (view_) view_->forgetKeyboard();
        QPointer<QWidget> back = std::exchange(returnFocus_, nullptr);
        // Focus moves back only if the terminal had it, so typing elsewhere is not interrupted;
        // the QPointer is null if that widget has been destroyed.
        if (was.keyboard && back && back->isVisible() && back->isEnabled())
            back->setFocus(Qt::OtherFocusReason);
    }
}

void TerminalSession::setPaneOpen(bool open) {
    if (open == paneOpen_) return;
    Before was = before();
    paneOpen_ = open;
    notify(was);
}

void TerminalSession::setActiveTab(EditorPaneTab tab) {
    if (tab == activeTab_) return;
    Before was = before();
    activeTab_ = tab;
    notify(was);
}

void TerminalSession::launch(TerminalAgent agent, const std::string& directory,
                             const std::optional<std::string>& windowToken) {
    // The running terminal is kept, so the directory and token passed in are ignored here.
    if (launchedAgent_ == agent && view_) {
        setActiveTab(EditorPaneTab::terminal);
        return;
    }
    Before was = before();
    if (view_) {
        view_->terminate();
        view_->deleteLater();
    }
    view_ = new TarloTerminalView;
    view_->setEndNotice(
        "To start a new one, choose \"Kill terminal\" from the arrow menu of the button above, "
        "then click the button.");
    std::map<std::string, std::string> environment = processEnvironment();
    // Started once the pane has laid the view out, so the first lines are written at its width.
    view_->startSoon(
        terminalLaunch(agent, directory, windowToken, environment, installedLauncherFolder(environment)));
    launchedAgent_ = agent;
    // Set directly, not through setActiveTab, so that the whole launch emits changed() once.
    activeTab_ = EditorPaneTab::terminal;
    notify(was);
}

void TerminalSession::killTerminal() {
    Before was = before();
    if (view_) {
        view_->terminate();
        // The view's own timer reaps the child; the view goes once that is done.
        TarloTerminalView* view = view_;
        view_ = nullptr;
        // Out of its parent, the view is not destroyed along with the pane before the timer fires.
        view->setParent(nullptr);
        view->hide();
        QTimer::singleShot(1000, view, &QObject::deleteLater);
    }
    launchedAgent_.reset();
    if (activeTab_ == EditorPaneTab::terminal) activeTab_ = EditorPaneTab::source;
    notify(was);
}

} // namespace tarlo
