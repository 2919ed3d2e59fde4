#include "engine/export/ProseAnchor.h"

#include "engine/export/LookAlikes.h"
#include "engine/model/JsonCoding.h"
#include "engine/text/Text.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <span>
#include <unordered_map>

namespace tarlo {

void to_json(Json& j, const ProseAnchor& a) {
    j = Json::object();
    setField(j, "quote", a.quote);
    setField(j, "prefix", a.prefix);
    setField(j, "suffix", a.suffix);
}

void from_json(const Json& j, ProseAnchor& a) {
    expectJsonObject(j, "anchor");
    a.quote = requiredField<std::string>(j, "quote");
    a.prefix = requiredField<std::string>(j, "prefix");
    a.suffix = requiredField<std::string>(j, "suffix");
}

namespace {

constexpr int64_t contextLength = 32;
constexpr double resolveThreshold = 0.85;
constexpr double nearThreshold = 0.6;
constexpr int64_t blockSizeLimit = 20000;

using Chars = std::vector<uint32_t>;
using CharSpan = std::span<const uint32_t>;

// Characters become small integers, canonically equivalent ones the same, so every comparison
// below is an integer comparison.
class CharTable {
  public:
    static constexpr uint32_t space = 0;

    uint32_t id(std::string_view g) {
        bool ascii =
            std::all_of(g.begin(), g.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
        auto [it, added] =
            ids_.try_emplace(ascii ? std::string(g) : nfc(g), static_cast<uint32_t>(ids_.size()));
        return it->second;
    }

  private:
    std::unordered_map<std::string, uint32_t> ids_{{" ", space}};
};

bool isWhitespace(std::string_view g) {
    if (g.empty()) return false;
    auto c = static_cast<unsigned char>(g[0]);
    if (c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    std::u32string cps = toUtf32(g);
    return !cps.empty() && u_isUWhiteSpace(static_cast<UChar32>(cps[0]));
}

struct NormalizedText {
    Chars chars;
    std::vector<CharRange> original;
    int64_t originalLength = 0;

    CharRange originalRange(CharRange r) const {
        auto n = static_cast<int64_t>(chars.size());
        if (r.lower < r.upper) return {original[r.lower].lower, original[r.upper - 1].upper};
        int64_t at = r.lower < n ? original[r.lower].lower : originalLength;
        return {at, at};
    }
};

NormalizedText normalizeText(std::string_view text, CharTable& table) {
    NormalizedText out;
    std::vector<std::string_view> gs = graphemes(text);
    out.originalLength = static_cast<int64_t>(gs.size());
    out.chars.reserve(gs.size());
    out.original.reserve(gs.size());
    for (size_t i = 0; i < gs.size();) {
        auto start = static_cast<int64_t>(i);
        if (isWhitespace(gs[i])) {
            while (i < gs.size() && isWhitespace(gs[i])) ++i;
            out.chars.push_back(CharTable::space);
        } else {
            out.chars.push_back(table.id(gs[i++]));
        }
        out.original.push_back({start, static_cast<int64_t>(i)});
    }
    return out;
}

Chars foldWhitespace(std::string_view text, CharTable& table) {
    Chars chars = normalizeText(text, table).chars;
    if (!chars.empty() && chars.back() == CharTable::space) chars.pop_back();
    if (!chars.empty() && chars.front() == CharTable::space) chars.erase(chars.begin());
    return chars;
}

// A paragraph of a block: its normalised characters [from, to) and what tells it from its copies.
struct ParagraphSpan {
    int64_t from = 0, to = 0;
    ProseParagraph print{};
};

struct BlockText {
    ProseRenderedProjection projection;
    NormalizedText normalized;
    std::vector<ParagraphSpan> paragraphs;

    // The paragraph a normalised character stands in (the last one starting at or before it).
    std::optional<size_t> paragraphAt(int64_t at) const {
        auto it = std::upper_bound(paragraphs.begin(), paragraphs.end(), at,
                                   [](int64_t v, const ParagraphSpan& p) { return v < p.from; });
        if (it == paragraphs.begin()) return std::nullopt;
        return size_t(it - paragraphs.begin() - 1);
    }
};

// FNV-1a of the text with runs of white space as one space and none at either end: stable from
// run to run, unlike the character table's numbers.
uint64_t paragraphDigest(std::string_view text) {
    uint64_t h = 1469598103934665603ull;
    bool space = false, started = false;
    for (char ch : text) {
        auto c = static_cast<unsigned char>(ch);
        if (c == ' ' || (c >= '\t' && c <= '\r')) {
            space = started;
            continue;
        }
        if (space) h = (h ^ ' ') * 1099511628211ull;
        space = false;
        started = true;
        h = (h ^ c) * 1099511628211ull;
    }
    return h;
}

std::vector<ParagraphSpan> paragraphsOf(const ProseRenderedProjection& projection,
                                        const NormalizedText& normalized) {
    std::vector<ParagraphSpan> out;
    if (projection.blocks.empty()) return out;
    std::vector<size_t> bounds = graphemeBoundaries(projection.text);
    auto last = static_cast<int64_t>(bounds.size()) - 1;
    auto n = static_cast<int64_t>(normalized.chars.size());
    int64_t k = 0;
    for (const CharRange& r : projection.blocks) {
        ParagraphSpan p;
        while (k < n && normalized.original[size_t(k)].lower < r.lower) ++k;
        p.from = k;
        while (k < n && normalized.original[size_t(k)].lower < r.upper) ++k;
        p.to = k;
        int64_t lo = std::clamp<int64_t>(r.lower, 0, last), hi = std::clamp<int64_t>(r.upper, lo, last);
        p.print.digest =
            paragraphDigest(std::string_view(projection.text)
                                .substr(bounds[size_t(lo)], bounds[size_t(hi)] - bounds[size_t(lo)]));
        out.push_back(p);
    }
    std::unordered_map<uint64_t, int64_t> seen;
    for (size_t i = 0; i < out.size(); ++i) {
        out[i].print.before = i > 0 ? out[i - 1].print.digest : 0;
        out[i].print.after = i + 1 < out.size() ? out[i + 1].print.digest : 0;
        out[i].print.ordinal = seen[out[i].print.digest]++;
    }
    for (ParagraphSpan& p : out) p.print.copies = seen[p.print.digest];
    return out;
}

std::optional<size_t> placeParagraph(const ProseParagraph& w, const std::vector<ParagraphSpan>& now) {
    return placeAmongCopies(
        w, now.size(), [&](size_t j) { return now[j].print.digest == w.digest; },
        [&](size_t j) -> const ProseParagraph& { return now[j].print; });
}

struct ProseBlockInfo {
    int64_t offset = 0;
    int64_t line = 0;
    std::shared_ptr<const BlockText> text;
};

} // namespace

struct ProseAnchorIndexCache::State {
    CharTable table;
    // Keyed by the block's text, which the entry itself holds (a part of the document's text,
    // not a copy of it).
    struct Kept {
        TextSlice source;
        std::shared_ptr<const BlockText> text;
    };
    std::unordered_map<std::string_view, Kept> blocks;
};

ProseAnchorIndexCache::ProseAnchorIndexCache() : state_(std::make_unique<State>()) {}
ProseAnchorIndexCache::~ProseAnchorIndexCache() = default;

namespace {

// Blocks whose text the cache saw last time are not rendered again; what the document no
// longer holds is let go, so the cache holds one document's worth.
std::vector<ProseBlockInfo> buildBlockIndex(const TarloDocument& doc, ProseAnchorIndexCache::State& cache) {
    std::vector<ProseBlockInfo> index;
    std::unordered_map<std::string_view, ProseAnchorIndexCache::State::Kept> kept;
    for (size_t i = 0; i < doc.blocks.size(); ++i) {
        const DocBlock::Prose* prose = doc.blocks[i].prose();
        if (!prose || prose->line <= 0) continue;
        // The key views the text of this document's block, which the entry holds from now on:
        // an older document's text is let go with the entries of the last pass.
        std::shared_ptr<const BlockText>& text =
            kept.try_emplace(prose->text.view(), ProseAnchorIndexCache::State::Kept{prose->text, nullptr})
                .first->second.text;
        if (!text) {
            if (auto it = cache.blocks.find(prose->text.view()); it != cache.blocks.end()) {
                text = it->second.text;
            } else {
                auto made = std::make_shared<BlockText>();
                made->projection = ProseRenderedProjection::render(prose->text);
                made->normalized = normalizeText(made->projection.text, cache.table);
                made->paragraphs = paragraphsOf(made->projection, made->normalized);
                text = std::move(made);
            }
        }
        index.push_back({static_cast<int64_t>(i), prose->line, text});
    }
    cache.blocks = std::move(kept);
    return index;
}

// Starts of every occurrence, overlapping ones included (Knuth-Morris-Pratt, linear).
std::vector<int64_t> occurrences(CharSpan needle, CharSpan hay) {
    std::vector<int64_t> out;
    size_t m = needle.size();
    if (m == 0 || m > hay.size()) return out;
    std::vector<size_t> fail(m, 0);
    for (size_t i = 1, k = 0; i < m; ++i) {
        while (k > 0 && needle[i] != needle[k]) k = fail[k - 1];
        if (needle[i] == needle[k]) ++k;
        fail[i] = k;
    }
    for (size_t i = 0, k = 0; i < hay.size(); ++i) {
        while (k > 0 && hay[i] != needle[k]) k = fail[k - 1];
        if (hay[i] == needle[k]) ++k;
        if (k == m) {
            out.push_back(static_cast<int64_t>(i + 1 - m));
            k = fail[k - 1];
        }
    }
    return out;
}

uint64_t bigram(CharSpan s, size_t i) {
    return (uint64_t{s[i]} << 32) | s[i + 1];
}

// Dice coefficient on multisets of character bigrams.
double diceSimilarity(CharSpan a, CharSpan b) {
    if (std::equal(a.begin(), a.end(), b.begin(), b.end())) return 1;
    if (a.size() < 2 || b.size() < 2) return 0;
    std::unordered_map<uint64_t, int64_t> counts;
    for (size_t i = 0; i + 1 < b.size(); ++i) ++counts[bigram(b, i)];
    int64_t shared = 0;
    for (size_t i = 0; i + 1 < a.size(); ++i) {
        auto it = counts.find(bigram(a, i));
        if (it != counts.end() && it->second > 0) --it->second, ++shared;
    }
    return 2.0 * static_cast<double>(shared) / static_cast<double>(a.size() - 1 + b.size() - 1);
}

struct Anchor {
    Chars quote, prefix, suffix;
    bool prefixAtEdge = false, suffixAtEdge = false; // the side was cut by the block's edge
};

// Context is cut at 32 characters here and at 60 UTF-16 units where the canvas selects text: a
// side shorter than both stood at the block's edge.
bool cutByEdge(std::string_view side) {
    std::u32string points = toUtf32(side);
    auto wide = std::count_if(points.begin(), points.end(), [](char32_t c) { return c > 0xFFFF; });
    return points.size() + size_t(wide) < 60 && int64_t(graphemes(side).size()) != contextLength;
}

double contextScore(const NormalizedText& text, int64_t s, int64_t e, const Anchor& a) {
    CharSpan chars(text.chars);
    auto length = static_cast<int64_t>(chars.size());
    int64_t from = std::max<int64_t>(0, s - contextLength), to = std::min(e + contextLength, length);
    return (diceSimilarity(chars.subspan(from, s - from), a.prefix) +
            diceSimilarity(chars.subspan(e, to - e), a.suffix)) *
           0.5;
}

std::vector<int64_t> windowSizes(int64_t n, int64_t available) {
    std::vector<int64_t> out;
    if (n <= 0 || available <= 0) return out;
    for (int64_t w : {n, static_cast<int64_t>(std::llround(0.85 * static_cast<double>(n))),
                      static_cast<int64_t>(std::llround(1.15 * static_cast<double>(n)))})
        if (w > 0 && w <= available && std::find(out.begin(), out.end(), w) == out.end()) out.push_back(w);
    return out;
}

// The quote's bigrams, and for one block which of them starts at each position, so that a
// window's similarity follows from the bigrams that enter and leave it.
class WindowScorer {
  public:
    WindowScorer(CharSpan quote, CharSpan block) : quote_(quote), block_(block) {
        std::unordered_map<uint64_t, int32_t> slots;
        for (size_t i = 0; i + 1 < quote.size(); ++i) {
            auto [it, added] = slots.try_emplace(bigram(quote, i), static_cast<int32_t>(need_.size()));
            if (added) need_.push_back(0);
            ++need_[it->second];
        }
        slot_.assign(block.size() > 0 ? block.size() - 1 : 0, -1);
        for (size_t i = 0; i + 1 < block.size(); ++i)
            if (auto it = slots.find(bigram(block, i)); it != slots.end()) slot_[i] = it->second;
        have_.assign(need_.size(), 0);
    }

