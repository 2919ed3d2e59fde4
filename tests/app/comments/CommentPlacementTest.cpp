// A card comment names what it was placed on however the document changes: edited while no window
// showed it, edited while shown, its own diagram edited, drawn at another scale or height.
#include "../../support/CommentDocuments.h"
#include "../../support/CommentView.h"
#include "../../support/ThreadTime.h"
#include "app/comments/CardFrames.h"
#include "app/comments/CommentContext.h"
#include "app/comments/CommentElement.h"
#include "app/comments/CommentSidecar.h"
#include "app/comments/CommentStore.h"
#include "engine/Tarlo.h"
#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/layout/records/LayoutConfig.h"

#include <QDir>
#include <QLineF>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

using namespace tarlo;

namespace {

using test::fence;
using test::kIntro;

const std::string kFlow = fence("flowchart LR\nR[Retry] --> S[Store]\nS --> A[Archive]");
const std::string kSeq =
    fence("sequenceDiagram\nparticipant U as User\nparticipant V as Vault\nU->>V: Upload\nV-->>U: Done");
const std::string kClass = fence("classDiagram\nclass Chunk {\n+int size\n}\nclass Index\nIndex --> Chunk");
const std::string kTable = "| Step | Owner |\n|---|---|\n| Plan | Ann |\n| Build | Bo |\n| Ship | Cy |\n\n";
const std::string kBetween = "Between the charts.\n\n";
const std::string kSmallFlow = fence("flowchart TB\nP[Pre] --> Q[Post]");

using View = test::CommentView;

SourceTarget node(const char* id) {
    return SourceTarget{SourceTarget::Node{id}};
}
SourceTarget row(int64_t index) {
    return SourceTarget{SourceTarget::TableRow{index}};
}

// The label part of a context line: what follows the file name and line.
std::string label(const std::string& line) {
    size_t space = line.find(' ');
    return space == std::string::npos ? std::string() : line.substr(space + 1);
}

std::vector<std::string> labels(const CommentStore& store, const TarloDocument& doc) {
    std::vector<std::string> out;
    for (const Comment& c : store.comments())
        out.push_back(label(contextLine(store, c, doc.blocks, "p.tarlo.md")));
    return out;
}

bool isLost(const std::string& label) {
    return label.find("removed") != std::string::npos || label.find("ambiguous") != std::string::npos;
}

const std::string kBefore = kIntro + kFlow + kBetween + kSeq + kClass + kTable;

// Places comments on Store, the sequence's Vault, Chunk and the row Build of kBefore; returns
// their labels.
std::vector<std::string> placeFour(CommentStore& store, View& view) {
    TarloDocument doc = Tarlo::parse(kBefore);
    view.show(doc);
    store.setCardFrames(&view.frames);
    store.resolveAnchors(doc);
    store.addComment(view.on(1, node("S")), PointAnchorPolicy::containingCard);
    store.addComment(view.on(3, node("V")), PointAnchorPolicy::containingCard);
    store.addComment(view.on(4, node("Chunk")), PointAnchorPolicy::containingCard);
    store.addComment(view.on(5, row(1)), PointAnchorPolicy::containingCard);
    store.setFocusedID(std::nullopt); // its editor closed: it is written
    return labels(store, doc);
}

struct Edit {
    const char* name;
    std::string after;
    std::vector<bool> lost; // per comment: whether it must say it lost its place
};

const std::vector<Edit>& edits() {
    static const std::vector<Edit> all = {
        {"insert above", "# Plan\n\n" + kSmallFlow + kBefore, {false, false, false, false}},
        {"delete above", kFlow + kBetween + kSeq + kClass + kTable, {false, false, false, false}},
        {"swap two blocks", kIntro + kFlow + kBetween + kClass + kSeq + kTable, {false, false, false, false}},
        {"edit the commented block",
         kIntro + fence("flowchart LR\nN[New] --> R[Retry]\nR --> S[Store]\nS --> A[Archive]") + kBetween +
             kSeq + kClass + kTable,
         {false, false, false, false}},
        {"edit away the commented element",
         kIntro + fence("flowchart LR\nR[Retry] --> A[Archive]") + kBetween + kSeq + kClass + kTable,
         {true, false, false, false}},
        {"delete the commented block",
         kIntro + kBetween + kSeq + kClass + kTable,
         {true, false, false, false}},
        // The copy stands right beside it: either of the two may be the one commented on.
        {"duplicate the commented block",
         kIntro + kFlow + kFlow + kBetween + kSeq + kClass + kTable,
         {true, false, false, false}},
        {"insert a diagram above and edit the commented one in one write",
         kIntro + kSmallFlow + fence("flowchart LR\nR[Retry] --> S[Store]\nS --> A[Archived]") + kBetween +
             kSeq + kClass + kTable,
         {false, false, false, false}},
        {"every block around the commented ones edited in one write",
         kIntro + kFlow + "Between the two charts.\n\n" +
             fence("sequenceDiagram\nparticipant U as User\nparticipant V as Vault\nU->>V: Upload\nV-->>U: "
                   "Done\nU->>V: Check") +
             fence("classDiagram\nclass Chunk {\n+int size\n+int crc\n}\nclass Index\nIndex --> Chunk") +
             "| Step | Owner |\n|---|---|\n| Plan | Ann |\n| Build | Bo |\n| Ship | Cy |\n| Test | Di |\n\n",
         {false, false, false, false}},
        {"blocks around edited and a second diagram that holds the commented element",
         kIntro + kFlow + "Between the two charts.\n\n" +
             fence("sequenceDiagram\nparticipant U as User\nparticipant V as Vault\nU->>V: Upload\nU->>V: "
                   "Check") +
             "Another note.\n\n" +
             fence("sequenceDiagram\nparticipant U as User\nparticipant V as Vault\nU->>V: Upload\nV->>U: "
                   "Retry") +
             "And one more.\n\n" +
             fence("classDiagram\nclass Chunk {\n+int size\n+int crc\n}\nclass Index\nIndex --> Chunk") +
             "| Step | Owner |\n|---|---|\n| Plan | Ann |\n| Build | Bo |\n| Ship | Cy |\n| Test | Di |\n\n",
         {false, true, false, false}},
        {"a row inserted above the commented row",
         kIntro + kFlow + kBetween + kSeq + kClass +
             "| Step | Owner |\n|---|---|\n| Plan | Ann |\n| Draft | Di |\n| Build | Bo |\n| Ship | Cy |\n\n",
         {false, false, false, false}},
    };
    return all;
}

// Each comment names what it was placed on, or says it lost it; none names another.
void expectSameOrLost(const std::vector<std::string>& placed, const std::vector<std::string>& now,
                      const Edit& edit, const char* how) {
    ASSERT_EQ(now.size(), placed.size()) << edit.name;
    for (size_t i = 0; i < placed.size(); ++i) {
        if (edit.lost[i])
            EXPECT_TRUE(isLost(now[i])) << how << ", " << edit.name << ": #" << i + 1 << " names " << now[i];
        else
            EXPECT_EQ(now[i], placed[i]) << how << ", " << edit.name << ": #" << i + 1;
    }
}

} // namespace

