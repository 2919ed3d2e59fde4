#include "engine/edit/SourceLines.h"

#include <algorithm>

namespace tarlo {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

} // namespace

SourceLines::SourceLines(std::string_view text) {
    // The lines read as the scanner reads them, without a leading byte-order mark; results keep it.
    if (text.starts_with(kByteOrderMark)) {
        text.remove_prefix(kByteOrderMark.size());
        byteOrderMark_ = true;
    }
    original_ = text;
    // Room for the few lines an edit inserts, so inserting never copies the whole list.
    size_t breaks = 0;
    for (size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) ++breaks;
    lines.reserve(breaks + 9);
    size_t from = 0;
    bool crlf = false;
    for (size_t at; (at = text.find('\n', from)) != std::string_view::npos; from = at + 1) {
        lines.push_back(text.substr(from, at - from));
        crlf = crlf || (at > from && text[at - 1] == '\r');
    }
    lines.push_back(text.substr(from));
    crlf = crlf || (!text.empty() && text.back() == '\r');
    ending = crlf ? "\r\n" : "\n";
    size_t stripped = 0;
    if (crlf)
        for (std::string_view& line : lines)
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
                ++stripped;
            }
    // Joining gives the source back exactly when every break but none at the end was CRLF, or
    // none was.
    bool lastStripped = crlf && !text.empty() && text.back() == '\r';
    canonical_ = !crlf || (stripped == lines.size() - 1 && !lastStripped);
    originalCount_ = lines.size();
}

std::string_view SourceLines::own(std::string text) {
    return owned_.emplace_back(std::move(text));
}

void SourceLines::insert(size_t at, std::string text) {
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(std::min(at, lines.size())),
                 own(std::move(text)));
}

std::string SourceLines::join() const {
    return byteOrderMark_ ? std::string(kByteOrderMark) + joinLines() : joinLines();
}

std::string SourceLines::joinLines() const {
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
        if ((lines[index].data() != line.data() || lines[index].size() != line.size()) &&
            lines[index] != line)
            return false;
        if (at == std::string_view::npos) break;
        from = at + 1;
    }
    return index + 1 == lines.size();
}

std::string SourceLines::result() const {
    return byteOrderMark_ ? std::string(kByteOrderMark) + resultLines() : resultLines();
}

std::string SourceLines::resultLines() const {
    if (!canonical_) return unchanged() ? std::string(original_) : joinLines();
    // Lines that still view the source where they stood are copied from it in one piece:
    // untouched lines at the front, then at the back.
    const char* base = original_.data();
    size_t n = lines.size(), front = 0, offset = 0;
    while (front < n && lines[front].data() == base + offset &&
           offset + lines[front].size() <= original_.size()) {
        offset += lines[front].size() + ending.size();
        ++front;
    }
    size_t back = n, end = original_.size();
    while (back > front) {
        std::string_view line = lines[back - 1];
        if (line.data() < base || line.data() + line.size() != base + end) break;
        auto start = static_cast<size_t>(line.data() - base);
        --back;
        if (start < ending.size()) break;
        end = start - ending.size();
    }
    if (front == back && n == originalCount_) return std::string(original_);
    std::vector<std::string_view> parts;
    parts.reserve(back - front + 2);
    if (front > 0) parts.push_back(original_.substr(0, offset - ending.size()));
    parts.insert(parts.end(), lines.begin() + static_cast<std::ptrdiff_t>(front),
                 lines.begin() + static_cast<std::ptrdiff_t>(back));
    if (back < n) parts.push_back(original_.substr(static_cast<size_t>(lines[back].data() - base)));
    std::string out;
    size_t size = 0;
    for (std::string_view part : parts) size += part.size() + ending.size();
    out.reserve(size);
    for (size_t k = 0; k < parts.size(); ++k) {
        if (k) out += ending;
        out += parts[k];
    }
    return out;
}

} // namespace tarlo
