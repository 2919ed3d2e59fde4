#pragma once
// One element of a diagram named by its identity in the source (a node id, an edge's ends and
// order, a task title and which of the tasks with that title, a table row ...), and the document
// line that declares it.

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/model/Geometry.h"

namespace tarlo {

struct LaidOutDiagram;
struct GanttBar;
struct LaidOutTimeline;
struct LaidOutJourney;

struct SourceTarget {
    struct Node {
        std::string id;
        auto operator<=>(const Node&) const = default;
    };
    struct Edge {
        std::string from;
        std::string to;
        int64_t order = 0; // position among all edges of the diagram, from 0
        auto operator<=>(const Edge&) const = default;
    };
    struct Group {
        std::string id;
        auto operator<=>(const Group&) const = default;
    };
    struct Note {
        std::string text;
        int64_t rank = 0; // among the notes with the same text, in the order drawn, from 0
        auto operator<=>(const Note&) const = default;
    };
    struct GanttTask {
        std::string title;
        int64_t rank = 0; // among the tasks with the same title, in the order drawn, from 0
        auto operator<=>(const GanttTask&) const = default;
    };
    struct TableRow {
        int64_t index = 0; // 0-based body row
        auto operator<=>(const TableRow&) const = default;
    };
    struct TimelinePeriod {
        std::string label;
        int64_t rank = 0; // among the periods with the same label, in the order drawn, from 0
        auto operator<=>(const TimelinePeriod&) const = default;
    };
    struct JourneyStep {
        std::string label;
        int64_t rank = 0; // among the steps with the same label, in the order drawn, from 0
        auto operator<=>(const JourneyStep&) const = default;
    };
    struct SequenceFrame {
        std::string keyword; // "loop", "alt", "opt", "par", "critical" or "break"
        std::optional<std::string> label;
        int64_t rank = 0; // among the frames with the same keyword and label, in the order drawn
        auto operator<=>(const SequenceFrame&) const = default;
    };
    struct PhaseBand {
        std::string label;
        int64_t rank = 0; // among the phase bands with the same label, in the order drawn, from 0
        auto operator<=>(const PhaseBand&) const = default;
    };
    struct WholeDiagram {
        auto operator<=>(const WholeDiagram&) const = default;
    };

    std::variant<Node, Edge, Group, Note, GanttTask, TableRow, TimelinePeriod, JourneyStep, SequenceFrame,
                 PhaseBand, WholeDiagram>
        value;

    // Ordered, so that what is worked out per element can be kept by element.
    auto operator<=>(const SourceTarget&) const = default;

    // 0-based index of the body line that declares the target, or nothing.
    std::optional<int64_t> lineIndex(const std::vector<std::string>& bodyLines) const;
    // 1-based document line that declares the target in a parsed diagram, or nothing.
    std::optional<int64_t> sourceLine(const tarlo::Diagram& diagram) const;
    // The lines lineIndex reads, and the document line of the index it gives; a phase band's
    // line is not found that way.
    static std::vector<std::string> bodyLines(const tarlo::Diagram& diagram);
    static std::optional<int64_t> documentLine(const tarlo::Diagram& diagram, std::optional<int64_t> index);

    // The element under a point of a laid-out diagram: the smallest node holding it, else the
    // nearest element within 12 points, the innermost sequence fragment, a phase band, or the
    // nearest element however far. Nothing for a non-finite point or an empty diagram.
    static std::optional<SourceTarget> hitTest(Point point, const LaidOutDiagram& diagram);
    static std::optional<SourceTarget> hitGanttTask(Point point, const std::vector<GanttBar>& bars);
    static std::optional<SourceTarget> hitTimelinePeriod(Point point, const LaidOutTimeline& timeline);
    static std::optional<SourceTarget> hitJourneyStep(Point point, const LaidOutJourney& journey);
    // Distance to the nearest segment of the polyline; the largest double for no points.
    static double distance(Point point, const std::vector<Point>& polyline);
    static double distance(Point point, const Rect& rect);

    // The first line matching the first pattern that matches any line at all.
    static std::optional<int64_t> firstLineIndex(const std::vector<std::string>& patterns,
                                                 const std::vector<std::string>& lines);
    // Indices of the lines that are statements (outside brace blocks, not blank or "%%").
    static std::vector<int64_t> statementLineIndices(const std::vector<std::string>& lines);
    // The line that starts with the label before a colon, else any line holding it.
    static std::optional<int64_t> labelLineIndex(std::string_view label,
                                                 const std::vector<std::string>& lines);
    // The n-th line (from 0) matching the pattern.
    static std::optional<int64_t> nthLineIndex(int64_t n, const std::string& pattern,
                                               const std::vector<std::string>& lines);
    // The first line that is neither blank nor a "%%" comment.
    static std::optional<int64_t> firstStatementLineIndex(const std::vector<std::string>& lines);
};

} // namespace tarlo
