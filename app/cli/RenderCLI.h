#pragma once
// The `tarlo` command-line tool: the dispatcher of tool words and the helpers commands share.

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

// The 22 tool words, in dispatch order (the launcher script runs the tool for exactly these).
const std::vector<std::string>& toolWords();
// The version printed by "tarlo version".
std::string version();
// The overview usage text, without its final line feed.
std::string_view usageText();

// Runs the tool word in args[1] (args[0] is the executable) and returns its exit status, or
// nothing when no tool word was given and the app should run windowed.
std::optional<int> runIfRequested(const Args& args, std::ostream& out, std::ostream& err);

// Writes "tarlo: <message>\n" to err in one write and returns the failure status 1.
int fail(std::ostream& err, std::string_view message);

// Makes sure a GUI application object exists for off-screen drawing, on Qt's offscreen
// platform when there is no display; creates no windowing objects.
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

} // namespace RenderCLI

// A file-name slug: lower-cased letters and numbers, runs of anything else as one hyphen.
std::string renderSlug(std::string_view title);

} // namespace tarlo