// The app quit (or showed another document), another program edited the file, the app reopened.
TEST(CommentPlacement, EditsWhileNoWindowShowsTheDocument) {
    for (const Edit& edit : edits()) {
        QTemporaryDir dir;
        std::string path = (dir.path() + "/p.tarlo.md").toStdString();
        std::vector<std::string> placed;
        {
            CommentStore store;
            store.load(path);
            View view;
            placed = placeFour(store, view);
            CommentStore::waitForSaved();
        }
        ASSERT_EQ(placed,
                  (std::vector<std::string>{"[S \"Store\"]", "[V \"Vault\"]", "[Chunk]", "[row \"Build\"]"}));
        CommentStore reopened;
        reopened.load(path);
        View view;
        TarloDocument after = Tarlo::parse(edit.after);
        view.show(after);
        reopened.setCardFrames(&view.frames);
        reopened.resolveAnchors(after);
        expectSameOrLost(placed, labels(reopened, after), edit, "closed");
    }
}

// The same edits arriving while the document is shown.
TEST(CommentPlacement, EditsWhileTheDocumentIsShown) {
    for (const Edit& edit : edits()) {
        QTemporaryDir dir;
        CommentStore store;
        store.load((dir.path() + "/p.tarlo.md").toStdString());
        View view;
        std::vector<std::string> placed = placeFour(store, view);
        TarloDocument after = Tarlo::parse(edit.after);
        store.resolveAnchors(after);
        view.show(after);
        expectSameOrLost(placed, labels(store, after), edit, "shown");
    }
}

