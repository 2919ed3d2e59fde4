/*
 * Checks a document's text for links to files that do not exist and for diagram markup that would
 * be better written another way, and turns the hits into findings. The text is cut into lines
 * once. One walk over them tracks whether it stands inside a diagram fence and runs the line
 * rules, which append to one shared list and carry nothing from line to line. The fence and block
 * passes then read the same lines, and the merged list is sorted by position.
 */
#include "engine/export/Linter.h"

#include "engine/export/LintSupport.h"
#include "engine/parse/MarkdownScanner.h"
#include "engine/text/RegexCache.h"
#include "engine/text/Text.h"

#include <algorithm>
#include <filesystem>
#include <set>

namespace tarlo {

using Severity = LintDiagnostic::Severity;

std::string_view severityName(Severity severity) {
    switch (severity) {
    case Severity::error: return "error";
    case Severity::warning: return "warning";
    case Severity::info: return "info";
    }
    // Reached only by a value outside the enumerators, which then reads as the gravest severity.
    return "error";
}

// Searches through severityName, so the two directions cannot disagree. The match is exact, so
// "Error" gives nothing.
std::optional<Severity> severityNamed(std::string_view name) {
    for (Severity s : {Severity::error, Severity::warning, Severity::info})
        if (severityName(s) == name) return s;
    return std::nullopt;
}

namespace lint {

// Turns a byte offset into a 1-based column counted in graphemes: for "é<==>" the arrow is at byte
// 2, one grapheme precedes it, and the column is 2.
int64_t characterColumn(std::string_view line, size_t byteOffset) {
    return static_cast<int64_t>(graphemeCount(line.substr(0, byteOffset))) + 1;
}

int64_t utf16Column(std::string_view line, size_t byteOffset) {
    int64_t units = 0;
    // A code point above U+FFFF takes a surrogate pair, so text after one emoji of that kind
    // starts at column 3 here but at column 2 in characterColumn.
    for (char32_t c : toUtf32(line.substr(0, byteOffset))) units += c > 0xFFFF ? 2 : 1;
    return units + 1;
}

// Counts leading characters, so a tab is one, not a jump to a tab stop.
int64_t indentWidth(std::string_view line) {
    int64_t n = 0;
    while (static_cast<size_t>(n) < line.size() && (line[n] == ' ' || line[n] == '\t')) ++n;
    return n;
}

std::string firstWord(std::string_view text) {
    // Without a space, find gives npos and substr keeps the whole text; a leading space gives an
    // empty word.
    return std::string(text.substr(0, text.find(' ')));
}

// Index of the line that closes the fence opened at open, or lines.size() when none does, so
// callers must test the result before indexing with it.
size_t fenceClose(const std::vector<std::string>& lines, size_t open, int64_t backticks) {
    for (size_t j = open + 1; j < lines.size(); ++j) {
        std::optional<FenceOpener> f = MarkdownScanner::fenceLine(lines[j]);
        // An info string marks an opener, and a shorter run of backticks is content: after an
        // opening run of four, a bare run of three does not close, while four or five do.
        if (f && f->info.empty() && f->backticks >= backticks) return j;
    }
    return lines.size();
}

LintDiagnostic finding(int64_t line, int64_t column, Severity severity, std::string rule,
                       std::string message) {
    return LintDiagnostic{line, column, severity, std::move(rule), std::move(message)};
}

} // namespace lint

namespace Linter {

namespace {

using namespace lint;

// The word boundary keeps <br> from matching as <b>, and closing tags do not match because the
// name must follow the "<" directly. Group 1 is the tag name.
constexpr const char* kHtmlPattern =
    "<(sub|sup|span|b|i|u|em|strong|font|small|mark|code|big|tt|div|p)\\b[^>]*>";
// Group 2 is the colour alone, which gives both the message text and the column.
constexpr const char* kHexPattern = "(fill|stroke|color)\\s*:\\s*(#[0-9a-fA-F]{3,8})\\b";
constexpr const char* kBreakPattern = "<br\\s*/?>";
constexpr size_t kMaxColoursPerLine = 8;
constexpr const char* kSchemePattern = "^[a-zA-Z][a-zA-Z0-9+.\\-]*://";

// The path a link target names, or nothing when it names no local file.
std::optional<std::string> cleanTarget(std::string target) {
    if (target.empty() || target[0] == '#' || target[0] == '"') return std::nullopt;
    // The pattern needs "://", so mailto: and tel: have their own test below. If the pattern gives
    // no regex, this test is skipped and the target goes on as a path.
    if (RegexPtr scheme = RegexCache::regex(kSchemePattern); scheme && scheme->matches(target))
        return std::nullopt;
    if (startsWith(target, "mailto:") || startsWith(target, "tel:")) return std::nullopt;
    // Fragment and query name a place within the file, not the file: "./docs/a.md?x=1#top" becomes
    // "./docs/a.md" here and "docs/a.md" once the leading "./" is gone.
    target = target.substr(0, target.find('#'));
    target = target.substr(0, target.find('?'));
    target = trim(target);
    while (startsWith(target, "./")) target.erase(0, 2);
    // A target that was only a query or "./" has nothing left to look up. Callers rely on a
    // returned path having a first character.
    if (target.empty()) return std::nullopt;
    return target;
}

// Looks for "](" rather than a whole link, so images are checked too. It walks graphemes, which
// makes the index i usable as a column, and offset leads back to bytes for cutting the line.
void brokenFileRefs(std::string_view line, int64_t number, const std::string& baseDir,
                    const FileExists& exists, std::vector<LintDiagnostic>& out) {
    std::vector<std::string_view> chars = graphemes(line);
    size_t n = chars.size();
    for (size_t i = 0; i + 1 < n;) {
        if (chars[i] != "]" || chars[i + 1] != "(") {
            ++i;
            continue;
        }
        size_t start = i + 2;
        if (start >= n) break;
        if (chars[start] == "\"") {
            i += 2;
            continue;
        }
        // The destination as CommonMark reads it: within <…>, or up to a space or the ")" that
        // closes the link, parentheses inside kept when balanced or escaped; a title may follow.
        auto offset = [&](size_t k) {
            return k < n ? static_cast<size_t>(chars[k].data() - line.data()) : line.size();
        };
        // Two forms of the destination are kept: from and to bound the text as written, for the
        // message, while unescaped has its backslashes resolved, for the lookup. "a\)b.md" is
        // looked up as "a)b.md".
        size_t end = start, from = offset(start), to = from;
        std::string unescaped;
        if (chars[start] == "<") {
            from = offset(start + 1);
            for (end = start + 1; end < n && chars[end] != ">"; ++end)
                if (chars[end] == "\\" && end + 1 < n)
                    unescaped += chars[++end];
                else
                    unescaped += chars[end];
            to = offset(end);
        } else {
            int depth = 0;
            for (; end < n && chars[end] != " " && chars[end] != "\t"; ++end) {
                if (chars[end] == "\\" && end + 1 < n) {
                    unescaped += chars[++end];
                    continue;
                }
                if (chars[end] == "(") ++depth;
                // The depth is compared before it drops: in "a(b).md)" the first ")" finds depth 1
                // and is kept, the second finds 0 and ends the destination.
                if (chars[end] == ")" && depth-- == 0) break;
                unescaped += chars[end];
            }
            to = offset(end);
        }
        while (end < n && chars[end] != ")") ++end;
        std::string written = trim(line.substr(from, to - from));
        if (std::optional<std::string> path = cleanTarget(unescaped)) {
            std::filesystem::path url =
                (*path)[0] == '/' ? std::filesystem::path(*path) : std::filesystem::path(baseDir) / *path;
            // The path is normalised so that ".." steps are folded before the test. The column i +
            // 3 is the destination's first character: in "[a](b)" the "]" has index 2 and "b" is
            // column 5.
            if (!exists(url.lexically_normal().string()))
                out.push_back(finding(number, static_cast<int64_t>(i) + 3, Severity::error, "broken-file-ref",
                                      "referenced file not found: " + written));
        }
        // end is at least i + 2, so the scan moves forward even for an empty destination, and an
        // unclosed link ends it.
        i = end;
    }
}

void unsupportedHtml(std::string_view line, int64_t number, std::vector<LintDiagnostic>& out) {
    RegexPtr html = RegexCache::regex(kHtmlPattern, true);
    if (!html) return;
    // One finding per tag a line holds, at its first use: a line repeating a tag says it once.
    std::set<std::string> seen;
    for (const RegexMatch& m : html->searchAll(line)) {
        // Lowercased so that <B> and <b> count as one tag.
        std::string tag = lowercased(m.str(line, 1));
        if (!seen.insert(tag).second) continue;
        out.push_back(finding(number, utf16Column(line, m.begin()), Severity::warning, "unsupported-html",
                              "<" + tag +
                                  "> renders literally in labels — use <br> for a line break, or a `desc:` "
                                  "directive for a subtitle"));
    }
}

void phantomEdge(std::string_view line, int64_t number, std::vector<LintDiagnostic>& out) {
    // Only the first such arrow of a line is reported.
    size_t at = line.find("<==>");
    if (at == std::string_view::npos) return;
    out.push_back(finding(number, characterColumn(line, at), Severity::warning, "phantom-edge",
                          "`<==>` isn't a recognized edge (it leaks a stray node) — use `<-->` for a "
                          "bidirectional edge or `==>` for a thick one"));
}

void preferDesc(std::string_view line, int64_t number, std::vector<LintDiagnostic>& out) {
    RegexPtr br = RegexCache::regex(kBreakPattern, true);
    if (!br) return;
    // search instead of searchAll: one hint per line is enough, however many breaks it holds.
    if (auto m = br->search(line))
        out.push_back(finding(number, characterColumn(line, m->begin()), Severity::info, "prefer-desc",
                              "<br> works, but a `desc:` directive is usually the cleaner way to add a "
                              "subtitle under a node's label"));
}

void preferThemeColor(std::string_view line, int64_t number, std::vector<LintDiagnostic>& out) {
    RegexPtr hex = RegexCache::regex(kHexPattern, true);
    if (!hex) return;
    // One finding per colour a line holds, at its first use; a line of many colours names the
    // first few.
    std::set<std::string> seen;
    for (const RegexMatch& m : hex->searchAll(line)) {
        std::string value(m.str(line, 2));
        // Tested before the insert, so after eight different colours the next match ends the
        // line's scan, even if it repeats one of them.
        if (seen.size() == kMaxColoursPerLine) break;
        // The key is lowercased while the message keeps the author's spelling: #FFF followed by
        // #fff gives one finding that says #FFF.
        if (!seen.insert(lowercased(value)).second) continue;
        out.push_back(
            finding(number, utf16Column(line, m.begin(2)), Severity::info, "prefer-theme-color",
                    "raw hex " + value +
                        " — prefer a standard color name (blue, indigo, green, …) or a tarlo.config "
                        "token so the diagram stays on-theme"));
    }
}

// Lines cut at line feeds; a carriage return before the feed is dropped so CRLF documents lint
// exactly like LF ones, and a leading byte-order mark is dropped as the scanner drops it.
std::vector<std::string> lintLines(std::string_view text) {
    // Left in place, the mark would count as a character and shift the columns of the first line.
    if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
    std::vector<std::string> lines;
    for (std::string_view line : splitLines(text)) lines.emplace_back(line);
    return lines;
}

} // namespace

bool fileExists(const std::string& path) {
    std::error_code ec;
    // The error_code overload reports a failed lookup as false instead of throwing out of the lint
    // run. A folder counts as existing.
    return std::filesystem::exists(path, ec);
}

std::vector<LintDiagnostic> lint(std::string_view text, const std::optional<std::string>& baseDir,
                                 const FileExists& exists) {
    std::vector<std::string> lines = lintLines(text);
    std::vector<LintDiagnostic> out;
    bool inDiagram = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        int64_t number = static_cast<int64_t>(i) + 1;
        std::string trimmed = trim(line);
        // Fence lines switch the state and are not checked themselves.
        if (startsWith(trimmed, "```")) {
            if (inDiagram) {
                inDiagram = false;
            } else {
                // Only these info prefixes turn the diagram rules on, in any letter case. For a
                // plain code block both its opening line and its bare closing line leave the state
                // off.
                std::string info = lowercased(trim(std::string_view(trimmed).substr(3)));
                inDiagram = startsWith(info, "mermaid") || startsWith(info, "tarlo") ||
                            startsWith(info, "architecture");
            }
            continue;
        }
        // Links are checked on every line that is not a fence line, inside diagrams or not; the
        // four rules below apply only inside one.
        if (baseDir) brokenFileRefs(line, number, *baseDir, exists, out);
        if (!inDiagram) continue;
        unsupportedHtml(line, number, out);
        phantomEdge(line, number, out);
        preferDesc(line, number, out);
        preferThemeColor(line, number, out);
    }
    std::vector<LintDiagnostic> fences = fenceDiagnostics(lines);
    std::vector<LintDiagnostic> blocks = blockDiagnostics(lines);
    out.insert(out.end(), fences.begin(), fences.end());
    out.insert(out.end(), blocks.begin(), blocks.end());
    // Stability matters when two findings share line and column: they stay in the order they were
    // added, line rules first, then fences, then blocks.
    std::stable_sort(out.begin(), out.end(), [](const LintDiagnostic& a, const LintDiagnostic& b) {
        return a.line != b.line ? a.line < b.line : a.column < b.column;
    });
    return out;
}

} // namespace Linter

} // namespace tarlo
