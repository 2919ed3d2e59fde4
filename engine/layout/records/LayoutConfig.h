#pragma once
// The tunable layout constants every layout reads, with their built-in defaults and JSON form.

#include "engine/text/Json.h"

namespace tarlo {

struct LayoutConfig {
    double layerGapBase = 134;
    double layerGapDense = 110;
    double nodeGapBase = 58;
    double nodeGapDense = 52;
    double labelMargin = 18;
    double groupSidePad = 25;
    double groupTopPad = 46;
    double groupBottomPad = 28;
    double unitGap = 50;
    double canvasPad = 44;
    double noteOverOffset = 12;
    double noteSideOffset = 16;
    double noteObstacleHalo = 6;
    double noteEdgeHalo = 7;
    double noteSearchStep = 12;
    double noteLeaderThreshold = 60;
    double edgeLabelMaxWidth = 209;
    double edgeLabelLift = 0;
    double seqColumnSpacing = 205;
    double seqRowSpacing = 61;
    double seqNoteGap = 16;
    double seqLabelLift = 0;
    double seqLeftMargin = 48;
    double seqTopMargin = 28;
    double seqHeadHeight = 50;
    double seqBandGutter = 132;
    double seqFrameHeaderPad = 50;
    double seqFrameTopGap = 12;
    double seqFrameBottomInset = 24;
    double seqFrameDividerPad = 26;
    double seqFrameSidePad = 20;
    double seqFrameNestInset = 12;
    double mindMapRingGap = 200;
    double mindMapLevelGap = 90;
    double mindMapRowGap = 30;
    double mindMapBranchGap = 34;
    double ganttGutterWidth = 180;
    double ganttRowHeight = 32;
    double ganttRowSpacing = 10;
    double ganttSectionPad = 28;
    double ganttTopMargin = 28;
    double ganttPixelsPerDay = 28;
    double timelineColumnWidth = 160;
    double timelineTopMargin = 36;
    double timelineEventGap = 12;
    double timelineEventHeight = 44;
    double journeyColumnWidth = 130;
    double journeyChartHeight = 180;
    double journeyTopMargin = 36;
    double chartWidth = 380;
    double chartHeight = 300;
    double chartCategorySlot = 56;
    double chartSideMargin = 140;
    double treemapWidth = 460;
    double treemapHeight = 320;

    // The built-in constants (the same as a default-constructed record).
    static LayoutConfig defaults() { return {}; }

    // Field-by-field floating-point equality: NaN is never equal, 0 equals -0.
    bool operator==(const LayoutConfig&) const = default;
};

// One member per field, keyed by the field's name; decoding needs every key with a number and
// throws JsonError otherwise. Unknown keys are ignored.
void to_json(Json& j, const LayoutConfig& config);
void from_json(const Json& j, LayoutConfig& config);

} // namespace tarlo
