#pragma once
// The section columns behind journey and timeline steps, their names, and the dashed leaders
// from displaced notes to what they annotate.

#include "app/theme/Appearance.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <optional>
#include <string_view>
#include <vector>

class QPainter;

namespace tarlo {

// The band tint of position i: blue, teal, orange, purple, pink, green, repeating.
QColor sectionBandColor(size_t index, const Appearance& appearance);

// One full-height column per band, tinted by its position at opacity 0.06.
void drawSectionBands(QPainter& painter, const std::vector<SectionColumnBand>& bands, double height,
                      const Appearance& appearance);

// The start of a view in section columns: with no columns (bands null) the placeholder
// emptyText and false; else the bands behind the columns over the diagram's height and true.
bool drawSectionBackdrop(QPainter& painter, const LaidOutDiagram& laid,
                         const std::vector<SectionColumnBand>* bands, std::string_view emptyText,
                         const Appearance& appearance);

// The start of a journey or timeline view: its laid-out part when it has items (and the bands
// drawn behind them), else null after the placeholder emptyText.
template <typename KindLaid, typename Items>
const KindLaid* sectionView(QPainter& painter, const LaidOutDiagram& laid,
                            const std::optional<KindLaid>& kindLaid, Items KindLaid::*items,
                            std::string_view emptyText, const Appearance& appearance) {
    const KindLaid* k = kindLaid && !((*kindLaid).*items).empty() ? &*kindLaid : nullptr;
    return drawSectionBackdrop(painter, laid, k ? &k->bands : nullptr, emptyText, appearance) ? k : nullptr;
}

// Each band's name above its column.
void drawSectionLabels(QPainter& painter, const std::vector<SectionColumnBand>& bands,
                       const Appearance& appearance);

// A dashed line from the centre of each note that has a leader to its target.
void drawNoteLeaders(QPainter& painter, const std::vector<LaidOutNote>& notes, const Appearance& appearance);

} // namespace tarlo
