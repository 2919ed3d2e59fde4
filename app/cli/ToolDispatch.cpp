#include "app/cli/RenderCLI.h"

#include "app/cli/CLIInstaller.h"
#include "app/cli/ControlCommand.h"

#include "engine/io/FileIO.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <streambuf>
#include <unistd.h>
#include <variant>

#include "engine/text/Text.h"

namespace tarlo {

namespace RenderCLI {

namespace {

const CommandRow kToolCommands[] = {
    {"export-json", &exportJSON},
    {"export-html", &exportHTML},
    {"install-cli", &CLIInstaller::installCLI},
    {"lint", &lint},
    {"serve", &serve},
};

// A usage line, its synopsis and summary set apart by two spaces or more, with the summary moved
// to the column every line shares.
std::string usageLine(std::string_view line, size_t column) {
    size_t gap = line.find("  ");
    if (gap == std::string_view::npos) return std::string(line);
    size_t summary = line.find_first_not_of(' ', gap);
    std::string synopsis(line.substr(0, gap));
    synopsis.resize(std::max(column, synopsis.size() + 2), ' ');
    return synopsis + std::string(line.substr(summary));
}

std::string makeUsage() {
    size_t column = 0;
    for (const ToolWordRow& row : kToolWords)
        column =
            std::max(column, row.usage.find("  ") == std::string_view::npos ? 0 : row.usage.find("  ") + 2);
    std::string commands, control;
    for (const ToolWordRow& row : kToolWords) {
        if (row.usage.empty()) continue;
        std::string& section = row.kind == WordKind::control ? control : commands;
        section.append("\n  ").append(usageLine(row.usage, column));
    }
    return "usage: tarlo <folder|file> ...  open folders or documents in the app\n"
           "       tarlo <command> ...\n\ncommands:" +
           commands +
           "\n\ndrive the running app (the focused window, or the one running this terminal):" + control +
           "\n\nRun `tarlo help <command>` or `tarlo <command> --help` for a command's options.";
}

// Standard output written with write(2), so that a failure (a full disk, a closed pipe) is seen
// and its reason kept: the stream library keeps only a failure bit.
class CheckedOutput : public std::streambuf {
  public:
    explicit CheckedOutput(int fd) : fd_(fd) { setp(buffer_, buffer_ + sizeof buffer_); }
    int error() const { return error_; }