// Edits of the commented diagram itself: the pin goes with its element, or says it is gone.
TEST(CommentPlacement, EditsOfTheCommentedDiagram) {
    struct Case {
        const char* name;
        std::string diagram;
        const char* expected; // label, or nothing when the element is gone
    } cases[] = {
        {"nodes added before",
         "flowchart LR\nX1[One] --> X2[Two]\nX2 --> X3[Three]\nR[Retry] --> S[Store]\nS --> A[Archive]",
         "[S \"Store\"]"},
        {"the element renamed", "flowchart LR\nR[Retry] --> S[Storage]\nS --> A[Archive]", "[S \"Storage\"]"},
        {"the element removed", "flowchart LR\nR[Retry] --> A[Archive]", nullptr},
        {"the layout direction changed", "flowchart TB\nR[Retry] --> S[Store]\nS --> A[Archive]",
         "[S \"Store\"]"},
    };
    for (bool shown : {true, false}) {
        for (const Case& c : cases) {
            QTemporaryDir dir;
            std::string path = (dir.path() + "/p.tarlo.md").toStdString();
            auto store = std::make_unique<CommentStore>();
            store->load(path);
            View view;
            TarloDocument before = Tarlo::parse(kIntro + kFlow);
            view.show(before);
            store->setCardFrames(&view.frames);
            store->resolveAnchors(before);
            QPointF onStore = view.on(1, node("S")) + QPointF(3, 2);
            Comment placed = store->addComment(onStore, PointAnchorPolicy::containingCard);
            store->setFocusedID(std::nullopt); // its editor closed: it is written
            if (!shown) {
                CommentStore::waitForSaved();
                store = std::make_unique<CommentStore>();
                store->load(path);
                store->setCardFrames(&view.frames);
            }
            TarloDocument after = Tarlo::parse(kIntro + fence(c.diagram));
            store->resolveAnchors(after);
            QPointF pinBefore = view.on(1, node("S")) + QPointF(3, 2);
            view.show(after);
            std::string now = label(contextLine(*store, store->comments()[0], after.blocks, "p.tarlo.md"));
            if (!c.expected) {
                EXPECT_EQ(now, "[element removed: S \"Store\"]") << c.name;
                EXPECT_TRUE(store->comments()[0].lostElement()) << c.name;
                if (shown) {
                    EXPECT_NEAR(QLineF(store->comments()[0].point, pinBefore).length(), 0, 0.5)
                        << c.name << ": it keeps the place it had";
                    EXPECT_TRUE(view.frames.outer().at(1).contains(store->pinPositions(true).at(placed.id)))
                        << c.name << ": its pin stays on its card";
                }
                continue;
            }
            EXPECT_EQ(now, c.expected) << c.name << (shown ? " (shown)" : " (closed)");
            QPointF pin = store->pinPositions(true).at(placed.id);
            EXPECT_NEAR(QLineF(pin, view.on(1, node("S")) + QPointF(3, 2)).length(), 0, 0.01)
                << c.name << ": the pin goes with its element";
        }
    }
}

// The canvas, the column's scaled drawing and a table grown by its ghost row all name, and pin,
// the same element.
TEST(CommentPlacement, EveryScaleAndHeightNamesTheSameElement) {
    CommentStore store;
    View view;
    std::vector<std::string> placed = placeFour(store, view);
    TarloDocument doc = view.doc;
    for (double scale : {1.0, 0.5})
        for (double ghostRow : {0.0, 36.0}) {
            view.scale = scale;
            view.extraTableHeight = ghostRow;
            view.show(doc);
            EXPECT_EQ(labels(store, doc), placed) << "scale " << scale << ", ghost row " << ghostRow;
            std::map<std::string, QPointF> pins = store.pinPositions(true);
            EXPECT_NEAR(QLineF(pins.at(store.comments()[0].id), view.on(1, node("S"))).length(), 0, 0.01);
            EXPECT_NEAR(QLineF(pins.at(store.comments()[3].id), view.on(5, row(1))).length(), 0, 0.01);
            // What lies under each pin is what the comment names.
            for (size_t i = 0; i < 4; ++i)
                EXPECT_EQ(locateTarget(store, doc.blocks, pins.at(store.comments()[i].id)).label, placed[i])
                    << "#" << i + 1 << " at scale " << scale << ", ghost row " << ghostRow;
        }
}

