// The hint badge: its title trimming, icon, label and click, the layer that hides badges during
// drags and while "hints.visible" is off, hint targets, and Markdown that fetches nothing.
#include "app/comments/HintBadge.h"
#include "../../support/TempFiles.h"
#include "../../support/Waiting.h"
#include "app/comments/HintMarkdownView.h"
#include "app/comments/HintTarget.h"
#include "app/diagram/DiagramText.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextList>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace tarlo {
namespace {

// Each row pairs a title with what must remain after trimming at its end. The five marks of "every
// mark" all go, so trimming repeats until another character ends the title. U+FE0F goes only
// together with the arrow before it: "Go" + U+2197 + U+FE0F becomes "Go", while "Go" + U+FE0F is
// left as it is.
TEST(HintBadge, TrimsTrailingSpacesAndArrowsOnly) {
    struct Case {
        const char* name;
        std::string title, expected;
    } cases[] = {
        {"arrow and spaces", "Read more \u2192  ", "Read more"},
        {"every mark", "Go \u2197\u279A\u21AA\u203A\u00BB", "Go"},
        {"emoji arrow is one character", "Go\u2197\uFE0F", "Go"},
        {"only a mark", "\u2197", ""},
        {"leading marks stay", "\u2192 Go", "\u2192 Go"},
        {"tab and no-break space stay", "Go\t\u00A0", "Go\t\u00A0"},
        {"a lone variation selector stays", "Go\uFE0F", "Go\uFE0F"},
    };
    for (const Case& c : cases) EXPECT_EQ(trimmedHintTitle(c.title), c.expected) << c.name;
}

// A target's fields stand in the order folder, title, text, path. A relative path is joined to the
// folder and its dot segments are folded: "/a/b" with "../c/x.tarlo.md" gives "/a/c/x.tarlo.md".
// With no folder only an absolute path resolves, so the result can't depend on where the process
// was started.
TEST(HintBadge, ResolvesTargets) {
    struct Case {
        const char* name;
        HintTarget target;
        std::optional<std::string> expected;
    } cases[] = {
        {"parent folder", {"/a/b", {}, {}, "../c/x.tarlo.md"}, "/a/c/x.tarlo.md"},
        {"absolute stands alone", {"/a/b", {}, {}, "/other/x.md"}, "/other/x.md"},
        {"dot segments", {"/a/b/", {}, {}, "./d/../e.md"}, "/a/b/e.md"},
        {"empty path: none", {"/a/b", {}, "text", ""}, std::nullopt},
        {"no path: none", {"/a/b", {}, {}, {}}, std::nullopt},
        {"no folder: a relative path never meets the working folder", {"", {}, {}, "x.md"}, std::nullopt},
        {"no folder, absolute path", {"", {}, {}, "/x.md"}, "/x.md"},
        {"tilde is not expanded", {"/a", {}, {}, "~/x.md"}, "/a/~/x.md"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.target.resolvedPath(), c.expected) << c.name;
    // The two name checks differ in case: the diagram suffix must be lower case, the Markdown
    // suffix may be written either way. "Plan.TARLO.md" is therefore Markdown but not a diagram
    // document.
    EXPECT_TRUE(namesDiagramDocument("/w/Plan.tarlo.md"));
    EXPECT_FALSE(namesDiagramDocument("/w/Plan.TARLO.md"));
    EXPECT_TRUE(namesMarkdownDocument("/w/Plan.TARLO.md"));
    EXPECT_TRUE(namesMarkdownDocument("README.MD"));
    EXPECT_FALSE(namesMarkdownDocument("main.c"));
}

// Takes title, text and target in that order. Passing {} leaves a part absent, which is not the
// same as an empty string: the tests tell a missing title from one that was trimmed to nothing.
Hint hint(std::optional<std::string> title, std::optional<std::string> text,
          std::optional<std::string> target) {
    return Hint{std::move(title), std::move(text), std::move(target)};
}

// In each row exactly one of linked and window is set. A relative target with a known folder
// becomes a linked path, as "../src/main.c" from "/w/d" gives "/w/src/main.c". Without a folder
// the target goes unresolved into a hint window, and a hint that has only text opens a window too.
// A title made only of marks reaches the window as an empty title, not as an absent one.
TEST(HintBadge, IconLabelAndWhatAClickOpens) {
    struct Case {
        const char* name;
        Hint hint;
        QString sourceDir;
        std::string symbol, label;
        std::optional<std::string> linked;
        std::optional<HintTarget> window;
    } cases[] = {
        {"document target in a known folder",
         hint({}, {}, "docs/setup.tarlo.md"),
         "/w/d",
         "arrow.up.forward.circle.fill",
         "setup.tarlo.md",
         "/w/d/docs/setup.tarlo.md",
         {}},
        {"source file",
         hint({}, {}, "../src/main.c"),
         "/w/d",
         "chevron.left.forwardslash.chevron.right",
         "main.c",
         "/w/src/main.c",
         {}},
        {"no folder known: a hint window",
         hint({}, {}, "notes/a.md"),
         "",
         "arrow.up.forward.circle.fill",
         "a.md",
         {},
         HintTarget{"", {}, {}, "notes/a.md"}},
        {"titled: label and window title trimmed",
         hint("Read more \u2192  ", "body", {}),
         "/w",
         "chevron.left.forwardslash.chevron.right",
         "Read more",
         {},
         HintTarget{"/w", "Read more", "body", {}}},
        {"a title of marks gives an empty label",
         hint("\u2197", {}, "x/y.md"),
         "",
         "arrow.up.forward.circle.fill",
         "",
         {},
         HintTarget{"", "", {}, "x/y.md"}},
        {"a target with no piece stays as written",
         hint({}, {}, "/"),
         "",
         "chevron.left.forwardslash.chevron.right",
         "/",
         {},
         HintTarget{"", {}, {}, "/"}},
    };
    for (const Case& c : cases) {
        HintBadge badge(c.hint, false, false, c.sourceDir);
        EXPECT_EQ(badge.targetSymbol(), c.symbol) << c.name;
        EXPECT_EQ(badge.actionLabel(), c.label) << c.name;
        // The request is worked out from the badge alone, so these rows need no scene, click or
        // opener.
        HintOpenRequest request = badge.openRequest();
        EXPECT_EQ(request.linkedPath, c.linked) << c.name;
        EXPECT_EQ(request.window, c.window) << c.name;
    }
    HintBadge info(hint({}, "text", {}), false, false, "");
    EXPECT_EQ(info.toolTip(), "Hint") << "an untitled info badge";
    HintBadge titled(hint("Read more \u2192", "text", {}), false, false, "");
    EXPECT_EQ(titled.toolTip(), "Read more \u2192") << "the tooltip keeps the title as written";
    // The first flag selects the smaller badge, 18 wide instead of 24. Neither badge is hovered,
    // so no label pill widens the rectangle.
    EXPECT_EQ(HintBadge(hint({}, {}, {}), true, false, "").boundingRect().width(), 18);
    EXPECT_EQ(HintBadge(hint({}, {}, {}), false, false, "").boundingRect().width(), 24);
}

// A scene with a view, the opener recording what badges ask for.
struct Stage {
    // Declared before the view, which takes its address: members are built in this order and
    // destroyed in reverse, so the scene exists for as long as the view does.
    QGraphicsScene scene{0, 0, 400, 300};
    QGraphicsView view{&scene};
    std::vector<HintOpenRequest> opened;
    Stage() {
        view.resize(400, 300);
        view.setSceneRect(0, 0, 400, 300);
        view.show();
        // The opener is shared by the whole process and captures this stage, so requests from any
        // badge land in opened. The destructor clears it, or a later click in another test would
        // write to a stage that is gone.
        setHintOpener([this](const HintOpenRequest& r, QWidget*) { opened.push_back(r); });
    }
    ~Stage() { setHintOpener({}); }
    // Sends a real press and release to the viewport instead of calling the badge. The event
    // passes through the scene's hit testing, which is what lets the tests see that a hidden badge
    // gets no click.
    void click(QPointF scenePoint) {
        QPoint at = view.mapFromScene(scenePoint);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    }
};

// Node a carries a text hint and node b a file target, so the layer makes two badges. The click
// tests use the second one, b's, because its request holds a path that can be compared.
LaidOutDiagram hinted() {
    Diagram d = Tarlo::parse("```mermaid\nflowchart LR\n  a[Alpha] --> b[Beta]\n```\n\n```tarlo\n"
                             "hint a: [About](\"Alpha text\")\nhint b: [Spec](docs/spec.md)\n```\n")
                    .diagrams()
                    .at(0);
    return DiagramLayout::layout(d, LayoutConfig::defaults(), textMeasurer());
}

// Settings of one test in a folder of its own.
struct TemporarySettings {
    QTemporaryDir dir;
    TemporarySettings() {
        // The path applies only to QSettings objects created afterwards, so it is set before the
        // first one is made. The names follow because QSettings() without arguments takes its file
        // from them.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.filePath("config"));
        QCoreApplication::setOrganizationName("tarlo-test");
        QCoreApplication::setApplicationName("tarlo-test");
        set(true);
    }
    ~TemporarySettings() { QCoreApplication::setOrganizationName(""); }
    // Writes first and refreshes second, so the shared visibility object picks up the new value.
    // Layers follow within the call: the tests check isVisible() right after it without waiting.
    void set(bool visible) {
        QSettings().setValue("hints.visible", visible);
        HintVisibility::shared().refresh();
    }
};

TEST(HintBadge, NamesTheApplicationThatOpensOtherFiles) {
    QStringList asked;
    // The namer is process-wide and captures the local list by reference, so it has to be cleared
    // before this test returns. The checks here are EXPECTs, which don't leave the function early
    // and so can't skip that last line.
    setHintApplicationNamer([&](const std::string& path) -> std::optional<std::string> {
        asked << QString::fromStdString(path);
        if (path == "/w/src/main.c") return "Code Editor";
        return std::nullopt;
    });
    struct Case {
        const char* name;
        Hint hint;
        QString sourceDir;
        std::string label;
        QStringList asked;
    } cases[] = {
        {"a file with an application",
         hint({}, {}, "../src/main.c"),
         "/w/d",
         "Open in Code Editor",
         {"/w/src/main.c"}},
        {"a file without one", hint({}, {}, "data.bin"), "/w/d", "data.bin", {"/w/d/data.bin"}},
        {"a document never asks", hint({}, {}, "docs/setup.tarlo.md"), "/w/d", "setup.tarlo.md", {}},
        {"no folder known never asks", hint({}, {}, "../src/main.c"), "", "main.c", {}},
        {"a title wins", hint("Source", {}, "../src/main.c"), "/w/d", "Source", {}},
    };
    for (const Case& c : cases) {
        // Cleared before the badge is built, so a question asked by the constructor counts as
        // well. A row with one expected path passes only if construction and actionLabel()
        // together ask exactly once.
        asked.clear();
        HintBadge badge(c.hint, false, false, c.sourceDir);
        EXPECT_EQ(badge.actionLabel(), c.label) << c.name;
        EXPECT_EQ(asked, c.asked) << c.name;
    }

    // Hovering asks once; drawing the pill does not ask again.
    QGraphicsScene scene;
    auto* badge = new HintBadge(hint({}, {}, "../src/main.c"), false, false, "/w/d");
    // The scene takes ownership of the badge here, so it is allocated with new and not deleted in
    // the test.
    scene.addItem(badge);
    // Whatever was asked during construction and adding is dropped, so the count at the end covers
    // only the hover and the three paints.
    asked.clear();
    QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
    // Delivered straight to the item, so hovering needs neither a view nor the real mouse pointer.
    scene.sendEvent(badge, &enter);
    QImage image(300, 60, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&image);
    for (int i = 0; i < 3; ++i) badge->paint(&painter, nullptr, nullptr);
    painter.end();
    // A badge at rest is 24 wide, so a width over 60 can only come from the pill with its label.
    EXPECT_GT(badge->boundingRect().width(), 60) << "the pill holds the application's name";
    EXPECT_EQ(asked.size(), 1);
    setHintApplicationNamer({});
}

TEST(HintBadgeLayer, BadgesOpenTheirHintOnAClick) {
    TemporarySettings settings;
    Stage stage;
    auto* layer = new HintBadgeLayer;
    stage.scene.addItem(layer);
    layer->setPos(20, 30);
    LaidOutDiagram laid = hinted();
    layer->setDiagram(&laid, {}, "/w/d", ColorScheme::light);
    ASSERT_EQ(layer->badges().size(), 2u);
    const LaidOutNode& b = laid.nodes.at(1);
    // The badge is centred on the node's top right corner. The frame is in layer coordinates, so
    // the layer's position (20, 30) is added to get the scene point that is clicked.
    QPointF corner(20 + b.frame.origin.x + b.frame.size.width, 30 + b.frame.origin.y);
    EXPECT_EQ(layer->badges()[1]->scenePos(), corner);
    stage.click(corner);
    ASSERT_EQ(stage.opened.size(), 1u);
    EXPECT_EQ(stage.opened[0].linkedPath, "/w/d/docs/spec.md");
}

// A click on a member note's badge opens the note as a hint window of its own text.
TEST(HintBadgeLayer, MemberNoteBadgesOpenTheirNote) {
    TemporarySettings settings;
    Stage stage;
    auto* layer = new HintBadgeLayer;
    stage.scene.addItem(layer);
    layer->setPos(20, 30);
    Diagram d =
        Tarlo::parse("```mermaid\nerDiagram\n  USER {\n    int age\n    string name \"shown as typed\"\n"
                     "  }\n```\n")
            .diagrams()
            .at(0);
    LaidOutDiagram laid = DiagramLayout::layout(d, LayoutConfig::defaults(), textMeasurer());
    layer->setDiagram(&laid, {}, "/w", ColorScheme::light);
    // Only the name attribute carries a quoted note, so age gets no badge. The check also guards
    // the index used for the click.
    ASSERT_EQ(layer->badges().size(), 1u);
    stage.click(layer->badges()[0]->scenePos());
    ASSERT_EQ(stage.opened.size(), 1u);
    EXPECT_FALSE(stage.opened[0].linkedPath);
    ASSERT_TRUE(stage.opened[0].window);
    EXPECT_EQ(stage.opened[0].window->inlineText, "shown as typed");
    EXPECT_FALSE(stage.opened[0].window->title);
}

TEST(HintBadgeLayer, SettingOffHidesEveryBadgeAndTheirClicks) {
    TemporarySettings settings;
    Stage stage;
    auto* layer = new HintBadgeLayer;
    stage.scene.addItem(layer);
    LaidOutDiagram laid = hinted();
    layer->setDiagram(&laid, {}, "/w", ColorScheme::light);
    // Taken while the layer is visible and used for both clicks, so the setting is the only thing
    // that differs between them.
    QPointF corner = layer->badges()[1]->scenePos();
    settings.set(false);
    EXPECT_FALSE(layer->isVisible());
    stage.click(corner);
    EXPECT_TRUE(stage.opened.empty());
    settings.set(true);
    EXPECT_TRUE(layer->isVisible()) << "set back on, every badge returns";
    stage.click(corner);
    // A count of one also shows that the click made while the setting was off was not kept and
    // replayed.
    EXPECT_EQ(stage.opened.size(), 1u);
}

TEST(HintBadgeLayer, DragsHideAtOnceAndFadeBackIn) {
    TemporarySettings settings;
    Stage stage;
    auto* layer = new HintBadgeLayer;
    stage.scene.addItem(layer);
    LaidOutDiagram laid = hinted();
    layer->setDiagram(&laid, {}, "/w", ColorScheme::light);
    layer->setDragActive(true);
    EXPECT_EQ(layer->opacity(), 0) << "hidden the moment a drag starts";
    stage.click(layer->badges()[1]->scenePos());
    EXPECT_TRUE(stage.opened.empty()) << "no clicks while hidden";
    layer->setDragActive(false);
    // Read before the event loop runs again, so the fade can't have finished. The wait below lets
    // it run until the opacity is exactly 1.
    EXPECT_LT(layer->opacity(), 1) << "fades in rather than jumping back";
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return layer->opacity() == 1; }, 10000));
}

