#pragma once
// A whole document drawn as the canvas shows it, off screen, for an image file: the same cards,
// drawn exactly, on the page colour, at a scale.

#include "app/canvas/CardEnvironment.h"
#include "engine/model/TarloDocument.h"

#include <QImage>

#include <stdexcept>

namespace tarlo {

// The largest image side render mode writes, in pixels.
inline constexpr int kMaxRenderSide = 16384;

// Throws ExportError, with the largest scale that fits, when the image would be larger than
// kMaxRenderSide a side.
QImage renderDocumentImage(const TarloDocument& document, CardEnvironment env, double scale);

} // namespace tarlo
