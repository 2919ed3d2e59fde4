#pragma once
// Reorders the member lines inside one class ("class X {" ... "}") or ER entity ("X {" ... "}") block.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/model/Diagram.h"

namespace tarlo::GraphMemberEditor {

// Lines that are no members (blank lines; in entities comments and other lines) keep their places.
std::optional<std::vector<std::string>> moveMember(const std::vector<std::string>& lines, std::string_view id,
                                                   DiagramKind kind, int64_t from, int64_t to);
// First and past-the-end index of the block's inner lines.
std::optional<std::pair<size_t, size_t>> memberBlockRange(std::string_view id, DiagramKind kind,
                                                          const std::vector<std::string>& lines);

} // namespace tarlo::GraphMemberEditor
