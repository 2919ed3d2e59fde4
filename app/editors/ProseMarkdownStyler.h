#pragma once
// A prose block's Markdown styled for reading: one QTextDocument block per Markdown block, with
// the reading metrics (14 body, headings 26/22/19/17/14, line spacing 4.9, paragraph spacing 11.2
// or 4.9 between list items, 22 per list level) on the diagram fonts' 72-dpi device. Three
// properties of our own ride on the characters: the source lines they come from, a mark on the
// characters we add (bullets, numbers, checkbox places) and the task checkbox a place stands for.

#include "app/theme/ColorScheme.h"
#include "engine/export/CodeHighlight.h"

#include <QFont>
#include <QTextDocument>
#include <QTextFormat>

#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace tarlo {

namespace prose_property {
// QPoint(startLine, endLine): 1-based lines of the block's Markdown.
inline constexpr int sourceSpan = QTextFormat::UserProperty + 1;
// bool: the character is not in the Markdown.
inline constexpr int synthetic = QTextFormat::UserProperty + 2;
// QPoint(sourceLine, checked ? 1 : 0): the character is a task checkbox's place.
inline constexpr int taskCheckbox = QTextFormat::UserProperty + 3;
// int, beside sourceSpan: Qt hashes a point property by its type alone, so without it the formats
// of a many-line paragraph all collide and adding each one searches all the others.
inline constexpr int sourceSpanKey = QTextFormat::UserProperty + 4;
// int, on a block's format: the heading level of a heading's block.
inline constexpr int headingLevel = QTextFormat::UserProperty + 5;
// int, on a block's format: the quotes around the block, each drawn as a bar at its left.
inline constexpr int quoteDepth = QTextFormat::UserProperty + 6;
} // namespace prose_property

struct ProseTaskCheckbox {
    int sourceLine = 0;
    bool isChecked = false;
    bool operator==(const ProseTaskCheckbox&) const = default;
};

// Where a checkbox's mark stands in the Markdown.
struct TaskCheckboxMark {
    size_t offset = 0; // byte offset of the mark character
    bool checked = false;
};

class ProseMarkdownStyler {
  public:
    // Quote and list levels past this are drawn at this depth, so deep nesting stays readable
    // and cheap.
    static constexpr int maxNesting = 32;
    // However deep, an indent leaves most of a card's 660 for the text.
    static constexpr double maxIndent = 330;
    // How far each list and quote indents its blocks.
    static constexpr double quoteIndent = 22;

    // The styled document, not yet given a width: setting one lays it out. Null once stop is
    // requested: styling gives up at its next run.
    static std::unique_ptr<QTextDocument> render(std::string_view markdown, ColorScheme scheme,
                                                 std::stop_token stop = {});

    static QFont bodyFont();
    static QFont codeFont();
    static QFont headingFont(int level);
    static QColor codeBackgroundColor(ColorScheme scheme);
    // A code token's colour, from the table the page colours its code by too.
    static QColor codeTokenColor(CodeToken token, ColorScheme scheme);

    static std::optional<TaskCheckboxMark> taskCheckboxMark(std::string_view markdown, int line);
    // The Markdown with that line's checkbox flipped; nothing when the line has none.
    static std::optional<std::string> toggleTaskCheckbox(std::string_view markdown, int line);
};

// The paint device prose is laid out on: one unit is one logical pixel.
QPaintDevice& proseLayoutDevice();

} // namespace tarlo
