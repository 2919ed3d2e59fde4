// The render command from arguments to decoded image files.
#include "app/shell/FullTool.h"
#include "engine/io/FileIO.h"

#include <QImage>
#include <QSettings>
#include <fontconfig/fontconfig.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>

namespace tarlo {
namespace {

namespace fs = std::filesystem;

// The first diagram has CRLF line ends and the second plain LF, so one document covers both. They
// share a heading, which makes the second file name need a suffix.
constexpr const char* kDocument = "# Fixture\r\n"
                                  "\r\n"
                                  "```mermaid\r\n"
                                  "flowchart LR\r\n"
                                  "  A[Start] -->|go| B{Check}\r\n"
                                  "  B --> C[(Store)]\r\n"
                                  "```\r\n"
                                  "\r\n"
                                  "```mermaid\n"
                                  "classDiagram\n"
                                  "  class Shape {\n"
                                  "    +area() double\n"
                                  "  }\n"
                                  "  Shape <|-- Circle\n"
                                  "```\n";

struct RenderRun {
    // Stays apart from an exit status of the command: run() gives -1 when the arguments were not
    // taken as a render request.
    int status = -1;
    std::string out, err;
};

// Runs the command inside this process with string streams in place of the terminal, so a test can
// compare the status, the printed lines and the errors. "tarlo render" is put before the given
// arguments.
RenderRun run(const std::vector<std::string>& args) {
    std::ostringstream out, err;
    std::vector<std::string> all{"tarlo", "render"};
    all.insert(all.end(), args.begin(), args.end());
    std::optional<int> status = RenderCLI::runIfRequested(all, out, err);
    return {status.value_or(-1), out.str(), err.str()};
}

// The command run in a program that already draws (with Qt started) keeps that program's font
// configuration: saved font choices, which lack the fallback fonts, would take its other text.
TEST(RenderEndToEnd, RunInAProgramItKeepsTheProgramsFonts) {
    // The process id in the folder name keeps test processes that run at the same time out of each
    // other's files.
    fs::path root = fs::temp_directory_path() / ("tarlo-render-fonts-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::string doc = (root / "fixture.tarlo.md").string();
    writeFileAtomically(doc, kDocument);
    // Taken before the first run. Fontconfig sets up a current configuration here if there is none
    // yet, so there is one to compare with afterwards.
    FcConfig* before = FcConfigGetCurrent();
    for (int i = 0; i < 2; ++i) // the first run may save choices, the second could take them
        EXPECT_EQ(run({doc, "-o", (root / "out").string()}).status, 0);
    // Compares pointers: a replaced configuration would be another object even if it listed the
    // same fonts.
    EXPECT_EQ(FcConfigGetCurrent(), before);
    fs::remove_all(root);
}

TEST(RenderEndToEnd, EveryFormatWritesDecodableImages) {
    fs::path root = fs::temp_directory_path() / ("tarlo-render-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::string doc = (root / "fixture.tarlo.md").string();
    writeFileAtomically(doc, kDocument);
    // HEIC, AVIF, SVG and PDF are checked with their reference readers; Qt reads the others.
    struct Case {
        const char* format;
        const char* extension;
        // Null means that Qt decodes the file. Otherwise this is the start of a shell command,
        // options included, to which the quoted file name is added.
        const char* decoder;
    } cases[] = {
        {"png", "png", nullptr},       {"jpeg", "jpg", nullptr},           {"tiff", "tiff", nullptr},
        {"heic", "heic", "heif-info"}, {"avif", "avif", "avifdec --info"}, {"svg", "svg", "xmllint --noout"},
        {"pdf", "pdf", "pdfinfo"}};
    for (const Case& c : cases) {
        // Each format has its own folder, so files of one run cannot stand in for those of
        // another.
        fs::path out = root / c.format;
        RenderRun r = run({doc, "-o", out.string(), "-f", c.format, "--scale", "1"});
        ASSERT_EQ(r.status, 0) << c.format << ": " << r.err;
        // Both sit under the heading "Fixture".
        std::string flow = (out / ("fixture-fixture." + std::string(c.extension))).string();
        // The second diagram under the same heading gets "-2"; the first has no number.
        std::string second = (out / ("fixture-fixture-2." + std::string(c.extension))).string();
        // The whole output is compared, which fixes one line for each file, in document order, and
        // nothing else on standard output.
        EXPECT_EQ(r.out, "tarlo: rendered " + flow + "\ntarlo: rendered " + second + "\n");
        for (const std::string& file : {flow, second}) {
            if (c.decoder) {
                // The tool's own output is dropped and its exit status decides. A tool that is not
                // installed fails the check too, since the shell then returns 127.
                std::string command = std::string(c.decoder) + " '" + file + "' >/dev/null 2>&1";
                EXPECT_EQ(std::system(command.c_str()), 0) << file;
                continue;
            }
            QImage image(QString::fromStdString(file));
            EXPECT_FALSE(image.isNull()) << file;
            // 56 is twice the 28-pixel margin at scale 1, so a wider image holds more than its
            // margins.
            EXPECT_GT(image.width(), 56) << file;
        }
    }
    // Neither run names a format or a scale, so these two also cover the defaults; the files are
    // then read as PNG.
    RenderRun light = run({doc, "-o", (root / "light").string()});
    RenderRun dark = run({doc, "-o", (root / "dark").string(), "--dark"});
    ASSERT_EQ(light.status, 0);
    ASSERT_EQ(dark.status, 0);
    QImage lightImage((root / "light/fixture-fixture.png").c_str()),
        darkImage((root / "dark/fixture-fixture.png").c_str());
    // The scheme changes colours but not the layout, so both images have the same size.
    EXPECT_EQ(lightImage.size(), darkImage.size());
    // Pixel (1, 1) lies in the margin and shows the background: light above 200, dark below 60 on
    // the grey scale from 0 to 255.
    EXPECT_GT(qGray(lightImage.pixel(1, 1)), 200);
    EXPECT_LT(qGray(darkImage.pixel(1, 1)), 60);
    fs::remove_all(root);
}

// HEIC and AVIF of a very large image take seconds on few cores where PNG takes a fraction of
// one: the command says it is encoding before it starts, and only then (at 16 this diagram is
// about 27 million pixels, at 1 a tenth of one).
TEST(RenderEndToEnd, LargeSlowEncodesAreAnnounced) {
    fs::path root = fs::temp_directory_path() / ("tarlo-render-slow-" + std::to_string(::getpid()));
    fs::create_directories(root);
    std::string doc = (root / "wide.tarlo.md").string();
    writeFileAtomically(doc,
                        "```mermaid\nflowchart LR\n  A[Start] --> B[Check] --> C[Store] --> D[Done]\n```\n");
    // The last two cases each change one thing from the first, the format or the scale, which
    // shows that both a slow format and a large image are needed for the message.
    struct Case {
        const char* format;
        const char* scale;
        bool announced;
    } cases[] = {{"heic", "16", true}, {"avif", "16", true}, {"png", "16", false}, {"heic", "1", false}};
    for (const Case& c : cases) {
        RenderRun r = run({doc, "-o", (root / c.format).string(), "-f", c.format, "--scale", c.scale});
        ASSERT_EQ(r.status, 0) << c.format << ": " << r.err;
        // The message is checked in two pieces around the pixel count, so the count itself is free
        // to change with fonts and layout.
        const bool announced = r.err.find("wide.tarlo.md: diagram 0: encoding ") != std::string::npos &&
                               r.err.find(" pixels as " + std::string(c.format)) != std::string::npos;
        EXPECT_EQ(announced, c.announced) << c.format << " at " << c.scale << ": " << r.err;
    }
    fs::remove_all(root);
}

TEST(RenderEndToEnd, PaletteFileColoursTheDrawing) {
    fs::path root = fs::temp_directory_path() / ("tarlo-render-palette-" + std::to_string(::getpid()));
    // The palette file lies beside .git and the document one folder further down, so the colour is
    // found only if the search goes up from the document's folder.
    fs::create_directories(root / ".git");
    fs::create_directories(root / "docs");
    writeFileAtomically((root / "tarlo.config").string(), "brand = #FF0000\n");
    std::string doc = (root / "docs/styled.tarlo.md").string();
    writeFileAtomically(doc,
                        "```mermaid\nflowchart LR\n  A[Styled] --> B[Plain]\n  style A fill:brand\n```\n");
    ASSERT_EQ(run({doc, "-o", (root / "out").string(), "--scale", "1"}).status, 0);
    // The document has neither a heading nor a diagram title, so the file is named by the
    // diagram's index, counted from 0.
    QImage image((root / "out/styled-0.png").c_str());
    ASSERT_FALSE(image.isNull());
    // Counts pixels of exactly the palette's red by adding each comparison as 0 or 1. Blended edge
    // pixels do not match, and asking for more than 100 means that an area is filled.
    int red = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) red += image.pixel(x, y) == qRgb(255, 0, 0);
    EXPECT_GT(red, 100) << "the node is filled with the colour the palette file names";
    fs::remove_all(root);
}

// The images follow "hints.visible" in the app's settings: off, a hinted diagram renders exactly
// as one without hints.
TEST(RenderEndToEnd, HintGlyphsFollowTheSetting) {
    fs::path root = fs::temp_directory_path() / ("tarlo-render-hints-" + std::to_string(::getpid()));
    fs::create_directories(root);
    // Sends the settings to the temporary folder, so that the test neither reads nor changes the
    // user's own. Qt applies the path only to QSettings objects made later, so this has to come
    // before the first one.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((root / "config").string()));
    // Both documents hold this same text, and the hinted one adds a block after it. Any difference
    // between their images therefore comes from the hint.
    const std::string body = "```mermaid\nflowchart LR\n  a[Alpha] --> b[Beta]\n```\n";
    writeFileAtomically((root / "plain.tarlo.md").string(), body);
    writeFileAtomically((root / "hinted.tarlo.md").string(),
                        body + "\n```tarlo\nhint a: [About](\"Alpha text\")\n```\n");
    auto render = [&](const char* name, bool visible) {
        // The temporary object is gone at the end of the statement, so the setting is in place
        // before the command runs.
        QSettings("tarlo", "tarlo").setValue("hints.visible", visible);
        // The on and off runs write to separate folders, so neither can read back the other's
        // image.
        fs::path out = root / (std::string(name) + (visible ? "-on" : "-off"));
        EXPECT_EQ(
            run({(root / (std::string(name) + ".tarlo.md")).string(), "-o", out.string(), "--scale", "1"})
                .status,
            0);
        return QImage(QString::fromStdString((out / (std::string(name) + "-0.png")).string()));
    };
    // The plain diagram is rendered with hints on, so it also shows what an unhinted diagram looks
    // like when badges are allowed.
    QImage plain = render("plain", true), hintedOff = render("hinted", false),
           hintedOn = render("hinted", true);
    // Needed before the comparison, because two images that failed to load would count as equal.
    ASSERT_FALSE(plain.isNull());
    EXPECT_EQ(hintedOff, plain) << "hints off: no badge in the image";
    EXPECT_NE(hintedOn, plain) << "hints on: the badge is drawn";
    // Takes the key out again so that later tests in this process start from the default.
    QSettings("tarlo", "tarlo").remove("hints.visible");
    fs::remove_all(root);
}

// A member note is drawn as one compact badge and nothing else: hints off, the rest is unchanged.
TEST(RenderEndToEnd, MemberNoteIsOneCompactBadge) {
    fs::path root = fs::temp_directory_path() / ("tarlo-render-notes-" + std::to_string(::getpid()));
    fs::create_directories(root);
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QString::fromStdString((root / "config").string()));
    // Only the second of the two members has a note, so the badge has one row to belong to and a
    // row without one above it.
    writeFileAtomically((root / "er.tarlo.md").string(),
                        "```mermaid\nerDiagram\n  USER {\n    int age\n    string name \"the display name\"\n"
                        "  }\n```\n");
    // Renders the same document with badges shown or hidden. Both images are brought to one pixel
    // format so that their pixel values can be compared directly.
    auto render = [&](bool visible) {
        QSettings("tarlo", "tarlo").setValue("hints.visible", visible);
        fs::path out = root / (visible ? "on" : "off");
        EXPECT_EQ(run({(root / "er.tarlo.md").string(), "-o", out.string(), "--scale", "1"}).status, 0);
        return QImage(QString::fromStdString((out / "er-0.png").string()))
            .convertToFormat(QImage::Format_ARGB32);
    };
    QImage on = render(true), off = render(false);
    ASSERT_FALSE(on.isNull());
    // The loop below reads both images at the same coordinates, so their sizes must agree; it also
    // shows that the badge takes no extra room in the layout.
    ASSERT_EQ(on.size(), off.size());
    // Grows to the smallest rectangle around the differing pixels. It starts null, and uniting a
    // null rectangle with a pixel gives just that pixel.
    QRect changed;
    for (int y = 0; y < on.height(); ++y)
        for (int x = 0; x < on.width(); ++x)
            if (on.pixel(x, y) != off.pixel(x, y)) changed |= QRect(x, y, 1, 1);
    ASSERT_FALSE(changed.isEmpty()) << "the badge is drawn";
    // A second change anywhere else would stretch the rectangle past 18 pixels, so this limits
    // both the badge's size and where drawing may differ.
    EXPECT_LE(changed.width(), 18);
    EXPECT_LE(changed.height(), 18);
    // On the second row, at the box's right end: the lower half, the right third of the image.
    EXPECT_GT(changed.center().x(), on.width() * 2 / 3);
    EXPECT_GT(changed.center().y(), on.height() / 2);
    QSettings("tarlo", "tarlo").remove("hints.visible");
    fs::remove_all(root);
}

} // namespace
} // namespace tarlo
