/*
 * Checks that font choices saved as text can rebuild a small fontconfig configuration that picks
 * the same fonts as the system's full one. The fixture describes the system's choices once per
 * test; each test then passes that text, whole or altered, to configurationFor and reads both the
 * configuration and the outcome. An outcome of notServed means the saved text holds but cannot
 * serve this request, unavailable that the text itself is refused. The tests need installed fonts
 * and change environment variables, which they put back.
 */
#include "engine/layout/measure/FontChoices.h"
#include "engine/layout/measure/FontMatch.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>

namespace tarlo {
namespace {

namespace fs = std::filesystem;

using ConfigPtr = std::unique_ptr<FcConfig, void (*)(FcConfig*)>;

// Loaded at the first call and shared by all tests of the process. The static keeps its reference
// until the process ends, so callers must not destroy it. Null if fontconfig cannot start.
FcConfig* systemConfig() {
    static FcConfig* config = FcInit() ? FcConfigReference(nullptr) : nullptr;
    return config;
}

// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
  public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        // Copied before setenv runs, because the string getenv returns may be changed or freed by
        // it.
        if (const char* old = std::getenv(name)) old_ = old;
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that was unset is removed again, not set to empty, since the two can mean
    // different things to a reader.
    ~ScopedEnv() {
        if (old_)
            ::setenv(name_, old_->c_str(), 1);
        else
            ::unsetenv(name_);
    }

  private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* name_;
    std::optional<std::string> old_;
};

// Takes ownership of the returned configuration, so a test that stops early still frees it. A
// refusal is a null pointer, for which the deleter is not called.
ConfigPtr configurationFor(const std::string& saved, std::string_view text, SavedFonts& outcome) {
    return ConfigPtr(fontchoices::configurationFor(saved, text, outcome), FcConfigDestroy);
}

class FontChoices : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder_ = fs::temp_directory_path() / ("font-choices-" + std::to_string(::getpid()));
        fs::create_directories(folder_);
        // The user's configuration folder is watched whether or not it exists.
        env_.emplace("XDG_CONFIG_HOME", folder_.string());
        // Must follow the change of XDG_CONFIG_HOME: the saved text records what it was made from,
        // and a later change of that variable would make it stale before a test begins.
        std::optional<std::string> saved = fontchoices::describe(systemConfig());
        ASSERT_TRUE(saved);
        // A line "none" would mean that no faces were saved, and the tests below would then have
        // nothing to compare.
        ASSERT_EQ(saved->find("\nnone\n"), std::string::npos) << "the interface and code fonts are installed";
        saved_ = *saved;
    }
    void TearDown() override {
        env_.reset();
        fs::remove_all(folder_);
    }
    fs::path folder_;
    // Optional so that SetUp can set the variable after the folder's name is known and TearDown
    // can restore it at a chosen moment.
    std::optional<ScopedEnv> env_;
    std::string saved_;
};

TEST_F(FontChoices, TheSmallConfigurationPicksWhatTheSystemPicksForEveryStyle) {
    SavedFonts outcome{};
    // Goes beyond ASCII on purpose: quotation marks, an ellipsis and an accented letter must still
    // be served from the saved choices.
    ConfigPtr small = configurationFor(saved_, "Start -> Ship, 12.5% \u00ab\u2026\u00bb caf\u00e9", outcome);
    ASSERT_EQ(outcome, SavedFonts::used);
    ASSERT_TRUE(small);
    for (int i = 0; i < kMeasuredFontCount; ++i) {
        FontFile mine, system;
        ASSERT_TRUE(matchStyleFont(small.get(), fontStyle(MeasuredFont(i)), mine));
        ASSERT_TRUE(matchStyleFont(systemConfig(), fontStyle(MeasuredFont(i)), system));
        EXPECT_EQ(mine.path, system.path) << "style " << i;
        // One file can hold several faces, so an equal path alone does not prove the same font.
        EXPECT_EQ(mine.index, system.index) << "style " << i;
    }
    // Only the served families' folders are read.
    FcFontSet* fonts = FcConfigGetFonts(small.get(), FcSetSystem);
    ASSERT_TRUE(fonts);
    // Strictly fewer fonts than the system lists; otherwise the small configuration would save no
    // reading. Both sets belong to their configurations and are not freed here.
    EXPECT_LT(fonts->nfont, FcConfigGetFonts(systemConfig(), FcSetSystem)->nfont);
}

