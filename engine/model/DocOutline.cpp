#include "engine/model/DocOutline.h"

#include "engine/text/CharacterClass.h"
#include "engine/text/Text.h"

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

std::string joinTrimmed(const std::vector<std::string_view>& lines) {
    std::string joined;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) joined.push_back('\n');
        joined.append(lines[i]);
    }
    return trimWithLineBreaks(joined);
}

// The items of one prose block; counter numbers headings across the whole outline.
void addProseItems(const DocBlock::Prose& prose, int64_t& counter, std::vector<DocItem>& items) {
    bool inFence = false;
    std::optional<DocHeading> section;
    std::vector<std::string_view> lines; // of the open section, else pending prose

    auto close = [&] {
        if (section) {
            items.push_back(DocItem{DocItem::Section{std::move(*section), joinTrimmed(lines)}});
            section.reset();
        } else if (std::string text = joinTrimmed(lines); !text.empty()) {
            items.push_back(DocItem{DocItem::Prose{std::move(text)}});
        }
        lines.clear();
    };

    auto all = split(prose.text, '\n', /*dropEmpty=*/false);
    for (size_t i = 0; i < all.size(); ++i) {
        std::string_view line = all[i];
        std::string trimmed = trim(line);
        if (startsWith(trimmed, "```") || startsWith(trimmed, "~~~")) {
            inFence = !inFence;
        } else if (!inFence) {
            if (auto heading = readHeading(line)) {
                close();
                std::string s = slug(heading->text);
                std::string n = std::to_string(counter++);
                section = DocHeading{s.empty() ? "section-" + n : s + "-" + n, heading->level,
                                     std::move(heading->text), prose.line + int64_t(i)};
            }
        }
        lines.push_back(line);
    }
    close();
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

std::vector<DocHeading> documentHeadings(const TarloDocument& document) {
    std::vector<DocHeading> headings;
    for (DocItem& item : buildOutline(document.blocks))
        if (auto* section = std::get_if<DocItem::Section>(&item.content))
            headings.push_back(std::move(section->heading));
    return headings;
}

} // namespace tarlo

size_t std::hash<tarlo::DocHeading>::operator()(const tarlo::DocHeading& h) const noexcept {
    size_t seed = std::hash<std::string>()(h.id);
    for (size_t v :
         {std::hash<int64_t>()(h.level), std::hash<std::string>()(h.text), std::hash<int64_t>()(h.line)})
        seed ^= v + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2);
    return seed;
}
