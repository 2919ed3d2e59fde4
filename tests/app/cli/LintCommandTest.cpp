#include "app/shell/FullTool.h"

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
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override { fs::remove_all(dir); }
    std::string put(const char* name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    }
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
    EXPECT_EQ(err.str(), "tarlo lint: 0 error(s), 0 warning(s), 0 suggestion(s)\n");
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
    EXPECT_EQ(err.str(), "tarlo lint: 1 error(s), 1 warning(s), 1 suggestion(s)\n");
}

TEST_F(LintCommandTest, WarningsAloneDoNotFail) {
    std::string doc = put("warn.tarlo.md", "```mermaid\nflowchart LR\nA <==> B\n```\n");
    EXPECT_EQ(run({doc}), 0);
}

TEST_F(LintCommandTest, UnreadableDocumentCountsAsOneError) {
    put("bad.tarlo.md", "ok\xff\n");
    put("good.tarlo.md", "fine\n");
    EXPECT_EQ(run({dir.string()}), 1);
    EXPECT_EQ(err.str(),
              "tarlo: cannot read " + (dir / "bad.tarlo.md").string() +
                  ": not valid UTF-8 text\ntarlo lint: 1 error(s), 0 warning(s), 0 suggestion(s)\n");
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
    EXPECT_EQ(err.str().rfind("tarlo: no input files\n\nusage: tarlo lint", 0), 0u);
    EXPECT_EQ(run({(dir / "none").string()}), 1);
    EXPECT_EQ(err.str(),
              "tarlo: no such file: " + (dir / "none").string() + "\ntarlo: no .tarlo.md files found\n");
    EXPECT_EQ(run({"x", "--help"}), 0);
    EXPECT_EQ(out.str().rfind("usage: tarlo lint", 0), 0u);
}

} // namespace
