#include "engine/parse/MarkdownScanner.h"

#include <deque>
#include <span>

#include "engine/parse/DiagramDispatch.h"
#include "engine/parse/DirectiveParser.h"
#include "engine/parse/IncrementalParser.h"
#include "engine/parse/TableParser.h"
#include "engine/text/Text.h"

namespace tarlo {

namespace {

using Lines = std::vector<std::string_view>;

bool isBlank(std::string_view line) {
    return trim(line).empty();
}

std::vector<std::string> copyLines(std::span<const std::string_view> lines) {
    return std::vector<std::string>(lines.begin(), lines.end());
}

Diagram obtainDiagram(DiagramParseCache* cache, ParseSite site, const std::vector<std::string>& body,
                      DiagramParseCache::ParseOperation parse) {
    return cache ? cache->diagram(site, body, parse) : parse(body);
}

bool endsWithDiagram(const std::vector<DocBlock>& blocks) {
    return !blocks.empty() && blocks.back().diagram() != nullptr;
}

// ---- Prose runs: paragraphs, promoted tables and image lines -------------------------------

class ProseBuilder {
  public:
    ProseBuilder(std::span<const std::string_view> lines, std::span<const int64_t> numbers,
                 DiagramParseCache* cache)
        : lines_(lines), numbers_(numbers), cache_(cache) {}

    std::vector<DocBlock> build() {
        for (size_t i = 0; i < lines_.size();) i = step(i);
        flushParagraph();
        return std::move(blocks_);
    }

  private:
    // Handles the line at i and returns the index of the next line to read.
    size_t step(size_t i) {
        std::string_view line = lines_[i];
        if (auto fence = MarkdownScanner::fenceLine(line)) {
            trackFence(*fence);
            paragraph_.push_back(i);
            return i + 1;
        }
        bool startsParagraph = openFence_ == 0 && (paragraph_.empty() || isBlank(lines_[paragraph_.back()]));
        if (startsParagraph) {
            if (size_t end = tableEnd(i); end > i) {
                flushParagraph();
                addTable(i, end);
                return end;
            }
            bool standsAlone = i + 1 == lines_.size() || isBlank(lines_[i + 1]);
            if (standsAlone) {
                if (auto image = MarkdownScanner::parseImageLine(line)) {
                    flushParagraph();
                    blocks_.push_back(
                        DocBlock{DocBlock::Image{image->src, image->alt, number(i), std::nullopt}});
                    return i + 1;
                }
            }
        }
        paragraph_.push_back(i);
        return i + 1;
    }

    // Code inside a prose fence never starts a table or an image.
    void trackFence(const FenceOpener& fence) {
        if (openFence_ == 0)
            openFence_ = fence.backticks;
        else if (fence.info.empty() && fence.backticks >= openFence_)
            openFence_ = 0;
    }

    // One past the last line of a pipe table starting at i, or i when none starts there.
    size_t tableEnd(size_t i) const {
        if (i + 1 >= lines_.size() || !TableParser::isTableRow(lines_[i])) return i;
        std::vector<std::string> separator = TableParser::splitRow(lines_[i + 1]);
        for (const std::string& cell : separator)
            if (!TableParser::isSeparatorRow(cell)) return i;
        if (TableParser::splitRow(lines_[i]).size() != separator.size()) return i;
        size_t end = i;
        while (end < lines_.size() && TableParser::isTableRow(lines_[end])) ++end;
        return end;
    }

    void addTable(size_t begin, size_t end) {
        std::vector<std::string> body = copyLines(lines_.subspan(begin, end - begin));
        Diagram table = obtainDiagram(cache_, ParseSite::promotedTable, body, &TableParser::parse);
        table.bodyStartLine = number(begin);
        blocks_.push_back(DocBlock{std::move(table)});
        openFence_ = 0;
    }

