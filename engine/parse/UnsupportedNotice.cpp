/*
 * Builds the title and message shown in place of a diagram that cannot be drawn, and joins them
 * into one line where a single string is wanted.
 */
#include "engine/parse/UnsupportedNotice.h"

#include "engine/parse/DiagramDispatch.h"
#include "engine/text/Text.h"

namespace tarlo {

namespace {

// A word this long is no slip of a diagram name: the notice shows its start.
std::string shortened(const std::string& word) {
    // The limit includes the ellipsis: a word of 40 characters keeps its first 31. Counting
    // graphemes keeps the cut from splitting a character made of several code points.
    constexpr size_t kMost = 32;
    if (graphemeCount(word) <= kMost) return word;
    return std::string(graphemePrefix(word, kMost - 1)) + "\u2026";
}

} // namespace

UnsupportedNotice unsupportedDiagramNotice(const std::optional<std::string>& keyword) {
    static const std::string elsewhere = "Renders on GitHub \u2014 native Tarlo support isn\u2019t here yet.";
    if (!keyword || keyword->empty()) return {"Unsupported diagram type", elsewhere};
    if (isOtherDiagramLanguage(*keyword)) return {"Unsupported diagram: " + *keyword, elsewhere};
    // The whole word is compared, not its shortened form; an empty result means no known name is
    // close.
    std::string close = closestDiagramLanguage(*keyword);
    return {"Unknown diagram type '" + shortened(*keyword) + "'",
            close.empty() ? "The first line names the diagram type, as in \u201cflowchart TD\u201d."
                          : "Did you mean '" + close + "'?"};
}

UnsupportedNotice nothingToDrawNotice() {
    return {"Nothing to draw", "`tarlo lint` names the lines Tarlo could not read"};
}

std::string noticeLine(const UnsupportedNotice& notice) {
    return notice.title + " \u2014 " + notice.message;
}

} // namespace tarlo
