#pragma once
// Body lines from one text literal, cut at line feeds (carriage returns kept, as a scanner
// that missed them would pass them on).

#include <string>
#include <string_view>
#include <vector>

inline std::vector<std::string> lines(std::string_view text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string_view::npos; from = at + 1)
        out.emplace_back(text.substr(from, at - from));
    out.emplace_back(text.substr(from));
    return out;
}
