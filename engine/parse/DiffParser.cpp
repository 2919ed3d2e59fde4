/*
 * Reads the lines of a unified diff into files, hunks and numbered lines, and marks the words that
 * changed between paired removed and added lines. The reader takes one line at a time and holds at
 * most one open file and one open hunk; what a line means depends on that state, so lines must
 * come in order. Closing a hunk runs the word comparison over its lines and moves it into the open
 * file. The finishing call closes whatever is still open and returns the files.
 */
#include "engine/parse/DiffParser.h"

#include <algorithm>
#include <optional>
#include <unordered_map>

#include <unicode/utf8.h>

#include "engine/parse/ChartLines.h"
#include "engine/text/CharacterClass.h"

namespace tarlo {
namespace {

using chartlines::saturatingAdd;

// Bounds the comparison table to 401 by 401 cells for a pair of lines, and keeps every common
// length within uint16_t.
constexpr size_t kMaxTokens = 400;

// ---- word highlights ------------------------------------------------------------------------

enum class TokenClass { word, space, other };

struct Token {
    std::string_view text;
    size_t start = 0;  // in user-perceived characters
    size_t length = 0; // in user-perceived characters
    TokenClass cls = TokenClass::other;
};

// Judges a character by its first code point, so a letter followed by combining marks is still
// part of a word. Malformed UTF-8 makes U8_NEXT return a negative value, which falls to other.
TokenClass classify(std::string_view grapheme) {
    if (grapheme == " " || grapheme == "\t") return TokenClass::space;
    int32_t i = 0;
    UChar32 c = 0;
    U8_NEXT(grapheme.data(), i, int32_t(grapheme.size()), c);
    if (c == '_' || (c >= 0 && isLetterOrNumber(static_cast<char32_t>(c)))) return TokenClass::word;
    return TokenClass::other;
}

// Word runs, space-and-tab runs and single other characters, left to right. Stops early (the
// caller only needs to know there are too many) once the bound is passed.
std::vector<Token> tokenize(std::string_view text, size_t& characters) {
    std::vector<Token> tokens;
    auto parts = graphemes(text);
    // The count covers the whole text, even when the loop below stops early.
    characters = parts.size();
    for (size_t i = 0; i < parts.size(); ++i) {
        TokenClass cls = classify(parts[i]);
        // Characters of class other are never merged: "a_b ==" gives "a_b", " ", "=" and "=".
        if (cls != TokenClass::other && !tokens.empty() && tokens.back().cls == cls &&
            tokens.back().start + tokens.back().length == i) {
            Token& last = tokens.back();
            // Widens the view over the same buffer instead of copying, so tokens are valid only
            // while the line's text stays in place.
            last.text = std::string_view(last.text.data(),
                                         size_t(parts[i].data() + parts[i].size() - last.text.data()));
            ++last.length;
            continue;
        }
        // One token beyond the bound is kept, so that a size above kMaxTokens tells the caller the
        // line was cut short.
        if (tokens.size() == kMaxTokens + 1) break;
        tokens.push_back({parts[i], i, 1, cls});
    }
    return tokens;
}

// Token texts as small integers, canonically equivalent texts sharing one number.
struct TokenInterner {
    std::unordered_map<std::string, int> ids;
    int id(std::string_view text) {
        // ASCII text is already in normal form and skips the conversion. Other text is normalised,
        // so an accented letter written as one code point or as letter plus mark gets the same
        // number.
        bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (unsigned char)c < 0x80; });
        std::string key = ascii ? std::string(text) : nfc(text);
        return ids.try_emplace(std::move(key), int(ids.size())).first->second;
    }
};

// Turns per-token flags into character ranges. With "foo", " " and "bar" where only the words
// changed, the space is bridged and the result is one range, start 0 and length 7; an unchanged
// space before an unchanged word ends the range instead.
std::vector<DiffTokenRange> changedRuns(const std::vector<Token>& tokens, const std::vector<bool>& changed) {
    std::vector<DiffTokenRange> ranges;
    size_t n = tokens.size();
    for (size_t i = 0; i < n;) {
        if (!changed[i]) {
            ++i;
            continue;
        }
        size_t start = tokens[i].start, end = tokens[i].start + tokens[i].length;
        size_t j = i + 1;
        while (j < n) {
            if (changed[j]) {
                end = tokens[j].start + tokens[j].length;
                ++j;
            } else if (tokens[j].cls == TokenClass::space && j + 1 < n && changed[j + 1]) {
                ++j; // white space between two changed tokens joins the run
            } else {
                break;
            }
        }
        ranges.push_back(DiffTokenRange{int64_t(start), int64_t(end - start)});
        i = j;
    }
    return ranges;
}

