#pragma once
// Reader of "sequenceDiagram" bodies: participants, messages, notes and combined fragments.

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarlo {

struct SequenceParser {
    // Body lines (header included) in, a sequence diagram out; never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);
    // The fragment kind of a lower-cased keyword ("loop", "alt", ..., "break"), or nothing.
    static std::optional<SequenceFrameKind> frameKind(std::string_view keyword);

    // What a line's lower-cased first word does to block nesting. A rect or box opens a block
    // that draws no fragment but still owns the next unmatched "end".
    enum class BlockRole { none, fragment, plain, divider, end };
    static BlockRole blockRole(std::string_view keyword);
};

} // namespace tarlo
