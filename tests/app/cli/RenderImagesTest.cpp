// An image file made from a document carries no image from outside the document's repository:
// such an image is drawn as its placeholder and the tool says which and why.
#include "../../support/TempFiles.h"
#include "ToolRunner.h"

#include <QColor>
#include <QImage>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// A solid picture of one colour, large enough to show on the drawn page.
void writePicture(const std::string& path, QColor colour) {
    fs::create_directories(fs::path(path).parent_path());
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(QString::fromStdString(path), "PNG"));
}

bool holds(const QImage& image, QColor colour) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixelColor(x, y) == colour) return true;
    return false;
}

TEST(RenderImages, TheWholeDocumentLeavesOutImagesFromOutsideItsRepository) {
    TempFolder tmp;
    const std::string top = tmp.dir.path().toStdString();
    // Pictures the user keeps outside any repository; one colour each, so a pixel tells them apart.
    const QColor outside(255, 0, 255), absolute(0, 255, 255), linked(255, 128, 0), inside(0, 160, 0);
    writePicture(top + "/outside.png", outside);
    writePicture(top + "/Pictures/photo.png", absolute);
    writePicture(top + "/Pictures/linked.png", linked);
    struct Case {
        const char* name;
        std::string repository; // folder holding ".git", or empty: none
        std::string document;   // folder of the document
        std::vector<std::string> sources;
        std::vector<std::string> leftOut; // sources named on standard error
        std::string root;                 // the repository named there
    };
    const Case cases[] = {
        {"a git work tree",
         top + "/repo",
         top + "/repo/docs/guide",
         {"../../../outside.png", top + "/Pictures/photo.png", "linked.png", "../../art/inside.png"},
         {"../../../outside.png", top + "/Pictures/photo.png", "linked.png"},
         top + "/repo"},
        {"a folder outside any repository",
         "",
         top + "/loose",
         {"../outside.png", "inside.png"},
         {"../outside.png"},
         top + "/loose"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::create_directories(c.document);
        if (!c.repository.empty()) fs::create_directories(c.repository + "/.git");
        writePicture(c.repository.empty() ? c.document + "/inside.png" : c.repository + "/art/inside.png",
                     inside);
        fs::create_symlink(top + "/Pictures/linked.png", c.document + "/linked.png");
        std::string text = "# Pictures\n\n";
        for (const std::string& src : c.sources) text += "![picture](" + src + ")\n\n";
        testing::writeBytes(c.document + "/plan.tarlo.md", text);

        testing::ToolRun run = testing::runTool({"render", "--whole-doc", "plan.tarlo.md", "--scale", "1"},
                                                c.document, {.seconds = 60});
        ASSERT_EQ(run.status, 0) << run.err;
        std::string expected;
        for (const std::string& src : c.leftOut)
            expected += "tarlo: plan.tarlo.md: image " + src + " left out: it lies outside the repository " +
                        c.root + "\n";
        EXPECT_EQ(run.err, expected);
        QImage drawn(QString::fromStdString(c.document + "/assets/plan.png"), "PNG");
        ASSERT_FALSE(drawn.isNull());
        drawn = drawn.convertToFormat(QImage::Format_RGB32);
        EXPECT_FALSE(holds(drawn, outside));
        EXPECT_FALSE(holds(drawn, absolute));
        EXPECT_FALSE(holds(drawn, linked));
        EXPECT_TRUE(holds(drawn, inside)) << "an image inside the repository is drawn";
    }
}

// An image inside the repository that cannot be drawn is named with the reason, and a FIFO or a
// device is never opened for reading (the render would block on it).
TEST(RenderImages, TheWholeDocumentNamesImagesItCouldNotRead) {
    TempFolder tmp;
    const std::string doc = tmp.dir.path().toStdString();
    ASSERT_EQ(::mkfifo((doc + "/pipe.png").c_str(), 0600), 0);
    testing::writeBytes(doc + "/notes.png", "not a picture");
    testing::writeBytes(doc + "/plan.tarlo.md",
                        "# Pictures\n\n![a](pipe.png)\n\n![b](notes.png)\n\n![c](gone.png)\n");
    testing::ToolRun run =
        testing::runTool({"render", "--whole-doc", "plan.tarlo.md", "--scale", "1"}, doc, {.seconds = 60});
    ASSERT_EQ(run.status, 0) << run.err;
    for (const char* line :
         {"image pipe.png left out: cannot read ", "image notes.png left out: it is not an image",
          "image gone.png left out: cannot read "})
        EXPECT_NE(run.err.find(line), std::string::npos) << line << "\n" << run.err;
    EXPECT_NE(run.err.find("pipe.png: not a regular file"), std::string::npos) << run.err;
}

// The lines an image leaves out are named on standard error as lint names them; the images are
// written all the same and the run succeeds.
TEST(RenderImages, NamesTheLinesItCouldNotReadOrDraw) {
    TempFolder tmp;
    const std::string top = tmp.dir.path().toStdString();
    const std::string doc = top + "/flow.tarlo.md";
    std::ofstream(doc)
        << "# Flow\n\n```mermaid\nflowchart LR\n  A --> B\n  A[Start --> C\n  click A callback\n```\n";
    testing::ToolRun run = testing::runTool({"render", doc}, top);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_TRUE(fs::exists(top + "/assets")) << run.out;
    const std::string unread = doc + ":6:3: warning: Tarlo can't read this line";
    const std::string notDrawn = doc + ":7:3: info: ";
    EXPECT_NE(run.err.find(unread), std::string::npos) << run.err;
    EXPECT_NE(run.err.find(notDrawn), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("[not-drawn]\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find("warning"), std::string::npos) << "findings stay off standard output";
}

} // namespace
} // namespace tarlo
