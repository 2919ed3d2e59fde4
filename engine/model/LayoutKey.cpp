/*
 * Blanks the ignored fields in a by-value copy, then returns it.
 */
#include "engine/model/LayoutKey.h"

namespace tarlo {

Diagram layoutKey(Diagram diagram) {
    diagram.id.clear();
    diagram.bodyStartLine = 0;
    diagram.cardPosition.reset();
    return diagram;
}

} // namespace tarlo
