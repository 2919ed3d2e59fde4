// With TARLO_RENDER_DOC and TARLO_RENDER_OUT set and no tool word, `tarlo` writes the document's
// canvas as a PNG image at scale 2 and exits; a tool word still runs as given.
#include "../../support/TempFiles.h"
#include "ToolRunner.h"
#include "app/canvas/DocumentRender.h"
#include "app/theme/TarloTheme.h"
#include "engine/Tarlo.h"

#include <QImage>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

namespace fs = std::filesystem;
using testing::TempFolder;

// Sets the two variables for the children this test starts, and clears them after.
struct RenderVariables {
    // Changes this process's own environment, which child processes inherit, so an object must
    // exist before runTool is called. The 1 replaces a value already set.
    RenderVariables(const std::string& doc, const std::string& out) {
        ::setenv("TARLO_RENDER_DOC", doc.c_str(), 1);
        ::setenv("TARLO_RENDER_OUT", out.c_str(), 1);
    }
    // Unsets the variables and does not bring back earlier values.
    ~RenderVariables() {
        ::unsetenv("TARLO_RENDER_DOC");
        ::unsetenv("TARLO_RENDER_OUT");
    }
};

const char* kHiddenDoc = "# Plan\n\nSome prose.\n\n```mermaid\nflowchart TD\n  A --> B\n```\n";

TEST(HiddenRender, WritesTheCanvasAtScaleTwo) {
    TempFolder tmp;
    std::string doc = tmp.path("plan.tarlo.md"), out = tmp.path("plan.png");
    testing::writeBytes(doc, kHiddenDoc);
    // An image already at the output path must be replaced; if it stayed, its text would not load
    // as a PNG below.
    testing::writeBytes(out, "an older image");
    RenderVariables vars(doc, out);
    testing::ToolRun run = testing::runTool({}, tmp.dir.path().toStdString());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    QImage written(QString::fromStdString(out), "PNG");
    ASSERT_FALSE(written.isNull());
    CardEnvironment env;
    env.theme = TarloTheme::load(doc);
    env.sourceDir = tmp.dir.path().toStdString();
    // Draws the same document in this process with the same theme, folder and scale, to compare
    // with the tool's image pixel by pixel.
    QImage drawn = renderDocumentImage(Tarlo::parse(kHiddenDoc), env, 2);
    // Both sides go to one format first, because images in different pixel formats do not compare
    // equal even when they look the same.
    EXPECT_EQ(written.convertToFormat(QImage::Format_RGB32), drawn.convertToFormat(QImage::Format_RGB32));
}

TEST(HiddenRender, FailuresAndPrecedence) {
    TempFolder tmp;
    std::string doc = tmp.path("plan.tarlo.md"), huge = tmp.path("huge.tarlo.md"), out = tmp.path("out.png");
    testing::writeBytes(doc, kHiddenDoc);
    // A card at x = 9000 reaches at least 18,000 pixels at scale 2, past the limit of 16,384 a
    // side.
    testing::writeBytes(huge, std::string(kHiddenDoc) + "\n```tarlo\ncard x=9000 y=0\n```\n");
    struct Case {
        const char* name;
        std::string doc;
        std::vector<std::string> args;
        int status;
        std::string errStart;
    } cases[] = {
        {"missing document", tmp.path("none.tarlo.md"), {}, 1, "tarlo: "},
        {"over 16384 pixels a side", huge, {}, 1, "tarlo: huge.tarlo.md: the image would be too large"},
        {"a tool word first", doc, {"lint", doc}, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so each case starts with its own values.
        RenderVariables vars(c.doc, out);
        testing::ToolRun run = testing::runTool(c.args, tmp.dir.path().toStdString());
        EXPECT_EQ(run.status, c.status) << run.err;
        // Compares only the beginning; an empty errStart accepts any text.
        EXPECT_EQ(run.err.substr(0, c.errStart.size()), c.errStart);
        // For the lint case this shows that the tool word wins: the variables are set, yet no
        // image is written.
        EXPECT_FALSE(fs::exists(out));
    }
}

} // namespace
} // namespace tarlo
