/*
 * Splits both texts into lines, matches equal lines from the front and then from the back, and
 * joins the result: matched runs come from raw, the run between them from rewritten.
 */
#include "app/document/UntouchedLines.h"

#include <algorithm>
#include <vector>

namespace tarlo {

namespace {

struct Line {
    std::string_view content, ending; // ending: "\r\n", "\n", a lone "\r", or none at the end
};

std::vector<Line> linesOf(std::string_view text) {
    std::vector<Line> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\n' && text[i] != '\r') continue;
        size_t length = text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n' ? 2 : 1;
        lines.push_back({text.substr(start, i - start), text.substr(i, length)});
        i += length - 1;
        start = i + 1;
    }
    // What follows the last ending counts as a line even when empty, so "a\n" gives two lines and
    // an empty text gives one.
    lines.push_back({text.substr(start), {}});
    return lines;
}

// Endings compare by presence alone: "a\r\n" matches "a\n", but neither matches a final "a"
// without an ending.
bool sameLine(const Line& a, const Line& b) {
    return a.content == b.content && a.ending.empty() == b.ending.empty();
}

void append(std::string& out, std::string_view content, std::string_view ending) {
    out.append(content);
    out.append(ending);
}

} // namespace

std::string keepingUntouchedLines(std::string_view raw, std::string_view rewritten) {
    if (raw == rewritten) return std::string(raw);
    std::vector<Line> a = linesOf(raw), b = linesOf(rewritten);
    size_t shorter = std::min(a.size(), b.size());
    size_t prefix = 0;
    while (prefix < shorter && sameLine(a[prefix], b[prefix])) ++prefix;
    size_t suffix = 0;
    // The limit keeps a line out of both runs; with an overlap the subtractions for the changed
    // run would wrap below zero. For "x\nx\n" against "x\n" both runs are 1 and one raw line drops
    // out.
    while (suffix < shorter - prefix && sameLine(a[a.size() - 1 - suffix], b[b.size() - 1 - suffix]))
        ++suffix;

    std::string out;
    out.reserve(rewritten.size() + 16);
    for (size_t i = 0; i < prefix; ++i) append(out, a[i].content, a[i].ending);
    size_t changedRaw = a.size() - prefix - suffix, changed = b.size() - prefix - suffix;
    for (size_t j = 0; j < changed; ++j) {
        const Line& line = b[prefix + j];
        std::string_view ending = line.ending;
        // Pairs lines by position in the changed run; lines beyond raw's run keep the rewritten
        // ending.
        if (!ending.empty() && j < changedRaw && !a[prefix + j].ending.empty()) ending = a[prefix + j].ending;
        append(out, line.content, ending);
    }
    for (size_t i = a.size() - suffix; i < a.size(); ++i) append(out, a[i].content, a[i].ending);
    return out;
}

} // namespace tarlo
