/*
 * Writes and reads the layout constants through one table that pairs each JSON key with a pointer
 * to a double member. Both directions walk that table, so a key is spelled once and the two cannot
 * drift apart. Reading is all or nothing: values gather in a local record that replaces the
 * caller's only after every key has passed its checks.
 */
#include "engine/layout/records/LayoutConfig.h"

#include <array>
#include <string_view>
#include <utility>

namespace tarlo {

namespace {

using Field = std::pair<std::string_view, double LayoutConfig::*>;

// Field order is the coding order.
constexpr std::array<Field, 55> kFields{{
    {"layerGapBase", &LayoutConfig::layerGapBase},
    {"layerGapDense", &LayoutConfig::layerGapDense},
    {"nodeGapBase", &LayoutConfig::nodeGapBase},
    {"nodeGapDense", &LayoutConfig::nodeGapDense},
    {"labelMargin", &LayoutConfig::labelMargin},
    {"groupSidePad", &LayoutConfig::groupSidePad},
    {"groupTopPad", &LayoutConfig::groupTopPad},
    {"groupBottomPad", &LayoutConfig::groupBottomPad},
    {"unitGap", &LayoutConfig::unitGap},
    {"canvasPad", &LayoutConfig::canvasPad},
    {"noteOverOffset", &LayoutConfig::noteOverOffset},
    {"noteSideOffset", &LayoutConfig::noteSideOffset},
    {"noteObstacleHalo", &LayoutConfig::noteObstacleHalo},
    {"noteEdgeHalo", &LayoutConfig::noteEdgeHalo},
    {"noteSearchStep", &LayoutConfig::noteSearchStep},
    {"noteLeaderThreshold", &LayoutConfig::noteLeaderThreshold},
    {"edgeLabelMaxWidth", &LayoutConfig::edgeLabelMaxWidth},
    {"edgeLabelLift", &LayoutConfig::edgeLabelLift},
    {"seqColumnSpacing", &LayoutConfig::seqColumnSpacing},
    {"seqRowSpacing", &LayoutConfig::seqRowSpacing},
    {"seqNoteGap", &LayoutConfig::seqNoteGap},
    {"seqLabelLift", &LayoutConfig::seqLabelLift},
    {"seqLeftMargin", &LayoutConfig::seqLeftMargin},
    {"seqTopMargin", &LayoutConfig::seqTopMargin},
    {"seqHeadHeight", &LayoutConfig::seqHeadHeight},
    {"seqBandGutter", &LayoutConfig::seqBandGutter},
    {"seqFrameHeaderPad", &LayoutConfig::seqFrameHeaderPad},
    {"seqFrameTopGap", &LayoutConfig::seqFrameTopGap},
    {"seqFrameBottomInset", &LayoutConfig::seqFrameBottomInset},
    {"seqFrameDividerPad", &LayoutConfig::seqFrameDividerPad},
    {"seqFrameSidePad", &LayoutConfig::seqFrameSidePad},
    {"seqFrameNestInset", &LayoutConfig::seqFrameNestInset},
    {"mindMapRingGap", &LayoutConfig::mindMapRingGap},
    {"mindMapLevelGap", &LayoutConfig::mindMapLevelGap},
    {"mindMapRowGap", &LayoutConfig::mindMapRowGap},
    {"mindMapBranchGap", &LayoutConfig::mindMapBranchGap},
    {"ganttGutterWidth", &LayoutConfig::ganttGutterWidth},
    {"ganttRowHeight", &LayoutConfig::ganttRowHeight},
    {"ganttRowSpacing", &LayoutConfig::ganttRowSpacing},
    {"ganttSectionPad", &LayoutConfig::ganttSectionPad},
    {"ganttTopMargin", &LayoutConfig::ganttTopMargin},
    {"ganttPixelsPerDay", &LayoutConfig::ganttPixelsPerDay},
    {"timelineColumnWidth", &LayoutConfig::timelineColumnWidth},
    {"timelineTopMargin", &LayoutConfig::timelineTopMargin},
    {"timelineEventGap", &LayoutConfig::timelineEventGap},
    {"timelineEventHeight", &LayoutConfig::timelineEventHeight},
    {"journeyColumnWidth", &LayoutConfig::journeyColumnWidth},
    {"journeyChartHeight", &LayoutConfig::journeyChartHeight},
    {"journeyTopMargin", &LayoutConfig::journeyTopMargin},
    {"chartWidth", &LayoutConfig::chartWidth},
    {"chartHeight", &LayoutConfig::chartHeight},
    {"chartCategorySlot", &LayoutConfig::chartCategorySlot},
    {"chartSideMargin", &LayoutConfig::chartSideMargin},
    {"treemapWidth", &LayoutConfig::treemapWidth},
    {"treemapHeight", &LayoutConfig::treemapHeight},
}};

} // namespace

void to_json(Json& j, const LayoutConfig& config) {
    // Starting from a fresh object drops whatever j held before, so no stale keys survive beside
    // the table's.
    j = Json::object();
    // The member pointer picks the field out of config, so a default record gives layerGapBase 134
    // and treemapHeight 320. A member left out of the table would be neither written nor read, and
    // would fall back to its default after a round trip.
    for (const auto& [key, member] : kFields) j[std::string(key)] = config.*member;
}

void from_json(const Json& j, LayoutConfig& config) {
    // Tested before the lookups so that an array or a string is reported as the wrong shape and
    // not as a missing key.
    if (!j.is_object()) throw JsonError("layout constants: expected an object");
    // Filled in place of config because a bad key can turn up midway: if the 30th is missing, 29
    // members have been read, yet the throw leaves the caller's record as it was.
    LayoutConfig read;
    for (const auto& [key, member] : kFields) {
        auto it = j.find(std::string(key));
        if (it == j.end()) throw JsonError("layout constants: missing key \"" + std::string(key) + "\"");
        // Integers and fractions both pass, so 134 and 134.0 read alike, while null, true and the
        // string "134" are refused. Zero and negative numbers are accepted.
        if (!it->is_number())
            throw JsonError("layout constants: \"" + std::string(key) + "\" is not a number");
        read.*member = it->get<double>();
    }
    config = read;
}

} // namespace tarlo