// A comment of plan.md left in plan.tarlo.md's sidecar (the file they once shared, not yet split
// because plan.md's own cannot be written): plan.tarlo.md moves only the comments placed on it.
TEST(CommentPlacement, DocumentsThatShareASidecarMoveOnlyTheirOwnComments) {
    QTemporaryDir dir;
    std::string plain = (dir.path() + "/plan.md").toStdString(),
                tarlo = (dir.path() + "/plan.tarlo.md").toStdString();
    ASSERT_NE(CommentStore::sidecarPath(plain), CommentStore::sidecarPath(tarlo));
    TarloDocument doc = Tarlo::parse(kIntro + kFlow);
    View view;
    view.show(doc);
    {
        CommentStore onPlain;
        onPlain.load(plain);
        onPlain.setCardFrames(&view.frames);
        onPlain.resolveAnchors(doc);
        onPlain.addComment(view.on(1, node("S")), PointAnchorPolicy::containingCard);
        onPlain.setFocusedID(std::nullopt); // its editor closed: it is written
        CommentStore::waitForSaved();
    }
    ASSERT_EQ(::rename(CommentStore::sidecarPath(plain).c_str(), CommentStore::sidecarPath(tarlo).c_str()),
              0);
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(CommentStore::sidecarPath(plain))));
    CommentStore onTarlo;
    onTarlo.load(tarlo);
    onTarlo.setCardFrames(&view.frames);
    onTarlo.resolveAnchors(doc);
    TarloDocument other = Tarlo::parse("# Other\n\n" + kSmallFlow + kIntro);
    onTarlo.resolveAnchors(other);
    ASSERT_EQ(onTarlo.comments().size(), 1u);
    EXPECT_EQ(onTarlo.comments()[0].block->blockOffset, 1)
        << "an edit of plan.tarlo.md moved plan.md's comment";
    EXPECT_FALSE(onTarlo.comments()[0].isLost());
    EXPECT_EQ(contextLine(onTarlo, onTarlo.comments()[0], other.blocks, "plan.tarlo.md"),
              "plan.md [other document]");
}

// A sidecar of the format without descriptions reads and places its comments as before; one the
// new code writes reads back whole.
TEST(CommentPlacement, SidecarsOfEitherFormRead) {
    const std::string old = "[{\"id\":\"6A1F0C2E-8B4D-4E7A-9C35-1D2E3F405162\",\"number\":1,\"point\":[0,0],"
                            "\"text\":\"x\",\"block\":{\"blockOffset\":1,\"unitPoint\":[0.5,0.5]}}]";
    std::optional<std::vector<Comment>> read = decodeComments(old);
    ASSERT_TRUE(read);
    EXPECT_FALSE((*read)[0].placedOn);
    EXPECT_EQ(encodeComments(*read), old) << "written back as it was";

    QTemporaryDir dir;
    std::string path = (dir.path() + "/p.tarlo.md").toStdString();
    CommentStore store;
    store.load(path);
    View view;
    placeFour(store, view);
    store.move(store.comments()[2].id, view.on(4, node("Chunk")) + QPointF(1, 1),
               PointAnchorPolicy::containingCard);
    CommentStore::waitForSaved();
    std::vector<Comment> back = readCommentSidecar(CommentStore::sidecarPath(path)).comments;
    ASSERT_EQ(back.size(), 4u);
    for (size_t i = 0; i < back.size(); ++i) {
        EXPECT_EQ(back[i], store.comments()[i]) << "#" << i + 1;
        ASSERT_TRUE(back[i].placedOn && back[i].placedOn->element) << "#" << i + 1;
    }
    EXPECT_EQ(back[3].placedOn->element->rowCell, "Build");
    // A reader of the older form sees its members unchanged.
    std::string bytes = encodeComments(back);
    EXPECT_NE(bytes.find("\"block\":{\"blockOffset\":5,\"unitPoint\":["), std::string::npos);
}

