#include "engine/edit/SourceLines.h"

#include <algorithm>

namespace tarlo {

SourceLines::SourceLines(std::string_view text) {
    size_t from = 0;
    for (size_t at; (at = text.find('\n', from)) != std::string_view::npos; from = at + 1)
        lines.push_back(text.substr(from, at - from));
    lines.push_back(text.substr(from));
    bool crlf = std::any_of(lines.begin(), lines.end(),
                            [](std::string_view line) { return !line.empty() && line.back() == '\r'; });
    ending = crlf ? "\r\n" : "\n";
    if (crlf)
        for (std::string_view& line : lines)
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    original_ = lines;
}

std::string_view SourceLines::own(std::string text) { return owned_.emplace_back(std::move(text)); }

void SourceLines::insert(size_t at, std::string text) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(std::min(at, lines.size())), own(std::move(text)));
}

std::string SourceLines::join() const {
    size_t size = 0;
    for (std::string_view line : lines) size += line.size() + ending.size();
    std::string out;
    out.reserve(size);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += ending;
        out += lines[i];
    }
    return out;
}

std::string SourceLines::result(std::string_view original) const {
    if (lines == original_) return std::string(original);
    return join();
}

} // namespace tarlo
