#pragma once
// Fonts and text drawing of the diagram views: sizes are logical pixels on any paint device,
// and the faces are those the text measurer shapes with, so drawn text fits its measured box.

#include "engine/layout/TextMeasuring.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>

#include <string>
#include <string_view>

class QPainter;

namespace tarlo {

// 72 dots per inch: a point of a font is then one pixel of the device.
inline constexpr int kDotsPerMeter = 2835;

// Gives an image the resolution the diagram fonts assume (apply before painting).
void prepareDiagramImage(QImage& image);

enum class FontWeight { regular = 400, medium = 500, semibold = 600, bold = 700 };

// The interface font (Inter) or the code font (DejaVu Sans Mono) at a pixel size.
QFont diagramFont(double pixelSize, FontWeight weight = FontWeight::regular, bool monospaced = false);

// The font of a measured text style.
QFont measuredFont(MeasuredFont style);

// QString of UTF-8 text.
QString qtext(std::string_view text);

// Where a line width wide starts in rect under Qt horizontal alignment flags.
double alignedLeft(const QRectF& rect, double width, int alignment);

// Draws text wrapped into rect with Qt alignment flags, clipped to nothing; maxLines 0 = no limit.
void drawText(QPainter& painter, const QRectF& rect, std::string_view text, const QFont& font,
              const QColor& color, int alignment, int maxLines = 0);

// The measurer the app's layouts use; the lines it breaks a text into are the ones drawn.
const TextMeasuring& textMeasurer();

// text broken into lines by the measurer at wrapWidth, a line separator between lines.
QString measuredLines(std::string_view text, MeasuredFont font, double wrapWidth);

// Draws lines (measuredLines) in rect as they are, never wrapping them again.
void drawLines(QPainter& painter, const QRectF& rect, const QString& lines, const QFont& font,
               const QColor& color, int alignment);

// The size lines take when drawn.
QSizeF linesSize(const QString& lines, const QFont& font);

// The size of text wrapped at maxWidth (unbounded when maxWidth <= 0).
QSizeF textSize(std::string_view text, const QFont& font, double maxWidth = 0, int maxLines = 0);

// Draws inline Markdown (emphasis, strong, code, links, strikethrough) wrapped and centred in
// rect; falls back to plain text when the text holds no inline markup.
void drawMarkdownLabel(QPainter& painter, const QRectF& rect, std::string_view text, const QFont& font,
                       const QColor& color, const QColor& linkColor);

// Height of a Markdown label wrapped at width.
double markdownLabelHeight(std::string_view text, const QFont& font, double width);

} // namespace tarlo
