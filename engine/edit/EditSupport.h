#pragma once
// Steps the whole-document edits share (internal to engine/edit).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/edit/TarloEdit.h"

namespace tarlo::editsupport {

// The text after a keyword that the trimmed line starts with in any letter case.
std::optional<std::string_view> keywordRest(std::string_view trimmed, std::string_view keyword);
// A line whose trimmed text starts with three backticks.
bool isFenceLine(std::string_view line);
// The trimmed text less its first three characters, trimmed and lower-cased.
std::string infoWord(std::string_view line);
// 0-based index of a 1-based line within the lines, or nothing.
std::optional<size_t> lineIndex(const LineViews& lines, int64_t line);

// The companion block of the diagram whose block ends at blockEnd: the one right after it, else
// one further down (past prose and images) that the scanner applies to this diagram.
std::optional<CompanionBlock> locateCompanion(std::string_view text, const LineViews& lines, size_t blockEnd,
                                              size_t bodyIndex);
// Writes a new companion block holding one directive right after the block end.
void createCompanion(SourceLines& source, size_t blockEnd, std::string directive);
// Removes a block left with blank content only, with the one blank line above it.
void removeIfEmptied(SourceLines& source, size_t open, size_t close);

// Journey and timeline bodies list one item per line; an editor's reader gives a line's label.
using ItemLabelReader = std::optional<std::string> (*)(std::string_view line);
// A trimmed body line that holds no item: blank, a comment, the keyword line, a title or a section.
bool holdsNoItem(std::string_view trimmed, std::string_view keyword);
// The indices of the lines read finds a label on, and those labels.
std::vector<size_t> itemLineIndices(const std::vector<std::string>& lines, ItemLabelReader read);
std::vector<std::string> itemLabels(const std::vector<std::string>& lines, ItemLabelReader read);
// The lines with item index relabelled, or nothing for a bad index or a label that breaks the line.
std::optional<std::vector<std::string>> relabelItem(int64_t index, std::string_view label,
                                                    const std::vector<std::string>& lines,
                                                    ItemLabelReader read);

// Overflow-checked a + b, or nothing.
std::optional<int64_t> checkedAdd(int64_t a, int64_t b);

} // namespace tarlo::editsupport
