#pragma once
// The geometry of a diff diagram: a grid of cells, one panel per file.

#include "engine/model/Geometry.h"
#include "engine/model/JsonCoding.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

enum class DiffCellKind { fileHeader, hunkHeader, context, add, remove, collapsed, empty };
TARLO_RAW_VALUES(DiffCellKind, "fileHeader", "hunkHeader", "context", "add", "remove", "collapsed", "empty")

struct LaidOutDiffCell {
    DiffCellKind kind = DiffCellKind::empty;
    Rect frame{};
    std::string text{};
    double textX = 0;
    std::optional<int64_t> oldNumber{};
    std::optional<int64_t> newNumber{};
    std::optional<double> markerX{};    // added and removed lines only
    std::vector<Rect> highlights{};     // the line's changed words
    std::optional<int64_t> additions{}; // file header cells only
    std::optional<int64_t> deletions{};
    friend bool operator==(const LaidOutDiffCell&, const LaidOutDiffCell&) = default;
};

struct LaidOutDiff {
    std::vector<LaidOutDiffCell> cells{}; // drawing order: file by file, top to bottom, left side first
    std::vector<Rect> fileFrames{};
    std::vector<double> separatorXs{};
    double rowHeight = 0;
    double headerHeight = 0;
    double gutterWidth = 0;
    bool isSplit = false;
    friend bool operator==(const LaidOutDiff&, const LaidOutDiff&) = default;
};

// Whether the record holds a mark to draw.
bool drawsAnything(const LaidOutDiff& v);

void to_json(Json& j, const LaidOutDiffCell& v);
void from_json(const Json& j, LaidOutDiffCell& v);
void to_json(Json& j, const LaidOutDiff& v);
void from_json(const Json& j, LaidOutDiff& v);

} // namespace tarlo