TEST(HintBadgeLayer, HoverShowsTextOrLabelAndHiddenBadgesStillAnswer) {
    TemporarySettings settings;
    Stage stage;
    auto hover = [&](HintBadge* badge, bool in) {
        // Enter and leave events go directly to the badge, so the test doesn't depend on where the
        // pointer is.
        QGraphicsSceneHoverEvent event(in ? QEvent::GraphicsSceneHoverEnter
                                          : QEvent::GraphicsSceneHoverLeave);
        stage.scene.sendEvent(badge, &event);
    };
    auto* info = new HintBadge(hint("About", "Some *text*", {}), false, false, "");
    auto* titleOnly = new HintBadge(hint("About", {}, {}), false, false, "");
    // The second flag marks a hidden badge. It still answers to hovering and to clicks, as the
    // checks below show.
    auto* hidden = new HintBadge(hint({}, {}, "docs/a.md"), false, true, "/w");
    for (HintBadge* b : {info, titleOnly, hidden}) stage.scene.addItem(b);
    info->setCentre({50, 50});
    titleOnly->setCentre({150, 50});
    hidden->setCentre({250, 50});
    hover(info, true);
    ASSERT_TRUE(info->popover());
    EXPECT_TRUE(info->popover()->isVisible());
    hover(info, false);
    // Leaving hides the popover but doesn't destroy it: popover() still returns it, and this line
    // relies on that.
    EXPECT_FALSE(info->popover()->isVisible());
    hover(titleOnly, true);
    EXPECT_FALSE(titleOnly->popover()) << "no text, no popover";
    // Measured before the hover, since the pill enlarges the bounding rectangle.
    double narrow = hidden->boundingRect().width();
    hover(hidden, true);
    EXPECT_GT(hidden->boundingRect().width(), narrow) << "the label pill shows for a hidden badge too";
    EXPECT_EQ(hidden->pos(), QPointF(245, 50)) << "drawn 5 points further left while hovered";
    hover(hidden, false);
    stage.click({250, 50});
    ASSERT_EQ(stage.opened.size(), 1u);
    EXPECT_EQ(stage.opened[0].linkedPath, "/w/docs/a.md");
}

