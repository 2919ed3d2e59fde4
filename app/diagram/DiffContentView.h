#pragma once
// Drawing of a laid-out diff: a rounded panel per file, cells tinted by kind with their line
// numbers, markers, code and word highlights, and column separators.

#include "app/theme/Appearance.h"
#include "app/theme/TarloTheme.h"
#include "engine/layout/records/LaidOutDiagram.h"

#include <QColor>

#include <optional>

class QPainter;

namespace tarlo {

// The background of a cell kind, if it has one.
std::optional<QColor> diffCellBackground(DiffCellKind kind, const TarloTheme& theme,
                                         const Appearance& appearance);

// Draws the diff of laid, or "No changes" when it has no cells.
void drawDiffContent(QPainter& painter, const LaidOutDiagram& laid, const TarloTheme& theme,
                     const Appearance& appearance);

} // namespace tarlo
