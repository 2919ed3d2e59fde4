#pragma once
// The laid-out diagram: every placed element of one diagram, in one coordinate space (points,
// y down), with its JSON form. Optional fields are left out of the JSON when absent.

#include "engine/layout/records/LaidOutBoard.h"
#include "engine/layout/records/LaidOutDiff.h"
#include "engine/layout/records/LaidOutPacket.h"
#include "engine/layout/records/LaidOutSankey.h"
#include "engine/layout/records/LaidOutTreemap.h"
#include "engine/model/Diagram.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct LaidOutNode {
    std::string id{};
    Node node{};
    Rect frame{};
    std::optional<int64_t> branch{};            // mind maps: index of the first-level branch holding the node
    int64_t depth = 0;                          // mind maps: depth in the tree (root 0)
    std::optional<double> memberHeaderHeight{}; // member-row nodes: frame top to first row
    std::optional<double> memberRowPitch{};
    friend bool operator==(const LaidOutNode&, const LaidOutNode&) = default;
};

struct LaidOutEdge {
    std::string id{};
    Edge edge{};
    std::vector<Point> path{}; // tail to head
    std::optional<Point> labelPoint{};
    std::optional<Size> labelSize{};
    bool curved = false;
    std::optional<double> headTrim{};
    std::optional<double> tailTrim{};
    std::optional<int64_t> branch{};
    int64_t depth = 0;
    std::optional<Rect> tailLabelFrame{}; // the edge's tailLabel, beside its tail end
    std::optional<Rect> headLabelFrame{};
    friend bool operator==(const LaidOutEdge&, const LaidOutEdge&) = default;
};

struct LaidOutGroup {
    std::string id{};
    Group group{};
    Rect frame{};
    friend bool operator==(const LaidOutGroup&, const LaidOutGroup&) = default;
};

struct LaidOutNote {
    std::string id{};
    Note note{};
    Rect frame{};
    Rect anchorFrame{};
    std::optional<Point> leaderTo{}; // set when the note sits far from its natural place
    friend bool operator==(const LaidOutNote&, const LaidOutNote&) = default;
};

struct Lifeline {
    std::string id{};
    double x = 0;
    double top = 0;
    double bottom = 0;
    Rect headFrame{};
    // True when the participant is destroyed: the line ends at bottom with a cross; else absent.
    std::optional<bool> destroyed{};
    friend bool operator==(const Lifeline&, const Lifeline&) = default;
};

// A sequence activation bar on its participant's lifeline.
struct LaidOutActivation {
    std::string id{}; // the participant's
    Rect rect{};
    int64_t depth = 0;
    friend bool operator==(const LaidOutActivation&, const LaidOutActivation&) = default;
};

// A sequence background highlight («rect») or a participant box («box»).
struct LaidOutSequenceBox {
    std::optional<std::string> label{};
    std::optional<std::string> color{};
    Rect rect{};
    friend bool operator==(const LaidOutSequenceBox&, const LaidOutSequenceBox&) = default;
};

struct LaidOutBand {
    std::string label{};
    std::optional<std::string> caption{};
    std::optional<std::string> color{};
    double minY = 0;
    double maxY = 0;
    friend bool operator==(const LaidOutBand&, const LaidOutBand&) = default;
};

struct LaidOutFrame {
    struct Divider {
        double y = 0;
        std::optional<std::string> label{};
        friend bool operator==(const Divider&, const Divider&) = default;
    };
    std::string id{};
    SequenceFrameKind kind = SequenceFrameKind::loop;
    std::optional<std::string> label{};
    Rect rect{};
    int64_t depth = 0;
    std::vector<Divider> dividers{};
    std::optional<std::string> color{};
    std::optional<Hint> hint{};
    friend bool operator==(const LaidOutFrame&, const LaidOutFrame&) = default;
};

struct GanttBar {
    std::string id{};
    GanttTask task{};
    Rect barFrame{};
    Rect labelFrame{};
    friend bool operator==(const GanttBar&, const GanttBar&) = default;
};

struct GanttTick {
    double x = 0;
    std::string label{};
    friend bool operator==(const GanttTick&, const GanttTick&) = default;
};

struct GanttBand {
    std::string label{};
    double minY = 0;
    double maxY = 0;
    friend bool operator==(const GanttBand&, const GanttBand&) = default;
};

struct SectionColumnBand {
    std::string label{};
    double minX = 0;
    double maxX = 0;
    friend bool operator==(const SectionColumnBand&, const SectionColumnBand&) = default;
};

struct LaidOutTimeline {
    struct Period {
        std::string id{};
        TimelinePeriod period{};
        Point axisPoint{};
        Rect labelFrame{};
        std::vector<Rect> eventFrames{};
        friend bool operator==(const Period&, const Period&) = default;
    };
    std::vector<Period> periods{};
    std::vector<SectionColumnBand> bands{};
    double axisY = 0;
    double axisMinX = 0;
    double axisMaxX = 0;
    friend bool operator==(const LaidOutTimeline&, const LaidOutTimeline&) = default;
};

struct LaidOutJourney {
    struct Step {
        std::string id{};
        JourneyStep step{};
        Point markerPoint{};
        Rect labelFrame{};
        Rect actorFrame{};
        friend bool operator==(const Step&, const Step&) = default;
    };
    std::vector<Step> steps{};
    std::vector<SectionColumnBand> bands{};
    std::vector<Point> linePoints{};
    double baselineY = 0;
    double topY = 0;
    friend bool operator==(const LaidOutJourney&, const LaidOutJourney&) = default;
};

