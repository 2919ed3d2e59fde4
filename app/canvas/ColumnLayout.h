#pragma once
// The reading column's decisions as plain arithmetic: which headings a row holds, the widths
// its cards get, how far a wide diagram shrinks, and whether the heading outline has room.

#include "engine/model/DocOutline.h"

#include <QSizeF>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo::ColumnLayout {

constexpr double sidePadding = 40, topPadding = 96, bottomPadding = 64, rowSpacing = 26;
constexpr double proseMaxWidth = 692, imageMaxWidth = 660;
constexpr double outlineReferenceWidth = 720, outlineFreeWidth = 266;
constexpr double outlineTop = 60, outlineRight = 18, outlineAllowance = 84;
constexpr double outlineMaxHeight = 440, outlineMinHeight = 160, outlineWidth = 220;
constexpr double activationLine = 110;
constexpr int jumpMs = 350;

// The width diagram and image cards may use in a view this wide.
double columnWidth(double viewWidth);
// An image card's maximum width in a column this wide.
double imageWidth(double columnWidth);
// The outline's height limit in a view this tall.
double outlineHeight(double viewHeight);
// Whether the outline is shown: allowed, two headings or more, and room beside the column.
bool showsOutline(bool allowed, size_t headingCount, QSizeF view);
// How much a card of this natural size shrinks to fit the column; never above 1.
double fitScale(QSizeF natural, double maxWidth);

// The first block, in order, that holds the heading; none when no block does.
std::optional<int> blockHoldingHeading(const std::vector<HeadingRange>& ranges,
                                       const std::vector<DocHeading>& headings, const std::string& id);

} // namespace tarlo::ColumnLayout
