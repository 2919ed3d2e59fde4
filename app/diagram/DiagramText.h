#pragma once
// Fonts and text drawing of the diagram views: sizes are logical pixels on any paint device,
// and the faces are those the text measurer shapes with, so drawn text fits its measured box.

#include "app/diagram/MarkdownBlockStyle.h"
#include "engine/layout/LaidOutLabels.h"
#include "engine/layout/measure/TextMeasuring.h"

#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QRectF>
#include <QTextLayout>

#include <string>
#include <string_view>
#include <vector>

class QPainter;

namespace tarlo {

// 72 dots per inch: a point of a font is then one pixel of the device.
inline constexpr int kDotsPerMeter = 2835;

// Gives an image the resolution the diagram fonts assume (apply before painting).
void prepareDiagramImage(QImage& image);

enum class FontWeight { regular = 400, medium = 500, semibold = 600, bold = 700 };

// The interface font (Inter) or the code font (DejaVu Sans Mono) at a pixel size, the emoji font
// behind either.
QFont diagramFont(double pixelSize, FontWeight weight = FontWeight::regular, bool monospaced = false);
// The same font for a screen widget: diagram fonts are sized in points on a 72 dots-per-inch
// device, where a point is a logical pixel; a widget takes that size in pixels.
QFont widgetFont(QFont diagramFont);

// The font of a measured text style.
QFont measuredFont(MeasuredFont style);

// font with the fallback families the measurer sets text in behind its own, in the measurer's
// order, so Qt draws each character from the font it was measured with.
QFont textFont(const QFont& font, const QString& text);

// QString of UTF-8 text.
QString qtext(std::string_view text);

// text as it is set, to match its measured width: a tab is a space's width, not a jump to a tab
// stop; emoji presentation selectors are dropped, since Qt would set one in another font than its
// emoji and so break a joined emoji apart (the emoji font comes first for emoji anyway).
QString drawnText(QString text);

// Draws one line of text in the painter's font and pen with its baseline at baseline, as
// QPainter::drawText does; into a PDF, colour emoji go as images, which leave later layouts as
// they were.
void drawBaselineText(QPainter& painter, QPointF baseline, const QString& text);

// Where a line width wide starts in rect under Qt horizontal alignment flags.
double alignedLeft(const QRectF& rect, double width, int alignment);

// Draws text wrapped into rect with Qt alignment flags, clipped to nothing; maxLines 0 = no limit.
void drawText(QPainter& painter, const QRectF& rect, std::string_view text, const QFont& font,
              const QColor& color, int alignment, int maxLines = 0);

// Draws text on one line in rect (line feeds as spaces), never wrapped: cut with an ellipsis
// where rect is narrower.
void drawLine(QPainter& painter, const QRectF& rect, std::string_view text, const QFont& font,
              const QColor& color, int alignment);

// line as it fits width in metrics: whole, else shortened after a whole word, as the page shortens it.
QString shortenedLine(const QString& line, const QFontMetricsF& metrics, double width);

// Whether drawLine cuts text short in a box width wide; null device: the screen's metrics.
bool lineShortened(std::string_view text, const QFont& font, double width, QPaintDevice* device = nullptr);

// The measurer the app's layouts use; the lines it breaks a text into are the ones drawn.
const TextMeasuring& textMeasurer();

// text broken into lines by the measurer at wrapWidth, a line separator between lines.
QString measuredLines(std::string_view text, MeasuredFont font, double wrapWidth);

// The lines of a label, a line separator between them.
QString qlines(const LabelLines& label);

// Draws the engine's lines of label in its box (moved by offset) as they are, never wrapping them
// again, in the label's measured font.
void drawLabel(QPainter& painter, const LabelLines& label, const QColor& color, int alignment,
               QPointF offset = {});

// The size label's lines take as the painter sets them: what a plate or chip hugging drawn text
// is sized by.
QSizeF drawnSize(const LabelLines& label);

// Draws lines (measuredLines) in rect as they are, never wrapping them again.
void drawLines(QPainter& painter, const QRectF& rect, const QString& lines, const QFont& font,
               const QColor& color, int alignment);

// The size lines take when drawn.
QSizeF linesSize(const QString& lines, const QFont& font);

// The size of text wrapped at maxWidth (unbounded when maxWidth <= 0).
QSizeF textSize(std::string_view text, const QFont& font, double maxWidth = 0, int maxLines = 0);

// Inline Markdown (emphasis, strong, code, links, strikethrough) as styled text broken into
// lines by the measurer at a width; soft and hard breaks are kept as written. Lines are drawn
// and measured with the spacing of their blocks.
struct MarkdownLines {
    QString text; // the lines, a line separator between them
    QList<QTextLayout::FormatRange> formats;
    MarkdownBlockStyle blocks{};
    std::vector<int> paragraphEnds{}; // lines that end a paragraph with another block below
};

MarkdownLines markdownLines(std::string_view text, MeasuredFont style, double width, const QColor& linkColor,
                            MarkdownBlockStyle blocks = {});

// Draws lines (markdownLines) centred in rect as they are, never wrapping them again; italic
// slants the whole text.
void drawMarkdownLines(QPainter& painter, const QRectF& rect, const MarkdownLines& lines, MeasuredFont style,
                       const QColor& color, bool italic = false);

// The same in font, the plain runs' font (a style's, with its weight changed).
void drawMarkdownLines(QPainter& painter, const QRectF& rect, const MarkdownLines& lines, const QFont& font,
                       const QColor& color);

// The size lines take when drawn.
QSizeF markdownLinesSize(const MarkdownLines& lines, MeasuredFont style);
double markdownLinesHeight(const MarkdownLines& lines, MeasuredFont style);

// The characters the Markdown parser reads the character references in text as (&hearts;,
// &#x65E5;), each read alone, wherever it stands: all that labels holding them can draw, for a
// check of the fonts before anything is drawn.
std::string markdownReferencedCharacters(std::string_view text);

// Breaks inline Markdown at rect's width and draws it centred there.
void drawMarkdownLabel(QPainter& painter, const QRectF& rect, std::string_view text, MeasuredFont style,
                       const QColor& color, const QColor& linkColor, MarkdownBlockStyle blocks = {});

} // namespace tarlo
