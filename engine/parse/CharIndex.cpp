#include "engine/parse/CharIndex.h"

#include "engine/text/Text.h"

#include <algorithm>

namespace tarlo {

CharIndex::CharIndex(std::string_view text) : text_(text) {
    const bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (!ascii) {
        bounds_ = graphemeBoundaries(text);
        if (bounds_.empty() || bounds_.back() != text.size()) bounds_.push_back(text.size());
        if (bounds_.front() != 0) bounds_.insert(bounds_.begin(), 0);
        return;
    }
    bounds_.reserve(text.size() + 1);
    for (size_t i = 0; i < text.size(); ++i) {
        // CR LF is one character.
        if (i > 0 && text[i] == '\n' && text[i - 1] == '\r') continue;
        bounds_.push_back(i);
    }
    bounds_.push_back(text.size());
}

size_t CharIndex::indexAt(size_t byteOffset) const {
    const auto k =
        static_cast<size_t>(std::lower_bound(bounds_.begin(), bounds_.end(), byteOffset) - bounds_.begin());
    return std::min(k, count());
}

size_t charCount(std::string_view token) {
    if (std::all_of(token.begin(), token.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; }) &&
        token.find("\r\n") == std::string_view::npos)
        return token.size();
    return graphemeCount(token);
}

void NestingState::step(const CharIndex& chars, size_t k) {
    if (chars.is(k, '"')) {
        inQuote = !inQuote;
        return;
    }
    if (inQuote) return;
    if (chars.is(k, '[') || chars.is(k, '(') || chars.is(k, '{')) {
        ++depth;
    } else if ((chars.is(k, ']') || chars.is(k, ')') || chars.is(k, '}')) && depth > 0) {
        --depth;
    }
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i > 0) joined += '\n';
        joined += lines[i];
    }
    return joined;
}

} // namespace tarlo
