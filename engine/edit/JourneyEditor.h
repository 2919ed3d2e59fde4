#pragma once
// User-journey body edits: step lines located the way the journey parser reads them, moved or
// relabelled by ordinal.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

namespace JourneyEditor {

// The label of a step line (text before its first ":", trimmed), or nothing for other lines.
std::optional<std::string> stepLabel(std::string_view line);
std::vector<size_t> stepLineIndices(const std::vector<std::string>& lines);
std::vector<std::string> stepLabels(const std::vector<std::string>& lines);
// Step from goes before step to (the step count: last); nothing when the order would not change.
std::optional<std::vector<std::string>> moveStep(int64_t from, int64_t to,
                                                 const std::vector<std::string>& lines);
std::optional<std::vector<std::string>> renameStep(int64_t index, std::string_view label,
                                                   const std::vector<std::string>& lines);

} // namespace JourneyEditor

} // namespace tarlo
