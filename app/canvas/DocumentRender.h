#pragma once
// A whole document drawn as the canvas shows it, off screen, for an image file: the same cards,
// drawn exactly, on the page colour, at a scale. An image from outside the document's repository
// is drawn as its placeholder and listed in env.leftOut.

#include "app/canvas/CardEnvironment.h"
#include "app/diagram/ImageLimit.h"
#include "engine/model/TarloDocument.h"

#include <QImage>

#include <stdexcept>
#include <string>

namespace tarlo {

// Throws ExportError, with the largest scale that fits, when the image would be past the limit
// every image keeps to (imageLimit).
QImage renderDocumentImage(const TarloDocument& document, CardEnvironment env, double scale);
// The same, with the pins of the comments beside the document at documentPath, unless the
// "hints.visible" setting hides them, within limit.
QImage renderDocumentImage(const TarloDocument& document, CardEnvironment env, double scale,
                           const std::string& documentPath, const ImageLimit& limit = {});

} // namespace tarlo