struct TableCellHighlight {
    int64_t row = 0;
    int64_t column = 0;
    std::string color{};
    friend bool operator==(const TableCellHighlight&, const TableCellHighlight&) = default;
};

struct LaidOutTable {
    // The diagram's cells, shared with it rather than copied.
    Boxed<const TableData> data{};
    std::vector<double> columnWidths{};
    double headerHeight = 0;
    double rowHeight = 0;
    std::vector<double> columnEdges{}; // one more than columns, from 0
    std::vector<TableCellHighlight> cellHighlights{};
    std::vector<TableCellOverride> cellOverrides{};
    friend bool operator==(const LaidOutTable&, const LaidOutTable&) = default;
};

struct LaidOutDiagram {
    DiagramKind kind = DiagramKind::unknown;
    std::optional<std::string> title{};
    std::vector<LaidOutNode> nodes{};
    std::vector<LaidOutEdge> edges{};
    std::vector<LaidOutGroup> groups{}; // outer groups before those inside them: drawn underneath
    std::vector<LaidOutNote> notes{};
    std::vector<Lifeline> lifelines{};
    std::vector<LaidOutBand> seqBands{};
    std::vector<LaidOutFrame> frames{};
    std::optional<std::vector<LaidOutActivation>> activations{}; // absent when there are none
    std::optional<std::vector<LaidOutSequenceBox>> highlights{}; // absent when there are none
    std::optional<std::vector<LaidOutSequenceBox>> boxes{};      // absent when there are none
    std::vector<GanttBar> bars{};
    std::vector<GanttTick> ticks{};
    std::vector<GanttBand> bands{};
    std::optional<double> todayX{};
    std::optional<GanttTodayStyle> todayStyle{};
    std::vector<Rect> ganttExcluded{};
    std::optional<LaidOutTable> table{};
    std::optional<PieData> pie{};
    std::optional<XYChartData> chart{};
    std::optional<LaidOutTimeline> timelineLaid{};
    std::optional<LaidOutJourney> journeyLaid{};
    std::optional<QuadrantData> quadrant{};
    std::optional<GitGraphData> gitGraph{};
    std::optional<LaidOutDiff> diff{};
    std::optional<TreemapData> treemap{};
    std::optional<LaidOutTreemap> treemapLayout{};
    std::optional<LaidOutSankey> sankeyLayout{};
    std::optional<LaidOutPacket> packetLayout{};
    std::optional<LaidOutKanban> kanbanLayout{};
    std::optional<LaidOutRadar> radarLayout{};
    std::optional<std::string> unsupportedKeyword{};
    std::string rawSource{}; // filled by the layout entry, empty from every kind layout
    Rect bounds{};           // origin (0, 0); its size is the drawing's
    friend bool operator==(const LaidOutDiagram&, const LaidOutDiagram&) = default;
};

// Whether the laid-out diagram holds nothing to draw, asked of the record itself so that every
// surface gives one answer. Each part of the record answers for itself (a new part must, or this
// does not build); an unknown kind's notice is its drawing.
bool drawsNothing(const LaidOutDiagram& d);

// JSON: objects keyed by field name; reading fails (JsonError) on a missing, null or mistyped
// required key. A LaidOutTable reads missing or null cellHighlights and cellOverrides as [].
#define TARLO_LAID_OUT_CODING(T)                                                                             \
    void to_json(Json& j, const T& v);                                                                       \
    void from_json(const Json& j, T& v);
TARLO_LAID_OUT_CODING(LaidOutNode)
TARLO_LAID_OUT_CODING(LaidOutEdge)
TARLO_LAID_OUT_CODING(LaidOutGroup)
TARLO_LAID_OUT_CODING(LaidOutNote)
TARLO_LAID_OUT_CODING(Lifeline)
TARLO_LAID_OUT_CODING(LaidOutActivation)
TARLO_LAID_OUT_CODING(LaidOutSequenceBox)
TARLO_LAID_OUT_CODING(LaidOutBand)
TARLO_LAID_OUT_CODING(LaidOutFrame::Divider)
TARLO_LAID_OUT_CODING(LaidOutFrame)
TARLO_LAID_OUT_CODING(GanttBar)
TARLO_LAID_OUT_CODING(GanttTick)
TARLO_LAID_OUT_CODING(GanttBand)
TARLO_LAID_OUT_CODING(SectionColumnBand)
TARLO_LAID_OUT_CODING(LaidOutTimeline::Period)
TARLO_LAID_OUT_CODING(LaidOutTimeline)
TARLO_LAID_OUT_CODING(LaidOutJourney::Step)
TARLO_LAID_OUT_CODING(LaidOutJourney)
TARLO_LAID_OUT_CODING(TableCellHighlight)
TARLO_LAID_OUT_CODING(LaidOutTable)
TARLO_LAID_OUT_CODING(LaidOutDiagram)
#undef TARLO_LAID_OUT_CODING

} // namespace tarlo

template <> struct std::hash<tarlo::TableCellHighlight> {
    size_t operator()(const tarlo::TableCellHighlight& h) const noexcept;
};
