// Which block of a re-parsed document is which block of the one before: the edits a reviewer's
// comments must survive (and the ones that remove their block).
#include "app/comments/BlockMapping.h"
#include "../../support/CommentDocuments.h"
#include "OwnAuthors.h"
#include "app/comments/CardFrames.h"
#include "app/comments/CommentContext.h"
#include "app/comments/CommentSidecar.h"
#include "app/comments/CommentStore.h"
#include "engine/Tarlo.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tarlo;

namespace {

using test::fence;
using test::kAlpha;
using test::kIntro;
using test::kXray;
const std::string kPie = fence("pie\n\"a\" : 1");

} // namespace

TEST(BlockMapping, FollowsBlocksThroughEdits) {
    using Map = std::vector<std::optional<size_t>>;
    struct Case {
        const char* name;
        std::string before, after;
        Map expected; // per block of before: its offset in after
    } cases[] = {
        {"insert above", kIntro + kAlpha, kIntro + kXray + kAlpha, {0, 2}},
        {"insert below", kIntro + kAlpha, kIntro + kAlpha + kXray, {0, 1}},
        {"delete", kIntro + kXray + kAlpha, kIntro + kXray, {0, 1, std::nullopt}},
        {"delete, another inserted elsewhere",
         kXray + kIntro + kAlpha,
         kIntro + kAlpha + kPie,
         {std::nullopt, 0, 1}},
        {"reorder", kIntro + kAlpha + kXray, kIntro + kXray + kAlpha, {0, 2, 1}},
        {"content changed in place",
         kIntro + kAlpha + kXray,
         kIntro + fence("flowchart LR\nA[Alpha] --> C[Gamma]") + kXray,
         {0, 1, 2}},
        {"changed in place, another inserted above",
         kIntro + kAlpha,
         kPie + kIntro + fence("flowchart LR\nA[Alpha] --> C[Gamma]"),
         {1, 2}},
        {"prose edited in place", kIntro + kAlpha, "Intro, rewritten.\n\n" + kAlpha, {0, 1}},
        {"a changed block of another kind is not the same block",
         kIntro + kAlpha,
         kIntro + kPie,
         {0, std::nullopt}},
        {"duplicate an identical block below", kIntro + kAlpha, kIntro + kAlpha + kAlpha, {0, 1}},
        {"duplicate an identical block above",
         kIntro + kAlpha + kXray,
         kIntro + kAlpha + kAlpha + kXray,
         {0, 1, 3}},
        {"fence removed", kIntro + kAlpha, kIntro, {0, std::nullopt}},
    };
    for (const Case& c : cases) {
        TarloDocument before = Tarlo::parse(c.before), after = Tarlo::parse(c.after);
        ASSERT_EQ(before.blocks.size(), c.expected.size()) << c.name;
        EXPECT_EQ(mapBlocks(before.blocks, after.blocks), c.expected) << c.name;
    }
}

// A card comment moves with its block when a re-parse moves it; one whose block is gone stays
// where its pin stood, says so, and is saved that way.
TEST(BlockMapping, CardCommentsFollowTheirBlockOrDetach) {
    QTemporaryDir dir;
    std::string path = (dir.path() + "/p.tarlo.md").toStdString();
    CommentStore store;
    store.load(path);
    CardFrames frames;
    frames.set({}, {{0, QRectF(0, 0, 100, 50)}, {1, QRectF(0, 100, 100, 50)}});
    store.setCardFrames(&frames);
    store.resolveAnchors(Tarlo::parse(kIntro + kAlpha));
    Comment c = store.addComment(QPointF(30, 125), PointAnchorPolicy::containingCard);
    store.setFocusedID(std::nullopt); // its editor closed: it is written
    ASSERT_TRUE(c.block);
    ASSERT_EQ(c.block->blockOffset, 1);

    store.resolveAnchors(Tarlo::parse(kIntro + kXray + kAlpha));
    CommentStore::waitForSaved();
    ASSERT_EQ(store.comments()[0].block->blockOffset, 2);
    EXPECT_EQ(readCommentSidecar(CommentStore::sidecarPath(path)).comments[0].block->blockOffset, 2);

    frames.set({}, {{0, QRectF(0, 0, 100, 50)}, {1, QRectF(0, 100, 100, 50)}, {2, QRectF(0, 200, 100, 50)}});
    store.resolveAnchors(Tarlo::parse(kIntro + kXray));
    CommentStore::waitForSaved();
    const Comment& detached = store.comments()[0];
    EXPECT_TRUE(detached.isDetached());
    EXPECT_TRUE(samePoint(detached.point, QPointF(30, 225))) << "the pin stays where it stood";
    EXPECT_TRUE(samePoint(store.pinPositions(false).at(c.id), QPointF(30, 225)));
    TarloDocument now = Tarlo::parse(kIntro + kXray);
    EXPECT_EQ(::tarlo::testing::withoutOwnAuthors(contextText(store, now.blocks, "p.tarlo.md")),
              "p.tarlo.md [block removed] (#1) :: ");
    std::vector<Comment> saved = readCommentSidecar(CommentStore::sidecarPath(path)).comments;
    ASSERT_EQ(saved.size(), 1u) << "the sidecar keeps the comment";
    EXPECT_TRUE(saved[0].isDetached());

    // Nothing attaches it again, not even a card under its point; moving it does.
    store.attachBlockAnchors();
    EXPECT_TRUE(store.comments()[0].isDetached());
    store.move(c.id, QPointF(30, 25), PointAnchorPolicy::containingCard);
    EXPECT_EQ(store.comments()[0].block->blockOffset, 0);
}