// Longest-common-subsequence comparison of the two token lists. `table` is scratch space
// reused across pairs.
void highlightPair(DiffLine& removed, DiffLine& added, std::vector<uint16_t>& table) {
    size_t oldChars = 0, newChars = 0;
    std::vector<Token> a = tokenize(removed.text, oldChars);
    std::vector<Token> b = tokenize(added.text, newChars);
    // Leaves both lines without highlights when either has no tokens or too many; they are still
    // drawn as removed and added.
    if (a.empty() || b.empty() || a.size() > kMaxTokens || b.size() > kMaxTokens) return;

    TokenInterner interner;
    std::vector<int> x(a.size()), y(b.size());
    for (size_t i = 0; i < a.size(); ++i) x[i] = interner.id(a[i].text);
    for (size_t j = 0; j < b.size(); ++j) y[j] = interner.id(b[j].text);

    size_t n = a.size(), m = b.size();
    std::vector<bool> oldChanged(n, false), newChanged(m, false);
    // The walk matches a common prefix token by token, and the table below it depends only on
    // what follows, so the table is built for the rest alone.
    size_t p = 0, matched = 0;
    while (p < n && p < m && x[p] == y[p]) matched += a[p++].length;
    size_t w = m - p + 1;
    // The extra row and column stay 0: nothing is in common once either list is used up. They let
    // the loop read below and to the right without bounds checks.
    table.assign((n - p + 1) * w, 0);
    auto at = [&](size_t i, size_t j) { return table[(i - p) * w + (j - p)]; };
    // Each cell holds the length, in tokens, of the longest common subsequence of the tokens from
    // i and from j onwards. Filling runs from the end because a cell needs the row below it and
    // the cell to its right.
    for (size_t i = n; i-- > p;) {
        uint16_t* row = &table[(i - p) * w];
        const uint16_t* below = row + w;
        const int xi = x[i];
        for (size_t j = m; j-- > p;) {
            size_t k = j - p;
            row[k] = xi == y[j] ? uint16_t(below[k + 1] + 1) : std::max(below[k], row[k + 1]);
        }
    }

    size_t i = p, j = p;
    while (i < n && j < m) {
        if (x[i] == y[j]) {
            matched += a[i].length;
            ++i;
            // Drops the token whose loss keeps the longer common remainder; on a tie the removed
            // side advances first.
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            oldChanged[i++] = true;
        } else {
            newChanged[j++] = true;
        }
    }
    for (; i < n; ++i) oldChanged[i] = true;
    for (; j < m; ++j) newChanged[j] = true;

    size_t longest = std::max(oldChars, newChars);
    // Lines with too little in common get no highlights, since nearly everything would be marked.
    // The matched characters must make up at least a third of the longer line: with 30 characters,
    // 10 matched pass and 9 do not.
    if (longest == 0 || matched * 3 < longest) return;
    removed.highlights = changedRuns(a, oldChanged);
    added.highlights = changedRuns(b, newChanged);
}

// A run of removed lines directly followed by a run of added lines pairs them up in order.
void highlightHunk(DiffHunk& hunk, std::vector<uint16_t>& table) {
    auto& lines = hunk.lines;
    size_t k = 0;
    while (k < lines.size()) {
        if (lines[k].kind != DiffLineKind::remove) {
            ++k;
            continue;
        }
        size_t removeStart = k;
        while (k < lines.size() && lines[k].kind == DiffLineKind::remove) ++k;
        size_t addStart = k;
        while (k < lines.size() && lines[k].kind == DiffLineKind::add) ++k;
        // Surplus lines of the longer run stay unpaired: three removed lines followed by two added
        // ones give two pairs, and the third removed line gets no highlights.
        size_t pairs = std::min(addStart - removeStart, k - addStart);
        for (size_t p = 0; p < pairs; ++p) highlightPair(lines[removeStart + p], lines[addStart + p], table);
    }
}

// ---- line reading ---------------------------------------------------------------------------

struct HunkRange {
    int64_t start = 0;
    int64_t count = 1;
};

// Reads one side of a hunk header after dropping its sign: "-1,2" gives start 1 and count 2, "-5"
// gives start 5 and count 1. A count that is no number also becomes 1, while a bad start rejects
// the range.
std::optional<HunkRange> readRange(std::string_view piece) {
    auto parts = split(piece.substr(1), ',');
    if (parts.empty()) return std::nullopt;
    auto start = parseInt64(parts[0]);
    if (!start) return std::nullopt;
    HunkRange range{*start, 1};
    if (parts.size() > 1) range.count = parseInt64(parts[1]).value_or(1);
    return range;
}