  protected:
    int overflow(int c) override {
        if (sync() != 0) return traits_type::eof();
        if (c != traits_type::eof()) {
            *pptr() = static_cast<char>(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }
    int sync() override {
        for (const char* p = pbase(); p < pptr() && !error_;) {
            ssize_t n = ::write(fd_, p, static_cast<size_t>(pptr() - p));
            if (n >= 0)
                p += n;
            else if (errno != EINTR)
                error_ = errno;
        }
        setp(buffer_, buffer_ + sizeof buffer_);
        return error_ ? -1 : 0;
    }

  private:
    int fd_;
    int error_ = 0;
    char buffer_[1 << 16];
};

} // namespace

const std::vector<std::string>& toolWords() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> out;
        for (const ToolWordRow& row : kToolWords) out.emplace_back(row.word);
        return out;
    }();
    return words;
}

std::span<const CommandRow> toolCommands() {
    return kToolCommands;
}

std::string version() {
#ifdef TARLO_VERSION
    return TARLO_VERSION;
#else
    return "unknown";
#endif
}

std::string_view usageText() {
    static const std::string usage = makeUsage();
    return usage;
}

int fail(std::ostream& err, std::string_view message) {
    std::string line = "tarlo: ";
    line += message;
    line += '\n';
    err << line << std::flush;
    return 1;
}

const std::string& optionValue(const Args& args, size_t& i, bool isPath) {
    if (i + 1 >= args.size()) throw CLIError("missing value for " + args[i]);
    if (isPath && args[i + 1].empty()) throw CLIError("empty path given to " + args[i]);
    return args[++i];
}

namespace {

Command findCommand(std::string_view word, const ProgramCommands& program) {
    for (std::span<const CommandRow> rows : program.rows)
        for (const CommandRow& row : rows)
            if (row.word == word) return row.run;
    for (const CommandRow& row : kToolCommands)
        if (row.word == word) return row.run;
    return nullptr;
}

std::optional<int> guarded(Command run, const Args& args, std::ostream& out, std::ostream& err) {
    try {
        return run(args, out, err);
    } catch (const std::exception& e) {
        return fail(err, e.what());
    }
}

// The options every control command reads: the value each takes (none: a flag) and a command
// that uses it, for the example in a refusal.
struct ControlOption {
    std::string_view name, value, example;
};
constexpr ControlOption kControlOptions[] = {
    {"--window", "TOKEN", "state"},       {"--zoom", "N", "focus <nodeId>"},
    {"--speed", "N", "perf-scroll"},      {"--duration", "SECONDS", "perf-scroll"},
    {"--no-pulse", "", "focus <nodeId>"},
};

// Options typed before the command word ("tarlo --window T state"): a control command reads them
// as if they followed it; anything else is refused, so no option is taken for a file to open.
std::variant<Args, std::string> optionsAfterWord(const Args& args) {
    size_t i = 1;
    const ControlOption* first = nullptr;
    while (i < args.size() && args[i].starts_with('-') && !findToolWord(args[i])) {
        const ControlOption* known = std::find_if(std::begin(kControlOptions), std::end(kControlOptions),
                                                  [&](const ControlOption& o) { return o.name == args[i]; });
        if (known == std::end(kControlOptions))
            return "unknown option '" + escapeControls(args[i]) +
                   "'; options follow the command, as in tarlo <command> [options]";
        if (!first) first = known;
        i += known->value.empty() ? 1 : 2;
    }
    const ToolWordRow* row = i < args.size() ? findToolWord(args[i]) : nullptr;
    if (!row || row->kind != WordKind::control)
        return std::string(first->name) + " must follow a control command, as in tarlo " +
               std::string(first->example) + " " + std::string(first->name) +
               (first->value.empty() ? "" : " " + std::string(first->value));
    Args moved{args[0], args[i]};
    moved.insert(moved.end(), args.begin() + 1, args.begin() + ptrdiff_t(i));
    moved.insert(moved.end(), args.begin() + ptrdiff_t(i) + 1, args.end());
    return moved;
}

std::optional<int> dispatch(const Args& given, std::ostream& out, std::ostream& err,
                            const ProgramCommands& program) {
    Args reordered;
    if (given.size() >= 2 && given[1].starts_with('-') && !findToolWord(given[1])) {
        auto moved = optionsAfterWord(given);
        if (auto* message = std::get_if<std::string>(&moved)) return fail(err, *message);
        reordered = std::move(std::get<Args>(moved));
    }
    const Args& args = reordered.empty() ? given : reordered;
    if (const ToolWordRow* row = args.size() >= 2 ? findToolWord(args[1]) : nullptr) {
        Args rest(args.begin() + 2, args.end());
        switch (row->kind) {
        case WordKind::help:
            // "help <command>" is that command's "--help"; help for anything else is this one.
            if (const ToolWordRow* asked = rest.empty() ? nullptr : findToolWord(rest[0]);
                asked && (asked->kind == WordKind::command || asked->kind == WordKind::control))
                return dispatch({args[0], rest[0], "--help"}, out, err, program);
            out << usageText() << '\n' << std::flush;
            return 0;
        case WordKind::version: out << "tarlo " << version() << '\n' << std::flush; return 0;
        case WordKind::control: return runControlCommand(args[1], rest, out, err);
        case WordKind::command:
            // A word this program lacks: the caller hands it to programFor(word).
            if (Command run = findCommand(row->word, program)) return guarded(run, rest, out, err);
            return std::nullopt;
        }
    }
    // The caller hands a hidden render it cannot draw to the full app, which links the canvas.
    if (!hiddenRenderRequested() || !program.hiddenRender) return std::nullopt;
    return guarded(program.hiddenRender, {}, out, err);
}

} // namespace

bool hiddenRenderRequested() {
    return std::getenv("TARLO_RENDER_DOC") && std::getenv("TARLO_RENDER_OUT");
}

bool isToolWord(std::string_view word) {
    return findToolWord(word) != nullptr;
}

std::string_view closestToolWord(std::string_view word) {
    std::string lower = lowercased(word);
    std::string_view best;
    size_t bestDistance = 3; // more than two letters off is no longer a typing slip
    for (const ToolWordRow& row : kToolWords) {
        if (row.word.starts_with('-')) continue;
        size_t distance = editDistance(lower, row.word);
        if (distance < bestDistance && distance < row.word.size()) best = row.word, bestDistance = distance;
    }
    return best;
}

int unknownCommand(std::string_view word, std::ostream& err) {
    std::string message = "no such file or command '" + escapeControls(word) + "'";
    if (std::string_view close = closestToolWord(word); !close.empty())
        message += "; did you mean '" + std::string(close) + "'?";
    return fail(err, message);
}

bool& outputIsTerminal() {
    static bool terminal = false;
    return terminal;
}

// A command whose output could not be written has failed, whatever it found.
std::optional<int> runTool(const Args& args, std::ostream& out, std::ostream& err,
                           const ProgramCommands& program) {
    if (&out != &std::cout) {
        std::optional<int> status = dispatch(args, out, err, program);
        if (status && !out.flush()) return fail(err, "cannot write output");
        return status;
    }
    std::cout.flush();
    CheckedOutput buffer(STDOUT_FILENO);
    std::ostream checked(&buffer);
    outputIsTerminal() = ::isatty(STDOUT_FILENO) == 1;
    std::optional<int> status = dispatch(args, checked, err, program);
    outputIsTerminal() = false;
    checked.flush();
    if (status && buffer.error())
        return fail(err, std::string("cannot write output: ") + std::strerror(buffer.error()));
    return status;
}

namespace {

bool isWalkedDocument(std::string_view name, DocumentWalk walk) {
    if (endsWith(name, ".tarlo.md")) return true;
    if (!walk.asWorkspace || walk.tarloOnly || name.size() < 3) return false;
    std::string_view suffix = name.substr(name.size() - 3);
    return suffix[0] == '.' && (suffix[1] | 0x20) == 'm' && (suffix[2] | 0x20) == 'd';
}

// Every document below folder (links to folders not followed); a folder that cannot be
// listed is named on err and counted, never passed over in silence. A document that is a link
// leading out of the folder walked (root, resolved) is refused and counted the same way: the
// walk reads what the folder holds, never what its links aim at.
void collectIn(const std::filesystem::path& folder, const std::string& root, std::vector<std::string>& found,
               std::ostream& err, size_t& unreadable, DocumentWalk walk) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::string name = it->path().filename().string();
        std::error_code kind;
        bool link = it->is_symlink(kind);
        if (isWalkedDocument(name, walk)) {
            std::error_code resolving;
            std::string real = link ? fs::canonical(it->path(), resolving).string() : std::string();
            // A link that does not resolve (a loop, nothing there) is left to the reader to name.
            if (link && !resolving && !real.starts_with(root)) {
                fail(err, "cannot read " + escapeControls(it->path().string()) +
                              ": a symbolic link leading out of " +
                              escapeControls(root.substr(0, std::max<size_t>(root.size() - 1, 1))));
                ++unreadable;
            } else {
                found.push_back(it->path().string());
            }
        }
        if (it->is_directory(kind) && !link && !(walk.asWorkspace && isSkippedFolderName(name)))
            collectIn(it->path(), root, found, err, unreadable, walk);
    }
    if (ec) {
        fail(err, "cannot read folder " + escapeControls(folder.string()) + ": " + ec.message());
        ++unreadable;
    }
}

} // namespace