// A described block whose copies stood apart is found by its neighbours; copies in one run that
// lost one of theirs say so.
TEST(CommentPlacement, IdenticalCopiesAreToldApartOrSaidToBeAmbiguous) {
    const std::string a = kFlow;
    struct Case {
        const char* name;
        std::string before, after;
        std::vector<BlockLocation::Status> expected; // for the copies of a in before, in order
        std::vector<size_t> offsets;                 // of the found ones
    } cases[] = {
        // The two paragraphs left next to each other make one block.
        {"first of two apart deleted",
         kIntro + a + kBetween + a,
         kIntro + kBetween + a,
         {BlockLocation::Status::removed, BlockLocation::Status::found},
         {0, 1}},
        {"restored byte for byte",
         kIntro + a + kBetween + a,
         kIntro + a + kBetween + a,
         {BlockLocation::Status::found, BlockLocation::Status::found},
         {1, 3}},
        {"one of two adjacent deleted",
         kIntro + a + a,
         kIntro + a,
         {BlockLocation::Status::ambiguous, BlockLocation::Status::ambiguous},
         {0, 0}},
    };
    for (const Case& c : cases) {
        TarloDocument before = Tarlo::parse(c.before), after = Tarlo::parse(c.after);
        std::vector<BlockFingerprint> all = fingerprints(before.blocks), wanted;
        for (size_t i = 0; i < before.blocks.size(); ++i)
            if (before.blocks[i].diagram()) wanted.push_back(all[i]);
        std::vector<BlockLocation> found = locateBlocks(wanted, after.blocks);
        ASSERT_EQ(found.size(), c.expected.size()) << c.name;
        for (size_t k = 0; k < found.size(); ++k) {
            EXPECT_EQ(found[k].status, c.expected[k]) << c.name << ", copy " << k;
            if (c.expected[k] == BlockLocation::Status::found) {
                EXPECT_EQ(found[k].offset, c.offsets[k]) << c.name;
            }
        }
    }
}

