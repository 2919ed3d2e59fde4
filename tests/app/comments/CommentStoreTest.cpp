/*
 * Exercises the comment store and the card frames it reads: how a canvas point becomes a fraction
 * of a card and back, where pins land, how comments are numbered and focused, and when the sidecar
 * file is written. Frames come in two maps keyed by block offset, inner first and outer second.
 * Tests lend a CardFrames to the store by pointer, set its maps, then ask the store for anchors or
 * pins, so a frame change shows in the next answer. Saving runs behind the caller, so tests wait
 * for it before they look at the disk.
 */
#include "app/comments/CommentStore.h"
#include "engine/io/FileIO.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarlo;

namespace {

// The counter is shared by the whole process, so an id depends on how many calls came before:
// compare ids taken from the comments, never literal ones. The 24-character prefix plus 12 digits
// makes 36 characters, and the buffer's 37th holds the terminator.
Comment comment(int64_t number, QPointF point = {}) {
    static int n = 0;
    char id[37];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", ++n);
    return Comment{id, number, point, {}, std::nullopt, std::nullopt};
}

} // namespace

TEST(CommentStore, BlockAnchorsOverOuterFrames) {
    CommentStore store;
    CardFrames frames;
    store.setCardFrames(&frames);
    // Card 1 lies wholly inside card 0, so a point in both has to pick one. Card 2 has no width,
    // so no horizontal fraction can be computed for it.
    frames.set({},
               {{0, QRectF(100, 100, 200, 100)}, {1, QRectF(150, 120, 50, 50)}, {2, QRectF(0, 500, 0, 50)}});
    // The unit is the offset from the card's top left divided by its size: (160, 130) in card 1
    // gives (160-150)/50 = 0.2 and (130-120)/50 = 0.2. With nearestCard it may leave 0 to 1: x =
    // 50 against card 0 gives (50-100)/200 = -0.25.
    struct Case {
        const char* name;
        QPointF point;
        PointAnchorPolicy policy;
        std::optional<int64_t> block;
        QPointF unit;
    } cases[] = {
        {"smaller of two cards", {160, 130}, PointAnchorPolicy::containingCard, 1, {0.2, 0.2}},
        {"bare canvas", {300, 150}, PointAnchorPolicy::containingCard, std::nullopt, {}},
        {"nearest card, left of it", {50, 150}, PointAnchorPolicy::nearestCard, 0, {-0.25, 0.5}},
        {"left and top edges inside", {100, 100}, PointAnchorPolicy::containingCard, 0, {0, 0}},
        {"right edge outside", {300, 110}, PointAnchorPolicy::containingCard, std::nullopt, {}},
        {"zero-width card", {0, 510}, PointAnchorPolicy::nearestCard, std::nullopt, {}},
    };
    for (const Case& c : cases) {
        auto anchor = store.blockAnchor(c.point, c.policy);
        // Must be an ASSERT: the lines below dereference both optionals, which is valid only when
        // they agree on holding a value.
        ASSERT_EQ(anchor.has_value(), c.block.has_value()) << c.name;
        if (!anchor) continue;
        EXPECT_EQ(anchor->blockOffset, *c.block) << c.name;
        EXPECT_DOUBLE_EQ(anchor->unitPoint.x(), c.unit.x()) << c.name;
        EXPECT_DOUBLE_EQ(anchor->unitPoint.y(), c.unit.y()) << c.name;
    }
    EXPECT_FALSE(store.anchoredPoint(2, {0.5, 0.5}));
    // The way back: 100 + 0.5 * 200 = 200 and 100 + 0.5 * 100 = 150.
    EXPECT_TRUE(samePoint(*store.anchoredPoint(0, {0.5, 0.5}), QPointF(200, 150)));
}

TEST(CardFrames, FramesKeepOffsetOrderWhateverOrderTheyArriveIn) {
    FrameMap frames{{5, QRectF(5, 0, 1, 1)}, {1, QRectF(1, 0, 1, 1)}};
    frames[3] = QRectF(3, 0, 1, 1);
    frames[9] = QRectF(9, 0, 1, 1);
    frames[1] = QRectF(1, 1, 1, 1); // replaces, adds no second entry
    std::vector<int64_t> keys;
    for (const auto& [offset, frame] : frames) {
        keys.push_back(offset);
        // Each frame's x repeats its key, so a frame stored under the wrong offset shows up here.
        EXPECT_EQ(frame.x(), double(offset));
    }
    EXPECT_EQ(keys, (std::vector<int64_t>{1, 3, 5, 9}));
    EXPECT_EQ(frames.at(1).y(), 1.0);
    // 4 falls between the stored keys 3 and 5, so a search that stops at the next larger key must
    // still report it as absent.
    EXPECT_EQ(frames.count(4), 0u);
    EXPECT_EQ(frames.find(4), frames.end());
    EXPECT_THROW((void)frames.at(4), std::out_of_range);
}