    // Similarity of the window [from, to) with the quote. The window's bigrams are taken in or
    // dropped step by step from the previous window, so nearby windows cost little.
    double score(int64_t from, int64_t to) {
        int64_t w = to - from;
        if (w <= 0 || quote_.empty()) return 0;
        if (w == 1 || quote_.size() == 1)
            return w == 1 && quote_.size() == 1 && block_[from] == quote_[0] ? 1.0 : 0.0;
        int64_t bf = from, bt = to - 1; // bigram positions [bf, bt)
        if (bt <= lo_ || bf >= hi_) {
            for (int64_t i = lo_; i < hi_; ++i) drop(i);
            lo_ = hi_ = bf;
        }
        while (lo_ > bf) take(--lo_);
        while (hi_ < bt) take(hi_++);
        while (lo_ < bf) drop(lo_++);
        while (hi_ > bt) drop(--hi_);
        return 2.0 * static_cast<double>(shared_) / static_cast<double>(w - 1 + quote_.size() - 1);
    }

  private:
    void take(int64_t i) {
        if (int32_t s = slot_[i]; s >= 0 && have_[s]++ < need_[s]) ++shared_;
    }
    void drop(int64_t i) {
        if (int32_t s = slot_[i]; s >= 0 && --have_[s] < need_[s]) --shared_;
    }

