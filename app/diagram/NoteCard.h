#pragma once
// The two looks of a note: the pale yellow rounded card, shared by the graph surface and the
// kind views, and the quieter caption of a sequence diagram.

#include "app/diagram/DiagramText.h"
#include "app/theme/Appearance.h"

#include <QRectF>

#include <string_view>

class QPainter;

namespace tarlo {

// The card filling frame, its Markdown text inset by 8.
void drawNoteCard(QPainter& painter, const QRectF& frame, std::string_view text,
                  const Appearance& appearance);
// The card filling frame, its lines (broken by the engine) centred in textBox.
void drawNoteCard(QPainter& painter, const QRectF& frame, const QRectF& textBox, const MarkdownLines& lines,
                  const Appearance& appearance);

// A sequence note's text broken where the layout measured it for a frame of this width.
MarkdownLines noteCaptionLines(std::string_view text, double frameWidth, const Appearance& appearance);

} // namespace tarlo
