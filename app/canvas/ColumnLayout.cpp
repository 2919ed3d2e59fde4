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