    void flushParagraph() {
        if (paragraph_.empty()) return;
        std::string joined;
        for (size_t k = 0; k < paragraph_.size(); ++k) {
            if (k) joined += '\n';
            joined += lines_[paragraph_[k]];
        }
        std::string text = trimWithLineBreaks(joined);
        if (!text.empty()) {
            int64_t line = 0;
            for (size_t index : paragraph_)
                if (!isBlank(lines_[index])) {
                    line = number(index);
                    break;
                }
            auto [body, position] = MarkdownScanner::splitPositionComment(text);
            blocks_.push_back(DocBlock{DocBlock::Prose{std::move(body), line, position}});
        }
        paragraph_.clear();
    }

    // Mismatched lists carry no trustworthy numbers, so every line gets 0.
    int64_t number(size_t i) const { return numbers_.size() == lines_.size() ? numbers_[i] : 0; }

    std::span<const std::string_view> lines_;
    std::span<const int64_t> numbers_;
    DiagramParseCache* cache_;
    std::vector<DocBlock> blocks_;
    std::vector<size_t> paragraph_;
    int64_t openFence_ = 0;
};

// ---- The document scan --------------------------------------------------------------------

struct Fence {
    FenceOpener opener;
    size_t openerIndex = 0;
    size_t bodyBegin = 0;
    size_t bodyEnd = 0;
    size_t next = 0;
};

class Scan {
  public:
    Scan(const Lines& lines, DiagramParseCache* cache) : lines_(lines), cache_(cache) {}

    TarloDocument run() {
        if (cache_) cache_->beginPass();
        if (auto bodyStart = readFrontmatter()) walkBody(*bodyStart);
        flushRun();
        if (cache_) cache_->endPass();
        return std::move(document_);
    }

  private:
    // Key and value pairs between "---" lines; without a closing line everything is frontmatter.
    std::optional<size_t> readFrontmatter() {
        if (trim(lines_[0]) != "---") return 0;
        for (size_t i = 1; i < lines_.size(); ++i) {
            std::string_view line = lines_[i];
            if (trim(line) == "---") return i + 1;
            size_t colon = line.find(':');
            if (colon == std::string_view::npos) continue;
            std::string key = trim(line.substr(0, colon));
            if (!key.empty()) document_.frontmatter[key] = trim(line.substr(colon + 1));
        }
        return std::nullopt;
    }

    void walkBody(size_t start) {
        for (size_t i = start; i < lines_.size();) {
            auto opener = MarkdownScanner::fenceLine(lines_[i]);
            if (!opener) {
                addToRun(lines_[i], lineNumber(i));
                ++i;
                continue;
            }
            Fence fence = readFence(i, std::move(*opener));
            takeFence(fence);
            i = fence.next;
        }
    }

    // The body runs to the first fence line with at least as many backticks; one with an info
    // ends the body without being consumed, so it can open the next fence.
    Fence readFence(size_t openerIndex, FenceOpener opener) const {
        Fence fence{std::move(opener), openerIndex, openerIndex + 1, lines_.size(), lines_.size()};
        for (size_t i = fence.bodyBegin; i < lines_.size(); ++i) {
            auto closer = MarkdownScanner::fenceLine(lines_[i]);
            if (!closer || closer->backticks < fence.opener.backticks) continue;
            fence.bodyEnd = i;
            fence.next = closer->info.empty() ? i + 1 : i;
            break;
        }
        return fence;
    }

    void takeFence(const Fence& fence) {
        const std::string& info = fence.opener.info;
        std::span<const std::string_view> bodyLines(lines_.data() + fence.bodyBegin,
                                                    fence.bodyEnd - fence.bodyBegin);
        int64_t bodyStart = lineNumber(fence.bodyBegin);
        if (startsWith(info, "mermaid")) {
            addDiagram(ParseSite::mermaidFence, copyLines(bodyLines), &parseDiagramBody, bodyStart);
        } else if (info == "diff") {
            addDiagram(ParseSite::diffFence, copyLines(bodyLines), &parseDiffBody, bodyStart);
        } else if (info == "tarlo") {
            std::vector<std::string> body = copyLines(bodyLines);
            if (detectDiagramKind(body) == DiagramKind::architecture)
                addDiagram(ParseSite::architectureFence, std::move(body), &parseDiagramBody, bodyStart);
            else
                applyCompanion(body, bodyStart);
        } else {
            keepFenceAsProse(fence, bodyLines, bodyStart);
        }
    }

