/*
 * Runs the JSON and HTML export commands inside the test process and checks their status, messages
 * and output. The fixture builds a small document in a temporary folder, and its run() passes
 * arguments to RenderCLI with string streams in place of the standard ones. Tests then read those
 * streams or the written file, parse the JSON and compare it. Each run() clears both streams, so
 * output needed later has to be copied first.
 */
#include "app/shell/FullTool.h"

#include "engine/io/FileIO.h"
#include "engine/text/Json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tarlo;
namespace fs = std::filesystem;

namespace {

class ExportCommandTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test programs running side by side apart. Tests within one process
        // share this path, so whatever an earlier one left is removed before the folder is built.
        dir = fs::temp_directory_path() / ("tarlo-export-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "docs");
        doc = (dir / "docs/plan.tarlo.md").string();
        std::ofstream(doc) << "# Plan\n\n```mermaid\nflowchart LR\nA --> B\n```\n";
    }
    void TearDown() override { fs::remove_all(dir); }
    // Puts the program name and command word before args, as a real command line has them. The
    // result is dereferenced unchecked, so word must be one that RenderCLI handles.
    int run(const RenderCLI::Args& args, const std::string& word = "export-json") {
        out.str("");
        err.str("");
        RenderCLI::Args full = {"tarlo", word};
        full.insert(full.end(), args.begin(), args.end());
        return *RenderCLI::runIfRequested(full, out, err);
    }
    fs::path dir;
    std::string doc;
    std::ostringstream out, err;
};

TEST_F(ExportCommandTest, StandardOutputIsStableAndEndsWithOneLineFeed) {
    ASSERT_EQ(run({doc}), 0) << err.str();
    std::string first = out.str();
    ASSERT_EQ(run({doc}), 0);
    EXPECT_EQ(out.str(), first);
    // Stops the test here on shorter output, since the index size() - 2 below would wrap around.
    ASSERT_GE(first.size(), 2u);
    EXPECT_EQ(first.back(), '\n');
    EXPECT_NE(first[first.size() - 2], '\n');
    Json j = readJson(first);
    EXPECT_EQ(j["blocks"][1]["diagram"]["id"], "diagram-0");
    EXPECT_FALSE(j.contains("themeConfig"));
}

TEST_F(ExportCommandTest, FileOutputCreatesFoldersAndCarriesThePalette) {
    std::ofstream(dir / "docs/tarlo.config") << "\n# palette\nblue = #0000ff\n\n";
    fs::path target = dir / "out/nested/plan.json";
    ASSERT_EQ(run({doc, "-o", target.string()}), 0) << err.str();
    EXPECT_EQ(out.str(), "tarlo: exported " + target.string() + "\n");
    std::string written = readFile(target.string());
    // A file gets the bare JSON, while standard output adds one line feed.
    EXPECT_NE(written.back(), '\n');
    EXPECT_EQ(readJson(written)["themeConfig"], "blue = #0000ff");
}

TEST_F(ExportCommandTest, APaletteLinkLeadingOutOfTheTreeIsNotCarried) {
    fs::create_directories(dir / ".git");
    // The first line is a valid palette entry and the rest is not. Looking for both "#0000ff" and
    // "abc123" shows that the linked file is left out whole, not just stripped of lines that are
    // no palette.
    std::ofstream(dir / "credentials") << "blue = #0000ff\n[default]\nsecret = abc123\n";
    fs::create_symlink(dir / "credentials", dir / "docs/tarlo.config");
    for (const char* word : {"export-json", "export-html"}) {
        ASSERT_EQ(run({doc}, word), 0) << err.str();
        EXPECT_EQ(out.str().find("abc123"), std::string::npos) << word;
        EXPECT_EQ(out.str().find("#0000ff"), std::string::npos) << word;
    }
}

TEST_F(ExportCommandTest, ArgumentErrors) {
    struct Case {
        RenderCLI::Args args;
        std::string error;
    } cases[] = {
        {{"-o"}, "tarlo: missing value for -o\n"},
        {{"--bogus"}, "tarlo: unknown option --bogus\n"},
        {{"a", "b"}, "tarlo: export-json accepts exactly one input file\n"},
        {{(dir / "missing.tarlo.md").string()}, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.args), 1);
        // An empty error stands for a message not compared here; the status and the empty standard
        // output are still checked.
        if (!c.error.empty()) {
            EXPECT_EQ(err.str(), c.error);
        }
        EXPECT_EQ(out.str(), "");
    }
    EXPECT_EQ(run({}), 1);
    EXPECT_EQ(err.str().rfind("tarlo: no input file\n\nusage: tarlo export-json", 0), 0u);
}

constexpr std::string_view kHtmlUsage = R"(usage: tarlo export-html <file.tarlo.md> [-o output.html]

Exports a standalone, self-contained HTML page:
  the document's export JSON plus the shared web renderer, inlined so the
  single file renders the diagrams exactly like the app — a bare diagram as
  an interactive pan/zoom canvas, a richer file as a scrolling document.

options:
  -o, --output <file>   write HTML to a file instead of stdout (on a terminal,
                        without -o: <name>.html beside the document)
  -h, --help            show this help
)";

TEST_F(ExportCommandTest, HtmlPageCarriesTheExportJson) {
    std::ofstream(dir / "docs/tarlo.config") << "blue = #0000ff\n";
    ASSERT_EQ(run({doc}), 0) << err.str();
    Json exported = readJson(out.str());
    fs::path target = dir / "site/plan.html";
    ASSERT_EQ(run({doc, "--output", target.string()}, "export-html"), 0) << err.str();
    EXPECT_EQ(out.str(), "tarlo: exported " + target.string() + "\n");
    std::string page = readFile(target.string());
    EXPECT_EQ(page.rfind("<!doctype html>\n<html lang=\"en\">\n<head>\n  <meta charset=\"utf-8\">", 0), 0u);
    EXPECT_TRUE(page.ends_with("</html>"));
    std::string open = "<script id=\"tarlo-doc\" type=\"application/json\">";
    size_t at = page.find(open);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(page.find(open, at + 1), std::string::npos);
    at += open.size();
    // Takes the text up to the first closing script tag, as a browser would. An unescaped closing
    // tag inside the JSON would cut it short here and break the parse below.
    std::string json = page.substr(at, page.find("</script>", at) - at);
    // The page's document is the export document with each prose block's HTML besides its text.
    Json shown = readJson(json);
    EXPECT_EQ(shown["blocks"][0]["html"], "<h1 id=\"user-content-plan\">Plan</h1>\n");
    // With the added HTML removed from each block, the rest must equal the plain export exactly,
    // palette included.
    for (Json& block : shown["blocks"]) block.erase("html");
    EXPECT_EQ(shown, exported);
    EXPECT_EQ(exported["themeConfig"], "blue = #0000ff");

    ASSERT_EQ(run({doc}, "export-html"), 0);
    EXPECT_EQ(out.str(), page + "\n");
}

TEST_F(ExportCommandTest, HtmlArgumentsAndUsage) {
    EXPECT_EQ(run({"-h"}, "export-html"), 0);
    EXPECT_EQ(out.str(), kHtmlUsage);
    EXPECT_EQ(run({"a", "b"}, "export-html"), 1);
    EXPECT_EQ(err.str(), "tarlo: export-html accepts exactly one input file\n");
    EXPECT_EQ(run({}, "export-html"), 1);
    EXPECT_EQ(err.str(), "tarlo: no input file\n\n" + std::string(kHtmlUsage));
    // Holds for the last run only, because run() empties the stream each time.
    EXPECT_EQ(out.str(), "");
}

} // namespace