TEST(HintMarkdownView, FetchesNoRemoteImageAndReadsNoFifo) {
    QTemporaryDir dir;
    std::string fifo = dir.filePath("pipe.png").toStdString();
    // Opening a pipe for reading blocks while nobody writes to it. A view that simply opened its
    // image sources would hang here, so the file must be recognised as a pipe first.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(HintMarkdownView::imagePath(QUrl("https://example.com/a.png"), dir.path()).isEmpty());
    EXPECT_TRUE(HintMarkdownView::imagePath(QUrl("a.png"), "").isEmpty()) << "no folder, no relative source";
    EXPECT_EQ(HintMarkdownView::imagePath(QUrl("img/../a.png"), "/w"), "/w/a.png");
    HintMarkdownView view(14, 28, 760);
    QElapsedTimer clock;
    // Started before the Markdown is set, so the limit of 1000 ms covers parsing, layout and the
    // explicit image request together.
    clock.start();
    view.setMarkdown("# Title\n\n![pipe](pipe.png) ![web](https://example.com/a.png)\n\n<b>raw</b>",
                     dir.path());
    view.document()->documentLayout();
    EXPECT_TRUE(view.loadResource(QTextDocument::ImageResource, QUrl("pipe.png")).isNull());
    EXPECT_LT(clock.elapsed(), 1000);
    EXPECT_FALSE(markdownHtml("<b>raw</b> <img src=x>").contains("<b>")) << "raw HTML is left out";
    EXPECT_TRUE(view.toPlainText().contains("Title"));
}

