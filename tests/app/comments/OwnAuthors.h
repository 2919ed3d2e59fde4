#pragma once
// Copied comment text less each comment's own author and time ("(#1 by Ann, 2026-…Z)" reads
// "(#1)"), for tests about where comments point, not who wrote them.

#include <regex>
#include <string>

namespace tarlo::testing {

inline std::string withoutOwnAuthors(const std::string& text) {
    static const std::regex own(R"(\(#(\d+) by [^,()]*, \d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
    return std::regex_replace(text, own, "(#$1");
}

} // namespace tarlo::testing