TEST_F(FontChoices, TextTheFontsLackIsLeftToTheSystem) {
    const char* const lacking[] = {
        "\u65e5\u672c\u8a9e",       // CJK
        "party \U0001F389",         // emoji
        "plain \xff\xfe bytes",     // not UTF-8
        "truncated \xe2\x86",       // a sequence cut short
        "\u05e9\u05dc\u05d5\u05dd", // Hebrew
    };
    // The saved text is valid throughout, so the refusal must be notServed. Broken UTF-8 is
    // treated like missing glyphs: the caller falls back to the system.
    for (const char* text : lacking) {
        SavedFonts outcome{};
        EXPECT_FALSE(configurationFor(saved_, text, outcome)) << text;
        EXPECT_EQ(outcome, SavedFonts::notServed) << text;
    }
}

// Where the system's choices cannot be saved, that is saved, so no later run pays to try again.
TEST_F(FontChoices, ChoicesSavedAsNoneServeNothingUntilTheSystemChanges) {
    // Builds the form that records a failed save: the lines for faces and folders go, those
    // telling what the choices were made from stay, and "none" closes it.
    std::string none;
    std::istringstream lines(saved_);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("face ", 0) != 0 && line.rfind("dir ", 0) != 0 && line.rfind("cachedir ", 0) != 0)
            none += line + "\n";
    none += "none\n";
    SavedFonts outcome{};
    EXPECT_FALSE(configurationFor(none, "ok", outcome));
    EXPECT_EQ(outcome, SavedFonts::notServed);
    {
        // A changed environment retires this form as well. The outcome moves from notServed to
        // unavailable, which tells a caller that saving is worth another try.
        ScopedEnv lang("FC_LANG", "de");
        EXPECT_FALSE(configurationFor(none, "ok", outcome));
        EXPECT_EQ(outcome, SavedFonts::unavailable);
    }
    // The two forms exclude each other, so a text with both is refused as a whole instead of one
    // part winning.
    EXPECT_FALSE(configurationFor(saved_ + "none\n", "ok", outcome)) << "faces and none together";
    EXPECT_EQ(outcome, SavedFonts::unavailable);
}

TEST_F(FontChoices, AnyChangeToWhatTheyWereMadeFromRetiresThem) {
    SavedFonts outcome{};
    ASSERT_TRUE(configurationFor(saved_, "ok", outcome));

    // A user configuration file that did not exist appears.
    fs::create_directories(folder_ / "fontconfig");
    EXPECT_FALSE(configurationFor(saved_, "ok", outcome));
    EXPECT_EQ(outcome, SavedFonts::unavailable);
    // With the folder gone the same text serves again: the check compares the present state with
    // the recorded one and leaves no lasting mark.
    fs::remove_all(folder_ / "fontconfig");
    ASSERT_TRUE(configurationFor(saved_, "ok", outcome));

    {
        ScopedEnv lang("FC_LANG", "de");
        EXPECT_FALSE(configurationFor(saved_, "ok", outcome));
        EXPECT_EQ(outcome, SavedFonts::unavailable);
    }

    // Each text breaks one demand on the form: content, known heading, faces present, current form
    // number, no unknown lines. A single unknown line at the end is enough to refuse the rest.
    std::string cases[] = {
        "",
        "not what we wrote\n",
        saved_.substr(0, saved_.find('\n')) + "\n",                         // no faces
        "tarlo font choices 0" + saved_.substr(saved_.find(" fontconfig")), // an older form
        saved_ + "unknown line\n",
    };
    // A face that changed since: its fingerprint no longer matches.
    std::string changedFace = saved_;
    size_t face = changedFace.find("\nface ");
    ASSERT_NE(face, std::string::npos);
    // The match is six characters long, newline and space included, so the digit lands at the
    // front of the first value: "face 42" would become "face 142".
    changedFace.insert(face + 6, "1");
    for (const std::string& saved : {cases[0], cases[1], cases[2], cases[3], cases[4], changedFace}) {
        EXPECT_FALSE(configurationFor(saved, "ok", outcome));
        EXPECT_EQ(outcome, SavedFonts::unavailable);
    }
}

