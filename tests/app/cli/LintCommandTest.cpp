/*
 * Runs the `lint` command in-process and checks its exit status and the text it prints. Each test
 * writes small documents into a scratch folder, passes a file or the whole folder to the command,
 * then reads two string streams: findings, help and JSON come from `out`, while the summary and
 * error messages come from `err`. Both streams are emptied at the start of every run, so a test
 * has to check one run's text before it starts the next.
 */
#include "app/shell/FullTool.h"
#include "engine/text/Json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tarlo;
namespace fs = std::filesystem;

namespace {

class LintCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tarlo-lint-" + std::to_string(::getpid()));
        // Leftovers from an aborted process that had the same id would change the file counts of
        // the tests that lint the whole folder.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string put(const char* name, const std::string& text) {
        // Binary mode keeps the bytes exactly as given, including invalid ones. The temporary
        // stream closes at the end of this statement, so the file is complete before lint opens
        // it. Parent folders aren't created here; a name such as `docs/a.md` needs its folder made
        // first.
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
    // Puts the program and command words in front, so tests pass only what follows `lint`. The
    // dereference relies on runIfRequested returning a result for that word.
    int run(const RenderCLI::Args& args) {
        out.str("");
        err.str("");
        RenderCLI::Args full = {"tarlo", "lint"};
        full.insert(full.end(), args.begin(), args.end());
        return *RenderCLI::runIfRequested(full, out, err);
    }
    fs::path dir;
    std::ostringstream out, err;
};

TEST_F(LintCommandTest, CleanDocumentPrintsOnlyTheSummary) {
    std::string doc = put("clean.tarlo.md", "# Fine\n\n```mermaid\nflowchart LR\nA --> B\n```\n");
    EXPECT_EQ(run({doc}), 0);
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(err.str(), "tarlo lint: 0 error(s), 0 warning(s), 0 suggestion(s); 1 file checked\n");
}

TEST_F(LintCommandTest, FindingsAndExitStatus) {
    std::string doc =
        put("bad.tarlo.md", "[x](gone.png)\n```mermaid\nflowchart LR\nA <==> B\nA[a<br>b]\n```\n");
    EXPECT_EQ(run({doc}), 1);
    EXPECT_EQ(out.str(),
              doc + ":1:5: error: referenced file not found: gone.png [broken-file-ref]\n" + doc +
                  ":4:3: warning: `<==>` isn't a recognized edge (it leaks a stray node) — use `<-->` for a "
                  "bidirectional edge or `==>` for a thick one [phantom-edge]\n" +
                  doc +
                  ":5:4: info: <br> works, but a `desc:` directive is usually the cleaner way to add a "
                  "subtitle under a node's label [prefer-desc]\n");
    EXPECT_EQ(err.str(), "tarlo lint: 1 error(s), 1 warning(s), 1 suggestion(s); 1 file checked\n");
}

TEST_F(LintCommandTest, WarningsAloneDoNotFail) {
    std::string doc = put("warn.tarlo.md", "```mermaid\nflowchart LR\nA <==> B\n```\n");
    EXPECT_EQ(run({doc}), 0);
}

TEST_F(LintCommandTest, UnreadableDocumentCountsAsOneError) {
    // The byte 0xFF never occurs in valid UTF-8. The file that holds it adds to the errors but not
    // to the files checked, so two files give "1 file checked".
    put("bad.tarlo.md", "ok\xff\n");
    put("good.tarlo.md", "fine\n");
    EXPECT_EQ(run({dir.string()}), 1);
    EXPECT_EQ(err.str(), "tarlo: cannot read " + (dir / "bad.tarlo.md").string() +
                             ": not valid UTF-8 text\ntarlo lint: 1 error(s), 0 warning(s), 0 suggestion(s); "
                             "1 file checked\n");
}

TEST_F(LintCommandTest, ControlCharactersInEchoedTextAreEscaped) {
    std::string doc = put("esc.tarlo.md", "[x](gone\x1b[31m.png)\n");
    run({doc});
    EXPECT_EQ(out.str().find('\x1b'), std::string::npos);
    EXPECT_NE(out.str().find("gone\\u001B[31m.png"), std::string::npos);
}

TEST_F(LintCommandTest, ArgumentErrors) {
    EXPECT_EQ(run({"--bogus"}), 1);
    EXPECT_EQ(err.str(), "tarlo: unknown option --bogus\n");
    EXPECT_EQ(run({}), 1);
    // `rfind` with position 0 can match only at the start, so a result of 0 means "begins with";
    // the rest of the usage text is left open.
    EXPECT_EQ(err.str().rfind("tarlo: no input files\n\nusage: tarlo lint", 0), 0u);
    EXPECT_EQ(run({(dir / "none").string()}), 1);
    EXPECT_EQ(err.str(),
              "tarlo: no such file: " + (dir / "none").string() + "\ntarlo: no Markdown files found\n");
    EXPECT_EQ(run({"--tarlo-only", (dir / "none").string()}), 1);
    EXPECT_NE(err.str().find("tarlo: no .tarlo.md files found\n"), std::string::npos);
    EXPECT_EQ(run({"--format", "xml", "x"}), 1);
    EXPECT_EQ(err.str(), "tarlo: unknown format xml (text or json)\n");
    // `--format` comes last and has no value to take, which is an error, whereas `--help` succeeds
    // even beside an input that this test never created.
    EXPECT_EQ(run({"x", "--format"}), 1);
    EXPECT_EQ(run({"x", "--help"}), 0);
    EXPECT_EQ(out.str().rfind("usage: tarlo lint", 0), 0u);
}

