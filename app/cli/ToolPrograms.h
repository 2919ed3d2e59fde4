#pragma once
// Which program beside `tarlo` runs a word. Header-only and free of the engine and Qt, so the
// launcher can decide without loading either.

#include <string_view>
#include <utility>

namespace tarlo::RenderCLI {

// The words that need no drawing, and a windowed start (which first offers its paths to a
// running instance), run in the tool stage; the drawing words in a program that links Qt's
// drawing library alone; publishing words and windows in the full app.
inline constexpr std::string_view kToolProgramName = "tarlo-tool";
inline constexpr std::string_view kDrawProgramName = "tarlo-draw";
inline constexpr std::string_view kAppProgramName = "tarlo-app";

inline constexpr std::pair<std::string_view, std::string_view> kWordPrograms[] = {
    {"render", kDrawProgramName},  {"gallery", kDrawProgramName}, {"publish", kAppProgramName},
    {"login", kAppProgramName},    {"logout", kAppProgramName},   {"skill", kAppProgramName},
};

// The program that runs a word needing Qt; empty for the others.
constexpr std::string_view programFor(std::string_view word) {
    for (const auto& [w, program] : kWordPrograms)
        if (w == word) return program;
    return {};
}

// The program for a command line (argv[1] the word). A whole-document render draws the canvas,
// which only the full app links; an option value spelt "--whole-doc" sends a render there too,
// which is slower but draws the same.
constexpr std::string_view programFor(int argc, const char* const* argv) {
    if (argc < 2) return {};
    std::string_view word = argv[1], program = programFor(word);
    if (program == kDrawProgramName && word == "render")
        for (int i = 2; i < argc; ++i)
            if (std::string_view(argv[i]) == "--whole-doc") return kAppProgramName;
    return program;
}

} // namespace tarlo::RenderCLI
