/*
 * Checks how groups nest through their parent ids. groupParents turns the ids into list positions,
 * groupDepths turns those positions into depths, and GroupTree answers whether one group lies
 * inside another. Bad input such as unknown parents and cycles must still end in a finite tree.
 */
#include "engine/model/Group.h"
#include "engine/text/Json.h"

#include <gtest/gtest.h>

using namespace tarlo;

namespace {

// Groups from "id" or "id<parent" specs.
std::vector<Group> groupsOf(std::initializer_list<const char*> specs) {
    std::vector<Group> groups;
    for (std::string spec : specs) {
        // Without a < the cut is npos, and substr(0, npos) takes the whole text as the id.
        auto cut = spec.find('<');
        Group g = Group::make(spec.substr(0, cut));
        if (cut != std::string::npos) g.parent = spec.substr(cut + 1);
        groups.push_back(g);
    }
    return groups;
}

TEST(GroupNesting, ParentsAndDepthsFollowTheKnownParents) {
    struct Case {
        const char* name;
        std::vector<Group> groups;
        std::vector<int> parents;
        std::vector<int> depths;
    };
    // Parents are positions in the list, with -1 for a root. An unknown parent or the group itself
    // counts as none. In the cycle a<b, b<a the link of b is dropped, so b is the root at depth 0,
    // a lies at 1 and c, under a, at 2. With a repeated id, children attach to the first group
    // that has it.
    const Case cases[] = {
        {"flat", groupsOf({"a", "b"}), {-1, -1}, {0, 0}},
        {"chain", groupsOf({"a", "b<a", "c<b"}), {-1, 0, 1}, {0, 1, 2}},
        {"child listed first", groupsOf({"c<b", "b<a", "a"}), {1, 2, -1}, {2, 1, 0}},
        {"unknown parent", groupsOf({"a<nowhere", "b<a"}), {-1, 0}, {0, 1}},
        {"own parent", groupsOf({"a<a"}), {-1}, {0}},
        {"cycle", groupsOf({"a<b", "b<a", "c<a"}), {1, -1, 0}, {1, 0, 2}},
        {"repeated id", groupsOf({"a", "b<a", "a<b"}), {-1, 0, 1}, {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto parents = groupParents(c.groups);
        EXPECT_EQ(parents, c.parents);
        EXPECT_EQ(groupDepths(parents), c.depths);
    }
}

TEST(GroupNesting, TreeTellsWhichGroupLiesInWhich) {
    const GroupTree tree(groupsOf({"outer", "mid<outer", "inner<mid", "side<outer", "other"}));
    struct Case {
        const char* inner;
        const char* outer;
        bool within;
    };
    // A group counts as within itself, and an unknown outer id gives false.
    const Case cases[] = {{"inner", "outer", true},   {"inner", "mid", true},    {"mid", "mid", true},
                          {"side", "mid", false},     {"outer", "inner", false}, {"inner", "other", false},
                          {"inner", "nowhere", false}};
    for (const auto& c : cases)
        EXPECT_EQ(tree.within(c.inner, c.outer), c.within) << c.inner << " in " << c.outer;
}

// Thousands deep: no recursion to run out of stack.
TEST(GroupNesting, DeepChainsNeedNoRecursion) {
    std::vector<Group> groups;
    for (int k = 0; k < 100000; ++k) {
        groups.push_back(Group::make("g" + std::to_string(k)));
        // Only g0 is a root, so each group lies one deeper than the one before and the last has
        // depth 99999.
        if (k > 0) groups.back().parent = "g" + std::to_string(k - 1);
    }
    EXPECT_EQ(groupDepths(groupParents(groups)).back(), 99999);
    EXPECT_TRUE(GroupTree(groups).within("g99999", "g0"));
}

TEST(GroupNesting, ParentKeyIsWrittenOnlyWhenSet) {
    Group flat = Group::make("a");
    EXPECT_FALSE(Json(flat).contains("parent"));
    Group nested = Group::make("b");
    nested.parent = "a";
    Json j = nested;
    EXPECT_EQ(j.at("parent"), "a");
    EXPECT_EQ(j.get<Group>(), nested);
}

} // namespace
