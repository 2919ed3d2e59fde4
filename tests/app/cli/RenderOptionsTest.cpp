/*
 * Exercises the command-line layer in process, calling its functions directly and starting no
 * child. Arguments go through option parsing into a RenderOptions or a CLIError message, titles
 * become slugs and then unique image names, and paths are expanded into a list of documents. The
 * dispatcher tests then check which program runs each word, comparing the word table with the
 * command tables in both directions so that neither can change alone. Functions that report take
 * the output streams as parameters, so exact text is compared with string streams.
 */
#include "app/cli/publish/PublishingCommands.h"
#include "app/diagram/DiagramFileNames.h"
#include "app/draw/DrawCommands.h"
#include "app/draw/RenderCommand.h"
#include "app/shell/FullTool.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tarlo;
using namespace std::string_literals;
using RenderCLI::Args;

namespace {

// Turns the outcome of a parse into text that a table can compare: the message of the CLIError, or
// an empty string when the arguments are accepted. Another exception type is not caught here and
// fails the test that called it.
std::string errorOf(const Args& args) {
    try {
        RenderCLI::parseRenderOptions(args);
    } catch (const CLIError& e) {
        return e.what();
    }
    return "";
}

TEST(RenderOptionsTest, Defaults) {
    RenderOptions o = RenderCLI::parseRenderOptions({"a.tarlo.md"});
    EXPECT_EQ(o.docs, Args{"a.tarlo.md"});
    EXPECT_EQ(o.scale, 2);
    EXPECT_EQ(o.quality, 0.9);
    EXPECT_EQ(o.format, OutputFormat::png);
    EXPECT_EQ(o.colorScheme, ColorScheme::light);
    EXPECT_FALSE(o.outDir || o.wholeDoc || o.help);
}

// Options may stand before, between or after the documents, and a repeated option replaces the
// earlier value: -f JPEG gives way to -f tif, and --dark to --light. The format names also show
// that case is ignored and that tif is another spelling of tiff.
TEST(RenderOptionsTest, OptionsAnywhereAndLaterWins) {
    RenderOptions o =
        RenderCLI::parseRenderOptions({"--dark", "a.md", "-f", "JPEG", "--scale", "3", "-o", "-weird", "b",
                                       "--light", "--quality", "0", "-f", "tif"});
    EXPECT_EQ(o.docs, (Args{"a.md", "b"}));
    EXPECT_EQ(o.format, OutputFormat::tiff);
    EXPECT_EQ(o.scale, 3);
    EXPECT_EQ(o.quality, 0);
    // The argument after -o is taken as its value even when it begins with a dash, so it is not
    // reported as an unknown option.
    EXPECT_EQ(o.outDir, "-weird");
    EXPECT_EQ(o.colorScheme, ColorScheme::light);
    // Parsing with --help succeeds although an unknown option follows it; without the help flag,
    // --bogus would throw.
    EXPECT_TRUE(RenderCLI::parseRenderOptions({"a", "--help", "--bogus"}).help);
}

// A missing value for --scale or --quality gets the "invalid value" message, while -o and --format
// have a "missing value" one. The scale cases include text that strtod would accept, such as nan,
// inf, a leading space and 0x10, so a parser built on it alone would fail here.
TEST(RenderOptionsTest, ErrorMessages) {
    struct Case {
        Args args;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-"}, "unknown option -"},
        {{"-o"}, "missing value for -o"},
        {{"--format"}, "missing value for --format"},
        {{"-f", "gif"}, "unknown format 'gif' (supported: png, jpeg, tiff, heic, avif, svg, pdf)"},
        {{"--scale", "0"}, "invalid value for --scale"},
        {{"--scale", "nan"}, "invalid value for --scale"},
        {{"--scale", "inf"}, "invalid value for --scale"},
        {{"--scale", "17"}, "invalid value for --scale"},
        {{"--scale", " 2"}, "invalid value for --scale"},
        {{"--scale", "0x10"}, "invalid value for --scale"},
        {{"--scale"}, "invalid value for --scale"},
        {{"--quality", "1.5"}, "invalid value for --quality (expected 0…1)"},
        {{"--quality", "-0.1"}, "invalid value for --quality (expected 0…1)"},
        {{"--quality"}, "invalid value for --quality (expected 0…1)"},
    };
    for (const auto& c : cases) EXPECT_EQ(errorOf(c.args), c.message) << c.args[0];
    // The top of the quality range is itself valid; the bottom, 0, is accepted in the test of
    // option order above.
    EXPECT_EQ(errorOf({"--quality", "1"}), "");
}

TEST(RenderOptionsTest, SlugsAndNames) {
    EXPECT_EQ(renderSlug("Step 3: Deploy!"), "step-3-deploy");
    EXPECT_EQ(renderSlug("???"), "");
    EXPECT_EQ(renderSlug("  Über  Straße "), "über-straße");
    EXPECT_EQ(renderSlug("数据 流"), "数据-流");
    RenderNames names(OutputFormat::jpeg);
    EXPECT_EQ(names.next("doc", std::string("Overview"), 0), "doc-overview.jpg");
    EXPECT_EQ(names.next("doc", std::string("Overview"), 1), "doc-overview-2.jpg");
    EXPECT_EQ(names.next("doc", std::nullopt, 2), "doc-2.jpg");
    EXPECT_EQ(names.next("doc", std::string("???"), 3), "doc-3.jpg");
    EXPECT_EQ(names.next("doc", std::string("overview"), 4), "doc-overview-3.jpg");
    // A title whose slug is an earlier name plus a number, and a second document of the same stem.
    EXPECT_EQ(names.next("doc", std::string("overview 2"), 5), "doc-overview-2-2.jpg");
    EXPECT_EQ(names.next("doc", std::nullopt, 2), "doc-2-2.jpg");
    // A slug too long for a file name is cut between whole characters.
    std::string cjk;
    // Each of these characters is three bytes in UTF-8, so the title is 300 bytes, past the usual
    // 255-byte limit for a file name.
    for (int i = 0; i < 100; ++i) cjk += "図";
    std::string cut = names.next("doc", cjk, 6);
    // The name must stay at or below 244 bytes, leaving 11 to spare under the limit.
    EXPECT_LE(cut.size() + 11, 255u);
    // The fixed part, "doc-.jpg", is 8 bytes, so a name made of it and whole three-byte characters
    // leaves the remainder 2 when divided by three. A cut inside a character would leave another
    // remainder.
    EXPECT_EQ(cut.size() % 3, ("doc-.jpg"s).size() % 3);
    EXPECT_TRUE(cut.ends_with("図.jpg"));
}

// The suggestion is cut down, not rounded, so it never exceeds the scale that fits: 0.375 gives
// 0.37, not 0.38. Below a hundredth, two decimals would print 0.00, so two significant digits are
// kept instead, written without an exponent.
TEST(RenderOptionsTest, SuggestedScaleIsNeverZero) {
    struct Case {
        const char* name;
        double fitting;
        const char* expected;
    };
    for (const Case& c :
         {Case{"two decimals", 1.2389, "1.23"}, Case{"whole", 2.0, "2"}, Case{"below one", 0.375, "0.37"},
          Case{"below a hundredth", 0.0034567, "0.0034"}, Case{"far below", 0.000012, "0.000012"}})
        EXPECT_EQ(RenderCLI::suggestedScale(c.fitting), c.expected) << c.name;
}

TEST(RenderOptionsTest, DocumentStems) {
    EXPECT_EQ(RenderCLI::documentStem("/x/plan.tarlo.md"), "plan");
    EXPECT_EQ(RenderCLI::documentStem("plan.md"), "plan");
    // The double suffix is matched by case, so in capitals just the last extension is dropped.
    EXPECT_EQ(RenderCLI::documentStem("PLAN.TARLO.MD"), "PLAN.TARLO");
}

// A folder is searched through its subfolders and yields only names ending in .tarlo.md in lower
// case, so x.TARLO.MD is skipped. plain.md is in the result because it is named directly. A
// missing path is reported and the others are still returned.
TEST(RenderOptionsTest, CollectDocumentsSortsFolderContents) {
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "tarlo-collect-test";
    // The folder name is fixed, so files left by a run that ended before its own cleanup must go
    // first, or they would be collected too.
    fs::remove_all(dir);
    fs::create_directories(dir / "a");
    for (const char* name : {"b.tarlo.md", "a/c.tarlo.md", "plain.md", "x.TARLO.MD"})
        std::ofstream(dir / name) << "x";
    std::ostringstream err;
    Args got = RenderCLI::collectDocuments({dir.string(), (dir / "plain.md").string(), "/no/such/file"}, err);
    EXPECT_EQ(got, (Args{(dir / "a/c.tarlo.md").string(), (dir / "b.tarlo.md").string(),
                         (dir / "plain.md").string()}));
    EXPECT_EQ(err.str(), "tarlo: no such file: /no/such/file\n");
    fs::remove_all(dir);
}

// runIfRequested gives an exit status when it handled the word and nullopt when it did not,
// leaving the caller to go on. Words are matched by case, so "Render" falls through.
TEST(DispatcherTest, HelpVersionAndFallThrough) {
    std::ostringstream out, err;
    EXPECT_EQ(RenderCLI::runIfRequested({"tarlo", "help", "extra"}, out, err), 0);
    EXPECT_EQ(out.str(), std::string(RenderCLI::usageText()) + "\n");
    // The stream keeps what the help call wrote; without emptying it the version text would be
    // compared with both outputs.
    out.str("");
    EXPECT_EQ(RenderCLI::runIfRequested({"tarlo", "--version"}, out, err), 0);
    EXPECT_EQ(out.str(), "tarlo " + RenderCLI::version() + "\n");
    EXPECT_EQ(RenderCLI::runIfRequested({"tarlo", "Render"}, out, err), std::nullopt);
    EXPECT_EQ(RenderCLI::runIfRequested({"tarlo"}, out, err), std::nullopt);
    // Adding or removing a word in the table means changing this count as well.
    EXPECT_EQ(RenderCLI::toolWords().size(), 23u);
}

// The launcher sends a word to a program by the table alone: every word the Qt-free tool stage
// cannot run must have a program there, and no word it runs may be sent elsewhere.
TEST(DispatcherTest, ToolStageDeclinesExactlyTheWordsWithAProgram) {
    for (const std::string& word : RenderCLI::toolWords()) {
        std::ostringstream out, err;
        bool declined = !RenderCLI::runTool({"tarlo", word, "--help"}, out, err, {}).has_value();
        // Equality catches both mistakes: a declined word with no program to go to, and a word the
        // tool stage runs that the table also sends elsewhere.
        EXPECT_EQ(declined, !RenderCLI::programFor(word).empty()) << word;
    }
    EXPECT_EQ(RenderCLI::programFor("render"), RenderCLI::kDrawProgramName);
    EXPECT_EQ(RenderCLI::programFor("publish"), RenderCLI::kAppProgramName);
}

// Every command word is implemented by the program the word table sends it to, and no program
// implements a word the table lacks.
TEST(DispatcherTest, EachProgramImplementsTheWordsTheTableGivesIt) {
    using namespace RenderCLI;
    auto has = [](std::span<const CommandRow> rows, std::string_view word) {
        return std::any_of(rows.begin(), rows.end(), [&](const CommandRow& r) { return r.word == word; });
    };
    for (const ToolWordRow& row : kToolWords) {
        if (row.kind != WordKind::command) continue;
        SCOPED_TRACE(std::string(row.word));
        // Each comparison fails both when the owning program lacks the word and when another
        // program implements it too.
        EXPECT_EQ(has(toolCommands(), row.word), row.program == kToolProgramName);
        EXPECT_EQ(has(drawingCommands(), row.word), row.program == kDrawProgramName);
        EXPECT_EQ(has(publishingCommands(), row.word), row.program == kAppProgramName);
    }
    for (std::span<const CommandRow> rows :
         {toolCommands(), drawingCommands(), canvasDrawingCommands(), publishingCommands()})
        for (const CommandRow& r : rows) {
            // This is the opposite direction, from implementation to table. The pointer is tested
            // before its kind is read, so a word the table lacks fails the check instead of
            // crashing the test.
            const ToolWordRow* row = findToolWord(r.word);
            EXPECT_TRUE(row && row->kind == WordKind::command) << r.word;
        }
}

// A mistyped word names the word it most likely meant; a word far from every word names none.
TEST(DispatcherTest, UnknownWordsSuggestTheClosestWord) {
    // The whole message is compared, so the last case also proves that the "did you mean" part is
    // absent when no word is close.
    struct Case {
        const char* name;
        const char* typed;
        const char* message;
    } cases[] = {
        {"capitalised", "Render", "tarlo: no such file or command 'Render'; did you mean 'render'?\n"},
        {"letters swapped", "lnit", "tarlo: no such file or command 'lnit'; did you mean 'lint'?\n"},
        {"letter missing", "expor-json",
         "tarlo: no such file or command 'expor-json'; did you mean 'export-json'?\n"},
        {"a control word", "stat", "tarlo: no such file or command 'stat'; did you mean 'state'?\n"},
        {"nothing close", "frobnicate", "tarlo: no such file or command 'frobnicate'\n"},
    };
    for (const Case& c : cases) {
        std::ostringstream err;
        EXPECT_EQ(RenderCLI::unknownCommand(c.typed, err), 1) << c.name;
        EXPECT_EQ(err.str(), c.message) << c.name;
    }
}

// For render, the word alone does not decide the program: --whole-doc anywhere after it selects
// the full app. Other words ignore the flag, and an empty program name means that no other program
// is needed.
TEST(DispatcherTest, WholeDocumentRendersGoToTheFullApp) {
    struct Case {
        const char* name;
        std::vector<const char*> argv;
        std::string_view program;
    };
    const Case cases[] = {
        {"diagrams", {"tarlo", "render", "a.tarlo.md"}, RenderCLI::kDrawProgramName},
        {"whole document", {"tarlo", "render", "a.tarlo.md", "--whole-doc"}, RenderCLI::kAppProgramName},
        {"gallery ignores it", {"tarlo", "gallery", "--whole-doc"}, RenderCLI::kDrawProgramName},
        {"tool word", {"tarlo", "lint", "--whole-doc"}, {}},
        {"no word", {"tarlo"}, {}},
    };
    // This overload takes the count and array as main receives them, because it has to look at the
    // arguments after the word.
    for (const Case& c : cases)
        EXPECT_EQ(RenderCLI::programFor(int(c.argv.size()), c.argv.data()), c.program) << c.name;
    // The drawing program, reached by hand, refuses rather than drawing something else.
    std::ostringstream out, err;
    EXPECT_EQ(RenderCLI::renderDiagrams({"a.tarlo.md", "--whole-doc"}, out, err), 1);
    EXPECT_EQ(err.str(), "tarlo: --whole-doc is drawn by tarlo-app, not by this program\n");
}

} // namespace
