#include "engine/parse/MarkdownScanner.h"

#include <span>

#include "engine/model/DiagramLimits.h"
#include "engine/parse/DiagramDispatch.h"
#include "engine/parse/DiagramParseCache.h"
#include "engine/parse/DirectiveParser.h"
#include "engine/parse/TableParser.h"
#include "engine/text/Text.h"

namespace tarlo {

namespace {

using Lines = std::vector<std::string_view>;

// Most lines are decided by their first byte that is not a space or tab; only other Unicode
// white space needs the full trim.
bool isBlank(std::string_view line) {
    size_t first = line.find_first_not_of(" \t");
    if (first == std::string_view::npos) return true;
    if (static_cast<unsigned char>(line[first]) < 0x80) return false;
    return trim(line.substr(first)).empty();
}

std::vector<std::string> copyLines(std::span<const std::string_view> lines) {
    return std::vector<std::string>(lines.begin(), lines.end());
}

Boxed<Diagram> obtainDiagram(DiagramParseCache* cache, ParseSite site, const std::vector<std::string>& body,
                             DiagramParseCache::ParseOperation parse, int64_t bodyStartLine) {
    if (cache) return cache->diagram(site, body, parse, bodyStartLine);
    Diagram diagram = parse(body);
    diagram.bodyStartLine = bodyStartLine;
    return diagram;
}

bool endsWithDiagram(const std::vector<DocBlock>& blocks) {
    return !blocks.empty() && blocks.back().diagram() != nullptr;
}

} // namespace

// The text after a leading position comment (and the blank lines after it), and the point.
std::pair<std::string_view, std::optional<Point>> splitPositionComment(std::string_view text);

namespace {

// ---- Prose runs: paragraphs, promoted tables and image lines -------------------------------

enum class BlockKind { none, prose, image, table };

// A run of prose lines: most often one stretch of the document's lines, numbered by their place;
// lines gathered from several stretches carry their numbers.
struct Run {
    std::span<const std::string_view> lines;
    const int64_t* numbers = nullptr; // null: the line at i is numbered first + i
    int64_t first = 0;

    int64_t number(size_t i) const { return numbers ? numbers[i] : first + static_cast<int64_t>(i); }
};

// Reads a run of prose lines left to right. It can stop before lines whose outcome depends on
// lines not yet in the run and resume when more arrive, so a trial of "what would the last block
// be" costs no more than the lines added since the previous trial.
class ProseBuilder {
  public:
    // Without an output list the builder only tracks the kind of the last block. It reads the run
    // as it stands at each call, so a trial follows a run that grows.
    ProseBuilder(const Run& run, DiagramParseCache* cache, std::vector<DocBlock>* out,
                 const std::shared_ptr<const std::string>* whole = nullptr)
        : run_(run), cache_(cache), out_(out), whole_(whole) {}

    // Reads every line whose outcome is settled; with final, every line of the run.
    void advance(bool final) {
        while (next_ < run_.lines.size()) {
            std::optional<size_t> after = step(next_, final);
            if (!after) return;
            next_ = *after;
        }
    }

    // Forgets what was read, for a run that starts afresh.
    void restart() {
        next_ = paragraphBegin_ = paragraphEnd_ = 0;
        firstText_.reset();
        openFence_ = 0;
        last_ = BlockKind::none;
    }

    // Reads the rest of the run as its end.
    BlockKind finish() {
        advance(true);
        flushParagraph();
        return last_;
    }

  private:
    // Handles the line at i and returns the index of the next line to read, or nothing when the
    // outcome waits for lines after the end of the run.
    std::optional<size_t> step(size_t i, bool final) {
        const std::span<const std::string_view> lines = run_.lines;
        std::string_view line = lines[i];
        if (auto fence = MarkdownScanner::fenceLine(line)) {
            trackFence(*fence);
            return join(i);
        }
        bool startsParagraph =
            openFence_ == 0 && (paragraphEnd_ == paragraphBegin_ || isBlank(lines[paragraphEnd_ - 1]));
        if (!startsParagraph) return join(i);
        bool isLast = i + 1 == lines.size();
        if (isLast && !final) return std::nullopt;

        size_t end = tableEnd(i);
        if (end == lines.size() && end > i && !final) return std::nullopt; // the table may grow
        if (end > i) {
            flushParagraph();
            addTable(i, end);
            return startParagraphAt(end);
        }
        if (isLast || isBlank(lines[i + 1])) {
            if (auto image = MarkdownScanner::parseImageLine(line)) {
                flushParagraph();
                if (out_)
                    out_->push_back(
                        DocBlock{DocBlock::Image{image->src, image->alt, run_.number(i), std::nullopt}});
                last_ = BlockKind::image;
                return startParagraphAt(i + 1);
            }
        }
        return join(i);
    }

