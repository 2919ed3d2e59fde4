#pragma once
// Text-quote anchors of review comments on prose, and finding them again after the document
// changed.

#include "engine/export/ProseAnchorProjection.h"
#include "engine/model/TarloDocument.h"
#include "engine/text/Json.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tarlo {

// The quoted rendered text with up to 32 characters of rendered context on each side.
struct ProseAnchor {
    std::string quote{};
    std::string prefix{};
    std::string suffix{};
    bool operator==(const ProseAnchor&) const = default;
};

// The paragraph (innermost Markdown block) of a prose block that a quote starts in, told from
// identical paragraphs of the same block without the document: its text, the paragraphs beside it
// (0 at the block's edge) and its order among the identical ones. Digests are of the rendered text
// with white space folded, the same in every run.
struct ProseParagraph {
    uint64_t digest = 0;
    uint64_t before = 0, after = 0;
    int64_t ordinal = 0; // among the block's paragraphs of this text, from 0
    int64_t copies = 1;  // how many of the block's paragraphs had this text
    bool operator==(const ProseParagraph&) const = default;
};

// Which of the quote's occurrences in its block a comment was placed on, among how many: tells it
// from a look-alike of the same block once the context no longer can.
struct QuoteOccurrence {
    int64_t ordinal = 0; // from 0
    int64_t copies = 1;
    bool operator==(const QuoteOccurrence&) const = default;
};

void to_json(Json& j, const ProseAnchor& a);
// Requires all three keys as strings; throws JsonError otherwise.
void from_json(const Json& j, ProseAnchor& a);

// Where a quote lies now, or where it was last seen.
struct ProseAnchorResolution {
    struct Resolved {
        int64_t blockOffset = 0;   // index in the document's block list
        CharRange renderedRange{}; // characters of the block's rendered projection
        LineRange sourceLines{};   // 1-based document lines
        bool moved = false;        // found only approximately
        // Which occurrence of the quote in the block's text it is, from 0; none when moved. It
        // follows from the range, so equality leaves it out.
        std::optional<int64_t> occurrence{};
        // The paragraph the found range starts in; like the occurrence, equality leaves it out.
        std::optional<ProseParagraph> paragraph{};
        // How many times the quote stands in the block, word for word; none when moved.
        std::optional<int64_t> copies{};
        bool operator==(const Resolved& o) const {
            return blockOffset == o.blockOffset && renderedRange == o.renderedRange &&
                   sourceLines == o.sourceLines && moved == o.moved;
        }
    };
    struct Orphaned {
        std::optional<int64_t> lastKnownBlockOffset{};
        // The quote is there more than once and its context cannot tell which one it is.
        bool ambiguous = false;
        // The quote's own occurrence is gone, though a look-alike of it remains.
        bool changed = false;
        bool operator==(const Orphaned&) const = default;
    };

    std::variant<Resolved, Orphaned> value{Orphaned{}};

    const Resolved* resolved() const { return std::get_if<Resolved>(&value); }
    const Orphaned* orphaned() const { return std::get_if<Orphaned>(&value); }
    bool operator==(const ProseAnchorResolution&) const = default;
};

// One anchor to resolve, with the block offset where it was found before and the paragraph it
// stood in, which keeps it in that paragraph when an identical one appears beside it.
struct ProseAnchorQuery {
    ProseAnchor anchor{};
    std::optional<int64_t> hintBlockOffset{};
    std::optional<ProseParagraph> paragraph{};
    std::optional<QuoteOccurrence> occurrence{};
};

template <class Key> struct ProseAnchorItem {
    Key key{};
    ProseAnchor anchor{};
    std::optional<int64_t> hintBlockOffset{};
    std::optional<ProseParagraph> paragraph{};
    std::optional<QuoteOccurrence> occurrence{};
};

// The rendered and normalised texts of a document's prose blocks, kept from one resolution to
// the next, so that re-anchoring after a keystroke renders again only the block that changed.
// One per shown document; not for use from two threads at once.
class ProseAnchorIndexCache {
  public:
    ProseAnchorIndexCache();
    ~ProseAnchorIndexCache();
    ProseAnchorIndexCache(const ProseAnchorIndexCache&) = delete;
    ProseAnchorIndexCache& operator=(const ProseAnchorIndexCache&) = delete;

    struct State;
    State& state() { return *state_; }

  private:
    std::unique_ptr<State> state_;
};

namespace ProseAnchorResolver {

// Resolves one anchor against the document's prose blocks.
ProseAnchorResolution resolve(const ProseAnchor& anchor, const TarloDocument& document,
                              std::optional<int64_t> hintBlockOffset = std::nullopt);

// Resolves every query against one index of the document, results in query order.
std::vector<ProseAnchorResolution> resolveAll(const std::vector<ProseAnchorQuery>& queries,
                                              const TarloDocument& document,
                                              ProseAnchorIndexCache* cache = nullptr);

// Resolves the items by key; an item whose key repeats an earlier one replaces its result.
template <class Key>
std::map<Key, ProseAnchorResolution> resolve(const std::vector<ProseAnchorItem<Key>>& items,
                                             const TarloDocument& document,
                                             ProseAnchorIndexCache* cache = nullptr) {
    std::vector<ProseAnchorQuery> queries;
    queries.reserve(items.size());
    for (const auto& item : items)
        queries.push_back({item.anchor, item.hintBlockOffset, item.paragraph, item.occurrence});
    std::vector<ProseAnchorResolution> results = resolveAll(queries, document, cache);
    std::map<Key, ProseAnchorResolution> out;
    for (size_t i = 0; i < items.size(); ++i) out.insert_or_assign(items[i].key, std::move(results[i]));
    return out;
}

// The anchor of a character range of a rendered text; nothing for an empty or outside range.
std::optional<ProseAnchor> anchor(CharRange range, std::string_view renderedText);

} // namespace ProseAnchorResolver

} // namespace tarlo
