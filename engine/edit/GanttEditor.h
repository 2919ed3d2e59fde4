#pragma once
// Gantt bar drags by whole days: a task moved, or one of its ends dragged. Body lines in (the
// "gantt" line included); the body with the task's line rewritten out, or nothing.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/model/Gantt.h"

namespace tarlo {

namespace GanttEditor {

enum class ResizeEdge { leading, trailing };

std::optional<std::vector<std::string>> moveTask(std::string_view title, int64_t occurrence, int64_t days,
                                                 const std::vector<std::string>& lines);
std::optional<std::vector<std::string>> resizeTask(std::string_view title, int64_t occurrence,
                                                   ResizeEdge edge, int64_t days,
                                                   const std::vector<std::string>& lines);
// The occurrence-th (from 0) task with that title.
std::optional<GanttTask> task(std::string_view title, int64_t occurrence,
                              const std::vector<GanttTask>& tasks);
// The title of a task line as the gantt parser reads it, or nothing for other lines.
std::optional<std::string> taskTitle(std::string_view line);
std::optional<size_t> taskLineIndex(std::string_view title, int64_t occurrence,
                                    const std::vector<std::string>& lines);
// "<n>w" when the old unit was "w" and n is a positive multiple of 7 days, else "<n>d".
std::string durationText(int64_t days, std::optional<char> unit);

} // namespace GanttEditor

} // namespace tarlo
