#pragma once
// A block of a scanned document: a run of prose, one diagram, or an image on its own line.

#include "engine/model/Boxed.h"
#include "engine/model/Diagram.h"
#include "engine/model/TextSlice.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarlo {

struct DocBlock {
// GCC 12 sees a path on which a variant moves an alternative it does not hold.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
    struct Prose {
        // The text without its leading position comment; scanned from a shared document text,
        // a part of that text.
        TextSlice text{};
        // 1-based line of the first non-blank line (or of the position comment).
        int64_t line = 0;
        std::optional<Point> position{};
    };
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    struct Image {
        std::string src{};
        std::string alt{};
        int64_t line = 0;
        std::optional<Point> position{};
    };

    // A diagram is boxed: most blocks of a long document are prose, and each would otherwise
    // take a diagram's size.
    std::variant<Prose, Boxed<Diagram>, Image> content;

    const Prose* prose() const {
        return std::get_if<Prose>(&content);
    }
    const Diagram* diagram() const {
        auto* boxed = std::get_if<Boxed<Diagram>>(&content);
        return boxed ? &**boxed : nullptr;
    }
    Diagram* diagram() {
        auto* boxed = std::get_if<Boxed<Diagram>>(&content);
        return boxed ? &**boxed : nullptr;
    }
    const Image* image() const {
        return std::get_if<Image>(&content);
    }
    // The block's canvas position (a diagram's cardPosition).
    std::optional<Point> position() const;
};

// The diagrams of the blocks, in order.
std::vector<Diagram> diagrams(const std::vector<DocBlock>& blocks);

// Trims spaces and tabs, then drops one pair of enclosing double quotes.
std::string unquote(std::string_view text);

} // namespace tarlo
