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
// The headings [first, end) of a document's that stand on one block's lines.
struct HeadingRange {
    uint32_t first = 0, end = 0;
    friend bool operator==(const HeadingRange&, const HeadingRange&) = default;
};
struct DocHeadings {
    std::vector<DocHeading> list;      // the outline's sections' headings, in order
    std::vector<HeadingRange> byBlock; // per block, those on its lines (prose only)
};
// One pass over the blocks' lines: what needs only the headings reads a long document without
// holding its prose twice.
DocHeadings headingsByBlock(const std::vector<DocBlock>& blocks);
// The headings of the outline's sections, in order.
std::vector<DocHeading> documentHeadings(const TarloDocument& document);

} // namespace tarlo

template <> struct std::hash<tarlo::DocHeading> {
    size_t operator()(const tarlo::DocHeading& h) const noexcept;
};
