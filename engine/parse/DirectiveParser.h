#pragma once
// The companion block of a diagram: one directive per line ("title", "pos", "style", ...),
// applied in line order to the parsed diagram. Unreadable lines change nothing.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/Diagram.h"

namespace tarlo {

// The two node ids of an edge reference such as "a->b".
struct EdgeReference {
    std::string from;
    std::string to;
};

// The name a text starts with (its index in the list) and the trimmed text after it.
struct TargetPrefix {
    size_t index = 0;
    std::string rest;
};

// Applies the block's lines to the diagram; firstLine is the 1-based line of the first body line
// (0 or less: no document line is known).
void parseDirectiveLines(const std::vector<std::string>& lines, Diagram& diagram, int64_t firstLine);
// Reads "from->to" with any of the arrows "-->>", "->>", "-->", "->"; both sides non-empty.
std::optional<EdgeReference> parseEdgeReference(std::string_view text);
// The longest name the text equals or starts with followed by a space.
std::optional<TargetPrefix> matchTargetPrefix(std::string_view text, const std::vector<std::string>& names);
// Reads a hint body "[TITLE](PATH)" or "[TITLE]("TEXT")".
std::optional<Hint> parseHint(std::string_view body);
// The frame a hint target such as "loop" or "alt Success" names: the first of that kind without a hint.
std::optional<size_t> frameIndex(std::string_view target, const Diagram& diagram);
// The hint an element ends up with when a new hint is added to its existing one.
Hint mergeHint(const Hint& added, const std::optional<Hint>& existing);
// Reads a single-cell colour "@ROW,COLUMN: COLOR" (1-based in the text, 0-based in the result).
std::optional<TableCellOverride> parseCellOverride(std::string_view text);
// Reads a conditional colour "HEADER OPERATOR VALUE: COLOR".
std::optional<TableCellRule> parseCellRule(std::string_view text);

} // namespace tarlo