    // The paragraph is always the contiguous range of lines since the last block.
    size_t join(size_t i) {
        if (paragraphEnd_ == paragraphBegin_) paragraphBegin_ = i;
        paragraphEnd_ = i + 1;
        if (!firstText_ && !isBlank(run_.lines[i])) firstText_ = i;
        return i + 1;
    }

    size_t startParagraphAt(size_t i) {
        paragraphBegin_ = paragraphEnd_ = i;
        firstText_.reset();
        return i;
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
        const std::span<const std::string_view> lines = run_.lines;
        if (i + 1 >= lines.size() || !TableParser::isTableRow(lines[i])) return i;
        std::vector<std::string> separator = TableParser::splitRow(lines[i + 1]);
        for (const std::string& cell : separator)
            if (!TableParser::isSeparatorRow(cell)) return i;
        if (TableParser::splitRow(lines[i]).size() != separator.size()) return i;
        size_t end = i;
        while (end < lines.size() && TableParser::isTableRow(lines[end])) ++end;
        return end;
    }

    void addTable(size_t begin, size_t end) {
        last_ = BlockKind::table;
        openFence_ = 0;
        if (!out_) return;
        std::vector<std::string> body = copyLines(run_.lines.subspan(begin, end - begin));
        out_->push_back(DocBlock{
            obtainDiagram(cache_, ParseSite::promotedTable, body, &TableParser::parse, run_.number(begin))});
    }

    // A paragraph of blank lines makes no block.
    void flushParagraph() {
        if (firstText_) {
            last_ = BlockKind::prose;
            if (out_) out_->push_back(proseBlock());
        }
        startParagraphAt(paragraphEnd_);
    }

    // The block's lines as written, without the blank lines around them: indentation and trailing
    // spaces mean something to Markdown.
    DocBlock proseBlock() const {
        const std::span<const std::string_view> lines = run_.lines;
        size_t end = paragraphEnd_;
        while (end > *firstText_ + 1 && isBlank(lines[end - 1])) --end;
        if (whole_ && *whole_) {
            size_t begin = *firstText_;
            std::optional<Point> position = MarkdownScanner::parseCardPosition(lines[begin]);
            if (position)
                for (++begin; begin < end && isBlank(lines[begin]);) ++begin;
            if (begin == end)
                return DocBlock{DocBlock::Prose{TextSlice(), run_.number(*firstText_), position}};
            if (std::optional<std::string_view> part = wholePart(begin, end))
                return DocBlock{
                    DocBlock::Prose{TextSlice(*whole_, *part), run_.number(*firstText_), position}};
        }
        std::string joined;
        for (size_t k = *firstText_; k < end; ++k) {
            if (k > *firstText_) joined += '\n';
            joined += lines[k];
        }
        auto [text, position] = MarkdownScanner::splitPositionComment(joined);
        return DocBlock{DocBlock::Prose{std::move(text), run_.number(*firstText_), position}};
    }

    // Lines [begin, end) as one stretch of the whole text, when they follow each other there
    // joined by single line feeds (carriage returns and split runs need a text of their own).
    std::optional<std::string_view> wholePart(size_t begin, size_t end) const {
        const std::string& whole = **whole_;
        const std::span<const std::string_view> lines = run_.lines;
        const char* first = lines[begin].data();
        const char* last = lines[end - 1].data() + lines[end - 1].size();
        if (first < whole.data() || last > whole.data() + whole.size() || first > last) return std::nullopt;
        size_t joinedSize = end - begin - 1;
        for (size_t k = begin; k < end; ++k) joinedSize += lines[k].size();
        if (size_t(last - first) != joinedSize) return std::nullopt;
        return std::string_view(first, joinedSize);
    }

    const Run& run_;
    DiagramParseCache* cache_;
    std::vector<DocBlock>* out_;
    const std::shared_ptr<const std::string>* whole_; // the text the lines lie in, when shared
    size_t next_ = 0;
    size_t paragraphBegin_ = 0, paragraphEnd_ = 0;
    std::optional<size_t> firstText_; // first non-blank line of the paragraph
    int64_t openFence_ = 0;
    BlockKind last_ = BlockKind::none;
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
    Scan(const Lines& lines, DiagramParseCache* cache, std::shared_ptr<const std::string> whole = {})
        : lines_(lines), cache_(cache), whole_(std::move(whole)) {}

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
                addToRun(i);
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
            keepFenceAsProse(fence);
        }
    }

    void addDiagram(ParseSite site, const std::vector<std::string>& body,
                    DiagramParseCache::ParseOperation parse, int64_t bodyStart) {
        flushRun();
        document_.blocks.push_back(DocBlock{obtainDiagram(cache_, site, body, parse, bodyStart)});
    }