TEST(CardFrames, ExchangeHandsBackTheReplacedFramesEmptiedAndSignalsOnlyAChange) {
    CardFrames frames;
    // The spies count from here on and are not reset, so the counts below are totals over the
    // three exchanges.
    QSignalSpy inner(&frames, &CardFrames::innerChanged), outer(&frames, &CardFrames::outerChanged);
    FrameMap in{{0, QRectF(1, 1, 8, 8)}}, out{{0, QRectF(0, 0, 10, 10)}};
    frames.exchange(in, out);
    EXPECT_TRUE(in.empty() && out.empty());
    EXPECT_EQ(frames.outer().at(0), QRectF(0, 0, 10, 10));
    EXPECT_EQ(frames.inner().at(0), QRectF(1, 1, 8, 8));
    // The same frames again, in the maps handed back: nothing changed, nothing is signalled.
    in[0] = QRectF(1, 1, 8, 8);
    out[0] = QRectF(0, 0, 10, 10);
    frames.exchange(in, out);
    EXPECT_EQ(inner.count(), 1);
    EXPECT_EQ(outer.count(), 1);
    out[0] = QRectF(0, 0, 10, 12);
    // The last exchange emptied this map, so it is filled again; left empty, it would count as a
    // change of the inner frames.
    in[0] = QRectF(1, 1, 8, 8);
    frames.exchange(in, out);
    EXPECT_EQ(inner.count(), 1);
    EXPECT_EQ(outer.count(), 2);
    EXPECT_EQ(frames.outer().at(0).height(), 12.0);
}

TEST(CommentStore, ProsePinsStackBesideTheirCard) {
    CommentStore store;
    std::vector<Comment> list;
    std::map<std::string, ProseAnchorResolution> resolutions;
    for (double mid : {300.0, 100.0, 110.0}) {
        Comment c = comment(int64_t(list.size() + 1));
        c.anchor = ProseAnchor{"q", "", ""};
        list.push_back(c);
        // The rectangle is relative to the card and centred on mid. It is stored before the store
        // knows the comment, and the pins below rely on setComments keeping it.
        store.setHighlightRect(QRectF(0, mid - 5, 10, 10), c.id);
    }
    store.setComments(list);
    // Through the public path: resolve against a document with one prose block holding "q".
    TarloDocument doc;
    doc.blocks.push_back(DocBlock{DocBlock::Prose{"q", 1, std::nullopt}});
    store.resolveAnchors(doc);
    CardFrames frames;
    store.setCardFrames(&frames);
    frames.set({{0, QRectF(10, 20, 400, 300)}}, {});
    auto pins = store.pinPositions(false);
    ASSERT_EQ(pins.size(), 3u);
    // x is the card's right edge plus a gap: 10 + 400 + 24 = 434. y is the card's top plus the
    // highlight's middle: 20 + 100 = 120.
    EXPECT_TRUE(samePoint(pins[list[1].id], QPointF(434, 120)));
    // Its own place would be 20 + 110 = 130, too close to the pin at 120, so it is pushed down to
    // 150, 30 below that one. Stacking goes by height on the card, not by list order: the first
    // comment in the list ends up lowest, at 320.
    EXPECT_TRUE(samePoint(pins[list[2].id], QPointF(434, 150)));
    EXPECT_TRUE(samePoint(pins[list[0].id], QPointF(434, 320)));
}

TEST(CommentStore, FreePinsOnlyWhenShownAndCardPinsFollowTheirCard) {
    CommentStore store;
    CardFrames frames;
    store.setCardFrames(&frames);
    frames.set({}, {{0, QRectF(0, 0, 100, 100)}});
    Comment card = store.addComment(QPointF(50, 50), PointAnchorPolicy::containingCard);
    Comment free = store.addComment(QPointF(500, 500), PointAnchorPolicy::containingCard);
    EXPECT_FALSE(store.pinPositions(false).count(free.id));
    EXPECT_TRUE(samePoint(store.pinPositions(true)[free.id], QPointF(500, 500)));
    frames.set({}, {{0, QRectF(200, 0, 100, 100)}});
    // The comment was placed at the middle of the card, (0.5, 0.5), so when the card moves to x =
    // 200 the pin goes to 200 + 0.5 * 100 = 250.
    EXPECT_TRUE(samePoint(store.pinPositions(false)[card.id], QPointF(250, 50)));
    store.move(card.id, QPointF(900, 900), PointAnchorPolicy::containingCard);
    EXPECT_FALSE(store.comments()[0].block) << "moved off every card: a free comment";
}

