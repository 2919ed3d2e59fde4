#include "engine/model/DocOutline.h"

#include "engine/text/CharacterClass.h"
#include "engine/text/Text.h"

#include <span>

namespace tarlo {
namespace {

struct Heading {
    int64_t level;
    std::string text;
};

// "#" to "######" then a space, a tab or nothing; closing marks are dropped from the text.
std::optional<Heading> readHeading(std::string_view line) {
    std::string t = trim(line);
    size_t marks = 0;
    while (marks < t.size() && t[marks] == '#') ++marks;
    if (marks < 1 || marks > 6) return std::nullopt;
    std::string_view rest = std::string_view(t).substr(marks);
    if (!rest.empty() && rest.front() != ' ' && rest.front() != '\t') return std::nullopt;
    std::string text = trim(rest);
    while (!text.empty() && text.back() == '#') text.pop_back();
    return Heading{int64_t(marks), trim(text)};
}

std::string slug(std::string_view text) {
    std::u32string out;
    bool replaced = false;
    for (char32_t c : toUtf32(lowercased(text))) {
        if (isLetterOrNumber(c) || isMark(c)) {
            out.push_back(c);
            replaced = false;
        } else if (!replaced) {
            out.push_back(U'-');
            replaced = true;
        }
    }
    size_t first = out.find_first_not_of(U'-');
    if (first == std::u32string::npos) return {};
    size_t last = out.find_last_not_of(U'-');
    return toUtf8(std::u32string_view(out).substr(first, last - first + 1));
}

std::string joinTrimmed(std::span<const std::string_view> lines) {
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) joined.push_back('\n');
        joined.append(lines[i]);
    }
    return trimWithLineBreaks(joined);
}

// Whether a line can open or close a fence or be a heading: only a "#", "`" or "~" after the
// blanks trim drops. Most lines are ruled out by their first byte, without trimming them.
bool mayMatter(std::string_view line) {
    if (line.empty()) return false;
    auto c = static_cast<unsigned char>(line.front());
    return c >= 0x80 || c == ' ' || c == '\t' || c == '#' || c == '`' || c == '~';
}

// The headings of one prose block's lines outside its fences, numbered on from counter (which
// numbers headings across the whole outline), each with the index of its line.
template <class Found>
void readHeadings(const DocBlock::Prose& prose, std::string_view text, int64_t& counter, Found&& found) {
    bool inFence = false;
    size_t i = 0;
    for (size_t start = 0;; ++i) {
        size_t end = text.find('\n', start);
        std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
        if (mayMatter(line)) {
            std::string trimmed = trim(line);
            if (startsWith(trimmed, "```") || startsWith(trimmed, "~~~")) {
                inFence = !inFence;
            } else if (!inFence) {
                if (auto heading = readHeading(line)) {
                    std::string s = slug(heading->text);
                    std::string n = std::to_string(counter++);
                    found(DocHeading{s.empty() ? "section-" + n : s + "-" + n, heading->level,
                                     std::move(heading->text), prose.line + int64_t(i)},
                          i);
                }
            }
        }
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
}

// The items of one prose block: the prose before its first heading, then a section per heading
// from its line to the next heading's.
void addProseItems(const DocBlock::Prose& prose, int64_t& counter, std::vector<DocItem>& items) {
    auto all = split(prose.text, '\n', /*dropEmpty=*/false);
    std::span<const std::string_view> lines(all);
    std::vector<std::pair<DocHeading, size_t>> headings;
    readHeadings(prose, prose.text.view(), counter,
                 [&](DocHeading&& heading, size_t at) { headings.emplace_back(std::move(heading), at); });
    size_t first = headings.empty() ? lines.size() : headings.front().second;
    if (std::string text = joinTrimmed(lines.first(first)); !text.empty())
        items.push_back(DocItem{DocItem::Prose{std::move(text)}});
    for (size_t k = 0; k < headings.size(); ++k) {
        size_t from = headings[k].second,
               to = k + 1 < headings.size() ? headings[k + 1].second : lines.size();
        items.push_back(DocItem{
            DocItem::Section{std::move(headings[k].first), joinTrimmed(lines.subspan(from, to - from))}});
    }
}

} // namespace

std::vector<DocItem> buildOutline(const std::vector<DocBlock>& blocks) {
    std::vector<DocItem> items;
    int64_t counter = 0;
    for (const DocBlock& block : blocks) {
        if (const auto* prose = block.prose()) {
            addProseItems(*prose, counter, items);
        } else if (const auto* diagram = block.diagram()) {
            items.push_back(DocItem{*diagram});
        } else if (const auto* image = block.image()) {
            items.push_back(DocItem{DocItem::Prose{"![" + image->alt + "](" + image->src + ")"}});
        }
    }
    return items;
}

DocHeadings headingsByBlock(const std::vector<DocBlock>& blocks) {
    DocHeadings headings;
    headings.byBlock.resize(blocks.size());
    int64_t counter = 0;
    for (size_t b = 0; b < blocks.size(); ++b) {
        const auto* prose = blocks[b].prose();
        if (!prose) continue;
        auto first = uint32_t(headings.list.size());
        readHeadings(*prose, prose->text.view(), counter,
                     [&](DocHeading&& found, size_t) { headings.list.push_back(std::move(found)); });
        headings.byBlock[b] = {first, uint32_t(headings.list.size())};
    }
    headings.list.shrink_to_fit(); // kept while the document shows: thousands in a long one
    return headings;
}

std::vector<DocHeading> documentHeadings(const TarloDocument& document) {
    return headingsByBlock(document.blocks).list;
}

} // namespace tarlo

size_t std::hash<tarlo::DocHeading>::operator()(const tarlo::DocHeading& h) const noexcept {
    size_t seed = std::hash<std::string>()(h.id);
    for (size_t v :
         {std::hash<int64_t>()(h.level), std::hash<std::string>()(h.text), std::hash<int64_t>()(h.line)})
        seed ^= v + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    return seed;
}