    // A companion block belongs to the nearest diagram above, looking past prose and images,
    // unless a pipe table stands last in the prose just above it.
    void applyCompanion(const std::vector<std::string>& body, int64_t bodyStart) {
        if (!run_.lines.empty()) {
            trial_.advance(false);
            if (ProseBuilder(trial_).finish() == BlockKind::table) flushRun();
        }
        if (!endsWithDiagram(document_.blocks)) return;
        parseDirectiveLines(body, *document_.blocks.back().diagram(), bodyStart);
    }

    // Other fences stay prose, their lines as written: an unclosed one is not closed here.
    void keepFenceAsProse(const Fence& fence) {
        for (size_t k = fence.openerIndex; k < fence.next; ++k) addToRun(k);
    }

    void flushRun() {
        if (run_.lines.empty()) return;
        ProseBuilder(run_, cache_, &document_.blocks, &whole_).finish();
        run_ = Run{};
        gathered_.clear();
        gatheredNumbers_.clear();
        trial_.restart();
    }

    // A run is a view of the document's lines, so a long run of prose costs no copy; only a run a
    // companion fence cut in two gathers its lines.
    void addToRun(size_t i) {
        if (gathered_.empty()) {
            if (run_.lines.empty()) {
                run_ = Run{{lines_.data() + i, 1}, nullptr, lineNumber(i)};
                return;
            }
            if (run_.lines.data() + run_.lines.size() == lines_.data() + i) {
                run_.lines = {run_.lines.data(), run_.lines.size() + 1};
                return;
            }
            gathered_.assign(run_.lines.begin(), run_.lines.end());
            for (size_t k = 0; k < run_.lines.size(); ++k) gatheredNumbers_.push_back(run_.number(k));
        }
        gathered_.push_back(lines_[i]);
        gatheredNumbers_.push_back(lineNumber(i));
        run_ = Run{gathered_, gatheredNumbers_.data(), 0};
    }

    static int64_t lineNumber(size_t index) { return static_cast<int64_t>(index) + 1; }

    const Lines& lines_;
    DiagramParseCache* cache_;
    std::shared_ptr<const std::string> whole_;
    TarloDocument document_;
    Run run_;
    Lines gathered_;
    std::vector<int64_t> gatheredNumbers_;
    ProseBuilder trial_{run_, nullptr, nullptr}; // the run read so far, blocks untaken
};

} // namespace

namespace {

Lines documentLines(std::string_view text) {
    Lines lines = splitLines(text);
    if (lines.empty()) lines.emplace_back();
    // Some editors start UTF-8 files with a byte-order mark; it is not text, and it would hide the
    // frontmatter or a fence on the first line.
    if (lines[0].starts_with("\xEF\xBB\xBF")) lines[0].remove_prefix(3);
    return lines;
}

} // namespace

TarloDocument MarkdownScanner::parse(std::string_view text, DiagramParseCache* cache) {
    Lines lines = documentLines(text);
    return Scan(lines, cache).run();
}

TarloDocument MarkdownScanner::parse(std::shared_ptr<const std::string> text, DiagramParseCache* cache) {
    if (!text) return parse(std::string_view(), cache);
    Lines lines = documentLines(*text);
    return Scan(lines, cache, std::move(text)).run();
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
    // Mismatched lists carry no trustworthy numbers, so every line gets 0.
    std::vector<int64_t> numbers =
        lineNumbers.size() == lines.size() ? lineNumbers : std::vector<int64_t>(lines.size(), 0);
    std::vector<DocBlock> blocks;
    ProseBuilder(Run{views, numbers.data()}, cache, &blocks).finish();
    return blocks;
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
    if (!x || !y || !isSaneCoordinate(*x) || !isSaneCoordinate(*y)) return std::nullopt;
    return Point{*x, *y};
}

std::pair<std::string, std::optional<Point>> MarkdownScanner::splitPositionComment(std::string_view text) {
    auto [rest, position] = tarlo::splitPositionComment(text);
    return {std::string(rest), position};
}

std::pair<std::string_view, std::optional<Point>> splitPositionComment(std::string_view text) {
    size_t feed = text.find('\n');
    std::optional<Point> position = MarkdownScanner::parseCardPosition(text.substr(0, feed));
    if (!position) return {text, std::nullopt};
    // Drop the comment line and the blank lines right after it.
    std::string_view rest = feed == std::string_view::npos ? std::string_view() : text.substr(feed + 1);
    while (!rest.empty()) {
        size_t next = rest.find('\n');
        if (!isBlank(rest.substr(0, next))) break;
        rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    }
    return {rest, position};
}

} // namespace tarlo