TEST(CommentStore, NumberingFocusAndDeletion) {
    QTemporaryDir dir;
    CommentStore store;
    store.load(dir.path().toStdString() + "/a.md");
    EXPECT_EQ(store.nextNumber(), 1);
    store.setComments({comment(1), comment(2), comment(7)});
    // One past the highest number; the gap from 3 to 6 is not filled.
    EXPECT_EQ(store.nextNumber(), 8);
    Comment added = store.addComment(QPointF(), PointAnchorPolicy::containingCard);
    EXPECT_EQ(added.number, 8);
    EXPECT_EQ(store.focusedID(), added.id);
    store.remove(store.comments()[0].id);
    EXPECT_EQ(store.focusedID(), added.id) << "deleting another comment keeps the focus";
    std::vector<int64_t> numbers;
    for (const Comment& c : store.comments()) numbers.push_back(c.number);
    EXPECT_EQ(numbers, (std::vector<int64_t>{2, 7, 8})) << "the others keep their ids";
    store.remove(added.id);
    EXPECT_FALSE(store.focusedID());
    // The highest number left is 7, so the next one cannot be derived from the list alone: the
    // store has to remember that 8 was given out.
    EXPECT_EQ(store.nextNumber(), 9) << "a deleted id is never given again";
}

TEST(CommentStore, SavesOnlyWhenTheListChanges) {
    QTemporaryDir dir;
    std::string doc = dir.path().toStdString() + "/a.md";
    CommentStore store;
    store.load(doc);
    CardFrames frames;
    store.setCardFrames(&frames);
    frames.set({}, {{0, QRectF(0, 0, 100, 100)}});
    // The point lies off the only card, so the comment starts free and the first
    // attachBlockAnchors below finds nothing to attach.
    Comment c = store.addComment(QPointF(500, 500), PointAnchorPolicy::containingCard);
    store.setText("hello", c.id);
    std::string sidecar = CommentStore::sidecarPath(doc);
    // A save still under way could write the file again after the unlink and look like an unwanted
    // save. Once it is gone, its existence tells whether a later step saved.
    CommentStore::waitForSaved();
    ::unlink(sidecar.c_str());
    store.setText("hello", c.id);
    store.attachBlockAnchors();
    store.setHighlightRect(QRectF(1, 2, 3, 4), c.id);
    frames.set({{0, QRectF(0, 0, 1, 1)}}, frames.outer());
    CommentStore::waitForSaved();
    EXPECT_FALSE(fileExists(sidecar)) << "same text, nothing to attach, in-memory fields: no save";

    QSignalSpy spy(&frames, &CardFrames::outerChanged);
    frames.set(frames.inner(), {{0, QRectF(0, 0, 100, 100)}});
    EXPECT_EQ(spy.count(), 0) << "an equal value does not notify";
    // The card now spans 400 to 600 both ways and covers the free comment at (500, 500), so
    // attaching changes the list and has to save.
    frames.set(frames.inner(), {{0, QRectF(400, 400, 200, 200)}});
    store.attachBlockAnchors();
    ASSERT_TRUE(store.comments()[0].block);
    CommentStore::waitForSaved();
    EXPECT_TRUE(fileExists(sidecar));

    store.removeAll();
    CommentStore::waitForSaved();
    // The number stays in the file so that it outlives the emptied list: the deleted comment had
    // 1, so the next is 2.
    EXPECT_EQ(readFile(sidecar), R"([{"nextNumber":2}])") << "the list goes, the next number stays";
}

TEST(CommentStore, LoadingAMissingSidecarEmptiesTheStore) {
    QTemporaryDir dir;
    CommentStore store;
    store.load(dir.path().toStdString() + "/a.md");
    Comment c = store.addComment(QPointF(), PointAnchorPolicy::containingCard);
    // Gives the store a highlight to lose, besides the comment and the focus that addComment set;
    // otherwise the last check would pass without load clearing anything.
    store.setHighlightRect(QRectF(1, 1, 1, 1), c.id);
    store.load(dir.path().toStdString() + "/b.md");
    EXPECT_TRUE(store.comments().empty());
    EXPECT_FALSE(store.focusedID());
    EXPECT_TRUE(store.anchoredHighlightRects().empty());
}
