// The tool's help as a newcomer reads it: how to open the app, one column of summaries, each
// command's own help through `tarlo help <command>`, and the user's words.
#include "../../support/TempFiles.h"
#include "ToolRunner.h"

#include "app/cli/RenderCLI.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>

using namespace tarlo;
using tarlo::testing::runTool;
using tarlo::testing::TempFolder;
using tarlo::testing::ToolRun;

namespace {

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

TEST(HelpText, NamesHowToOpenTheAppAndAlignsTheCommands) {
    std::string usage(RenderCLI::usageText());
    std::vector<std::string> all = lines(usage);
    ASSERT_FALSE(all.empty());
    EXPECT_TRUE(all[0].starts_with("usage: tarlo <folder|file> ...")) << all[0];
    std::set<size_t> columns;
    size_t commands = 0;
    for (const std::string& line : all) {
        if (!line.starts_with("  ") || line[2] == ' ') continue; // a command's line
        ++commands;
        size_t gap = line.find("  ", 2);
        ASSERT_NE(gap, std::string::npos) << line;
        columns.insert(line.find_first_not_of(' ', gap));
    }
    EXPECT_GE(commands, 17u);
    EXPECT_EQ(columns.size(), 1u) << "every summary starts in one column";
    EXPECT_NE(usage.find("help [<command>]"), std::string::npos);
    EXPECT_EQ(usage.find("fixtures"), std::string::npos);
}

// `tarlo help <command>` prints what `tarlo <command> --help` prints, whichever program runs
// the command.
TEST(HelpText, HelpOfACommandIsThatCommandsHelp) {
    TempFolder tmp; // the runner keeps the tool's output there, apart from tests running beside it
    std::filesystem::path here = tmp.path(".");
    ToolRun overview = runTool({"help"}, here);
    ASSERT_EQ(overview.status, 0) << overview.err;
    for (const char* word : {"render", "lint", "publish", "state", "install-cli"}) {
        SCOPED_TRACE(word);
        ToolRun asked = runTool({"help", word}, here), own = runTool({word, "--help"}, here);
        EXPECT_EQ(asked.status, 0) << asked.err;
        EXPECT_EQ(asked.out, own.out);
        EXPECT_NE(asked.out, overview.out);
    }
    EXPECT_EQ(runTool({"help", "nonsense"}, here).out, overview.out) << "anything else: the overview";
}

// The README's "Commands" section and its shell examples name only commands the tool has: each
// has help of its own, not the overview given for an unknown word.
TEST(HelpText, EveryCommandTheReadmeNamesExists) {
    std::ifstream file(std::filesystem::path(TARLO_FIXTURES) / ".." / ".." / "README.md");
    ASSERT_TRUE(file) << "README.md";
    std::set<std::string> words;
    const std::regex commandWord("^[a-z][a-z-]*$");
    bool inCommands = false, inShell = false;
    for (std::string line; std::getline(file, line);) {
        if (line.starts_with("## ")) inCommands = line == "## Commands";
        if (line.starts_with("```")) {
            inShell = !inShell && line == "```sh";
            continue;
        }
        if (inShell && line.starts_with("tarlo ")) {
            std::istringstream tokens(line.substr(6));
            std::string word;
            tokens >> word;
            if (std::regex_match(word, commandWord)) words.insert(word);
        }
        // Commands named in the section's prose, one word in backticks.
        for (size_t open = line.find('`'); inCommands && !inShell && open != std::string::npos;) {
            size_t close = line.find('`', open + 1);
            if (close == std::string::npos) break;
            std::string quoted = line.substr(open + 1, close - open - 1);
            if (std::regex_match(quoted, commandWord) && quoted != "tarlo") words.insert(quoted);
            open = line.find('`', close + 1);
        }
    }
    words.erase("help");
    for (const char* expected :
         {"render", "export-html", "export-json", "lint", "state", "goto", "focus", "comment"})
        EXPECT_TRUE(words.contains(expected)) << "the README names " << expected;
    TempFolder tmp; // the runner keeps the tool's output there, apart from tests running beside it
    std::filesystem::path here = tmp.path(".");
    const std::string overview = runTool({"help"}, here).out;
    for (const std::string& word : words) {
        ToolRun r = runTool({"help", word}, here);
        EXPECT_EQ(r.status, 0) << word << ": " << r.err;
        EXPECT_NE(r.out, overview) << word << " is no command of the tool";
    }
}

// Each command's help speaks of what the user has on this desktop.
TEST(HelpText, CommandHelpInTheUsersWords) {
    TempFolder tmp; // the runner keeps the tool's output there, apart from tests running beside it
    std::filesystem::path here = tmp.path(".");
    struct Case {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> says, never;
    } cases[] = {
        {"export-json", {"export-json", "--help"}, {"diagram"}, {"fixture", "IR", "LaidOutDiagram"}},
        {"login", {"login", "--help"}, {"secret store"}, {"Keychain"}},
        {"install-cli", {"install-cli", "--help"}, {"/usr/local/bin/tarlo", "/.local/bin/tarlo"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolRun r = runTool(c.args, here);
        EXPECT_EQ(r.status, 0) << r.err;
        for (const std::string& s : c.says) EXPECT_NE(r.out.find(s), std::string::npos) << s << "\n" << r.out;
        for (const std::string& s : c.never)
            EXPECT_EQ(r.out.find(s), std::string::npos) << s << "\n" << r.out;
    }
}

} // namespace
