/*
 * Pins the layout of a diff from its lines to its cells: the folding of long context, the pairing
 * of removed and added lines in split view, and the resulting frames, gutters, markers and titles.
 * Small builders make the lines and files, and the whole layout or one of its steps is run on
 * them. The expected coordinates rest on the character widths of HeuristicTextMeasurer, so a
 * change there moves them too.
 */
#include "engine/layout/kinds/DiffLayout.h"
#include "engine/layout/measure/HeuristicTextMeasurer.h"

#include <gtest/gtest.h>

using namespace tarlo;

namespace {

// A context line exists on both sides and carries both numbers. Removed lines have just an old
// number and added lines just a new one, and the cells are expected to leave the other unset.
DiffLine ctx(int64_t n, std::string text = "same") {
    return {DiffLineKind::context, n, n, std::move(text), {}};
}
DiffLine rem(int64_t n, std::string text = "old") {
    return {DiffLineKind::remove, n, std::nullopt, std::move(text), {}};
}
DiffLine add(int64_t n, std::string text = "new") {
    return {DiffLineKind::add, std::nullopt, n, std::move(text), {}};
}

Diagram diff(std::vector<DiffFile> files, bool split = false,
             std::optional<int64_t> collapse = std::nullopt) {
    Diagram d;
    d.kind = DiagramKind::diff;
    d.diff = DiffData{std::move(files), split, collapse};
    return d;
}

DiffFile file(std::vector<DiffLine> lines, std::string header = "@@ -1 +1 @@") {
    DiffFile f;
    f.oldPath = f.newPath = "a.txt";
    // Fixed counts, whatever lines are passed. The unified test has a single removed line yet
    // expects 2 deletions, which shows that the header takes these fields and does not count the
    // lines.
    f.additions = 1;
    f.deletions = 2;
    f.hunks.push_back({std::move(header), std::move(lines)});
    return f;
}

// The display list as text: L for a line, F and the hidden count for a fold.
std::string shape(const std::vector<DiffLayout::DisplayItem>& items) {
    std::string s;
    for (const auto& item : items) {
        // An item holding split rows matches neither branch and adds nothing, so the text
        // describes unified lists.
        if (std::holds_alternative<const DiffLine*>(item))
            s += "L";
        else if (const auto* f = std::get_if<DiffLayout::Fold>(&item))
            s += "F" + std::to_string(f->hidden);
    }
    return s;
}

std::vector<DiffLine> context(int n) {
    std::vector<DiffLine> lines;
    for (int i = 0; i < n; ++i) lines.push_back(ctx(i + 1));
    return lines;
}

std::vector<DiffLine> concat(std::vector<std::vector<DiffLine>> parts) {
    std::vector<DiffLine> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

} // namespace

// Heuristic diffCode: 7.2 points a character, rows ceil(16 + 7) = 23 high.
TEST(DiffLayout, UnifiedRowsGuttersAndHighlights) {
    HeuristicTextMeasurer m;
    DiffLine changed = add(2, "hello world");
    // Each range is an offset and a length within the 11 characters of the text. {6, 5} ends
    // exactly at 11 and stays; {8, 9} would end at 17 and is dropped whole rather than clipped;
    // {-1, 2} starts before the text and {0, 0} is empty.
    changed.highlights = {{6, 5}, {8, 9}, {-1, 2}, {0, 0}};
    LaidOutDiagram out = DiffLayout::layout(diff({file({ctx(1), rem(2), changed})}),
                                            {.config = LayoutConfig{}, .measurer = m});
    ASSERT_TRUE(out.diff);
    const LaidOutDiff& d = *out.diff;
    EXPECT_EQ(d.rowHeight, 23);
    EXPECT_EQ(d.headerHeight, 31);
    EXPECT_EQ(d.gutterWidth, 26); // "8": ceil(7.2) + 18
    EXPECT_FALSE(d.isSplit);
    // Two gutters of 26, for the old and the new number, end at 52. Markers start 3 past that, at
    // 55, and text 22 past it, at 74.
    EXPECT_EQ(d.separatorXs, (std::vector<double>{52}));
    ASSERT_EQ(d.cells.size(), 5u);
    EXPECT_EQ(d.cells[0].kind, DiffCellKind::fileHeader);
    EXPECT_EQ(d.cells[0].text, "a.txt");
    EXPECT_EQ(d.cells[0].additions, 1);
    EXPECT_EQ(d.cells[0].deletions, 2);
    EXPECT_EQ(d.cells[1].kind, DiffCellKind::hunkHeader);
    EXPECT_EQ(d.cells[1].frame, (Rect{{0, 31}, {920, 23}}));
    EXPECT_EQ(d.cells[2].kind, DiffCellKind::context);
    EXPECT_FALSE(d.cells[2].markerX);
    EXPECT_EQ(d.cells[2].oldNumber, 1);
    EXPECT_EQ(d.cells[3].kind, DiffCellKind::remove);
    EXPECT_EQ(d.cells[3].markerX, 55);
    EXPECT_FALSE(d.cells[3].newNumber);
    const LaidOutDiffCell& last = d.cells[4];
    EXPECT_EQ(last.textX, 74);
    // Rows stack below the 31-high file header: the hunk header at 31, then lines at 54, 77 and
    // 100. The file ends at 31 + 4 * 23 = 123.
    EXPECT_EQ(last.frame, (Rect{{0, 100}, {920, 23}}));
    ASSERT_EQ(last.highlights.size(), 1u); // the other ranges leave the text or are empty
    EXPECT_NEAR(last.highlights[0].origin.x, 74 + 6 * 7.2, 1e-9);
    EXPECT_NEAR(last.highlights[0].size.width, 5 * 7.2, 1e-9);
    // Highlights are inset by 2 at the top and bottom of the row: 100 + 2 = 102, and 23 - 4 = 19.
    EXPECT_EQ(last.highlights[0].origin.y, 102);
    EXPECT_EQ(last.highlights[0].size.height, 19);
    EXPECT_EQ(d.fileFrames, (std::vector<Rect>{{{0, 0}, {920, 123}}}));
    EXPECT_EQ(out.bounds, (Rect{{0, 0}, {920, 123}}));
}

// Three context lines are kept beside each change. Eight between two changes keep 3 + 3 and hide
// 2, while seven would hide one, and a fold of a single line is not made. A run at either end of
// the hunk touches one change, so six lines keep 3 and hide 3.
TEST(DiffLayout, FoldRule) {
    std::vector<DiffLine> changes{rem(1), add(1)};
    struct Case {
        const char* name;
        std::vector<DiffLine> lines;
        std::optional<int64_t> threshold;
        std::string expected;
    } cases[] = {
        {"eight in the middle fold two", concat({changes, context(8), changes}), 1, "LLLLLF2LLLLL"},
        {"seven in the middle would hide one", concat({changes, context(7), changes}), 1, "LLLLLLLLLLL"},
        {"run at the start keeps only what follows", concat({context(6), changes}), 1, "F3LLLLL"},
        {"run at the end keeps only what precedes", concat({changes, context(6)}), 1, "LLLLLF3"},
        {"only context keeps nothing", context(5), 4, "F5"},
        {"not longer than the threshold", context(5), 5, "LLLLL"},
        {"no setting folds nothing", context(50), std::nullopt, std::string(50, 'L')},
    };
    for (const auto& c : cases) {
        // The last argument is true when no threshold is set, and the list then stays unfolded.
        // The 0 merely fills the place of the missing threshold.
        auto items = DiffLayout::displayItems(c.lines, c.threshold.value_or(0), !c.threshold);
        EXPECT_EQ(shape(items), c.expected) << c.name;
    }
}

TEST(DiffLayout, SplitPairsRemovedWithAddedLines) {
    DiffLine r1 = rem(1), r2 = rem(2), a1 = add(1), a2 = add(5), c = ctx(3);
    // The lines are named locals because the rows hold pointers to them. r1 pairs with a1 and r2
    // is left without a partner. The context line ends that run and fills both sides, so a2 after
    // it cannot pair back with r2.
    std::vector<const DiffLine*> pending{&r1, &r2, &a1, &c, &a2};
    std::vector<DiffLayout::DisplayItem> items;
    DiffLayout::pairSplitRows(pending, items);
    EXPECT_TRUE(pending.empty());
    ASSERT_EQ(items.size(), 1u);
    auto rows = std::get<std::vector<DiffLayout::SplitRow>>(items[0]);
    std::vector<DiffLayout::SplitRow> expected{{&r1, &a1}, {&r2, nullptr}, {&c, &c}, {nullptr, &a2}};
    EXPECT_EQ(rows, expected);
    // A second call with nothing pending must not append an empty block of rows.
    DiffLayout::pairSplitRows(pending, items);
    EXPECT_EQ(items.size(), 1u);
}

TEST(DiffLayout, SplitCellsCarryOneSideEach) {
    HeuristicTextMeasurer m;
    LaidOutDiagram out = DiffLayout::layout(diff({file({rem(1), add(1)}, "")}, true),
                                            {.config = LayoutConfig{}, .measurer = m});
    const LaidOutDiff& d = *out.diff;
    EXPECT_TRUE(d.isSplit);
    // Each half is 460 wide and has its own gutter of 26, so the lines fall at 26, 460 and 460 +
    // 26. Text starts 22 past the gutter, at 48 on the left.
    EXPECT_EQ(d.separatorXs, (std::vector<double>{26, 460, 486}));
    ASSERT_EQ(d.cells.size(), 3u); // no hunk header row for an empty header
    EXPECT_EQ(d.cells[1].kind, DiffCellKind::remove);
    EXPECT_EQ(d.cells[1].oldNumber, 1);
    EXPECT_FALSE(d.cells[1].newNumber);
    EXPECT_EQ(d.cells[1].textX, 48);
    EXPECT_EQ(d.cells[2].kind, DiffCellKind::add);
    EXPECT_EQ(d.cells[2].frame, (Rect{{460, 31}, {460, 23}}));
    EXPECT_EQ(d.cells[2].markerX, 460 + 29);
    EXPECT_FALSE(d.cells[2].oldNumber);
    // The removed and the added line share one row, so the height is 31 + 23 = 54 rather than two
    // rows more.
    EXPECT_EQ(out.bounds, (Rect{{0, 0}, {920, 54}}));
}

TEST(DiffLayout, TextColumnIsCappedAndGutterCountsDigits) {
    HeuristicTextMeasurer m;
    // At 7.2 a character the 200 characters would take 1440, so the cap of 520 applies. Line
    // number 10 has two digits, which widens the gutter.
    LaidOutDiagram wide = DiffLayout::layout(diff({file({ctx(10, std::string(200, 'x'))})}, true),
                                             {.config = LayoutConfig{}, .measurer = m});
    EXPECT_EQ(wide.diff->gutterWidth, 33); // "88": ceil(14.4) + 18
    EXPECT_EQ(wide.bounds.size.width, 2 * (520 + 33 + 22));
}

// In a diff, /dev/null stands for the side that does not exist. The notes are set off by two
// spaces, except when there is no name before them.
TEST(DiffLayout, FileTitles) {
    struct Case {
        const char* name;
        std::string oldPath, newPath;
        bool binary;
        const char* expected;
    } cases[] = {
        {"new file", "/dev/null", "b.txt", false, "b.txt  (new file)"},
        {"deleted binary", "a.png", "/dev/null", true, "a.png  (deleted)  (binary)"},
        {"rename", "a.txt", "b.txt", false, "a.txt \u2192 b.txt"},
        {"same path", "a.txt", "a.txt", false, "a.txt"},
        {"new file naming nothing", "/dev/null", "", false, "(new file)"},
        {"only old path", "a.txt", "", false, "a.txt"},
    };
    HeuristicTextMeasurer m;
    for (const auto& c : cases) {
        DiffFile f;
        f.oldPath = c.oldPath;
        f.newPath = c.newPath;
        f.isBinary = c.binary;
        // The file has no hunks, so the header row alone makes up the height of 31.
        LaidOutDiagram out = DiffLayout::layout(diff({f}), {.config = LayoutConfig{}, .measurer = m});
        EXPECT_EQ(out.diff->cells.at(0).text, c.expected) << c.name;
        EXPECT_EQ(out.bounds.size.height, 31) << c.name;
    }
}

TEST(DiffLayout, EmptyDiffIsThePlaceholder) {
    HeuristicTextMeasurer m;
    Diagram none;
    none.kind = DiagramKind::diff;
    // A diagram with no diff data and one whose file list is empty must give the same fixed
    // canvas, with no diff in the output.
    for (const Diagram& d : {none, diff({})}) {
        LaidOutDiagram out = DiffLayout::layout(d, {.config = LayoutConfig{}, .measurer = m});
        EXPECT_FALSE(out.diff);
        EXPECT_EQ(out.bounds, (Rect{{0, 0}, {200, 48}}));
    }
}
