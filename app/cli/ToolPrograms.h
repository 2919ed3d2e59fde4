#pragma once
// The tool's words: each word once, with the program beside `tarlo` that runs it and its line in
// the usage text. Header-only and free of the engine and Qt, so the launcher can decide without
// loading either; every program and the usage text read this table.

#include <string_view>

namespace tarlo::RenderCLI {

// The words that need no drawing, and a windowed start (which first offers its paths to a
// running instance), run in the tool stage; the drawing words in a program that links Qt's
// drawing library alone; publishing words and windows in the full app.
inline constexpr std::string_view kToolProgramName = "tarlo-tool";
inline constexpr std::string_view kDrawProgramName = "tarlo-draw";
inline constexpr std::string_view kAppProgramName = "tarlo-app";

enum class WordKind {
    command, // a command some program implements
    help,    // prints the usage text
    version, // prints the version
    control, // drives the running app through its control channel
};

struct ToolWordRow {
    std::string_view word;
    WordKind kind;
    std::string_view program; // the program that runs it
    std::string_view usage;   // its line in the usage text; empty: not listed
};

// In dispatch order, which is also the order of the usage text; words are compared whole and
// case-sensitively.
// clang-format off
inline constexpr ToolWordRow kToolWords[] = {
    {"render",      WordKind::command, kDrawProgramName, "render <file|dir> ...   render diagrams to image files"},
    {"export-json", WordKind::command, kToolProgramName, "export-json <file>       write a document's diagrams, as read and laid out, as JSON"},
    {"export-html", WordKind::command, kToolProgramName, "export-html <file>       export a standalone, self-contained interactive HTML page"},
    {"publish",     WordKind::command, kAppProgramName,  "publish <file|dir>       publish a doc — or a folder as a whole workspace — and print the link"},
    {"login",       WordKind::command, kAppProgramName,  "login                   sign in with GitHub so publishes go to your account"},
    {"logout",      WordKind::command, kAppProgramName,  "logout                  sign out (drop the stored publish token)"},
    {"skill",       WordKind::command, kAppProgramName,  "skill <install|update>  install or update the tarlo skill for your AI agents"},
    {"serve",       WordKind::command, kToolProgramName, "serve                   run the publishing service your team publishes to"},
    {"install-cli", WordKind::command, kToolProgramName, "install-cli             install the `tarlo` command for every user in /usr/local/bin"},
    {"gallery",     WordKind::command, kDrawProgramName, "gallery                 render the node-shape & color-token gallery to PNGs"},
    {"lint",        WordKind::command, kToolProgramName, "lint <file|dir> ...     check .tarlo.md files for problems"},
    {"help",        WordKind::help,    kToolProgramName, "help [<command>]        show this help, or a command's"},
    {"--help",      WordKind::help,    kToolProgramName, ""},
    {"-h",          WordKind::help,    kToolProgramName, ""},
    {"version",     WordKind::version, kToolProgramName, ""},
    {"--version",   WordKind::version, kToolProgramName, ""},
    {"-v",          WordKind::version, kToolProgramName, ""},
    {"state",       WordKind::control, kToolProgramName, "state                   print what the window is showing (JSON)"},
    {"goto",        WordKind::control, kToolProgramName, "goto <document>         switch to another document (opens its workspace if out of scope)"},
    {"focus",       WordKind::control, kToolProgramName, "focus <nodeId>          centre on a node and pulse a highlight"},
    {"open-hint",   WordKind::control, kToolProgramName, "open-hint <nodeId>      open a node's (?) hint window"},
    {"comment",     WordKind::control, kToolProgramName, "comment <verb> <id>     delete, resolve, reopen or reply to a review comment by its id"},
    {"perf-scroll", WordKind::control, kToolProgramName, "perf-scroll             run a deterministic very-fast document scroll for profiling"},
};
// clang-format on

constexpr const ToolWordRow* findToolWord(std::string_view word) {
    for (const ToolWordRow& row : kToolWords)
        if (row.word == word) return &row;
    return nullptr;
}

// The program that runs a word when the tool stage cannot; empty for the others.
constexpr std::string_view programFor(std::string_view word) {
    const ToolWordRow* row = findToolWord(word);
    return row && row->program != kToolProgramName ? row->program : std::string_view();
}

// The program for a command line (argv[1] the word). A whole-document render draws the canvas,
// which only the full app links; an option value spelt "--whole-doc" sends a render there too,
// which is slower but draws the same.
constexpr std::string_view programFor(int argc, const char* const* argv) {
    if (argc < 2) return {};
    // "help <command>" runs where the command does, which prints its own help.
    if (const ToolWordRow* row = findToolWord(argv[1]); row && row->kind == WordKind::help && argc >= 3)
        return programFor(std::string_view(argv[2]));
    std::string_view word = argv[1], program = programFor(word);
    if (program == kDrawProgramName && word == "render")
        for (int i = 2; i < argc; ++i)
            if (std::string_view(argv[i]) == "--whole-doc") return kAppProgramName;
    return program;
}

} // namespace tarlo::RenderCLI