// The first line of saved that begins with kind, less that word.
std::string firstLine(const std::string& saved, const std::string& kind) {
    // Skips the newline, the word and the space, hence size plus 2. The kind must occur after the
    // first line of saved, since the search needs a newline before it and a miss is not handled.
    size_t at = saved.find("\n" + kind + " ") + kind.size() + 2;
    return saved.substr(at, saved.find('\n', at) - at);
}

// saved with line put before its first line that begins with kind.
std::string withLineBefore(std::string saved, const std::string& kind, const std::string& line) {
    // Adding 1 steps past the newline that was found, so the new line starts on its own row
    // directly above the old one.
    return saved.insert(saved.find("\n" + kind + " ") + 1, line + "\n");
}

// Folders saving never writes are refused before fontconfig sees them: one it would scan (for
// ever, in /proc) or write its own caches into.
TEST_F(FontChoices, FoldersSavingNeverWritesAreRefusedUnread) {
    std::string fontFile = firstLine(saved_, "face");
    // Drops what stands before the path, which begins at the first slash of the face line.
    fontFile = fontFile.substr(fontFile.find('/'));
    const std::string fonts = (folder_ / "fonts").string(), ownCache = (folder_ / "own-cache").string();
    fs::create_directories(fonts);
    // A real font is copied here, so the folder would be useful to fontconfig; it is refused only
    // because no saved face lies in it.
    fs::copy_file(fontFile, fs::path(fonts) / fs::path(fontFile).filename());
    // Each case adds one or two lines to a text that is otherwise valid, so the refusal can come
    // only from them. Even a saved folder spelled with "/." at the end is refused: folders must be
    // written exactly as saving writes them.
    struct Case {
        const char* name;
        std::string saved;
    } cases[] = {
        {"a folder it would scan for ever", withLineBefore(saved_, "face", "dir /proc")},
        {"a folder of fonts of no saved face", withLineBefore(saved_, "face", "dir " + fonts)},
        {"a cache folder of its own", withLineBefore(saved_, "cachedir", "cachedir " + ownCache)},
        {"a cache folder of its own and a folder to cache there",
         withLineBefore(withLineBefore(saved_, "cachedir", "cachedir " + ownCache), "face", "dir " + fonts)},
        {"a saved folder written another way",
         withLineBefore(saved_, "face", "dir " + firstLine(saved_, "dir") + "/.")},
        {"a relative cache folder", withLineBefore(saved_, "cachedir", "cachedir cache")},
    };
    for (const Case& c : cases) {
        SavedFonts outcome{};
        EXPECT_FALSE(configurationFor(c.saved, "ok", outcome)) << c.name;
        EXPECT_EQ(outcome, SavedFonts::unavailable) << c.name;
        // Had fontconfig been handed the cache folder, it could have created it; that it does not
        // exist shows the refusal came first.
        EXPECT_FALSE(fs::exists(ownCache)) << c.name;
    }
    // Guards against a false pass: if the unaltered text were refused too, the cases above would
    // prove nothing.
    SavedFonts outcome{};
    EXPECT_TRUE(configurationFor(saved_, "ok", outcome)) << "the saved form itself still serves";
}

} // namespace
} // namespace tarlo
