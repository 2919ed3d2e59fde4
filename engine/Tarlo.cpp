/*
 * Hands parsing, linting, source lookup and hit testing on to the classes that do the work, adding
 * only the file read and the linter's base folder.
 */
#include "engine/Tarlo.h"

#include <filesystem>

#include "engine/io/FileIO.h"
#include "engine/parse/MarkdownScanner.h"

namespace tarlo {

TarloDocument Tarlo::parse(std::string_view text) {
    return MarkdownScanner::parse(text);
}

TarloDocument Tarlo::parseContentsOf(const std::string& path) {
    return parse(readUtf8File(path));
}

std::optional<int64_t> Tarlo::sourceLines(const SourceTarget& target, const Diagram& diagram) {
    return target.sourceLine(diagram);
}

std::optional<SourceTarget> Tarlo::hitTest(const LaidOutDiagram& diagram, Point point) {
    return SourceTarget::hitTest(point, diagram);
}

} // namespace tarlo

namespace tarlo {

std::vector<LintDiagnostic> Tarlo::lint(std::string_view text,
                                        const std::optional<std::string>& documentPath) {
    std::optional<std::string> base;
    // Made absolute first, since the parent of a bare name such as "notes.tarlo.md" is empty; this
    // way it becomes the working folder.
    if (documentPath) base = std::filesystem::absolute(*documentPath).parent_path().string();
    return Linter::lint(text, base, Linter::fileExists);
}

} // namespace tarlo
