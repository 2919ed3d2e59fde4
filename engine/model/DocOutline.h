#pragma once
// The outline of a document for its column view: prose runs, heading sections and diagrams.

#include "engine/model/TarloDocument.h"

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace tarlo {

struct DocHeading {
    // Slug, "-" and the heading's index in the outline ("section-<n>" when the slug is empty).
    std::string id{};
    int64_t level = 1;
    std::string text{};
    int64_t line = 0;

    friend bool operator==(const DocHeading&, const DocHeading&) = default;
};

struct DocItem {
    struct Prose {
        std::string text{};
    };
    struct Section {
        DocHeading heading{};
        // From the heading line to the next heading or the end of the prose block, trimmed.
        std::string body{};
    };

    std::variant<Prose, Section, Diagram> content;
};

// The outline items of a document's blocks, in document order.
std::vector<DocItem> buildOutline(const std::vector<DocBlock>& blocks);
// The outline's headings and diagrams in document order, without the prose the outline copies:
// what needs only these reads a long document without holding it twice.
void walkOutline(const std::vector<DocBlock>& blocks, const std::function<void(DocHeading&&)>& heading,
                 const std::function<void(const Diagram&)>& diagram);
// The headings of the outline's sections, in order.
std::vector<DocHeading> documentHeadings(const TarloDocument& document);

} // namespace tarlo

template <> struct std::hash<tarlo::DocHeading> {
    size_t operator()(const tarlo::DocHeading& h) const noexcept;
};
