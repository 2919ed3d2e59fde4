#include "app/canvas/ProseDocument.h"

#include "engine/export/ProseAnchorProjection.h"

#include <QString>

namespace tarlo {

std::string plainInlineText(std::string_view markdown) {
    // As a heading's content, so text that would open a list or a quote stays text.
    std::string text = ProseRenderedProjection::render("# " + std::string(markdown)).text;
    return QString::fromStdString(text).simplified().toStdString();
}

} // namespace tarlo