// A folder is walked as a workspace lists it: plain ".md" files too (any case of the suffix), no
// hidden or dependency folders; --tarlo-only narrows it to ".tarlo.md".
TEST_F(LintCommandTest, FolderWalkChoosesWhatAWorkspaceLists) {
    // The same warning is planted in files that must be skipped, so visiting one by mistake shows
    // up as an extra finding. `c.tarlo.md` has none and is seen only in the file count.
    const std::string warn = "```mermaid\nflowchart LR\nA <==> B\n```\n";
    fs::create_directories(dir / "docs/sub");
    fs::create_directories(dir / "node_modules/pkg");
    fs::create_directories(dir / ".hidden");
    put("docs/a.md", warn);
    put("docs/sub/b.MD", warn);
    put("docs/c.tarlo.md", "# fine\n");
    put("docs/notes.txt", warn);
    put("node_modules/pkg/README.md", warn);
    put(".hidden/x.tarlo.md", warn);
    // The workspace walk counts 3 files: `a.md`, `b.MD` and `c.tarlo.md`. With `--tarlo-only` just
    // `c.tarlo.md` is left; entering `.hidden` would make it 2.
    struct Case {
        const char* name;
        RenderCLI::Args options;
        std::vector<std::string> flagged; // files with a finding, in order
        int files;
    } cases[] = {
        {"workspace", {}, {"docs/a.md", "docs/sub/b.MD"}, 3},
        {"tarlo only", {"--tarlo-only"}, {}, 1},
    };
    for (const Case& c : cases) {
        RenderCLI::Args args = c.options;
        args.push_back(dir.string());
        EXPECT_EQ(run(args), 0) << c.name;
        std::string expected;
        for (const std::string& f : c.flagged) expected += (dir / f).string() + ":3:3: warning: ";
        std::string lines;
        std::istringstream found(out.str());
        // Each finding is cut right after "warning: ", which is 9 characters long, so the
        // comparison covers path, position and order but not the wording of the message.
        for (std::string line; std::getline(found, line);)
            lines += line.substr(0, line.find("warning: ") + 9);
        EXPECT_EQ(lines, expected) << c.name;
        std::string checked =
            c.files == 1 ? "; 1 file checked\n" : "; " + std::to_string(c.files) + " files checked\n";
        EXPECT_NE(err.str().find(checked), std::string::npos) << c.name << ": " << err.str();
    }
    // A file named on its own is checked whatever its name.
    EXPECT_EQ(run({(dir / "docs/notes.txt").string()}), 0);
    EXPECT_NE(out.str().find("notes.txt:3:3: warning"), std::string::npos);
}

// Warnings fail the run only with --strict; suggestions never do.
TEST_F(LintCommandTest, StrictFailsOnWarnings) {
    std::string warning = put("w.md", "```mermaid\nflowchart LR\nA <==> B\n```\n");
    std::string info = put("i.md", "```mermaid\nflowchart LR\nA[a<br>b]\n```\n");
    std::string error = put("e.md", "[x](gone.png)\n");
    struct Case {
        std::string doc;
        bool strict;
        int status;
    } cases[] = {
        {warning, false, 0}, {warning, true, 1}, {info, true, 0}, {error, false, 1}, {error, true, 1}};
    // Each run names a single file although all three share the folder, so the status comes from
    // one severity alone.
    for (const Case& c : cases) {
        RenderCLI::Args args{c.doc};
        if (c.strict) args.insert(args.begin(), "--strict");
        EXPECT_EQ(run(args), c.status) << c.doc << (c.strict ? " --strict" : "");
    }
}

TEST_F(LintCommandTest, JsonFormatForTools) {
    std::string doc = put("w.md", "```mermaid\nflowchart LR\nA <==> B\n```\n");
    put("bad.md", "ok\xff\n");
    // Linting the folder brings both files into one report: `w.md` gives the finding and the
    // checked file, `bad.md` gives the error and the `unreadable` entry.
    EXPECT_EQ(run({"--format=json", "--strict", dir.string()}), 1);
    Json report = readJson(out.str());
    EXPECT_EQ(report["files"], 1);
    EXPECT_EQ(report["errors"], 1) << "the unreadable file";
    EXPECT_EQ(report["warnings"], 1);
    EXPECT_EQ(report["failed"], true);
    // ASSERT ends the test here if the size is wrong, before element 0 is used.
    ASSERT_EQ(report["findings"].size(), 1u);
    const Json& finding = report["findings"][0];
    EXPECT_EQ(finding["path"], doc);
    EXPECT_EQ(finding["line"], 3);
    EXPECT_EQ(finding["column"], 3);
    EXPECT_EQ(finding["severity"], "warning");
    EXPECT_EQ(finding["rule"], "phantom-edge");
    ASSERT_EQ(report["unreadable"].size(), 1u);
    EXPECT_EQ(report["unreadable"][0]["path"], (dir / "bad.md").string());
    EXPECT_EQ(report["unreadable"][0]["reason"], "not valid UTF-8 text");
    // The summary goes to `err` in JSON mode too, which leaves `out` as pure JSON that can be
    // parsed whole.
    EXPECT_NE(err.str().find("1 file checked"), std::string::npos) << err.str();
}

} // namespace
