// Colour text, the palette lookup and the palette file.
#include "app/theme/HexColor.h"
#include "app/theme/TarloTheme.h"
#include "engine/io/FileIO.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace tarlo {
namespace {

namespace fs = std::filesystem;

// Hashes are stripped from the ends, then exactly three or six characters must remain. A sign
// counts as one of the six: "+abcde" reads as the number ABCDE and is padded to 0ABCDE, and
// "-00000" is zero, but a negative value falls to grey. A leading space shields the hash behind
// it, so " #abc" has five characters and is grey too.
TEST(HexColor, ReadsThreeOrSixDigitsElseMidGrey) {
    struct Case {
        const char* name;
        const char* text;
        const char* hex;
    } cases[] = {
        {"short", "#abc", "#AABBCC"},
        {"bare", "abc", "#AABBCC"},
        {"hashes both ends", "##abc##", "#AABBCC"},
        {"six", "#1e90ff", "#1E90FF"},
        {"white short", "#fff", "#FFFFFF"},
        {"five digits", "#12345", "#808080"},
        {"seven", "#1234567", "#808080"},
        {"alpha", "#11223344", "#808080"},
        {"non-hex", "#12345G", "#808080"},
        {"empty", "", "#808080"},
        {"leading space", " #abc", "#808080"},
        {"plus sign", "+abcde", "#0ABCDE"},
        {"minus zeros", "-00000", "#000000"},
        {"minus value", "-00001", "#808080"},
    };
    for (const Case& c : cases) EXPECT_EQ(hexString(colorFromHex(c.text)), c.hex) << c.name;
}

TEST(HexColor, WritesRoundedUpperCaseWithoutOpacity) {
    EXPECT_EQ(hexString(QColor(255, 0, 0)), "#FF0000");
    // Half of 255 is 127.5, which is written as 80, hexadecimal for 128.
    EXPECT_EQ(hexString(QColor::fromRgbF(0.5f, 0.5f, 0.5f)), "#808080");
    EXPECT_EQ(hexString(QColor(18, 52, 86, 128)), "#123456");
}

// Index 6 comes back to the colour of index 0. A negative index needs its own care, since the C++
// remainder of -1 stays negative and would not be a valid position. Without an index the
// appearance's secondary colour is used.
TEST(HexColor, BranchPaletteWrapsBothWays) {
    const Appearance& light = Appearance::of(ColorScheme::light);
    EXPECT_EQ(hexString(mindMapBranchColor(0, light)), "#E8743B");
    EXPECT_EQ(hexString(mindMapBranchColor(6, light)), "#E8743B");
    EXPECT_EQ(hexString(mindMapBranchColor(-1, light)), "#159C7B");
    EXPECT_EQ(mindMapBranchColor(std::nullopt, light), light.secondary);
}

// A name is trimmed and matched in any case, with the file's own names beside the built-in ones.
// The two kinds of failure differ: "#zz" is taken as hex and becomes mid grey, while a word that
// is neither name nor hex gives no colour at all.
TEST(TarloTheme, LooksUpNamesThenHex) {
    TarloTheme theme(parsePaletteConfig("brand = #1E90FF\n"));
    struct Case {
        const char* name;
        std::optional<std::string> word;
        std::optional<std::string> hex;
    } cases[] = {
        {"absent", std::nullopt, std::nullopt},
        {"blank", std::string(" \t "), std::nullopt},
        {"trimmed any case", std::string("\t White "), "#FFFFFF"},
        {"added name", std::string("BRAND"), "#1E90FF"},
        {"hex", std::string("#0f0"), "#00FF00"},
        {"bad hex is grey", std::string("#zz"), "#808080"},
        {"unknown word", std::string("chartreuse"), std::nullopt},
    };
    for (const Case& c : cases) {
        // The view points into the string held by the case, which outlives the call.
        std::optional<QColor> got =
            theme.color(c.word ? std::optional<std::string_view>(*c.word) : std::nullopt);
        EXPECT_EQ(got ? std::optional<std::string>(hexString(*got)) : std::nullopt, c.hex) << c.name;
    }
    EXPECT_EQ(theme.color("grey"), theme.color("gray"));
    EXPECT_NE(theme.color("primary", ColorScheme::light), theme.color("primary", ColorScheme::dark));
}

TEST(TarloTheme, ParsesPaletteFileLines) {
    ColorPalette p = parsePaletteConfig("# comment\r\n"
                                        "red = #D7263D trailing remark\r\n"
                                        "  Brand\t=\t#1E90FF\n"
                                        "link = Blue\n"
                                        "other = brand\n"
                                        "empty =\n"
                                        " = #123456\n"
                                        "noequals\n"
                                        "red = #00FF00\u2028"
                                        "short = #abc");
    // The four are red, brand, link and short. U+2028 ends a line as a newline does; without that
    // split, "short = #abc" would be part of the second red line and the count would be 3. Lines
    // with no name, no value or no equals sign are skipped without stopping the parse.
    EXPECT_EQ(p.size(), 4u);
    EXPECT_EQ(hexString(p.at("red").light), "#00FF00") << "the later line wins";
    EXPECT_EQ(hexString(p.at("brand").dark), "#1E90FF");
    // A built-in name as value brings its whole light and dark pair, whereas a hex value gives one
    // colour for both.
    EXPECT_EQ(p.at("link"), builtinNamedColors().at("blue"));
    EXPECT_EQ(hexString(p.at("short").light), "#AABBCC");
    EXPECT_FALSE(p.count("other")) << "a value cannot name a file-defined colour";
}

// A scratch folder that lives as long as the object. The process id and the test's name keep
// parallel runs apart. It has to be created inside a running test, because current_test_info() is
// null elsewhere, and one at a time, because two in the same test would share the folder and the
// first destroyed would remove it for both.
struct TempTree {
    fs::path root =
        fs::temp_directory_path() / ("tarlo-theme-" + std::to_string(::getpid()) + "-" +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    TempTree() { fs::create_directories(root); }
    ~TempTree() { fs::remove_all(root); }
    void write(const fs::path& rel, const std::string& text) {
        fs::create_directories((root / rel).parent_path());
        writeFileAtomically((root / rel).string(), text);
    }
};

TEST(TarloTheme, FindsNearestFileUpToRepositoryTop) {
    TempTree t;
    t.write("tarlo.config", "red = #111111\n"); // above the repository: never applies
    t.write("repo/tarlo.config", "red = #222222\n");
    fs::create_directories(t.root / "repo/.git");
    t.write("repo/docs/deep/a.tarlo.md", "# A\n");
    std::string doc = (t.root / "repo/docs/deep/a.tarlo.md").string();

    std::vector<std::string> candidates = paletteConfigCandidates(doc);
    // Nearest first: repo/docs/deep, repo/docs, then repo, where the .git folder ends the climb.
    // The file above the repository is not among them.
    ASSERT_EQ(candidates.size(), 3u);
    EXPECT_EQ(candidates.back(), (t.root / "repo/tarlo.config").string());
    EXPECT_EQ(hexString(*TarloTheme::load(doc).color("red")), "#222222");
    EXPECT_EQ(readPaletteConfigText(doc), "red = #222222\n");

    // This file is nearer to the document than the one in repo, so the search stops here and red =
    // #222222 no longer applies.
    t.write("repo/docs/tarlo.config", " \n\t\n");
    EXPECT_EQ(readPaletteConfigText(doc), std::nullopt) << "blank file";
    EXPECT_EQ(TarloTheme::load(doc), TarloTheme()) << "nearest file wins even when it defines nothing";
}

TEST(TarloTheme, UnreadableFileGivesBuiltinPalette) {
    TempTree t;
    fs::create_directories(t.root / ".git");
    fs::create_directories(t.root / "tarlo.config"); // a folder of that name
    std::string doc = (t.root / "a.tarlo.md").string();
    // Finding goes by the name alone, so the folder is returned as the nearest palette; it is the
    // reading that turns it down and leaves the built-in colours.
    EXPECT_EQ(findPaletteConfig(doc), (t.root / "tarlo.config").string());
    EXPECT_EQ(TarloTheme::load(doc), TarloTheme());
    EXPECT_EQ(readPaletteConfigText(doc), std::nullopt);
    t.write("x/tarlo.config", "red = #\xff\xfe\n");
    EXPECT_EQ(TarloTheme::load((t.root / "x/a.tarlo.md").string()), TarloTheme()) << "not UTF-8";
}

// The palette lines are the same in each case that has a regular file behind it, so the outcome
// depends on where the file is, not on what it says. A FIFO without a writer blocks an ordinary
// open for reading, so that case would hang if the kind of file were not checked first.
TEST(TarloTheme, PaletteIsReadOnlyFromARegularFileInsideItsFolder) {
    struct Case {
        const char* name;
        void (*make)(TempTree&);
        bool read;
    } cases[] = {
        {"plain file", [](TempTree& t) { t.write("repo/tarlo.config", "red = #222222\n"); }, true},
        {"link within the folder",
         [](TempTree& t) {
             t.write("repo/palettes/ours", "red = #222222\n");
             // A relative target is resolved from the link's own folder, so this one leads to
             // repo/palettes/ours; "../outside" below leads out of repo.
             fs::create_symlink("palettes/ours", t.root / "repo/tarlo.config");
         },
         true},
        {"link out of the tree",
         [](TempTree& t) {
             t.write("secret/credentials", "red = #222222\nkey = hunter2\n");
             fs::create_symlink(t.root / "secret/credentials", t.root / "repo/tarlo.config");
         },
         false},
        {"link to the parent folder's file",
         [](TempTree& t) {
             t.write("outside", "red = #222222\n");
             fs::create_symlink("../outside", t.root / "repo/tarlo.config");
         },
         false},
        {"fifo", [](TempTree& t) { ::mkfifo((t.root / "repo/tarlo.config").c_str(), 0600); }, false},
    };
    for (const Case& c : cases) {
        // A new tree for each case: the last one is removed at the end of its round, so no palette
        // file or link is left over.
        TempTree t;
        fs::create_directories(t.root / "repo/.git");
        c.make(t);
        std::string doc = (t.root / "repo/a.tarlo.md").string();
        // The text, the usable path and the loaded theme must agree, so that a refused file is not
        // let in by one of the three.
        EXPECT_EQ(readPaletteConfigText(doc).has_value(), c.read) << c.name;
        EXPECT_EQ(usablePaletteConfig(doc).has_value(), c.read) << c.name;
        EXPECT_EQ(hexString(*TarloTheme::load(doc).color("red")) == "#222222", c.read) << c.name;
    }
}

TEST(TarloTheme, ExportsCarryOnlyColourEntries) {
    std::string text = "# palette\r\nBlue = #0000ff  # ours\nbrand=#abc\naccent = red;}body{x}\n"
                       "aws_secret_access_key = wJiejBTlvKCXP/J8GAMUQ\nfill = url(http://x.test/a.png)\n"
                       "teal = Mint\nnot a line\n";
    // Kept entries are rewritten as "name = value" with the name in lower case and the remark
    // dropped, but the value stays as typed: #abc is not widened and Mint keeps its capital. A
    // value has to be a colour as a whole, so "red;}body{x}" is dropped rather than cut down to
    // red.
    EXPECT_EQ(paletteConfigEntries(text), "blue = #0000ff\nbrand = #abc\nteal = Mint\n");
}

} // namespace
} // namespace tarlo