    void addDiagram(ParseSite site, const std::vector<std::string>& body,
                    DiagramParseCache::ParseOperation parse, int64_t bodyStart) {
        flushRun();
        Diagram diagram = obtainDiagram(cache_, site, body, parse);
        diagram.bodyStartLine = bodyStart;
        document_.blocks.push_back(DocBlock{std::move(diagram)});
    }

    // A companion block belongs to the nearest diagram above, looking past prose and images,
    // unless a pipe table stands last in the prose just above it.
    void applyCompanion(const std::vector<std::string>& body, int64_t bodyStart) {
        if (runMayEndInTable() && endsWithDiagram(buildRun(nullptr))) flushRun();
        if (!endsWithDiagram(document_.blocks)) return;
        parseDirectiveLines(body, std::get<Diagram>(document_.blocks.back().content), bodyStart);
    }

    // A table that ends the run leaves only blank lines after it, so its last non-blank line
    // holds a pipe; this spares rebuilding long runs for every companion block.
    bool runMayEndInTable() const {
        for (auto it = runLines_.rbegin(); it != runLines_.rend(); ++it)
            if (!isBlank(*it)) return it->find('|') != std::string_view::npos;
        return false;
    }

    // Other fences stay prose, rewritten with the opener's backtick count and lower-cased info.
    void keepFenceAsProse(const Fence& fence, std::span<const std::string_view> body, int64_t bodyStart) {
        std::string ticks(static_cast<size_t>(fence.opener.backticks), '`');
        addToRun(own(ticks + fence.opener.info), lineNumber(fence.openerIndex));
        for (size_t k = 0; k < body.size(); ++k) addToRun(body[k], lineNumber(fence.bodyBegin + k));
        addToRun(own(std::move(ticks)), bodyStart + static_cast<int64_t>(body.size()));
    }

    std::vector<DocBlock> buildRun(DiagramParseCache* cache) const {
        return ProseBuilder(runLines_, runNumbers_, cache).build();
    }

    void flushRun() {
        if (runLines_.empty()) return;
        for (DocBlock& block : buildRun(cache_)) document_.blocks.push_back(std::move(block));
        runLines_.clear();
        runNumbers_.clear();
    }

    void addToRun(std::string_view line, int64_t number) {
        runLines_.push_back(line);
        runNumbers_.push_back(number);
    }

    std::string_view own(std::string text) { return owned_.emplace_back(std::move(text)); }

    static int64_t lineNumber(size_t index) { return static_cast<int64_t>(index) + 1; }

