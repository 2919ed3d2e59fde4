// The drawing program reads its fonts through choices saved by an earlier run when they still
// hold: the images must be the very same as when it reads the system's font configuration.
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

using tarlo::testing::runTool;
using tarlo::testing::ToolRun;
namespace fs = std::filesystem;

namespace {

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::map<std::string, std::string> images(const fs::path& folder) {
    std::map<std::string, std::string> out;
    for (const auto& e : fs::directory_iterator(folder)) out[e.path().filename().string()] = slurp(e.path());
    return out;
}

class SavedFontsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("tarlo-saved-fonts-" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        if (const char* old = std::getenv("XDG_CACHE_HOME")) oldCache = old;
        ::setenv("XDG_CACHE_HOME", (dir / "cache").c_str(), 1);
        fs::copy_file(fs::path(TARLO_FIXTURES).parent_path().parent_path() / "examples" / "showcase.tarlo.md",
                      dir / "showcase.tarlo.md");
        // Letters past ASCII that the fonts have, entity codes, Markdown emphasis (italic faces).
        std::ofstream(dir / "extra.tarlo.md", std::ios::binary)
            << "# Extra\n\n```mermaid\nflowchart LR\n  A[\"Caf\u00e9 \u2192 Zo\u00eb #169;\"] -->|\u00bd "
               "\u00d7 2| "
               "B[\"`*slanted* and **bold**`\"]\n```\n\n```mermaid\nclassDiagram\n  class Na\u00efve {\n    "
               "+int \u00e9t\u00e9\n    +run() bool\n  }\n```\n";
    }
    void TearDown() override {
        if (oldCache)
            ::setenv("XDG_CACHE_HOME", oldCache->c_str(), 1);
        else
            ::unsetenv("XDG_CACHE_HOME");
        fs::remove_all(dir);
    }
    std::map<std::string, std::string> render(const std::string& out) {
        ToolRun r =
            runTool({"render", "showcase.tarlo.md", "extra.tarlo.md", "-o", out}, dir, {.seconds = 120});
        EXPECT_EQ(r.status, 0) << r.err;
        return images(dir / out);
    }
    fs::path choices() const { return dir / "cache" / "tarlo" / "font-choices"; }
    fs::path dir;
    std::optional<std::string> oldCache;
};

TEST_F(SavedFontsTest, ImagesDrawnThroughSavedChoicesAreTheSystemsByteForByte) {
    std::map<std::string, std::string> system = render("first");
    ASSERT_GE(system.size(), 12u);
    ASSERT_TRUE(fs::exists(choices())) << "the first run saves its choices";
    std::string saved = slurp(choices());

    EXPECT_EQ(render("second"), system);
    EXPECT_EQ(slurp(choices()), saved) << "current choices are kept as they are";

    // Choices that cannot be read are replaced, and change nothing drawn.
    std::ofstream(choices(), std::ios::binary | std::ios::trunc) << "tarlo font choices 1\nface garbage\n";
    EXPECT_EQ(render("third"), system);
    EXPECT_EQ(slurp(choices()), saved);

    // A pipe in their place is not read (a read would wait for a writer forever).
    fs::remove(choices());
    ASSERT_EQ(::mkfifo(choices().c_str(), 0600), 0);
    EXPECT_EQ(render("fourth"), system);
    EXPECT_EQ(slurp(choices()), saved);
}

} // namespace
