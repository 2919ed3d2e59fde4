#pragma once
// A timeline: the axis with its arrow, one dot per period, label and caption, a column of event
// boxes under each period, the section bands, notes and hint badges.

#include "app/diagram/DiagramPasses.h"
#include "app/diagram/KindEnv.h"
#include "engine/layout/records/LaidOutDiagram.h"

class QPainter;

namespace tarlo {

// The fill and outline of a period's event boxes, from its style or the accent.
struct EventBoxColors {
    QColor fill, outline;
};
EventBoxColors timelineEventColors(const NodeStyle& style, const KindEnv& env);

// Each period's dot colour (as its fill) and event box colours, by period.
std::vector<MarkColors> timelineMarks(const LaidOutDiagram& laid, const TarloTheme& theme,
                                      const Appearance& appearance);

void drawTimelineView(QPainter& painter, const LaidOutDiagram& laid, const KindEnv& env);

} // namespace tarlo
