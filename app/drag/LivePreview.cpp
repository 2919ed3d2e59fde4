/*
 * Rebuilds a diagram from edited body lines by joining them into a one-fence Markdown document,
 * scanning it and laying out the first diagram found.
 */
#include "app/drag/LivePreview.h"

#include "engine/layout/DiagramLayout.h"
#include "engine/layout/measure/CachingTextMeasurer.h"
#include "engine/parse/MarkdownScanner.h"

#include <algorithm>

namespace tarlo {

// A trailing line feed leaves an empty last line and an empty source gives one empty line, so
// joining the result with line feeds restores the source exactly.
std::vector<std::string> bodyLines(const std::string& rawSource) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (;;) {
        size_t nl = rawSource.find('\n', start);
        if (nl == std::string::npos) {
            lines.push_back(rawSource.substr(start));
            return lines;
        }
        lines.push_back(rawSource.substr(start, nl - start));
        start = nl + 1;
    }
}

std::string previewDocument(const std::vector<std::string>& lines) {
    size_t longest = 0;
    for (const std::string& line : lines) {
        size_t i = line.find_first_not_of(" \t");
        if (i == std::string::npos) continue;
        size_t run = 0;
        while (i + run < line.size() && line[i + run] == '`') ++run;
        longest = std::max(longest, run);
    }
    // With body lines starting in runs of 0, 3 and 4 backticks the fence gets 5; with no run
    // longer than 2 it gets the minimum of 3.
    std::string fence(std::max<size_t>(3, longest + 1), '`');
    std::string text = fence + "mermaid\n";
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) text += '\n';
        text += lines[i];
    }
    text += '\n' + fence;
    return text;
}

std::optional<LaidOutDiagram> layoutPreview(const std::vector<std::string>& lines) {
    return layoutPreview(lines, CachingTextMeasurer());
}

std::optional<LaidOutDiagram> layoutPreview(const std::vector<std::string>& lines,
                                            const TextMeasuring& measurer) {
    TarloDocument doc = MarkdownScanner::parse(previewDocument(lines));
    std::vector<Diagram> diagrams = doc.diagrams();
    // No diagram recognised in the edited text means no preview, not an error.
    if (diagrams.empty()) return std::nullopt;
    return DiagramLayout::layout(diagrams.front(), LayoutConfig::defaults(), measurer);
}

} // namespace tarlo