    const Lines& lines_;
    DiagramParseCache* cache_;
    TarloDocument document_;
    Lines runLines_;
    std::vector<int64_t> runNumbers_;
    std::deque<std::string> owned_; // synthesized fence lines the run points into
};

} // namespace

TarloDocument MarkdownScanner::parse(std::string_view text, DiagramParseCache* cache) {
    Lines lines = splitLines(text);
    if (lines.empty()) lines.emplace_back();
    return Scan(lines, cache).run();
}

std::optional<FenceOpener> MarkdownScanner::fenceOpener(std::string_view trimmedLine) {
    size_t ticks = trimmedLine.find_first_not_of('`');
    if (ticks == std::string_view::npos) ticks = trimmedLine.size();
    // A combining mark after the last backtick makes that backtick part of another character.
    if (ticks > 0 && ticks < trimmedLine.size() && static_cast<unsigned char>(trimmedLine[ticks]) >= 0x80 &&
        graphemePrefix(trimmedLine, ticks).size() != ticks)
        --ticks;
    if (ticks < 3) return std::nullopt;
    return FenceOpener{static_cast<int64_t>(ticks), lowercased(trim(trimmedLine.substr(ticks)))};
}

std::optional<FenceOpener> MarkdownScanner::fenceLine(std::string_view line) {
    size_t lead = line.find_first_not_of(" \t");
    if (lead == std::string_view::npos) return std::nullopt;
    // Fast path: an ASCII character other than a backtick after the indent cannot be trimmed away.
    unsigned char first = static_cast<unsigned char>(line[lead]);
    if (first < 0x80 && first != '`') return std::nullopt;
    if (first == '`') {
        if (lead > 3) return std::nullopt;
    } else if (graphemeCount(leadingWhitespace(line)) > 3) {
        return std::nullopt;
    }
    return fenceOpener(trim(line));
}

std::vector<DocBlock> MarkdownScanner::buildProseBlocks(const std::vector<std::string>& lines,
                                                        const std::vector<int64_t>& lineNumbers,
                                                        DiagramParseCache* cache) {
    Lines views(lines.begin(), lines.end());
    return ProseBuilder(views, lineNumbers, cache).build();
}

std::optional<ImageLine> MarkdownScanner::parseImageLine(std::string_view line) {
    std::string t = trim(line);
    std::string_view s = t;
    if (!startsWith(s, "![") || !endsWith(s, ")")) return std::nullopt;
    size_t close = s.find(']', 2);
    if (close == std::string_view::npos || close + 1 >= s.size() || s[close + 1] != '(') return std::nullopt;
    size_t srcBegin = close + 2;
    if (srcBegin >= s.size() - 1) return std::nullopt;
    std::string_view src = s.substr(srcBegin, s.size() - 1 - srcBegin);
    if (src.find_first_of("()") != std::string_view::npos) return std::nullopt;
    return ImageLine{std::string(s.substr(2, close - 2)), std::string(src)};
}

std::optional<Point> MarkdownScanner::parseCardPosition(std::string_view line) {
    std::string t = trim(line);
    std::string_view s = t;
    if (s.size() < 7 || !startsWith(s, "<!--") || !endsWith(s, "-->")) return std::nullopt;
    std::string inner = trim(s.substr(4, s.size() - 7));
    if (lowercased(graphemePrefix(inner, 6)) != "tarlo:") return std::nullopt;
    std::string rest = trim(std::string_view(inner).substr(6));
    if (lowercased(graphemePrefix(rest, 3)) != "pos") return std::nullopt;
    std::string words = trim(std::string_view(rest).substr(3));

    std::optional<double> x, y;
    for (std::string_view word : split(words, ' ')) {
        size_t eq = word.find('=');
        if (eq == std::string_view::npos || eq == 0 || eq + 1 == word.size()) continue;
        std::optional<double> value = parseDecimal(word.substr(eq + 1));
        if (!value) continue;
        std::string_view name = word.substr(0, eq);
        if (name == "x") x = value;
        if (name == "y") y = value;
    }
    if (!x || !y) return std::nullopt;
    return Point{*x, *y};
}

std::pair<std::string, std::optional<Point>> MarkdownScanner::splitPositionComment(std::string_view text) {
    std::vector<std::string_view> lines = split(text, '\n', false);
    std::optional<Point> position = lines.empty() ? std::nullopt : parseCardPosition(lines[0]);
    if (!position) return {std::string(text), std::nullopt};
    size_t first = 1;
    while (first < lines.size() && isBlank(lines[first])) ++first;
    std::string rest;
    for (size_t k = first; k < lines.size(); ++k) {
        if (k > first) rest += '\n';
        rest += lines[k];
    }
    return {std::move(rest), position};
}

} // namespace tarlo
