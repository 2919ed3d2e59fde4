// Palette writing, the palette watch and the theme editor, on real temporary folders.
#include "../../support/TempFiles.h"
#include "app/theme/HexColor.h"
#include "app/theme/PaletteWatch.h"
#include "app/theme/TarloTheme.h"
#include "app/theme/ThemeEditorPopover.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QSignalSpy>

using namespace tarlo;
using namespace tarlo::testing;

namespace {

ColorPalette overrides(std::initializer_list<std::pair<const char*, const char*>> entries) {
    ColorPalette palette;
    for (auto [name, hex] : entries) palette[name] = ThemeColor{colorFromHex(hex), colorFromHex(hex)};
    return palette;
}

const std::string header = "# tarlo.config — palette overrides (name = #hex). Managed by Tarlo; edit freely.";

} // namespace

TEST(PaletteWriter, Cases) {
    struct Case {
        const char* name;
        std::string current;
        ColorPalette overrides;
        std::string expected;
    };
    std::vector<Case> cases = {
        {"new file", "", overrides({{"red", "#D7263D"}}), header + "\nred = #D7263D\n"},
        {"new file without overrides", " \n", {}, ""},
        {"custom names are not appended", "", overrides({{"brand", "#123456"}}), ""},
        {"only a red line, reset", "red = #FF0000\n", {}, ""},
        {"header survives a reset", header + "\nred = #FF0000\n", {}, header + "\n"},
        {"rewrite in place, remark and indentation dropped", "# mine\n  Blue = teal  # sea\nbrand = #1E90FF",
         overrides({{"blue", "#0000FF"}, {"brand", "#1E90FF"}}), "# mine\nblue = #0000FF\nbrand = #1E90FF"},
        {"CRLF kept on kept lines, appended in order", "# mine\r\nbrand = #1E90FF\r\nred = #FF0000\r\n",
         overrides({{"red", "#00FF00"}, {"green", "#112233"}}),
         "# mine\r\nbrand = #1E90FF\r\nred = #00FF00\ngreen = #112233\n"},
        {"later duplicate of an edited name goes", "red = #111111\nred = #222222\n",
         overrides({{"red", "#333333"}}), "red = #333333\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(writePaletteConfig(c.current, c.overrides), c.expected);
    }
    EXPECT_EQ(paletteColorNames().size(), 18u);
    EXPECT_EQ(paletteColorNames().back(), "accent");
}

TEST(PaletteWatch, ANewPaletteFileIsReportedOnce) {
    TempFolder tmp;
    QDir().mkpath(tmp.dir.path() + "/repo/.git");
    QDir().mkpath(tmp.dir.path() + "/repo/docs");
    std::string doc = tmp.path("repo/docs/plan.tarlo.md");
    writeBytes(doc, "# Plan\n");
    PaletteWatch watch(doc);
    QSignalSpy spy(&watch, &PaletteWatch::themeChanged);
    writeBytes(tmp.path("repo/tarlo.config"), "red = #010203\n");
    ASSERT_TRUE(waitUntil([&] { return spy.count() >= 1; }));
    QTest::qWait(200);
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(watch.theme().color("red"), QColor(1, 2, 3));
}

TEST(ThemeEditorPopover, TwoQuickPicksMakeOneWriteAndResetAllRemovesTheFile) {
    TempFolder tmp;
    std::string config = tmp.path("tarlo.config");
    ThemeEditorPopover editor(tmp.dir.path().toStdString());
    EXPECT_TRUE(editor.overrides().empty());
    editor.setColor("red", QColor("#D7263D"));
    QTest::qWait(50);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(config)));
    editor.setColor("blue", QColor("#0000FF"));
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(QString::fromStdString(config)); }));
    EXPECT_EQ(readBytes(config), header + "\nred = #D7263D\nblue = #0000FF\n");

    // Reset All keeps the header, which is a comment like any other.
    editor.resetAll();
    ASSERT_TRUE(waitUntil([&] { return readBytes(config) == header + "\n"; }));
}

TEST(ThemeEditorPopover, ResetAllRemovesAFileLeftWithNothing) {
    TempFolder tmp;
    std::string config = tmp.path("tarlo.config");
    writeBytes(config, "Red = blue  # mine\n");
    ThemeEditorPopover editor(tmp.dir.path().toStdString());
    EXPECT_EQ(editor.overrides().size(), 1u);
    editor.resetAll();
    ASSERT_TRUE(waitUntil([&] { return !QFile::exists(QString::fromStdString(config)); }));
}

TEST(ThemeEditorPopover, ClosingWithoutChangesLeavesNoFile) {
    TempFolder tmp;
    ThemeEditorPopover editor(tmp.dir.path().toStdString());
    editor.show();
    editor.hide();
    EXPECT_FALSE(QFile::exists(QString::fromStdString(tmp.path("tarlo.config"))));
}
