// Blocks far from the view, tables, diagrams and images as well as prose, are a size without a
// card; the card is made where the size stood once the view nears, something asks for it or a
// comment is placed on it.

#include "CanvasTestSupport.h"
#include "app/canvas/BlockMeasuring.h"
#include "app/canvas/CanvasLayout.h"
#include "app/canvas/ColumnLayout.h"
#include "app/canvas/DiagramCard.h"
#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/DocumentColumn.h"
#include "app/canvas/ImageCard.h"
#include "app/canvas/InfiniteCanvas.h"
#include "app/canvas/ProseCard.h"
#include "app/comments/CardFrames.h"
#include "app/comments/CommentStore.h"
#include "engine/Tarlo.h"
#include "engine/model/DocOutline.h"

#include <QDir>
#include <QImage>
#include <QScrollBar>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace tarlo {
namespace near_cards {

constexpr const char* kFlow = "```mermaid\nflowchart LR\na[Start] --> b[End]\n```\n";

// Parts of a heading, prose, a table, a small diagram and an image whose file does not exist.
std::string parts(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        std::string n = std::to_string(i);
        text += "## Part " + n + "\n\nA paragraph of part " + n + ", long enough to wrap in a column.\n\n";
        text += "| Name | Count | Note |\n|---|--:|---|\n| alpha " + n +
                " | 1 | first row |\n| beta | 22 | " + "a [link](https://example.com/a/rather/long/path/" +
                n + ") |\n\n";
        text += kFlow;
        text += "\n![Figure " + n + "](images/figure-" + n + ".png)\n\n";
    }
    return text;
}

// The column shown at a reading size with that many parts.
void showParts(DocumentColumn& column, int count) {
    column.show();
    column.resize(900, 600);
    QCoreApplication::processEvents();
    column.setDocument(Tarlo::parse(parts(count)));
}

// The offsets of the blocks of each kind, in order.
struct Kinds {
    std::vector<int> tables, images, flows;
    explicit Kinds(const TarloDocument& document) {
        for (size_t i = 0; i < document.blocks.size(); ++i) {
            if (const Diagram* d = document.blocks[i].diagram())
                (d->table ? tables : flows).push_back(int(i));
            else if (document.blocks[i].image())
                images.push_back(int(i));
        }
    }
};

struct Canvas {
    InfiniteCanvas view;
    DocumentCanvas canvas{view.contentRoot(), &view.camera()};
    TarloDocument document;

    explicit Canvas(int count) : document(Tarlo::parse(parts(count))) {
        QObject::connect(&canvas, &DocumentCanvas::contentSizeChanged, &view,
                         &InfiniteCanvas::setContentSize);
        view.resize(1000, 700);
        view.show();
        canvas.setDocument(document);
        view.setContentSize(canvas.contentSize());
        view.camera().setScale(1);
        view.camera().setOffset({0, 0});
    }
    QRectF frame(int offset) const { return *canvas.cardFrames().outerFrame(offset); }
};

// The size a card of the block takes once laid out on the canvas, made apart from any host.
QSizeF cardSize(const DocBlock& block) {
    if (const auto* p = block.prose())
        return *ProseCard::measure(p->text.view(), ColorScheme::light,
                                   CanvasLayout::measuringWidth(std::nullopt));
    if (const Diagram* d = block.diagram()) {
        DiagramCard card(0);
        card.setDiagram(*d);
        return card.size();
    }
    ImageCard card(0);
    card.setImage(block.image()->src, block.image()->alt);
    return card.size();
}

