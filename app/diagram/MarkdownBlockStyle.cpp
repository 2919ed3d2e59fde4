/*
 * Turns em spacing into Qt block formats; a paragraph extends the list item's format, so both
 * space their lines alike.
 */
#include "app/diagram/MarkdownBlockStyle.h"

namespace tarlo {

QTextBlockFormat paragraphBlockStyle(double fontSize, double lineSpacing, double bottomMargin) {
    QTextBlockFormat format = listItemBlockStyle(fontSize, lineSpacing);
    format.setTopMargin(0);
    // 0.8 em at size 10 gives 8.
    format.setBottomMargin(bottomMargin * fontSize);
    return format;
}

QTextBlockFormat listItemBlockStyle(double fontSize, double lineSpacing) {
    QTextBlockFormat format;
    format.setLineHeight(lineSpacing * fontSize, QTextBlockFormat::LineDistanceHeight);
    return format;
}

} // namespace tarlo
