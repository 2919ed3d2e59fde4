#pragma once
// The engine's front door: parse a document text or file without keeping state, find the source
// line of a diagram element, and the document file suffix.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/edit/SourceTarget.h"
#include "engine/export/Linter.h"
#include "engine/model/TarloDocument.h"

namespace tarlo {

struct Tarlo {
    // The suffix of document files.
    static constexpr std::string_view documentExtension = ".tarlo.md";

    // Scans a document text; every diagram is parsed and gets a fresh id.
    static TarloDocument parse(std::string_view text);
    // Reads a file as UTF-8 and scans it; throws FileError when it is missing, unreadable or not UTF-8.
    static TarloDocument parseContentsOf(const std::string& path);
    // The linter's findings; relative links resolve against the folder of documentPath, when given.
    static std::vector<LintDiagnostic> lint(std::string_view text,
                                            const std::optional<std::string>& documentPath);
    // The 1-based document line that declares the target in the diagram, or nothing.
    static std::optional<int64_t> sourceLines(const SourceTarget& target, const Diagram& diagram);
    // The element under a point of a laid-out diagram, or nothing.
    static std::optional<SourceTarget> hitTest(const LaidOutDiagram& diagram, Point point);
};

} // namespace tarlo
