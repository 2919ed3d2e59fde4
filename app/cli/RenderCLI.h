#pragma once
// The `tarlo` command-line tool: the dispatcher of tool words and the helpers commands share.
// Its tool stage, tarlo-tool, runs without Qt: the words that need no drawing, and a windowed
// start's hand-off to a running instance; the `tarlo` launcher sends the rest elsewhere.

#include "app/cli/ToolPrograms.h"

#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

// A failure a command reports itself; its message is printed after "tarlo: ".
struct CLIError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace RenderCLI {

using Args = std::vector<std::string>;
using Command = int (*)(const Args&, std::ostream&, std::ostream&);

// The commands that need Qt: drawing (app/cli/draw) or the network (publishing).
struct QtCommands {
    Command render = nullptr;
    Command gallery = nullptr;
    Command publish = nullptr;
    Command login = nullptr;
    Command logout = nullptr;
    Command skill = nullptr;
    Command hiddenRender = nullptr;
};

// The 22 tool words, in dispatch order (the launcher script runs the tool for exactly these).
const std::vector<std::string>& toolWords();
// The version printed by "tarlo version".
std::string version();
// The overview usage text, without its final line feed.
std::string_view usageText();

bool isToolWord(std::string_view word);

// Runs the tool word in args[1] (args[0] is the executable) and returns its exit status, or
// nothing when no tool word was given (the app should run windowed) or the word's command
// needs Qt and qt lacks it.
std::optional<int> runTool(const Args& args, std::ostream& out, std::ostream& err, const QtCommands& qt);
// runTool with every command (defined in app/cli/draw).
std::optional<int> runIfRequested(const Args& args, std::ostream& out, std::ostream& err);

// True when TARLO_RENDER_DOC and TARLO_RENDER_OUT are both set and no tool word was given: the
// document's canvas is to be written as a PNG image.
bool hiddenRenderRequested();

// Writes "tarlo: <message>\n" to err in one write and returns the failure status 1.
int fail(std::ostream& err, std::string_view message);

// Makes sure a GUI application object exists for off-screen drawing, on Qt's offscreen
// platform when there is no display; creates no windowing objects (defined in app/cli/draw).
void ensureGuiApplication();

// Paths to document files: files as given, folders searched for "*.tarlo.md" sorted by path;
// missing paths are reported on err and skipped.
std::vector<std::string> collectDocuments(const Args& paths, std::ostream& err);

// The commands; each takes the arguments after its word and returns the exit status.
int render(const Args& args, std::ostream& out, std::ostream& err);
int lint(const Args& args, std::ostream& out, std::ostream& err);
int exportJSON(const Args& args, std::ostream& out, std::ostream& err);
int gallery(const Args& args, std::ostream& out, std::ostream& err);
int exportHTML(const Args& args, std::ostream& out, std::ostream& err);
int publish(const Args& args, std::ostream& out, std::ostream& err);
int login(const Args& args, std::ostream& out, std::ostream& err);
int logout(const Args& args, std::ostream& out, std::ostream& err);
int skill(const Args& args, std::ostream& out, std::ostream& err);
// The canvas of the document TARLO_RENDER_DOC names, light, at scale 2, as a PNG file at
// TARLO_RENDER_OUT; args are not read.
int hiddenRender(const Args& args, std::ostream& out, std::ostream& err);

} // namespace RenderCLI

// A file-name slug: lower-cased letters and numbers, runs of anything else as one hyphen.
std::string renderSlug(std::string_view title);

} // namespace tarlo
