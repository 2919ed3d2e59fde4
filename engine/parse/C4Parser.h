#pragma once
// Reads the body of a C4 fence ("C4Context", "C4Container", "C4Component", "C4Dynamic",
// "C4Deployment"): people, systems, containers and components as boxes, boundaries and deployment
// nodes as frames nested with braces, relations between them and the style updates.

#include <string>
#include <string_view>
#include <vector>

#include "engine/model/Diagram.h"
#include "engine/parse/LineReports.h"

namespace tarlo {

struct C4Parser {
    // The body lines (header line included, no terminators); never fails.
    static Diagram parse(const std::vector<std::string>& lines, LineReports* reports = nullptr);

    // One argument of a call: its name when written `$name=value`, else empty; the value unquoted.
    struct Argument {
        std::string name;
        std::string value;
        bool operator==(const Argument&) const = default;
    };
    // The arguments between a call's parentheses: split at commas outside double quotes. Nothing
    // when a quote is left open.
    static std::optional<std::vector<Argument>> arguments(std::string_view text);
};

} // namespace tarlo
