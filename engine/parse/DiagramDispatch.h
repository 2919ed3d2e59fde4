#pragma once
// Which kind a diagram body is (from its first meaningful line) and the parser that reads it.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

// The kind named by the first line that is neither blank, a "%%" comment nor configuration (a
// leading "---" block, a "%%{ … }%%" directive over one line or several); unknown otherwise.
DiagramKind detectDiagramKind(const std::vector<std::string>& lines);
// The diagram made by the parser of the detected kind (the unsupported diagram for unknown),
// with the accessibility title and description of its accTitle and accDescr statements.
Diagram parseDiagramBody(const std::vector<std::string>& lines);
// The body of a "diff" fence, read by the diff parser.
Diagram parseDiffBody(const std::vector<std::string>& lines);
// The first word of the first meaningful line, in its written case; nothing without one.
std::optional<std::string> diagramKeyword(const std::vector<std::string>& lines);
// The index of the first meaningful line, read past configuration.
std::optional<size_t> headerLineIndex(const std::vector<std::string>& lines);
// The first and last line of a leading "---" configuration block, when one is closed.
std::optional<std::pair<size_t, size_t>> frontMatterLines(const std::vector<std::string>& lines);
// The first and last line of each closed "%%{ … }%%" directive, in order.
std::vector<std::pair<size_t, size_t>> directiveLines(const std::vector<std::string>& lines);
// The first line of each directive of which the kind's reader applies nothing.
std::vector<size_t> unappliedDirectives(const std::vector<std::string>& lines);
// What the body's reader says of the lines it did not draw, in line order.
LineReports lineReports(const std::vector<std::string>& lines);
// The same from the reader of a kind already known (a diff's, which no header names).
LineReports lineReports(const std::vector<std::string>& lines, DiagramKind kind);
// The indexes of the body lines its reader could not read in full.
std::vector<size_t> unreadLines(const std::vector<std::string>& lines);
// Every reader here, in the order they are tried: the kind it reads and the first (lower-cased)
// keyword of the headers it takes; none for diff, which fences name.
std::vector<std::pair<DiagramKind, std::string_view>> diagramReaders();
// Whether the body is written in the language its kind's source edits write (a sequence read from
// ZenUML is not, so no gesture edits it).
bool writtenInItsKindsLanguage(const std::vector<std::string>& lines);
// Whether a first word that no parser here reads names a diagram language all the same (one
// Tarlo does not draw yet), in any letter case.
bool isOtherDiagramLanguage(std::string_view keyword);
// The written name of the diagram language a mistyped first word is nearest to: two slips at
// most, or the start of the name; empty when none is close.
std::string closestDiagramLanguage(std::string_view keyword);
// A blank diagram of kind unknown that keeps the body's keyword and source.
Diagram unsupportedDiagram(const std::vector<std::string>& lines);

} // namespace tarlo
