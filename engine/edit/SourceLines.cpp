#include "engine/edit/SourceLines.h"

#include <algorithm>

namespace tarlo {

SourceLines::SourceLines(std::string_view text) : original_(text) {
    // Room for the few lines an edit inserts, so inserting never copies the whole list.
    lines.reserve(static_cast<size_t>(std::count(text.begin(), text.end(), '\n')) + 8);
    size_t from = 0;
    bool crlf = false;
    for (size_t at; (at = text.find('\n', from)) != std::string_view::npos; from = at + 1) {
        lines.push_back(text.substr(from, at - from));
        crlf = crlf || (at > from && text[at - 1] == '\r');
    }
    lines.push_back(text.substr(from));
    crlf = crlf || (!text.empty() && text.back() == '\r');
    ending = crlf ? "\r\n" : "\n";
    if (crlf)
        for (std::string_view& line : lines)
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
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

bool SourceLines::unchanged() const {
    // Walks the source again rather than keeping a copy of every line.
    size_t from = 0, index = 0;
    for (;; ++index) {
        size_t at = original_.find('\n', from);
        std::string_view line = original_.substr(from, at == std::string_view::npos ? at : at - from);
        if (ending.size() == 2 && !line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (index >= lines.size()) return false;
        // Untouched lines still view the source where they stood.
        if ((lines[index].data() != line.data() || lines[index].size() != line.size()) && lines[index] != line)
            return false;
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    return index + 1 == lines.size();
}

std::string SourceLines::result() const { return unchanged() ? std::string(original_) : join(); }

} // namespace tarlo
