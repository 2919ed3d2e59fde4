#pragma once
// The `tarlo` command-line tool: the dispatcher of tool words and the helpers commands share.
// Its tool stage, tarlo-tool, runs without Qt: the words that need no drawing, and a windowed
// start's hand-off to a running instance; the `tarlo` launcher sends the rest elsewhere.

#include "app/cli/ToolPrograms.h"

#include <optional>
#include <ostream>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

struct LintDiagnostic;

// A failure a command reports itself; its message is printed after "tarlo: ".
struct CLIError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

namespace RenderCLI {

using Args = std::vector<std::string>;
using Command = int (*)(const Args&, std::ostream&, std::ostream&);

// A command's implementation, for a word of kToolWords.
struct CommandRow {
    std::string_view word;
    Command run;
};

// What one program runs beyond the Qt-free words every program has: sets of rows searched in
// order (the first row for a word wins), and the hidden whole-document render when it links the
// canvas.
struct ProgramCommands {
    std::vector<std::span<const CommandRow>> rows;
    Command hiddenRender = nullptr;
};

// The words of kToolWords, in dispatch order (the launcher script runs the tool for exactly these).
const std::vector<std::string>& toolWords();
// The version printed by "tarlo version".
std::string version();
// The overview usage text, without its final line feed.
std::string_view usageText();

bool isToolWord(std::string_view word);

// The commands of the Qt-free words, which every program runs.
std::span<const CommandRow> toolCommands();

// Runs the tool word in args[1] (args[0] is the executable) and returns its exit status, or
// nothing when no tool word was given (the app should run windowed) or the word's command is
// not among the program's.
std::optional<int> runTool(const Args& args, std::ostream& out, std::ostream& err,
                           const ProgramCommands& program);

// Whether the command running writes its standard output to a terminal (not to a file, a pipe
// or a test's stream).
bool& outputIsTerminal();

// True when TARLO_RENDER_DOC and TARLO_RENDER_OUT are both set and no tool word was given: the
// document's canvas is to be written as a PNG image.
bool hiddenRenderRequested();

// The tool word a mistyped one most likely meant (case aside, or one or two letters off); empty
// when none is close.
std::string_view closestToolWord(std::string_view word);
// Says that word is no command, with the closest word if any, and returns the failure status 1.
int unknownCommand(std::string_view word, std::ostream& err);

// The value of the option at args[i], moving i onto it. Throws CLIError when there is none, and,
// for an option naming a file or folder, when the value is empty (it would name the current one).
const std::string& optionValue(const Args& args, size_t& i, bool isPath = false);

// Writes "tarlo: <message>\n" to err in one write and returns the failure status 1.
int fail(std::ostream& err, std::string_view message);

// What a folder walk picks up: "*.tarlo.md" everywhere by default; with asWorkspace, every
// "*.md" and no folder a workspace skips (dependencies, build output, hidden folders), as the
// sidebar lists them, and only "*.tarlo.md" of those when tarloOnly is set too.
struct DocumentWalk {
    bool asWorkspace = false;
    bool tarloOnly = false;
};

// Paths to document files: files as given, folders searched as walk says, sorted by path;
// missing paths are reported on err and skipped, and so is each folder that cannot be read, each
// argument that is a link to a folder and each document found that links out of the folder
// walked, these counted in unreadableFolders when given.
std::vector<std::string> collectDocuments(const Args& paths, std::ostream& err,
                                          size_t* unreadableFolders = nullptr, DocumentWalk walk = {});

// Text with its control characters shown as \u00XX, so a name or a document cannot drive the
// terminal it is printed on.
std::string escapeControls(std::string_view text);

// A finding as lint prints it: "path:line:col: severity: message [rule]" and a line feed, the
// path and message with their control characters escaped.
std::string findingLine(const std::string& path, const LintDiagnostic& finding);

// The Qt-free commands; each takes the arguments after its word and returns the exit status.
int lint(const Args& args, std::ostream& out, std::ostream& err);
int exportJSON(const Args& args, std::ostream& out, std::ostream& err);
int exportHTML(const Args& args, std::ostream& out, std::ostream& err);
// The publishing service a team runs itself.
int serve(const Args& args, std::ostream& out, std::ostream& err);

} // namespace RenderCLI

} // namespace tarlo
