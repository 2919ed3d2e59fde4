// `tarlo render` of every kind and `tarlo gallery`, from arguments to files.
#include "../../support/DrawingRun.h"
#include "engine/io/FileIO.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QSettings>

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <sstream>

namespace tarlo {
namespace {

namespace fs = std::filesystem;

using ToolRun = testing::DrawingRun;
using TempDir = testing::DrawingFolder;

ToolRun run(const std::vector<std::string>& args) {
    return testing::runDrawing(args);
}

// A null image has zero width and height, so the loops never run and the answer is true. A file
// that failed to load therefore counts as uniform, which is why the callers also check the image's
// size.
bool uniform(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != image.pixel(0, 0)) return false;
    return true;
}

TEST(RenderCommand, RendersOneImagePerDiagramOfEveryKind) {
    TempDir dir("tarlo-kinds");
    std::string doc = (dir.path / "kinds.tarlo.md").string();
    // The position in this list becomes the number in the image's name. `eventmodeling` is the
    // ninth entry, counted from zero as 8, so moving or inserting a body means changing
    // `kinds-8.png` below.
    const char* bodies[] = {"pie\n\"A\" : 1",    "xychart-beta\nbar [1, 2]", "quadrantChart\nP: [0.2, 0.3]",
                            "gitGraph\ncommit",  "gantt\nA: 2024-01-01, 2d", "timeline\n2020 : x",
                            "journey\nS: 4: Me", "treemap-beta\n\"A\": 1",   "eventmodeling\nA->B: hi"};
    std::string text;
    for (const char* b : bodies) text += std::string("```mermaid\n") + b + "\n```\n\n";
    // A Markdown table is a diagram without any fence, so it goes in as plain text after the nine
    // fenced bodies and brings the total to ten.
    text += "| A | B |\n|---|---|\n| 1 | 2 |\n";
    writeFileAtomically(doc, text);
    ToolRun r = run({"render", doc, "-o", (dir.path / "out").string(), "--scale", "1"});
    EXPECT_EQ(r.status, 0) << r.err;
    // The tool prints one line for each image it writes: nine fences and one table make ten
    // newlines.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 10);
    QImage unsupported((dir.path / "out/kinds-8.png").c_str());
    EXPECT_EQ(unsupported.size(), QSize(396, 152));
    EXPECT_FALSE(uniform(unsupported));
}

TEST(RenderCommand, UnsupportedCardFollowsItsSetting) {
    TempDir dir("tarlo-banner");
    std::string doc = (dir.path / "s.tarlo.md").string();
    writeFileAtomically(doc, "```mermaid\neventmodeling\nA->B: hi\n```\n");
    // `qgetenv` gives a null array for an unset variable and an empty one for a variable set to
    // nothing. Keeping that difference lets the code below unset the variable or put its old value
    // back, as the case requires.
    QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    // QSettings has `setPath` but no call that returns the current path, so the folder to restore
    // is worked out here, before the variable changes: its old value, or `~/.config` when it was
    // unset.
    QString home = saved.isNull() ? QDir::homePath() + "/.config" : QString::fromLocal8Bit(saved);
    qputenv("XDG_CONFIG_HOME", (dir.path / "config").c_str());
    // Qt keeps the settings folder it saw first; point it at the new one as well.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, (dir.path / "config").c_str());
    // The tool reads the app's settings file, named after the app (set here as the tool sets it).
    QString organization = QCoreApplication::organizationName(),
            application = QCoreApplication::applicationName();
    QCoreApplication::setOrganizationName("tarlo");
    QCoreApplication::setApplicationName("tarlo");
    // On Unix, native settings live in `<organization>/<application>.conf` under the user's
    // folder, so both parts of this path have to match the two names set above.
    fs::create_directories(dir.path / "config/tarlo");
    writeFileAtomically((dir.path / "config/tarlo/tarlo.conf").string(),
                        "[General]\ntarlo.dev.unsupportedBanner=false\n");
    // The run has to come after the variable, the settings path, the names and the file are all in
    // place. Its result is kept in `r`, so the process-wide state can be put back before anything
    // is checked.
    ToolRun r = run({"render", doc, "-o", (dir.path / "out").string(), "--scale", "1"});
    if (saved.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", saved);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home);
    QCoreApplication::setOrganizationName(organization);
    QCoreApplication::setApplicationName(application);
    EXPECT_EQ(r.status, 0) << r.err;
    QImage image((dir.path / "out/s-0.png").c_str());
    // Turning the banner off leaves the card's size as it was, 396 by 152, and empties its
    // content. This check also shows that the file was loaded, which the uniform check alone would
    // not.
    EXPECT_EQ(image.size(), QSize(396, 152));
    EXPECT_TRUE(uniform(image));
}

TEST(GalleryCommand, WritesTheChosenAppearances) {
    TempDir dir("tarlo-gallery-test");
    // With both switches given, the last one wins: the dark image is written and the light one is
    // not.
    ToolRun r = run({"gallery", "-o", dir.path.string(), "--light", "--dark"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fs::exists(dir.path / "gallery-light.png"));
    QImage dark((dir.path / "gallery-dark.png").c_str());
    // No scale is given here, so the default of 2 applies: 560 points become 1120 pixels. The
    // second run asks for scale 1 and gets 560.
    EXPECT_EQ(dark.width(), 1120);
    ToolRun small = run({"gallery", "-o", dir.path.string(), "--scale", "1", "--light"});
    EXPECT_EQ(small.status, 0) << small.err;
    EXPECT_EQ(QImage((dir.path / "gallery-light.png").c_str()).width(), 560);
    // The whole output is compared, so a second line for a dark image would fail here too.
    EXPECT_EQ(small.out, "tarlo: rendered " + (dir.path / "gallery-light.png").string() + "\n");
}

TEST(GalleryCommand, RefusesBadArguments) {
    struct Case {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"gallery", "light"}, "tarlo: unknown option light\n"},
        {{"gallery", "-o"}, "tarlo: missing value for -o\n"},
        {{"gallery", "--scale", "0"}, "tarlo: invalid value for --scale\n"},
        {{"gallery", "--scale", "nan"}, "tarlo: invalid value for --scale\n"},
        {{"gallery", "--scale", "17"}, "tarlo: invalid value for --scale\n"},
        {{"gallery", "--scale", "2x"}, "tarlo: invalid value for --scale\n"},
    };
    // The scale cases cover zero, a word that number parsers accept as not-a-number, a value above
    // the upper limit, and a number with text after it. Each must end with status 1 and exactly
    // one line of error text.
    for (const Case& c : cases) {
        ToolRun r = run(c.args);
        EXPECT_EQ(r.status, 1) << c.err;
        EXPECT_EQ(r.err, c.err);
    }
    // Help that was asked for is a success: it goes to standard output with status 0, unlike the
    // refusals above, which use the error stream.
    ToolRun help = run({"gallery", "-h"});
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, "usage: tarlo gallery [options]\n\n"
                        "Renders the node-shape & color-token gallery to PNGs (one per appearance), a\n"
                        "quick way to confirm shapes and palette colors read correctly light vs dark.\n\n"
                        "options:\n"
                        "  -o, --out-dir <dir>   output directory (default: $TMPDIR/tarlo-gallery)\n"
                        "  --scale <n>           pixel scale factor (default: 2)\n"
                        "  --light               only the light-mode image\n"
                        "  --dark                only the dark-mode image\n"
                        "  -h, --help            show this help\n\n"
                        "Writes gallery-light.png and/or gallery-dark.png into the output directory.\n");
}

} // namespace
} // namespace tarlo
