/*
 * Checks three holders for model members kept on the heap. HeapOptional copies its contents deeply
 * and otherwise behaves like std::optional, HeapValue always reads as some value, and
 * SharedOptional lets copies share one constant object until one of them is given a new value. The
 * last test puts these holders to work inside Diagram and checks that its JSON leaves out empty
 * members and reads back equal.
 */
#include "engine/model/HeapOptional.h"
#include "engine/model/Diagram.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace tarlo;

namespace {

using Cells = std::vector<std::string>;

TEST(HeapOptionalTest, CopiesAreDeep) {
    HeapOptional<Cells> a = Cells{"x", "y"};
    HeapOptional<Cells> copied = a;
    HeapOptional<Cells> assignedToEmpty;
    assignedToEmpty = a;
    HeapOptional<Cells> assignedToSet = Cells{"old"};
    assignedToSet = a;
    // Covers copy construction, assignment to an empty holder and assignment over an old value,
    // since each may take its own path. Every copy must live at another address, and growing it
    // must leave a at x, y.
    for (HeapOptional<Cells>* c : {&copied, &assignedToEmpty, &assignedToSet}) {
        ASSERT_TRUE(c->has_value());
        EXPECT_NE(&**c, &*a);
        (*c)->push_back("z");
    }
    EXPECT_EQ(*a, (Cells{"x", "y"}));

    HeapValue<Cells> v = Cells{"x"};
    HeapValue<Cells> w = v;
    w->push_back("y");
    EXPECT_EQ(*v, Cells{"x"});
    EXPECT_EQ(*w, (Cells{"x", "y"}));
}

TEST(HeapOptionalTest, SharedOptionalIsSharedAndReplacedWhole) {
    SharedOptional<Cells> a = Cells{"x"};
    // Copying shares the object, so both sides show the same address.
    const SharedOptional<Cells> copy = a;
    std::shared_ptr<const Cells> kept = a.shared();
    EXPECT_EQ(&*copy, kept.get());
    // Assignment puts a new object in place and never edits the shared one, so kept and copy go on
    // reading x.
    a = Cells{"y"};
    EXPECT_EQ(*kept, Cells{"x"});
    EXPECT_EQ(*copy, Cells{"x"});
    EXPECT_EQ(a, SharedOptional<Cells>(Cells{"y"}));
    EXPECT_NE(a, copy);
    // These two hold separate objects, so equality has to look at the contents and not at the
    // pointers.
    EXPECT_EQ(SharedOptional<Cells>(Cells{"x"}), copy);
    EXPECT_EQ(SharedOptional<Cells>().shared(), nullptr);
}

TEST(HeapOptionalTest, EqualityComparesContents) {
    const HeapOptional<Cells> empty;
    const HeapOptional<Cells> one = Cells{"x"}, sameAsOne = Cells{"x"}, other = Cells{"y"};
    EXPECT_EQ(one, sameAsOne);
    EXPECT_NE(one, other);
    EXPECT_NE(one, empty);
    // Unset and set to an empty list are different states, which JSON keeps apart as an absent key
    // and an empty array.
    EXPECT_NE(empty, HeapOptional<Cells>(Cells{}));
    EXPECT_EQ(empty, HeapOptional<Cells>());
    EXPECT_EQ(empty, std::nullopt);
    EXPECT_NE(one, std::nullopt);

    // An unchanged HeapValue reads as, and equals, the default value.
    const HeapValue<Cells> unchanged;
    EXPECT_TRUE(unchanged->empty());
    EXPECT_EQ(unchanged, HeapValue<Cells>(Cells{}));
    EXPECT_NE(unchanged, HeapValue<Cells>(Cells{"x"}));
}

TEST(HeapOptionalTest, EmptyAndSetBehaveAsOptional) {
    HeapOptional<Cells> h;
    EXPECT_FALSE(h.has_value());
    EXPECT_FALSE(h);
    EXPECT_THROW(h.value(), std::bad_optional_access);
    EXPECT_EQ(h.value_or(Cells{"fallback"}), Cells{"fallback"});

    // The arguments go to the vector constructor for count and value, giving two entries of a.
    h.emplace(2, "a");
    ASSERT_TRUE(h);
    EXPECT_EQ(h.value(), (Cells{"a", "a"}));
    EXPECT_EQ(h.value_or(Cells{}), (Cells{"a", "a"}));
    // Assigning an empty std::optional must clear the holder, not store an empty value in it.
    h = std::optional<Cells>(std::nullopt);
    EXPECT_FALSE(h);
    h = std::optional<Cells>(Cells{"b"});
    EXPECT_EQ(*h, Cells{"b"});
    h = std::nullopt;
    EXPECT_FALSE(h);
    h = Cells{"c"};
    h.reset();
    EXPECT_FALSE(h);

    HeapOptional<Cells> moved = Cells{"m"};
    HeapOptional<Cells> to = std::move(moved);
    EXPECT_EQ(*to, Cells{"m"});
}

// Heap-held members code as the optional ones did: absent keys for empty members, and a
// round trip gives back an equal diagram.
TEST(HeapOptionalTest, DiagramJsonRoundTrip) {
    Diagram table = Diagram::blank(DiagramKind::table, "| a |\n|---|\n| 1 |");
    table.table = TableData{{{"a", ColumnAlignment::none, ColumnType::number}}, {{"1"}}};
    table.tableCellOverrides = std::vector<TableCellOverride>{{0, 0, "red"}};
    Diagram gantt = Diagram::blank(DiagramKind::gantt, "gantt");
    gantt.ganttOptions->axisFormat = "yyyy";
    gantt.ganttOptions->hideTodayMarker = true;

    for (const Diagram* d : {&table, &gantt}) {
        Json j = *d;
        EXPECT_EQ(j.contains("table"), d->table.has_value());
        EXPECT_EQ(j.contains("tableCellOverrides"), d->tableCellOverrides.has_value());
        for (const char* key : {"pie", "chart", "radar", "activations", "tableColumnWidths"})
            EXPECT_FALSE(j.contains(key)) << key;
        // Gantt options are written for the pie-less table diagram too, with their default false;
        // only the gantt diagram set the flag.
        EXPECT_EQ(j.at("ganttOptions").at("hideTodayMarker"), d == &gantt);
        EXPECT_EQ(j.get<Diagram>(), *d);

        j["pie"] = nullptr; // null reads as absent
        EXPECT_FALSE(j.get<Diagram>().pie);
    }
}

} // namespace
