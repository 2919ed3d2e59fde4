#include "app/canvas/ColumnLayout.h"

#include <algorithm>

namespace tarlo::ColumnLayout {

double columnWidth(double viewWidth) {
    return std::max(viewWidth - 2 * sidePadding, 0.0);
}

double imageWidth(double column) {
    return column > 0 ? std::min(column, imageMaxWidth) : imageMaxWidth;
}

double outlineHeight(double viewHeight) {
    return std::min(std::max(viewHeight - outlineAllowance, 0.0), outlineMaxHeight);
}

bool showsOutline(bool allowed, size_t headingCount, QSizeF view) {
    if (!allowed || headingCount < 2) return false;
    double reference = std::min(columnWidth(view.width()), outlineReferenceWidth);
    return (view.width() - reference) / 2 >= outlineFreeWidth &&
           outlineHeight(view.height()) >= outlineMinHeight;
}

double fitScale(QSizeF natural, double maxWidth) {
    if (maxWidth > 0 && natural.width() > maxWidth) return maxWidth / natural.width();
    return 1;
}

std::vector<HeadingRange> headingRangesByBlock(const std::vector<DocBlock>& blocks,
                                               const std::vector<DocHeading>& headings) {
    // Headings come in line order: each block looks only at its own, found by bisection, so a
    // long document's thousands of blocks and headings cost no product of the two.
    std::vector<HeadingRange> out(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        const DocBlock::Prose* prose = blocks[i].prose();
        if (!prose) continue;
        int64_t last = prose->line + std::count(prose->text.begin(), prose->text.end(), '\n');
        auto h =
            std::lower_bound(headings.begin(), headings.end(), prose->line,
                             [](const DocHeading& heading, int64_t line) { return heading.line < line; });
        auto end = h;
        while (end != headings.end() && end->line <= last) ++end;
        out[i] = {uint32_t(h - headings.begin()), uint32_t(end - headings.begin())};
    }
    return out;
}

std::optional<int> blockHoldingHeading(const std::vector<HeadingRange>& ranges,
                                       const std::vector<DocHeading>& headings, const std::string& id) {
    auto heading =
        std::find_if(headings.begin(), headings.end(), [&](const DocHeading& h) { return h.id == id; });
    auto k = uint32_t(heading - headings.begin());
    for (size_t i = 0; i < ranges.size(); ++i)
        if (ranges[i].first <= k && k < ranges[i].end) return static_cast<int>(i);
    return std::nullopt;
}

} // namespace tarlo::ColumnLayout