// Only the first three space-separated pieces are examined, so any text after the closing "@@" is
// accepted.
std::optional<std::pair<HunkRange, HunkRange>> readHunkHeader(std::string_view line) {
    auto pieces = split(line, ' ');
    if (pieces.size() < 3 || !startsWith(pieces[0], "@@") || !startsWith(pieces[1], "-") ||
        !startsWith(pieces[2], "+"))
        return std::nullopt;
    auto oldRange = readRange(pieces[1]);
    auto newRange = readRange(pieces[2]);
    if (!oldRange || !newRange) return std::nullopt;
    return std::pair{*oldRange, *newRange};
}

// Cuts whatever follows a tab, then quotes and one leading "a/" or "b/": "a/src/x.c" becomes
// "src/x.c". "/dev/null" is returned whole, as it stands for a missing side.
std::string normalisedPath(std::string_view text) {
    if (auto tab = text.find('\t'); tab != std::string_view::npos) text = text.substr(0, tab);
    std::string path = unquote(trim(text));
    if (path == "/dev/null") return path;
    if (startsWith(path, "a/") || startsWith(path, "b/")) path.erase(0, 2);
    return path;
}

// What a line that is no part of a diff was expected to be.
constexpr const char* kExpectedDiffLine =
    "a diff line: ` `, `+` or `-` and the text, or a header such as `@@ -1,2 +1,3 @@` or `--- a/file`";

// Keeps the rule that an open hunk has an open file: each path that opens a hunk calls openFile
// first, and closeHunk relies on it.
class DiffReader {
  public:
    explicit DiffReader(LineReports* reports) : reports_(reports) {}

    void read(const std::string& line, size_t index) {
        line_ = index;
        // Tested even inside a hunk, because a content line there starts with a space, "+", "-" or
        // a backslash. A header that cannot be read falls through to the tests below.
        if (startsWith(line, "@@")) {
            if (auto ranges = readHunkHeader(line)) {
                closeHunk();
                openFile();
                hunk_ = DiffHunk{trim(line), {}};
                oldLine_ = ranges->first.start;
                newLine_ = ranges->second.start;
                oldRemaining_ = ranges->first.count;
                newRemaining_ = ranges->second.count;
                contentSeen_ = true;
                return;
            }
        }
        if (startsWith(line, "diff --git ")) {
            closeHunk();
            if (file_) files_.push_back(std::move(*file_));
            file_ = DiffFile{};
            std::string_view rest = std::string_view(line).substr(11);
            // Without a " b/" part both paths stay empty here, and later "---", "+++" or rename
            // lines can fill them.
            if (auto cut = rest.find(" b/"); cut != std::string_view::npos) {
                file_->oldPath = normalisedPath(rest.substr(0, cut));
                file_->newPath = normalisedPath(rest.substr(cut + 3));
            }
            resetCounters();
            contentSeen_ = false;
            return;
        }
        // Must come before the header tests below: while the hunk still expects lines, "--- x" is
        // a removed line whose text is "-- x", not a file header.
        if (inBody()) return readContent(line);
        if (startsWith(line, "--- ")) {
            // Changes already seen mean this header begins another file. Right after a "diff
            // --git" line the flag is false, so the header completes the file just opened.
            if (contentSeen_) {
                closeHunk();
                if (file_) files_.push_back(std::move(*file_));
                file_.reset();
                resetCounters();
            }
            openFile();
            file_->oldPath = normalisedPath(std::string_view(line).substr(4));
            contentSeen_ = false;
            return;
        }
        if (startsWith(line, "+++ ")) {
            openFile();
            file_->newPath = normalisedPath(std::string_view(line).substr(4));
            return;
        }
        if (startsWith(line, "rename from ")) {
            openFile();
            // Git writes rename paths without the "a/" and "b/" prefixes, so nothing is stripped
            // and a real folder named "a" survives.
            file_->oldPath = trim(std::string_view(line).substr(12));
            return;
        }
        if (startsWith(line, "rename to ")) {
            openFile();
            file_->newPath = trim(std::string_view(line).substr(10));
            return;
        }
        if (startsWith(line, "Binary files ")) {
            openFile();
            file_->isBinary = true;
            // A binary file has no hunks, so this is what makes a following "---" header start a
            // new file.
            contentSeen_ = true;
            return;
        }
        static constexpr std::string_view kExtendedHeaders[] = {
            "index ",           "new file mode",       "deleted file mode", "old mode", "new mode",
            "similarity index", "dissimilarity index", "copy from",         "copy to"};
        for (std::string_view prefix : kExtendedHeaders) {
            if (startsWith(line, prefix)) {
                // A file with only such headers, as after a mode change, still appears in the
                // result.
                openFile();
                reportNotDrawn(reports_, line_,
                               "`" + trim(prefix) +
                                   "` is read; Tarlo draws a file's name and changes, not this");
                return;
            }
        }
        readContent(line);
    }