// Paragraphs of a hint keep 0.3 em between their lines, none above and 0.9 em below; list
// items the line spacing alone; headings their own look. An em is the block's font size.
TEST(HintMarkdownView, ParagraphsAndListItemsTakeTheCompactSpacing) {
    HintMarkdownView view(14, 28, 760);
    view.setMarkdown("# Title\n\nFirst paragraph\nstill the first.\n\n- one\n- two\n\nLast.", "");
    // The view's font size is in points while block formats are in pixels. At 96 dpi, 14 points
    // are about 18.67 pixels, which makes the line gap 5.6 and the paragraph gap 16.8.
    const double em = 14 * view.logicalDpiY() / 72.0;
    // The counts prove that the loop met both kinds of block; without them an empty document would
    // pass. "First paragraph" and "still the first." are one paragraph, as a single newline
    // doesn't end it, so with "Last." there are two.
    int paragraphs = 0, items = 0;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
        QTextBlockFormat f = block.blockFormat();
        SCOPED_TRACE(block.text().toStdString());
        // Headings are checked only for not having the compact line distance, and they are left
        // out of both counts.
        if (f.headingLevel() > 0) {
            EXPECT_NE(f.lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
            continue;
        }
        EXPECT_EQ(f.lineHeightType(), int(QTextBlockFormat::LineDistanceHeight));
        EXPECT_NEAR(f.lineHeight(), 0.3 * em, 0.01);
        if (block.textList()) {
            ++items;
            EXPECT_NE(f.bottomMargin(), 0.9 * em) << "no paragraph gap between items";
        } else {
            ++paragraphs;
            EXPECT_EQ(f.topMargin(), 0);
            EXPECT_NEAR(f.bottomMargin(), 0.9 * em, 0.01);
        }
    }
    EXPECT_EQ(paragraphs, 2);
    EXPECT_EQ(items, 2);
}

} // namespace
} // namespace tarlo
