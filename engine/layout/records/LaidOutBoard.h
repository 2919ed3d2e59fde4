#pragma once
// The placed parts of a kanban board and of a radar chart.

#include "engine/model/Geometry.h"
#include "engine/model/JsonCoding.h"
#include "engine/model/Kanban.h"
#include "engine/model/Radar.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarlo {

struct LaidOutKanbanColumn {
    std::string title{};
    Rect frame{};      // the whole column, its title at the top
    Rect titleFrame{}; // one line
    friend bool operator==(const LaidOutKanbanColumn&, const LaidOutKanbanColumn&) = default;
};

struct LaidOutKanbanCard {
    KanbanCard card{};
    Rect frame{};
    std::vector<std::string> lines{}; // the text as broken to the card's width
    Rect textFrame{};
    std::optional<Rect> metaFrame{};   // the ticket (left) and the assignee (right), one line
    std::optional<std::string> link{}; // where the ticket leads, an http(s) address
    friend bool operator==(const LaidOutKanbanCard&, const LaidOutKanbanCard&) = default;
};

struct LaidOutKanban {
    std::vector<LaidOutKanbanColumn> columns{};
    std::vector<LaidOutKanbanCard> cards{};
    friend bool operator==(const LaidOutKanban&, const LaidOutKanban&) = default;
};

struct LaidOutRadarAxis {
    std::string label{};
    Point end{};       // where the axis meets the outer ring
    Rect labelFrame{}; // outside the outer ring, clear of it
    friend bool operator==(const LaidOutRadarAxis&, const LaidOutRadarAxis&) = default;
};

struct LaidOutRadarCurve {
    std::string label{};
    std::vector<Point> points{};  // one per axis
    int64_t colorIndex = 0;       // into the chart palette
    std::optional<Rect> swatch{}; // its legend entry's box, the label right of it
    friend bool operator==(const LaidOutRadarCurve&, const LaidOutRadarCurve&) = default;
};

struct LaidOutRadar {
    Point centre{};
    double radius = 0;
    std::vector<double> rings{}; // the graticule's radii, inner to outer
    RadarGraticule graticule = RadarGraticule::circle;
    std::vector<LaidOutRadarAxis> axes{};
    std::vector<LaidOutRadarCurve> curves{};
    std::optional<double> axisScale{};    // the spokes' length as a part of radius; 1 when absent
    std::optional<double> curveTension{}; // curves drawn round through their points; straight when absent
    friend bool operator==(const LaidOutRadar&, const LaidOutRadar&) = default;
};

// Whether each record holds a mark to draw: a board needs a column, a radar chart an axis.
bool drawsAnything(const LaidOutKanban& v);
bool drawsAnything(const LaidOutRadar& v);

void to_json(Json& j, const LaidOutKanbanColumn& v);
void from_json(const Json& j, LaidOutKanbanColumn& v);
void to_json(Json& j, const LaidOutKanbanCard& v);
void from_json(const Json& j, LaidOutKanbanCard& v);
void to_json(Json& j, const LaidOutKanban& v);
void from_json(const Json& j, LaidOutKanban& v);
void to_json(Json& j, const LaidOutRadarAxis& v);
void from_json(const Json& j, LaidOutRadarAxis& v);
void to_json(Json& j, const LaidOutRadarCurve& v);
void from_json(const Json& j, LaidOutRadarCurve& v);
void to_json(Json& j, const LaidOutRadar& v);
void from_json(const Json& j, LaidOutRadar& v);

} // namespace tarlo