    DiffData finish() {
        closeHunk();
        if (file_) files_.push_back(std::move(*file_));
        file_.reset();
        DiffData data;
        data.files = std::move(files_);
        data.split = false;
        return data;
    }

  private:
    // True while either side's announced count is unspent. A hunk without a header announces
    // nothing, so header lines are still recognised inside it.
    bool inBody() const { return hunk_ && (oldRemaining_ > 0 || newRemaining_ > 0); }

    void readContent(const std::string& line) {
        // Such a marker is not a line of either file, so the line numbers and remaining counts
        // stay as they are.
        if (startsWith(line, "\\"))
            return reportNotDrawn(reports_, line_, "`" + trim(line) + "` is read and not drawn");
        if (startsWith(line, "+")) {
            openFile();
            openImplicitHunk();
            hunk_->lines.push_back(DiffLine{DiffLineKind::add, std::nullopt, newLine_, line.substr(1), {}});
            file_->additions = saturatingAdd(file_->additions, 1);
            newLine_ = saturatingAdd(newLine_, 1);
            newRemaining_ = saturatingAdd(newRemaining_, -1);
            return;
        }
        if (startsWith(line, "-")) {
            openFile();
            openImplicitHunk();
            hunk_->lines.push_back(
                DiffLine{DiffLineKind::remove, oldLine_, std::nullopt, line.substr(1), {}});
            file_->deletions = saturatingAdd(file_->deletions, 1);
            oldLine_ = saturatingAdd(oldLine_, 1);
            oldRemaining_ = saturatingAdd(oldRemaining_, -1);
            return;
        }
        bool spaced = startsWith(line, " ");
        // Inside an unspent hunk any other line is taken as context, even one that lost its
        // leading space. Once the counts are spent, only spaced or empty lines still join.
        if (hunk_ && (inBody() || spaced || line.empty())) {
            appendContext(spaced ? line.substr(1) : line);
            oldRemaining_ = saturatingAdd(oldRemaining_, -1);
            newRemaining_ = saturatingAdd(newRemaining_, -1);
            return;
        }
        // A spaced line before any hunk opens one, so a bare snippet without headers can begin
        // with context. Blank lines outside a hunk are passed over without a report.
        if (!hunk_ && spaced) {
            openFile();
            openImplicitHunk();
            appendContext(line.substr(1));
        } else if (!trim(line).empty()) {
            reportUnread(reports_, line_, kExpectedDiffLine);
        }
    }

    // Context belongs to both sides, so it carries both numbers and advances both. The caller must
    // have opened a hunk.
    void appendContext(std::string text) {
        hunk_->lines.push_back(DiffLine{DiffLineKind::context, oldLine_, newLine_, std::move(text), {}});
        oldLine_ = saturatingAdd(oldLine_, 1);
        newLine_ = saturatingAdd(newLine_, 1);
    }

    void openFile() {
        if (!file_) file_ = DiffFile{};
    }

    // Lets changes without an "@@" header be read, numbering both sides from 1 when no number is
    // set.
    void openImplicitHunk() {
        if (hunk_) return;
        hunk_ = DiffHunk{};
        if (oldLine_ == 0) oldLine_ = 1;
        if (newLine_ == 0) newLine_ = 1;
        contentSeen_ = true;
    }

    // Highlights are computed here because pairing needs the hunk's complete runs of removed and
    // added lines.
    void closeHunk() {
        if (!hunk_) return;
        highlightHunk(*hunk_, table_);
        file_->hunks.push_back(std::move(*hunk_));
        hunk_.reset();
    }

    // Discards an open hunk, so closeHunk has to run first wherever its lines are to be kept.
    void resetCounters() {
        hunk_.reset();
        oldLine_ = newLine_ = oldRemaining_ = newRemaining_ = 0;
    }

    std::vector<DiffFile> files_;
    std::optional<DiffFile> file_;
    std::optional<DiffHunk> hunk_;
    // The remaining counts may fall below 0 when a hunk runs longer than announced; inBody tests
    // for values above 0.
    int64_t oldLine_ = 0, newLine_ = 0, oldRemaining_ = 0, newRemaining_ = 0;
    bool contentSeen_ = false;
    // Kept between hunks so that its storage is reused from pair to pair.
    std::vector<uint16_t> table_;
    LineReports* reports_;
    size_t line_ = 0; // the line being read
};

} // namespace

Diagram DiffParser::parse(const std::vector<std::string>& lines, LineReports* reports) {
    Diagram diagram = chartlines::blankDiagram(DiagramKind::diff, lines);
    DiffReader reader(reports);
    for (size_t i = 0; i < lines.size(); ++i) reader.read(lines[i], i);
    diagram.diff = reader.finish();
    return diagram;
}

} // namespace tarlo
