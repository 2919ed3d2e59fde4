#pragma once
// The layout entry: hands a diagram to the one layout of its kind.

#include "engine/layout/records/LaidOutDiagram.h"
#include "engine/layout/records/LayoutContext.h"

namespace tarlo::DiagramLayout {

// Lays the diagram out and stores its source text in the result; never fails.
LaidOutDiagram layout(const Diagram& diagram, const LayoutContext& context);
// The same, untraced.
LaidOutDiagram layout(const Diagram& diagram, const LayoutConfig& config, const TextMeasuring& measurer);

// The kind layout's own result, with an empty rawSource.
LaidOutDiagram layoutKind(const Diagram& diagram, const LayoutContext& context);

// The 340 x 96 record of a diagram with no layout (kind unknown): title and keyword, no elements.
LaidOutDiagram placeholder(const Diagram& diagram);

} // namespace tarlo::DiagramLayout
