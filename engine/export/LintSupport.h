#pragma once
// Small helpers shared by the linter's passes.

#include "engine/export/Linter.h"

#include <string>
#include <string_view>
#include <vector>

namespace tarlo::lint {

// 1-based column of a byte offset, counted in user-perceived characters.
int64_t characterColumn(std::string_view line, size_t byteOffset);
// 1-based column of a byte offset, counted in UTF-16 units.
int64_t utf16Column(std::string_view line, size_t byteOffset);
// Number of spaces and tabs at the very start of the line.
int64_t indentWidth(std::string_view line);
// The text up to the first space (the whole text when it has none).
std::string firstWord(std::string_view text);

// The index of the line that closes the fence opened at lines[open] (a fence line with no info
// and at least as many backticks), or lines.size() when the text ends first.
size_t fenceClose(const std::vector<std::string>& lines, size_t open, int64_t backticks);

LintDiagnostic finding(int64_t line, int64_t column, LintDiagnostic::Severity severity, std::string rule,
                       std::string message);

} // namespace tarlo::lint
