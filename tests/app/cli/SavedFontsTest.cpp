// The drawing program reads its fonts through choices saved by an earlier run when they still
// hold: the images must be the very same as when it reads the system's font configuration.
#include "ToolRunner.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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
    std::map<std::string, std::string>
    render(const std::string& out, std::vector<std::string> docs = {"showcase.tarlo.md", "extra.tarlo.md"}) {
        std::vector<std::string> args = {"render"};
        args.insert(args.end(), docs.begin(), docs.end());
        args.insert(args.end(), {"-o", out});
        ToolRun r = runTool(args, dir, {.seconds = 120});
        EXPECT_EQ(r.signal, 0) << "killed after " << r.seconds << " s";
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

// A Markdown label's character references name characters the saved fonts lack: those are
// seen, and the system's fonts draw them as they did the first time.
TEST_F(SavedFontsTest, CharacterReferencesAreDrawnTheSameThroughSavedChoices) {
    std::ofstream(dir / "refs.tarlo.md", std::ios::binary)
        << "# Refs\n\n```mermaid\nflowchart LR\n  A[\"`&#x65E5;&#x672C; &hearts; **go**`\"] --> "
           "B[plain]\n```\n";
    std::map<std::string, std::string> cold = render("cold", {"refs.tarlo.md"});
    ASSERT_EQ(cold.size(), 1u);
    ASSERT_TRUE(fs::exists(choices())) << "the first run saves its choices";
    EXPECT_EQ(render("warm", {"refs.tarlo.md"}), cold);
}

// The saved form with line put before the first line that begins with kind.
std::string withLineBefore(std::string saved, const std::string& kind, const std::string& line) {
    size_t at = saved.find("\n" + kind + " ");
    EXPECT_NE(at, std::string::npos) << "no " << kind << " line in the saved choices";
    return saved.insert(at + 1, line + "\n");
}

// Whatever stands where the choices are kept, the run finishes in its time and draws what the
// system's fonts draw; what it cannot use it replaces with current choices.
TEST_F(SavedFontsTest, HostileChoicesNeitherHoldUpARunNorChangeItsImages) {
    std::map<std::string, std::string> system = render("first");
    ASSERT_TRUE(fs::exists(choices()));
    const std::string saved = slurp(choices());
    std::string fontFile = saved.substr(saved.find("\nface "));
    fontFile = fontFile.substr(1, fontFile.find('\n', 1) - 1);
    fontFile = fontFile.substr(fontFile.find('/'));
    fs::create_directories(dir / "fonts");
    fs::copy_file(fontFile, dir / "fonts" / fs::path(fontFile).filename());
    const fs::path ownCache = dir / "own-cache";
    auto put = [&](const std::string& text) { std::ofstream(choices(), std::ios::binary) << text; };
    struct Case {
        const char* name;
        std::function<void()> make;
    } cases[] = {
        {"a link to a device", [&] { fs::create_symlink("/dev/zero", choices()); }},
        {"a link to current choices",
         [&] {
             std::ofstream(dir / "linked", std::ios::binary) << saved;
             fs::create_symlink(dir / "linked", choices());
         }},
        {"a font folder fontconfig would scan forever",
         [&] { put(withLineBefore(saved, "face", "dir /proc")); }},
        {"a cache folder of its own, with a folder to cache there",
         [&] {
             put(withLineBefore(withLineBefore(saved, "cachedir", "cachedir " + ownCache.string()), "face",
                                "dir " + (dir / "fonts").string()));
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove(choices());
        c.make();
        EXPECT_EQ(render("run" + std::to_string(++n)), system);
        EXPECT_FALSE(fs::is_symlink(choices()));
        EXPECT_EQ(slurp(choices()), saved);
        EXPECT_FALSE(fs::exists(ownCache));
    }
}

} // namespace