// While shown: delete the first of two copies and restore it; 1,000 copies apart, every other
// one deleted. No comment is left on a wrong copy.
TEST(CommentPlacement, CommentsOnCopiesFollowTheRightCopy) {
    CommentStore store;
    View view;
    auto sections = [](int count, bool everyOther) {
        std::string text;
        for (int i = 0; i < count; ++i)
            if (!everyOther || i % 2 == 0) text += "## Step " + std::to_string(i) + "\n\n" + kFlow;
        return text;
    };
    TarloDocument two = Tarlo::parse(kIntro + kFlow + kBetween + kFlow);
    view.show(two);
    store.setCardFrames(&view.frames);
    store.resolveAnchors(two);
    Comment first = store.addComment(view.on(1, node("S")), PointAnchorPolicy::containingCard);
    Comment second = store.addComment(view.on(3, node("S")), PointAnchorPolicy::containingCard);
    TarloDocument deleted = Tarlo::parse(kIntro + kBetween + kFlow);
    store.resolveAnchors(deleted);
    EXPECT_TRUE(store.comments()[0].isDetached()) << "the first copy's comment lost its block";
    EXPECT_EQ(store.comments()[1].block->blockOffset, 1) << "the second stays on the second copy";
    view.show(deleted);
    store.resolveAnchors(two);
    EXPECT_EQ(store.comments()[0].block->blockOffset, 1) << "restored: back on the first copy";
    EXPECT_EQ(store.comments()[1].block->blockOffset, 3);
    (void)first, (void)second;

    // 1,000 sections of identical charts, one comment on each chart, every other section deleted.
    CommentStore many;
    TarloDocument thousand = Tarlo::parse(sections(1000, false));
    ASSERT_EQ(thousand.blocks.size(), 2000u);
    std::vector<Comment> list;
    for (int i = 0; i < 1000; ++i)
        list.push_back(Comment{
            "", i + 1, {}, std::to_string(i), std::nullopt, CommentBlockAnchor{2 * i + 1, {0.5, 0.5}}});
    for (size_t i = 0; i < list.size(); ++i) {
        std::string digits = std::to_string(i);
        list[i].id = "00000000-0000-4000-8000-" + std::string(12 - digits.size(), '0') + digits;
    }
    many.setComments(list);
    many.resolveAnchors(thousand);
    double started =
        tarlo::testing::threadSeconds(); // processor time: a busy machine's other work does not count
    TarloDocument half = Tarlo::parse(sections(1000, true));
    many.resolveAnchors(half);
    double seconds = tarlo::testing::threadSeconds() - started;
    EXPECT_LT(seconds, 5.0);
    int wrong = 0, lost = 0;
    for (const Comment& c : many.comments()) {
        int step = std::stoi(c.text);
        if (step % 2 == 1) {
            lost += c.isDetached();
            wrong += !c.isDetached();
        } else {
            wrong += c.isDetached() || c.block->blockOffset != step + 1;
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(lost, 500);
}

// What a comment is named after where it was dropped: a table's header cell is its column, not
// the first row below it; the bare canvas beside the title is no card at all.
TEST(CommentPlacement, WhatAPinIsNamedAfterWhereItWasDropped) {
    TarloDocument doc = Tarlo::parse(kIntro + kTable);
    View view;
    view.show(doc);
    const size_t table = doc.blocks.size() - 1;
    ASSERT_TRUE(doc.blocks[table].diagram());
    LaidOutDiagram laid = view.layout(table);
    const QRectF inner = view.frames.inner().at(int64_t(table));
    const double header = laid.table->headerHeight / 2;
    const QRectF title = view.frames.outer().at(0);
    struct Case {
        const char* name;
        QPointF at;
        std::string expected; // the whole context line
    } cases[] = {
        {"header cell of the first column", inner.topLeft() + QPointF(5, header), ":3 [column \"Step\"]"},
        {"header cell of the second column",
         inner.topLeft() + QPointF(laid.table->columnEdges.at(1) + 5, header), ":3 [column \"Owner\"]"},
        {"first data row", view.on(table, row(0)), ":5 [row \"Plan\"]"},
        {"bare canvas beside the title", title.topRight() + QPointF(400, 10), ""},
    };
    for (const Case& c : cases) {
        CommentStore store;
        store.setCardFrames(&view.frames);
        store.resolveAnchors(doc);
        Comment comment = store.addComment(c.at, PointAnchorPolicy::containingCard);
        EXPECT_EQ(contextLine(store, store.comments()[0], doc.blocks, "p.tarlo.md"),
                  "p.tarlo.md" + c.expected)
            << c.name;
        EXPECT_EQ(comment.placedOn && comment.placedOn->element &&
                      comment.placedOn->element->label.find("row") != std::string::npos,
                  c.expected.find("row") != std::string::npos)
            << c.name << ": the element recorded";
    }
}

// A pin dropped on the bare canvas is named by where it is whichever view shows the document: the
// column's cards stand elsewhere, so the canvas point that lands on one of them there (often the
// title) names none of them.
TEST(CommentPlacement, ABareCanvasPinIsNamedAlikeInEitherView) {
    TarloDocument doc = Tarlo::parse(kIntro + kTable);
    View canvas;
    canvas.show(doc);
    const QPointF bare = canvas.frames.outer().at(0).topRight() + QPointF(400, 10);
    CommentStore store;
    store.setCardFrames(&canvas.frames);
    store.resolveAnchors(doc);
    Comment pin = store.addComment(bare, PointAnchorPolicy::containingCard);
    ASSERT_FALSE(pin.block);
    // Column frames with the title card wide enough to hold the canvas point.
    CardFrames column;
    FrameMap inner, outer;
    for (const auto& [offset, frame] : canvas.frames.outer()) {
        QRectF wide(0, frame.top(), bare.x() + 100, frame.height());
        outer[offset] = wide;
        inner[offset] = wide.adjusted(8, 8, -8, -8);
    }
    column.set(inner, outer);
    struct Case {
        const char* name;
        CardFrames* frames;
        bool column;
        std::string expected;
    } cases[] = {
        {"on the canvas", &canvas.frames, false, "p.tarlo.md"},
        {"in the column", &column, true, "p.tarlo.md"},
        {"the same frames were the canvas's", &column, false, "p.tarlo.md:1 [prose]"},
    };
    for (const Case& c : cases) {
        c.frames->setColumn(c.column);
        store.setCardFrames(c.frames);
        EXPECT_EQ(contextLine(store, store.comments()[0], doc.blocks, "p.tarlo.md"), c.expected) << c.name;
    }
}
