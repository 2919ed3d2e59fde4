#pragma once
// Timeline body edits: period lines (with their ":" continuation lines) located the way the
// timeline parser reads them, moved or relabelled by ordinal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

namespace TimelineEditor {

// The label of a period line (its first non-blank ":" field), or nothing for other lines.
std::optional<std::string> periodLabel(std::string_view line);
std::vector<size_t> periodLineIndices(const std::vector<std::string>& lines);
std::vector<std::string> periodLabels(const std::vector<std::string>& lines);
// Index just past the period starting at line start, its continuation lines included.
size_t periodBlockEnd(size_t start, const std::vector<std::string>& lines);
std::optional<std::vector<std::string>> movePeriod(int64_t from, int64_t to,
                                                   const std::vector<std::string>& lines);
std::optional<std::vector<std::string>> renamePeriod(int64_t index, std::string_view label,
                                                     const std::vector<std::string>& lines);

} // namespace TimelineEditor

} // namespace tarlo
