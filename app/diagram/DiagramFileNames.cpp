/*
 * Turns diagram titles and headings into distinct file stems. One pass over the blocks picks a
 * source text per diagram, and a second slugs each source and numbers the repeats. Headings passed
 * in must come from the same document, since they are looked up by block index.
 */
#include "app/diagram/DiagramFileNames.h"

#include "engine/model/DocOutline.h"
#include "engine/text/CharacterClass.h"
#include "engine/text/Text.h"

#include <map>
#include <set>
#include <variant>

namespace tarlo {

std::string renderSlug(std::string_view title) {
    std::string slug;
    bool pending = false;
    std::string lower = lowercased(title);
    for (std::string_view character : graphemes(lower)) {
        char32_t first = toUtf32(character).front();
        if (!isLetterOrNumber(first)) {
            pending = true;
            continue;
        }
        // The hyphen waits for the next letter or number, so none leads or trails: " Hello,
        // World!" gives "hello-world".
        if (pending && !slug.empty()) slug += '-';
        pending = false;
        slug += character;
    }
    return slug;
}

std::vector<std::optional<std::string>> diagramNameSources(const TarloDocument& document) {
    return diagramNameSources(document, headingsByBlock(document.blocks));
}

std::vector<std::optional<std::string>> diagramNameSources(const TarloDocument& document,
                                                           const DocHeadings& headings) {
    std::vector<std::optional<std::string>> sources;
    const std::string* heading = nullptr; // the nearest above
    for (size_t b = 0; b < document.blocks.size(); ++b) {
        const HeadingRange& on = headings.byBlock[b];
        // The last heading in a block wins and carries on to later blocks.
        if (on.end > on.first) heading = &headings.list[on.end - 1].text;
        const Diagram* diagram = document.blocks[b].diagram();
        if (!diagram) continue;
        if (diagram->title && !renderSlug(*diagram->title).empty())
            sources.push_back(diagram->title);
        else if (heading && !renderSlug(*heading).empty())
            sources.push_back(*heading);
        else
            sources.push_back(std::nullopt);
    }
    return sources;
}

std::vector<std::string> diagramFileStems(const TarloDocument& document) {
    return diagramFileStems(document, headingsByBlock(document.blocks));
}

std::vector<std::string> diagramFileStems(const TarloDocument& document, const DocHeadings& headings) {
    std::vector<std::string> stems;
    std::map<std::string, int> uses;
    std::set<std::string> taken;
    for (const std::optional<std::string>& source : diagramNameSources(document, headings)) {
        std::string base = source ? renderSlug(*source) : "diagram";
        // The count is held by reference, so later diagrams with this base continue from it.
        for (int& n = uses[base];;) {
            std::string name = ++n == 1 ? base : base + "-" + std::to_string(n);
            // A numbered name can equal another's slug: "A", "A", "A 2" give "a", "a-2", "a-2-2".
            if (taken.insert(name).second) {
                stems.push_back(std::move(name));
                break;
            }
        }
    }
    return stems;
}

} // namespace tarlo
