#include "app/cli/RenderCLI.h"

#include "engine/io/FileIO.h"
#include "engine/text/Json.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tarlo;
namespace fs = std::filesystem;

namespace {

class ExportCommandTest : public testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tarlo-export-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "docs");
        doc = (dir / "docs/plan.tarlo.md").string();
        std::ofstream(doc) << "# Plan\n\n```mermaid\nflowchart LR\nA --> B\n```\n";
    }
    void TearDown() override { fs::remove_all(dir); }
    int run(const RenderCLI::Args& args) {
        out.str("");
        err.str("");
        RenderCLI::Args full = {"tarlo", "export-json"};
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
    EXPECT_NE(written.back(), '\n');
    EXPECT_EQ(readJson(written)["themeConfig"], "# palette\nblue = #0000ff");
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
        if (!c.error.empty()) {
            EXPECT_EQ(err.str(), c.error);
        }
        EXPECT_EQ(out.str(), "");
    }
    EXPECT_EQ(run({}), 1);
    EXPECT_EQ(err.str().rfind("tarlo: no input file\n\nusage: tarlo export-json", 0), 0u);
}

} // namespace
