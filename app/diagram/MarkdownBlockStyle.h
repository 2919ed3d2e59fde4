#pragma once
// The spacing of Markdown blocks on the compact surfaces (notes on diagrams, the hint window),
// tighter than a text view's defaults. Lengths are in em: multiples of the font size of the text
// a block holds.

#include <QTextBlockFormat>

namespace tarlo {

struct MarkdownBlockStyle {
    double lineSpacing = 0;     // added between the lines of a paragraph or list item
    double paragraphBottom = 0; // below a paragraph, before the next block
};

// Notes on diagram cards, as card and as caption.
inline constexpr MarkdownBlockStyle kNoteBlockStyle{0.35, 0.8};
// The hint window's Markdown view.
inline constexpr MarkdownBlockStyle kHintBlockStyle{0.3, 0.9};

// A paragraph's format for text of fontSize pixels: line spacing, no margin above, bottomMargin
// below.
QTextBlockFormat paragraphBlockStyle(double fontSize, double lineSpacing, double bottomMargin);
// A list item's: line spacing only, its margins left as they are.
QTextBlockFormat listItemBlockStyle(double fontSize, double lineSpacing);

} // namespace tarlo
