#include "engine/model/DocBlock.h"

#include "engine/text/Text.h"

namespace tarlo {

std::optional<Point> DocBlock::position() const {
    return std::visit(
        [](const auto& block) -> std::optional<Point> {
            if constexpr (std::is_same_v<std::decay_t<decltype(block)>, Boxed<Diagram>>)
                return block->cardPosition;
            else
                return block.position;
        },
        content);
}

std::vector<Diagram> diagrams(const std::vector<DocBlock>& blocks) {
    std::vector<Diagram> out;
    for (const auto& block : blocks)
        if (const Diagram* d = block.diagram()) out.push_back(*d);
    return out;
}

std::string unquote(std::string_view text) {
    std::string t = trim(text);
    // A lone quote is one character and stays; '"' is one byte and never starts a grapheme
    // cluster that holds more, except when a combining mark follows it.
    if (t.size() < 2 || t.front() != '"' || t.back() != '"') return t;
    auto chars = graphemes(t);
    if (chars.size() < 2 || chars.front() != "\"" || chars.back() != "\"") return t;
    return t.substr(1, t.size() - 2);
}

} // namespace tarlo
