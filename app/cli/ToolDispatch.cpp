#include "app/cli/RenderCLI.h"

#include "app/cli/CLIInstaller.h"
#include "app/cli/ControlCommand.h"

#include "engine/io/FileIO.h"
#include "engine/text/CharacterClass.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <streambuf>
#include <unistd.h>

#include "engine/text/Text.h"

namespace tarlo {

namespace RenderCLI {

namespace {

using Command = int (*)(const Args&, std::ostream&, std::ostream&);

struct ToolWord {
    const char* word;
    Command run; // null: the command is not part of this build
    Command QtCommands::*qt = nullptr; // else: the command needs Qt and comes from there
};

// Dispatch order matters only for reading; words are compared whole and case-sensitively.
// clang-format off
const ToolWord kCommands[] = {
    {"render", nullptr, &QtCommands::render},
    {"export-json", &exportJSON},
    {"export-html", &exportHTML},
    {"publish", nullptr, &QtCommands::publish},
    {"login", nullptr, &QtCommands::login},
    {"logout", nullptr, &QtCommands::logout},
    {"skill", nullptr, &QtCommands::skill},
    {"install-cli", &CLIInstaller::installCLI},
    {"gallery", nullptr, &QtCommands::gallery},
    {"lint", &lint},
};
// clang-format on

const char* const kHelpWords[] = {"help", "--help", "-h"};
const char* const kVersionWords[] = {"version", "--version", "-v"};
const char* const kControlWords[] = {"state", "goto", "focus", "open-hint", "comment", "perf-scroll"};

constexpr std::string_view kUsage = R"(usage: tarlo <command> ...

commands:
  render <file|dir> ...   render diagrams to image files
  export-json <file>       export parse/layout JSON for web fixtures
  export-html <file>       export a standalone, self-contained interactive HTML page
  publish <file|dir>       publish a doc — or a folder as a whole workspace — and print the link
  login                   sign in with GitHub so publishes go to your account
  logout                  sign out (drop the stored publish token)
  skill  <install|update> install or update the tarlo skill for your AI agents
  install-cli             install the `tarlo` launcher into /usr/local/bin (no UI)
  gallery                 render the node-shape & color-token gallery to PNGs
  lint   <file|dir> ...   check .tarlo.md files for problems
  help                    show this help

drive the running app (the focused window, or the one running this terminal):
  state                   print what the window is showing (JSON)
  goto <document>         switch to another document (opens its workspace if out of scope)
  focus <nodeId>          centre on a node and pulse a highlight
  open-hint <nodeId>      open a node's (?) hint window
  comment delete <n>      delete a review comment by its number
  perf-scroll             run a deterministic very-fast document scroll for profiling

Run `tarlo <command> --help` for command-specific options.)";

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

template <size_t N> bool isOneOf(const std::string& word, const char* const (&words)[N]) {
    return std::any_of(std::begin(words), std::end(words), [&](const char* w) { return word == w; });
}

int notInThisBuild(std::ostream& err, const std::string& what) {
    return fail(err, what + " is not available in this build");
}

} // namespace

const std::vector<std::string>& toolWords() {
    static const std::vector<std::string> words = [] {
        std::vector<std::string> out;
        for (const auto& c : kCommands) out.emplace_back(c.word);
        for (const char* w : kHelpWords) out.emplace_back(w);
        for (const char* w : kVersionWords) out.emplace_back(w);
        for (const char* w : kControlWords) out.emplace_back(w);
        return out;
    }();
    return words;
}

std::string version() {
#ifdef TARLO_VERSION
    return TARLO_VERSION;
#else
    return "unknown";
#endif
}

std::string_view usageText() {
    return kUsage;
}

int fail(std::ostream& err, std::string_view message) {
    std::string line = "tarlo: ";
    line += message;
    line += '\n';
    err << line << std::flush;
    return 1;
}

namespace {

std::optional<int> dispatch(const Args& args, std::ostream& out, std::ostream& err, const QtCommands& qt) {
    if (args.size() >= 2) {
        const std::string& word = args[1];
        Args rest(args.begin() + 2, args.end());
        for (const auto& c : kCommands) {
            if (word != c.word) continue;
            Command run = c.qt ? qt.*c.qt : c.run;
            if (c.qt && !run) return std::nullopt; // the caller hands it to programFor(word)
            if (!run) return notInThisBuild(err, "'" + word + "'");
            try {
                return run(rest, out, err);
            } catch (const std::exception& e) {
                return fail(err, e.what());
            }
        }
        if (isOneOf(word, kHelpWords)) {
            out << kUsage << '\n' << std::flush;
            return 0;
        }
        if (isOneOf(word, kVersionWords)) {
            out << "tarlo " << version() << '\n' << std::flush;
            return 0;
        }
        if (isOneOf(word, kControlWords)) return runControlCommand(word, rest, out, err);
    }
    if (!hiddenRenderRequested()) return std::nullopt;
    if (!qt.hiddenRender) return std::nullopt; // the caller hands it to the full app, which links the canvas
    try {
        return qt.hiddenRender({}, out, err);
    } catch (const std::exception& e) {
        return fail(err, e.what());
    }
}

} // namespace

bool hiddenRenderRequested() {
    return std::getenv("TARLO_RENDER_DOC") && std::getenv("TARLO_RENDER_OUT");
}

bool isToolWord(std::string_view word) {
    const std::vector<std::string>& words = toolWords();
    return std::find(words.begin(), words.end(), word) != words.end();
}

// A command whose output could not be written has failed, whatever it found.
std::optional<int> runTool(const Args& args, std::ostream& out, std::ostream& err, const QtCommands& qt) {
    if (&out != &std::cout) {
        std::optional<int> status = dispatch(args, out, err, qt);
        if (status && !out.flush()) return fail(err, "cannot write output");
        return status;
    }
    std::cout.flush();
    CheckedOutput buffer(STDOUT_FILENO);
    std::ostream checked(&buffer);
    std::optional<int> status = dispatch(args, checked, err, qt);
    checked.flush();
    if (status && buffer.error())
        return fail(err, std::string("cannot write output: ") + std::strerror(buffer.error()));
    return status;
}

std::vector<std::string> collectDocuments(const Args& paths, std::ostream& err) {
    namespace fs = std::filesystem;
    std::vector<std::string> out;
    for (const std::string& arg : paths) {
        std::error_code ec;
        fs::file_status status = fs::status(arg, ec);
        if (ec || !fs::exists(status)) {
            fail(err, "no such file: " + arg);
            continue;
        }
        if (!fs::is_directory(status)) {
            out.push_back(arg);
            continue;
        }
        std::vector<std::string> found;
        for (auto it =
                 fs::recursive_directory_iterator(arg, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
            std::string name = it->path().filename().string();
            if (endsWith(name, ".tarlo.md")) found.push_back(it->path().string());
        }
        std::sort(found.begin(), found.end());
        out.insert(out.end(), found.begin(), found.end());
    }
    return out;
}

} // namespace RenderCLI

std::string renderSlug(std::string_view title) {
    std::string slug;
    bool pending = false;
    std::string lower = lowercased(title);
    for (std::string_view character : graphemes(lower)) {
        char32_t first = toUtf32(character).front();
        if (!isLetterOrNumber(first)) {
            pending = true;
            continue;
        }
        if (pending && !slug.empty()) slug += '-';
        pending = false;
        slug += character;
    }
    return slug;
}

} // namespace tarlo
