#pragma once
// The yellow rounded card of a note, shared by the graph surface and the kind views.

#include "app/theme/Appearance.h"

#include <QRectF>

#include <string_view>

class QPainter;

namespace tarlo {

// The card filling frame, its Markdown text inset by 8.
void drawNoteCard(QPainter& painter, const QRectF& frame, std::string_view text,
                  const Appearance& appearance);

} // namespace tarlo