std::vector<std::string> collectDocuments(const Args& paths, std::ostream& err, size_t* unreadableFolders,
                                          DocumentWalk walk) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    size_t unreadable = 0;
    for (const std::string& arg : paths) {
        std::error_code ec;
        fs::file_status status = fs::status(arg, ec);
        if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory ||
            (!ec && !fs::exists(status))) {
            fail(err, "no such file: " + escapeControls(arg));
            continue;
        }
        // Anything else that is not a folder, or that cannot be resolved (a link loop), is read
        // as a document, and the reader says what is wrong with it.
        if (ec || !fs::is_directory(status)) {
            out.push_back(arg);
            continue;
        }
        // A link to a folder, as a glob of "*.tarlo.md" may pick up from a cloned repository,
        // would walk wherever it leads ("/" included) and write images there.
        if (fs::is_symlink(fs::symlink_status(arg, ec))) {
            fail(err,
                 escapeControls(arg) + ": a symbolic link to a folder is not walked; name the folder itself");
            ++unreadable;
            continue;
        }
        std::vector<std::string> found;
        std::error_code resolving;
        fs::path real = fs::canonical(arg, resolving);
        std::string root = (resolving ? fs::absolute(arg) : real).string();
        if (!root.ends_with('/')) root += '/';
        collectIn(arg, root, found, err, unreadable, walk);
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    }
    if (unreadableFolders) *unreadableFolders = unreadable;
    return out;
}

} // namespace RenderCLI

} // namespace tarlo
