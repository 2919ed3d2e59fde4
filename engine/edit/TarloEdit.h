#pragma once
// Whole-document source edits: each takes the document text and returns the rewritten text, or
// the input byte for byte when the edit does not apply. Diagrams are named by bodyStartLine, the
// 1-based line of their first body line (of the header row for a pipe table in the prose).
// Every operation is total: any text, any line number or index; none throws.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/edit/SourceLines.h"
#include "engine/model/DocBlock.h"
#include "engine/model/Node.h"

namespace tarlo {

// A companion "tarlo" block: opening fence, first content line (open + 1) and closing fence.
struct CompanionBlock {
    size_t open = 0;
    size_t firstContent = 0;
    size_t close = 0;
    bool operator==(const CompanionBlock&) const = default;
};

using LineViews = std::vector<std::string_view>;

struct TarloEdit {
    // ---- Lines, numbers and fences
    static std::string formatCoordinate(double value); // 2 decimals at most
    static std::string formatFraction(double value);   // 3 decimals at most
    // Index of the first line at or after from whose trimmed text starts with three backticks.
    static std::optional<size_t> closingFenceIndex(const LineViews& lines, int64_t from);
    // Whether the fence opened at open (closed at close) holds a diagram the editors may change.
    static bool isDiagramFence(const LineViews& lines, int64_t open, int64_t close);
    // The closing fence of the diagram whose first body line is bodyIndex.
    static std::optional<size_t> diagramFenceEnd(const LineViews& lines, int64_t bodyIndex);
    // The last line of a diagram block: its closing fence, or a prose table's last row.
    static std::optional<size_t> blockEndIndex(const LineViews& lines, int64_t bodyIndex);
    static std::optional<std::vector<std::string>> diagramBodyLines(std::string_view text,
                                                                    int64_t bodyStartLine);
    static std::string replaceDiagramBody(std::string_view text, int64_t bodyStartLine,
                                          const std::vector<std::string>& body);
    // The companion block standing right after a block end, past blank lines only.
    static std::optional<CompanionBlock> companionBlock(const LineViews& lines, int64_t blockEnd);
    static bool allBlank(const LineViews& lines, int64_t from, int64_t to);
    // 0-based index of a scanned block's first source line.
    static int64_t blockStartIndex(const DocBlock& block, const LineViews& lines);

    // ---- Companion directives
    static std::string setNodePosition(std::string_view text, int64_t bodyStartLine, std::string_view id,
                                       double x, double y);
    static std::string removeNodePosition(std::string_view text, int64_t bodyStartLine, std::string_view id);
    static std::string setBranchSide(std::string_view text, int64_t bodyStartLine, std::string_view id,
                                     BranchSide side);
    static std::string setEdgeLabelPosition(std::string_view text, int64_t bodyStartLine,
                                            std::string_view from, std::string_view to, double t);
    static std::string setCardPosition(std::string_view text, int64_t bodyStartLine, double x, double y);
    static std::string removeCardPosition(std::string_view text, int64_t bodyStartLine);
    static std::string setTableColumnWidths(std::string_view text, int64_t bodyStartLine,
                                            const std::vector<double>& widths);
    // Row and column from 0; no colour removes the cell's colour.
    static std::string setTableCellColor(std::string_view text, int64_t bodyStartLine, int64_t row,
                                         int64_t column, const std::optional<std::string>& color);

    // ---- Prose cards
    static std::string setProsePosition(std::string_view text, int64_t line, double x, double y);
    static std::string removeProsePosition(std::string_view text, int64_t line);
    // The prose block starting at line replaced by markdown (deleted when it is blank); nothing
    // when no prose block starts there.
    static std::optional<std::string> replaceProse(std::string_view text, int64_t line,
                                                   std::string_view markdown);
    // Every "card" line and prose position comment of the document removed.
    static std::string removeCardPositions(std::string_view text);

    // ---- Quadrant points and tables
    static std::string moveQuadrantPoint(std::string_view text, int64_t bodyStartLine, std::string_view label,
                                         double x, double y);
    static std::string setTableCell(std::string_view text, int64_t bodyStartLine, int64_t row, int64_t column,
                                    std::string_view value);
    static std::string appendEmptyTableRow(std::string_view text, int64_t bodyStartLine, int64_t columnCount);
    static std::string insertTableRow(std::string_view text, int64_t bodyStartLine, int64_t at,
                                      int64_t columnCount);
    static std::string deleteTableRow(std::string_view text, int64_t bodyStartLine, int64_t row);
    static std::string appendTableRow(std::string_view text, int64_t bodyStartLine, int64_t columnCount,
                                      int64_t column, std::string_view value);

    // ---- Architecture services
    static std::string moveArchitectureService(std::string_view text, int64_t bodyStartLine,
                                               std::string_view id, std::string_view label,
                                               const std::optional<std::string>& group);
    static std::string setArchitectureLabel(std::string_view text, int64_t bodyStartLine, std::string_view id,
                                            std::string_view label);

    // ---- Renames carried into the companion block, and journey scores
    static std::string renameTimelinePeriod(std::string_view text, int64_t bodyStartLine, int64_t index,
                                            std::string_view label);
    static std::string renameJourneyStep(std::string_view text, int64_t bodyStartLine, int64_t index,
                                         std::string_view label);
    static std::string setJourneyScore(std::string_view text, int64_t bodyStartLine, std::string_view label,
                                       int64_t occurrence, int64_t score);
};

} // namespace tarlo
