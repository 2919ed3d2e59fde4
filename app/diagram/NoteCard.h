#pragma once
// The two looks of a note: the pale yellow rounded card, shared by the graph surface and the
// kind views, and the quieter caption of a sequence diagram.

#include "app/theme/Appearance.h"

#include <QRectF>

#include <string_view>

class QPainter;

namespace tarlo {

// The card filling frame, its Markdown text inset by 8.
void drawNoteCard(QPainter& painter, const QRectF& frame, std::string_view text,
                  const Appearance& appearance);

// The note as an italic caption in the secondary colour, without card or outline.
void drawNoteCaption(QPainter& painter, const QRectF& frame, std::string_view text,
                     const Appearance& appearance);

} // namespace tarlo