    CharSpan quote_, block_;
    std::vector<int32_t> slot_;
    std::vector<int64_t> need_, have_;
    int64_t lo_ = 0, hi_ = 0, shared_ = 0;
};

struct FuzzyCandidate {
    const ProseBlockInfo* block = nullptr;
    CharRange range{};
    double similarity = 0;

    // The first window is kept; a later one only when strictly more similar.
    void offer(const ProseBlockInfo& b, int64_t from, int64_t to, double s) {
        if (block && s <= similarity) return;
        *this = {&b, {from, to}, s};
    }
};

FuzzyCandidate contextGuidedSearch(const std::vector<ProseBlockInfo>& index, const Anchor& a) {
    FuzzyCandidate best;
    if (a.prefix.empty() && a.suffix.empty()) return best;
    auto n = static_cast<int64_t>(a.quote.size());
    for (const ProseBlockInfo& b : index) {
        CharSpan chars(b.text->normalized.chars);
        auto length = static_cast<int64_t>(chars.size());
        if (length > blockSizeLimit) continue;
        std::vector<int64_t> ps = occurrences(a.prefix, chars), ss = occurrences(a.suffix, chars);
        auto plen = static_cast<int64_t>(a.prefix.size());
        if (!a.prefix.empty() && !a.suffix.empty()) {
            // Windows that share an end are scored from the shortest, growing to the left, so the
            // work stays linear however many prefix hits there are.
            std::vector<std::pair<int64_t, int64_t>> windows; // (start, end), in prefix order
            size_t k = 0;
            for (int64_t p : ps) {
                int64_t pe = p + plen;
                while (k < ss.size() && ss[k] < pe) ++k;
                if (k < ss.size() && ss[k] > pe) windows.emplace_back(pe, ss[k]);
            }
            std::vector<double> scores(windows.size());
            WindowScorer scorer(a.quote, chars);
            for (size_t g = 0; g < windows.size();) {
                size_t h = g;
                while (h < windows.size() && windows[h].second == windows[g].second) ++h;
                for (size_t i = h; i-- > g;) scores[i] = scorer.score(windows[i].first, windows[i].second);
                g = h;
            }
            for (size_t i = 0; i < windows.size(); ++i)
                best.offer(b, windows[i].first, windows[i].second, scores[i]);
        } else if (!a.prefix.empty()) {
            std::vector<int64_t> sizes = windowSizes(n, length);
            std::vector<WindowScorer> scorers(sizes.size(), WindowScorer(a.quote, chars));
            for (int64_t p : ps)
                for (size_t s = 0; s < sizes.size(); ++s)
                    if (int64_t pe = p + plen; pe + sizes[s] <= length)
                        best.offer(b, pe, pe + sizes[s], scorers[s].score(pe, pe + sizes[s]));
        } else {
            std::vector<int64_t> sizes = windowSizes(n, length);
            std::vector<WindowScorer> scorers(sizes.size(), WindowScorer(a.quote, chars));
            for (int64_t s0 : ss)
                for (size_t s = 0; s < sizes.size(); ++s)
                    if (sizes[s] <= s0) best.offer(b, s0 - sizes[s], s0, scorers[s].score(s0 - sizes[s], s0));
        }
    }
    return best;
}

FuzzyCandidate slidingWindowSearch(const std::vector<ProseBlockInfo>& index, const Anchor& a) {
    FuzzyCandidate best;
    auto n = static_cast<int64_t>(a.quote.size());
    if (n == 0) return best;
    for (const ProseBlockInfo& b : index) {
        CharSpan chars(b.text->normalized.chars);
        auto length = static_cast<int64_t>(chars.size());
        if (length > blockSizeLimit) continue;
        for (int64_t w : windowSizes(n, length)) {
            WindowScorer scorer(a.quote, chars);
            for (int64_t k = 0; k + w <= length; ++k) best.offer(b, k, k + w, scorer.score(k, k + w));
        }
    }
    return best;
}

// |a - b| without overflow: hints come from files and may be any integer.
uint64_t distance(int64_t a, int64_t b) {
    return a > b ? static_cast<uint64_t>(a) - static_cast<uint64_t>(b)
                 : static_cast<uint64_t>(b) - static_cast<uint64_t>(a);
}

ProseAnchorResolution resolved(const ProseBlockInfo& b, CharRange normalized, bool moved,
                               std::optional<int64_t> occurrence = std::nullopt,
                               std::optional<int64_t> copies = std::nullopt) {
    CharRange rendered = b.text->normalized.originalRange(normalized);
    LineRange lines = b.text->projection.sourceLines(rendered);
    std::optional<ProseParagraph> paragraph;
    if (std::optional<size_t> p = b.text->paragraphAt(normalized.lower))
        paragraph = b.text->paragraphs[*p].print;
    return {ProseAnchorResolution::Resolved{b.offset,
                                            rendered,
                                            {b.line + lines.first - 1, b.line + lines.last - 1},
                                            moved,
                                            occurrence,
                                            paragraph,
                                            copies}};
}

// One place where the quote stands word for word.
struct Occurrence {
    const ProseBlockInfo* block = nullptr;
    int64_t start = 0;
    int64_t ordinal = 0;                // among the quote's occurrences in its block
    std::optional<size_t> paragraph{};  // of its block, where it starts
    bool before = false, after = false; // the stored context stands there word for word
    double score = 0;                   // how like the stored context the text around it is
};

// Whether the text before [s, e) ends with the prefix and the text after it starts with the
// suffix, white space aside. A side that stood at the block's edge fits only there.
void fitContext(Occurrence& o, int64_t e, const Anchor& a) {
    CharSpan chars(o.block->text->normalized.chars);
    CharSpan before = chars.first(size_t(o.start)), after = chars.subspan(size_t(e));
    while (!before.empty() && before.back() == CharTable::space) before = before.first(before.size() - 1);
    while (!after.empty() && after.front() == CharTable::space) after = after.subspan(1);
    o.before = (a.prefixAtEdge ? before.size() == a.prefix.size() : before.size() >= a.prefix.size()) &&
               std::equal(a.prefix.begin(), a.prefix.end(), before.end() - long(a.prefix.size()));
    o.after = (a.suffixAtEdge ? after.size() == a.suffix.size() : after.size() >= a.suffix.size()) &&
              std::equal(a.suffix.begin(), a.suffix.end(), after.begin());
}

// The occurrence the stored context names: the one around which both sides of it stand, else the
// one with one side, else the one whose surroundings are most like it. Nothing when the context
// names several alike (identical copies, or one copy fitting before and another after).
std::optional<const Occurrence*> chooseOccurrence(const std::vector<Occurrence>& all,
                                                  std::optional<int64_t> hint, bool hasContext) {
    if (all.empty()) return std::nullopt;
    if (!hasContext) {
        // Nothing to tell copies apart by: the nearest to the hint, else the first.
        const Occurrence* winner = &all[0];
        for (const Occurrence& o : all)
            if (hint && distance(o.block->offset, *hint) < distance(winner->block->offset, *hint))
                winner = &o;
        return winner;
    }
    int best = 0;
    for (const Occurrence& o : all) best = std::max(best, int(o.before) + int(o.after));
    std::vector<const Occurrence*> top;
    for (const Occurrence& o : all)
        if (int(o.before) + int(o.after) == best) top.push_back(&o);
    if (top.size() == 1) return top[0];
    if (best == 2) return std::nullopt;
    if (best == 1 &&
        std::any_of(top.begin(), top.end(), [&](const Occurrence* o) { return o->before != top[0]->before; }))
        return std::nullopt;
    // Index order and occurrence order already settle the last two tie-breaks, so a later
    // candidate wins only by score or by nearness to the hint.
    const Occurrence* winner = nullptr;
    bool tied = false;
    for (const Occurrence* o : top) {
        bool better = !winner || o->score > winner->score;
        bool same = winner && o->score == winner->score;
        if (same && best == 0 && hint) {
            uint64_t d = distance(o->block->offset, *hint), w = distance(winner->block->offset, *hint);
            better = d < w;
            same = d == w;
        }
        if (better)
            winner = o, tied = false;
        else if (same)
            tied = true;
    }
    // Equally like the context on the side it fits: the context cannot tell.
    if (tied && best == 1) return std::nullopt;
    return winner;
}

ProseAnchorResolution orphaned(std::optional<int64_t> at) {
    return {ProseAnchorResolution::Orphaned{at}};
}

// Within each block, the occurrences in the paragraph the quote was recorded in, when that paragraph
// is found there and holds one: an identical paragraph beside it is not where the quote was. False
// when an identical copy now stands right beside the recorded paragraph: either may be it.
bool keepRecordedParagraph(std::vector<Occurrence>& all, const ProseParagraph& recorded) {
    std::vector<Occurrence> kept;
    kept.reserve(all.size());
    for (size_t i = 0; i < all.size();) {
        size_t j = i;
        while (j < all.size() && all[j].block == all[i].block) ++j;
        const std::vector<ParagraphSpan>& paragraphs = all[i].block->text->paragraphs;
        if (copiedBeside(
                recorded, paragraphs.size(),
                [&](size_t k) { return paragraphs[k].print.digest == recorded.digest; },
                [&](size_t k) -> const ProseParagraph& { return paragraphs[k].print; }))
            return false;
        std::optional<size_t> p = placeParagraph(recorded, paragraphs);
        bool held = p && std::any_of(all.begin() + long(i), all.begin() + long(j),
                                     [&](const Occurrence& o) { return o.paragraph == p; });
        for (size_t k = i; k < j; ++k)
            if (!held || all[k].paragraph == p) kept.push_back(all[k]);
        i = j;
    }
    all = std::move(kept);
    return true;
}

ProseAnchorResolution resolveAnchor(const std::vector<ProseBlockInfo>& index, const ProseAnchor& anchor,
                                    std::optional<int64_t> hint,
                                    const std::optional<ProseParagraph>& paragraph,
                                    const std::optional<QuoteOccurrence>& recorded, CharTable& table) {
    Anchor a{foldWhitespace(anchor.quote, table), foldWhitespace(anchor.prefix, table),
             foldWhitespace(anchor.suffix, table), cutByEdge(anchor.prefix), cutByEdge(anchor.suffix)};
    auto n = static_cast<int64_t>(a.quote.size());
    if (n == 0 || index.empty()) return orphaned(hint);

    auto occurrencesIn = [&](const ProseBlockInfo& b, std::vector<Occurrence>& out) {
        std::vector<int64_t> starts = occurrences(a.quote, b.text->normalized.chars);
        for (size_t k = 0; k < starts.size(); ++k) {
            Occurrence o{&b, starts[k], int64_t(k), b.text->paragraphAt(starts[k])};
            fitContext(o, o.start + n, a);
            o.score = contextScore(b.text->normalized, o.start, o.start + n, a);
            out.push_back(o);
        }
    };
    auto decide = [&](std::vector<Occurrence>& all) -> std::optional<ProseAnchorResolution> {
        if (all.empty()) return std::nullopt;
        if (paragraph && !keepRecordedParagraph(all, *paragraph))
            return ProseAnchorResolution{ProseAnchorResolution::Orphaned{hint, true}};
        std::optional<const Occurrence*> chosen =
            chooseOccurrence(all, hint, !a.prefix.empty() || !a.suffix.empty());
        if (!chosen) return ProseAnchorResolution{ProseAnchorResolution::Orphaned{hint, true}};
        const Occurrence* o = *chosen;
        auto inBlock = [&](const Occurrence* of) {
            return std::count_if(all.begin(), all.end(),
                                 [&](const Occurrence& x) { return x.block == of->block; });
        };
        // Placed on one of several look-alikes, and neither neighbour of it is left: it is that one
        // by its order while their number holds, else its own occurrence is gone and a look-alike
        // is not it.
        if (recorded && recorded->copies > 1 && !o->before && !o->after) {
            int64_t copies = inBlock(o);
            if (copies != recorded->copies)
                return ProseAnchorResolution{ProseAnchorResolution::Orphaned{o->block->offset, false, true}};
            auto byOrder = std::find_if(all.begin(), all.end(), [&](const Occurrence& x) {
                return x.block == o->block && x.ordinal == recorded->ordinal;
            });
            if (byOrder != all.end()) o = &*byOrder;
        }
        return resolved(*o->block, {o->start, o->start + n}, false, o->ordinal, inBlock(o));
    };

    if (hint) {
        auto it = std::find_if(index.begin(), index.end(),
                               [&](const ProseBlockInfo& b) { return b.offset == *hint; });
        std::vector<Occurrence> here;
        if (it != index.end()) occurrencesIn(*it, here);
        // A look-alike in the hinted block is not taken while the quote may stand in another.
        if (auto found = decide(here); found && !(found->orphaned() && found->orphaned()->changed))
            return *found;
    }

    std::vector<Occurrence> all;
    for (const ProseBlockInfo& b : index) occurrencesIn(b, all);
    if (auto found = decide(all)) return *found;

    for (auto search : {contextGuidedSearch, slidingWindowSearch}) {
        FuzzyCandidate c = search(index, a);
        if (c.block && c.similarity >= resolveThreshold) return resolved(*c.block, c.range, true);
        if (c.block && c.similarity >= nearThreshold) return orphaned(c.block->offset);
    }
    return orphaned(hint);
}

} // namespace

namespace ProseAnchorResolver {

ProseAnchorResolution resolve(const ProseAnchor& anchor, const TarloDocument& document,
                              std::optional<int64_t> hintBlockOffset) {
    ProseAnchorIndexCache::State state;
    return resolveAnchor(buildBlockIndex(document, state), anchor, hintBlockOffset, std::nullopt,
                         std::nullopt, state.table);
}

std::vector<ProseAnchorResolution> resolveAll(const std::vector<ProseAnchorQuery>& queries,
                                              const TarloDocument& document, ProseAnchorIndexCache* cache) {
    ProseAnchorIndexCache::State own;
    ProseAnchorIndexCache::State& state = cache ? cache->state() : own;
    std::vector<ProseBlockInfo> index = buildBlockIndex(document, state);
    std::vector<ProseAnchorResolution> out;
    out.reserve(queries.size());
    for (const ProseAnchorQuery& q : queries)
        out.push_back(
            resolveAnchor(index, q.anchor, q.hintBlockOffset, q.paragraph, q.occurrence, state.table));
    return out;
}

std::optional<ProseAnchor> anchor(CharRange range, std::string_view renderedText) {
    std::vector<size_t> bounds = graphemeBoundaries(renderedText);
    auto length = static_cast<int64_t>(bounds.size()) - 1;
    if (range.lower < 0 || range.upper > length || range.lower >= range.upper) return std::nullopt;
    auto slice = [&](int64_t from, int64_t to) {
        return std::string(renderedText.substr(bounds[from], bounds[to] - bounds[from]));
    };
    return ProseAnchor{slice(range.lower, range.upper),
                       slice(std::max<int64_t>(0, range.lower - contextLength), range.lower),
                       slice(range.upper, std::min(range.upper + contextLength, length))};
}

} // namespace ProseAnchorResolver

} // namespace tarlo