// A far table or image has no card, only a frame; measured on workers, the frame takes the card's
// size, so the card made once the view arrives sits exactly there and nothing below moves.
TEST(NearCards, FarTablesAndImagesAreASizeUntilTheViewArrives) {
    Canvas f(80);
    Kinds kinds(f.document);
    for (const std::vector<int>* list : {&kinds.tables, &kinds.images}) {
        int far = list->back();
        EXPECT_EQ(f.canvas.liveCard(far), nullptr) << "block " << far;
        EXPECT_FALSE(f.frame(far).isEmpty()) << "block " << far;
        EXPECT_NE(f.canvas.liveCard(list->front()), nullptr) << "in view";
    }
    int table = kinds.tables.back(), image = kinds.images.back(), last = int(f.document.blocks.size()) - 1;
    std::vector<QSizeF> sizes;
    for (const DocBlock& block : f.document.blocks) sizes.push_back(cardSize(block));
    auto settled = [&] {
        for (size_t i = 0; i < sizes.size(); ++i)
            if (f.frame(int(i)).size() != sizes[i]) return false;
        return true;
    };
    ASSERT_TRUE(test::waitFor(settled, 60'000)) << "measured on workers";
    EXPECT_EQ(f.canvas.liveCard(table), nullptr);

    QRectF tableFrame = f.frame(table), lastFrame = f.frame(last);
    f.view.camera().setOffset(-tableFrame.topLeft() + QPointF(20, 20));
    CanvasCard* card = f.canvas.liveCard(table);
    ASSERT_TRUE(dynamic_cast<DiagramCard*>(card)) << "made as the view arrived";
    EXPECT_TRUE(card->isVisible());
    EXPECT_EQ(QRectF(card->pos(), card->size()), tableFrame) << "in place";
    EXPECT_EQ(f.frame(last), lastFrame) << "nothing below moved";
    EXPECT_TRUE(dynamic_cast<ImageCard*>(f.canvas.liveCard(image)));

    f.view.camera().setOffset({0, 0});
    EXPECT_EQ(f.canvas.liveCard(table), nullptr) << "let go once the view left";
    EXPECT_EQ(f.frame(table), tableFrame);
}

// A far image whose file can be read takes the size its file's header gives, kept by the card
// made once the view arrives while it decodes the file.
TEST(NearCards, AFarImageIsTheSizeItsFileGives) {
    QTemporaryDir dir;
    QImage wide(800, 400, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    ASSERT_TRUE(wide.save(dir.filePath("wide.png")));
    InfiniteCanvas view;
    DocumentCanvas canvas(view.contentRoot(), &view.camera());
    CardEnvironment env;
    env.sourceDir = dir.path().toStdString();
    canvas.setEnvironment(env);
    view.resize(1000, 700);
    view.show();
    canvas.setDocument(Tarlo::parse(parts(40) + "![Wide](wide.png)\n"));
    view.camera().setScale(1);
    view.camera().setOffset({0, 0});
    int image = int(canvas.document().blocks.size()) - 1;
    ASSERT_EQ(canvas.liveCard(image), nullptr);
    ASSERT_TRUE(test::waitFor(
        [&] { return canvas.cardFrames().outerFrame(image)->size() == QSizeF(ImageCard::kMaxWidth, 330); },
        60'000))
        << "read from the file's header on a worker";

    QRectF frame = *canvas.cardFrames().outerFrame(image);
    view.camera().setOffset(-frame.topLeft() + QPointF(20, 20));
    auto* card = dynamic_cast<ImageCard*>(canvas.liveCard(image));
    ASSERT_TRUE(card);
    EXPECT_EQ(QRectF(card->pos(), card->size()), frame) << "before its file is decoded";
    ASSERT_TRUE(test::waitFor([&] { return card->loaded(); }));
    EXPECT_EQ(QRectF(card->pos(), card->size()), frame) << "and after";
}

// An image outside the document's folder is not read for its size, however it is named: its
// size is the placeholder's, as if it had no file.
TEST(NearCards, AnImageOutsideTheFolderIsNotReadForItsSize) {
    QTemporaryDir root, outside;
    QImage wide(800, 400, QImage::Format_RGB32);
    wide.fill(Qt::darkCyan);
    ASSERT_TRUE(wide.save(outside.filePath("wide.png")));
    ASSERT_TRUE(QDir(root.path()).mkpath("docs"));
    BlockMeasuring::Setting setting;
    setting.imageWidth = ImageCard::kMaxWidth;
    setting.sourceDir = root.filePath("docs").toStdString();
    const std::string absolute = outside.filePath("wide.png").toStdString();
    const std::string escaping =
        "../../" + QDir(root.filePath("docs")).relativeFilePath(outside.filePath("wide.png")).toStdString();
    for (const std::string& src : {absolute, escaping}) {
        DocBlock block{DocBlock::Image{src, "Wide", 1, std::nullopt}};
        EXPECT_EQ(BlockMeasuring::measure(block, setting, {}),
                  ImageCard::sizeFor(std::nullopt, src, "Wide", setting.imageWidth))
            << src;
    }
    // The same file inside the folder gives its size.
    ASSERT_TRUE(wide.save(root.filePath("docs/wide.png")));
    DocBlock inside{DocBlock::Image{"wide.png", "Wide", 1, std::nullopt}};
    EXPECT_EQ(BlockMeasuring::measure(inside, setting, {}), QSizeF(ImageCard::kMaxWidth, 330));
}

// A card made at another size than its block's estimate moves every frame below it at once, and
// the reading position stays.
TEST(NearCards, ACardMadeAtAnotherSizeMovesWhatIsBelowButNotTheView) {
    DocumentColumn column(false, nullptr);
    showParts(column, 60);
    Kinds kinds(column.document());
    QScrollBar* bar = column.verticalScrollBar();
    bar->setValue(bar->maximum() / 2);
    // A diagram below the view, not yet measured, and one above it that no view came near.
    double view = column.viewport()->height();
    auto below = std::find_if(kinds.flows.begin(), kinds.flows.end(),
                              [&](int i) { return column.cardFrame(i).top() > bar->value() + 3 * view; });
    auto above = std::find_if(kinds.flows.begin(), kinds.flows.end(), [&](int i) {
        return column.cardFrame(i).top() > 3 * view && column.cardFrame(i).bottom() < bar->value() - 2 * view;
    });
    ASSERT_NE(below, kinds.flows.end());
    ASSERT_NE(above, kinds.flows.end());
    ASSERT_EQ(column.liveCard(*below), nullptr);
    ASSERT_EQ(column.liveCard(*above), nullptr);
    // Laying the column out again (as a new look does) makes the cards near the view first.
    column.setEnvironment(CardEnvironment{});
    auto topBlock = [&] {
        int i = 0;
        while (column.cardFrame(i).bottom() < bar->value() - ColumnLayout::topPadding) ++i;
        return i;
    };
    int top = topBlock();
    double into = bar->value() - column.cardFrame(top).top();

    for (int made : {*below, *above}) {
        QRectF slot = column.cardFrame(made), next = column.cardFrame(made + 1);
        CanvasCard* card = column.card(made);
        ASSERT_TRUE(dynamic_cast<DiagramCard*>(card));
        double grown = card->size().height() * card->scale() - slot.height();
        ASSERT_NE(grown, 0) << "the estimate is not the laid-out size";
        EXPECT_EQ(column.cardFrame(made).top(), slot.top());
        EXPECT_DOUBLE_EQ(column.cardFrame(made + 1).top(), next.top() + grown) << "block " << made;
        EXPECT_EQ(column.cardFrames().outerFrame(made + 1), column.cardFrame(made + 1)) << "published";
        EXPECT_EQ(topBlock(), top);
        EXPECT_NEAR(bar->value() - column.cardFrame(top).top(), into, 1) << "the reading position stays";
    }
}

// On the canvas as well: a far diagram's card taken at another size moves the frames below it at
// once, and neither the frames above nor the view.
TEST(NearCards, ACanvasCardMadeAtAnotherSizeMovesWhatIsBelow) {
    Canvas f(60);
    int flow = Kinds(f.document).flows.back();
    ASSERT_EQ(f.canvas.liveCard(flow), nullptr);
    QRectF slot = f.frame(flow), next = f.frame(flow + 1), first = f.frame(1);
    QPointF view = f.view.camera().offset();
    CanvasCard* card = f.canvas.card(flow);
    ASSERT_TRUE(dynamic_cast<DiagramCard*>(card));
    double grown = card->size().height() - slot.height();
    ASSERT_NE(grown, 0) << "the estimate is not the laid-out size";
    EXPECT_EQ(f.frame(flow), QRectF(slot.topLeft(), card->size()));
    EXPECT_DOUBLE_EQ(f.frame(flow + 1).top(), next.top() + grown);
    EXPECT_EQ(f.frame(1), first);
    EXPECT_EQ(f.view.camera().offset(), view);
}

// A comment placed on a far table keeps its card, and the card stays while the view roams.
TEST(NearCards, ACommentedFarTableKeepsItsCard) {
    Canvas f(60);
    CommentStore store;
    f.canvas.setCommentStore(&store);
    int table = Kinds(f.document).tables.back();
    ASSERT_EQ(f.canvas.liveCard(table), nullptr);
    Comment comment = store.addComment(f.frame(table).center(), PointAnchorPolicy::containingCard);
    ASSERT_TRUE(comment.block);
    ASSERT_EQ(comment.block->blockOffset, table);
    CanvasCard* card = f.canvas.liveCard(table);
    ASSERT_TRUE(dynamic_cast<DiagramCard*>(card));
    EXPECT_FALSE(card->isVisible()) << "far: made but not shown";
    f.view.camera().setOffset({0, -200});
    f.view.camera().setOffset({0, 0});
    EXPECT_EQ(f.canvas.liveCard(table), card);
    store.remove(comment.id);
    f.view.camera().setOffset({0, -10});
    EXPECT_EQ(f.canvas.liveCard(table), nullptr) << "let go once uncommented";
}

// A jump to a heading far down, from the outline or by an in-document link ("#part-50", as
// GitHub names the heading "Part 50"), lands with the heading's block at the top of the view,
// however the cards made on the way differ from their estimates.
TEST(NearCards, AJumpToAFarHeadingLandsOnIt) {
    const std::function<void(DocumentColumn&)> jumps[] = {
        [](DocumentColumn& c) { c.selectHeading(documentHeadings(c.document())[50].id); },
        [](DocumentColumn& c) { ASSERT_TRUE(c.followAnchor(QUrl("#part-50"))); },
    };
    for (const auto& jump : jumps) {
        DocumentColumn column(false, nullptr);
        showParts(column, 60);
        ASSERT_EQ(documentHeadings(column.document()).size(), 60u);
        jump(column);
        int block = -1;
        for (size_t i = 0; i < column.document().blocks.size() && block < 0; ++i)
            if (const auto* p = column.document().blocks[i].prose();
                p && p->text.view().find("## Part 50\n") == 0)
                block = int(i);
        ASSERT_GE(block, 0);
        QScrollBar* bar = column.verticalScrollBar();
        ASSERT_TRUE(test::waitFor([&] {
            return column.liveCard(block) &&
                   bar->value() == int(std::lround(ColumnLayout::topPadding + column.cardFrame(block).top()));
        }));
        EXPECT_TRUE(column.liveCard(block)->isVisible());
        EXPECT_TRUE(column.liveCard(block + 1)) << "the table below it";
    }
}

// A link to another file or site is left to the window; one to no heading of the document goes
// nowhere.
TEST(NearCards, OnlyInDocumentLinksAreFollowedByTheColumn) {
    DocumentColumn column(false, nullptr);
    showParts(column, 3);
    EXPECT_FALSE(column.followAnchor(QUrl("other.md#part-2")));
    EXPECT_FALSE(column.followAnchor(QUrl("https://e.test/#part-2")));
    EXPECT_TRUE(column.followAnchor(QUrl("#no-such-part")));
}

} // namespace near_cards
} // namespace tarlo
