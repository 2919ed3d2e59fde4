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

std::vector<std::vector<std::string>> headingIDsByBlock(const std::vector<DocBlock>& blocks,
                                                        const std::vector<DocHeading>& headings) {
    // Headings come in line order: each block looks only at its own, found by bisection, so a
    // long document's thousands of blocks and headings cost no product of the two.
    std::vector<std::vector<std::string>> out(blocks.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        const DocBlock::Prose* prose = blocks[i].prose();
        if (!prose) continue;
        int64_t last = prose->line + std::count(prose->text.begin(), prose->text.end(), '\n');
        auto h = std::lower_bound(headings.begin(), headings.end(), prose->line,
                                  [](const DocHeading& heading, int64_t line) { return heading.line < line; });
        for (; h != headings.end() && h->line <= last; ++h) out[i].push_back(h->id);
    }
    return out;
}

std::optional<int> blockHoldingHeading(const std::vector<std::vector<std::string>>& headingIDs,
                                       const std::string& id) {
    for (size_t i = 0; i < headingIDs.size(); ++i)
        if (std::find(headingIDs[i].begin(), headingIDs[i].end(), id) != headingIDs[i].end())
            return static_cast<int>(i);
    return std::nullopt;
}

} // namespace tarlo::ColumnLayout
