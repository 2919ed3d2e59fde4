/*
 * Splits code into coloured byte ranges by running GNU source-highlight line by line, with
 * formatters that record offsets instead of writing output. highlightCode reduces the fence's info
 * to a language name, fetches that language's cached state from the single Library and points the
 * shared Cursor at its own result vector. The library then hands pieces of text to a
 * SpanFormatter, which appends or extends a span and moves the cursor on. The cursor has to be set
 * before highlighting starts and detached before the vector is returned.
 */
#include "engine/export/CodeHighlight.h"

#include "engine/model/DrawingTable.h"
#include "engine/text/Text.h"

#include <srchilite/formatter.h>
#include <srchilite/formattermanager.h>
#include <srchilite/formatterparams.h>
#include <srchilite/langdefmanager.h>
#include <srchilite/langmap.h>
#include <srchilite/regexrulefactory.h>
#include <srchilite/settings.h>
#include <srchilite/sourcehighlighter.h>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace tarlo {

namespace {

// The library's elements and the tokens they colour; any other element is plain text.
constexpr std::pair<std::string_view, CodeToken> kElements[] = {
    {"keyword", CodeToken::keyword},    {"type", CodeToken::type},
    {"classname", CodeToken::type},     {"usertype", CodeToken::type},
    {"string", CodeToken::string},      {"regexp", CodeToken::string},
    {"specialchar", CodeToken::string}, {"comment", CodeToken::comment},
    {"todo", CodeToken::comment},       {"number", CodeToken::number},
    {"function", CodeToken::function},  {"preproc", CodeToken::preprocessor},
    {"variable", CodeToken::variable},  {"attribute", CodeToken::variable},
    {"key", CodeToken::variable},       {"keyquote", CodeToken::variable},
    {"valquote", CodeToken::string},
};

// Every piece of a line reaches one of these in order, so the offset of each is the sum of
// those before it.
struct Cursor {
    size_t at = 0;
    // Points at the running highlightCode call's local vector, and is null between calls.
    std::vector<CodeSpan>* spans = nullptr;
};

// The token is fixed per instance; an instance without one only moves the cursor.
class SpanFormatter : public srchilite::Formatter {
  public:
    SpanFormatter(Cursor& cursor, std::optional<CodeToken> token) : cursor_(cursor), token_(token) {}
    void format(const std::string& s, const srchilite::FormatterParams*) override {
        if (token_ && !s.empty()) {
            std::vector<CodeSpan>& spans = *cursor_.spans;
            // Touching pieces of the same token become one span: keyword pieces at 4 to 6 and 6 to
            // 9 give 4 to 9.
            if (!spans.empty() && spans.back().end == cursor_.at && spans.back().token == *token_)
                spans.back().end += s.size();
            else
                spans.push_back({cursor_.at, cursor_.at + s.size(), *token_});
        }
        // Plain text counts as well; skipping it would shift the later spans of the line to the
        // left.
        cursor_.at += s.size();
    }

  private:
    // A reference, so a new Cursor assigned in highlightCode reaches formatters built long before.
    Cursor& cursor_;
    std::optional<CodeToken> token_;
};

// The library's definitions, read once per language and kept; the library is not made for use
// from several threads at once, so every use holds the lock.
struct Library {
    std::mutex lock;
    // Declared before definitions, which takes its address.
    srchilite::RegexRuleFactory rules;
    srchilite::LangDefManager definitions{&rules};
    std::string dataDir;
    std::unique_ptr<srchilite::LangMap> names;
    std::map<std::string, srchilite::HighlightStatePtr, std::less<>> states;
    // Declared before formatters, whose SpanFormatters refer to it, so it is destroyed after that
    // manager.
    Cursor cursor;
    std::unique_ptr<srchilite::FormatterManager> formatters;

    Library() {
        dataDir = srchilite::Settings::retrieveDataDir();
        names = std::make_unique<srchilite::LangMap>(dataDir, "lang.map");
        // The default formatter, for elements outside kElements; it has no token but keeps the
        // offsets right.
        formatters = std::make_unique<srchilite::FormatterManager>(
            srchilite::FormatterPtr(new SpanFormatter(cursor, std::nullopt)));
        for (auto [element, token] : kElements)
            formatters->addFormatter(std::string(element),
                                     srchilite::FormatterPtr(new SpanFormatter(cursor, token)));
    }

    // The language's definitions, or null for one the library does not know.
    srchilite::HighlightStatePtr state(const std::string& language) {
        if (auto it = states.find(language); it != states.end()) return it->second;
        srchilite::HighlightStatePtr made;
        try {
            std::string file = names->getMappedFileName(language);
            if (!file.empty()) made = definitions.getHighlightState(dataDir, file);
        } catch (...) {
            made.reset(); // a missing or unreadable definition leaves the code plain
        }
        // A null result is stored too, so an unknown or unreadable language is tried once and
        // stays plain until the process ends.
        states.emplace(language, made);
        return made;
    }
};

Library& library() {
    static Library made;
    return made;
}

// The fence's first word, lower-cased, limited to the characters language names use.
std::string languageName(std::string_view info) {
    // "Cpp title=x" gives "cpp", while "a.b" is refused whole rather than cut to "a".
    std::string name;
    for (char c : lowercased(info)) {
        if (c == ' ' || c == '\t' || c == '{' || c == ',') break;
        bool ok =
            (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '#' || c == '-' || c == '_';
        if (!ok) return {};
        name += c;
    }
    return name.size() <= 32 ? name : std::string();
}

} // namespace

std::vector<CodeSpan> highlightCode(std::string_view code, std::string_view language) {
    std::vector<CodeSpan> spans;
    std::string name = languageName(language);
    if (name.empty() || code.empty() || code.size() > kMaxHighlightedBytes) return spans;
    try {
        Library& lib = library();
        std::lock_guard hold(lib.lock);
        srchilite::HighlightStatePtr state = lib.state(name);
        if (!state) return spans;
        // One highlighter reads the whole block, so a comment left open on one line carries on
        // into the next.
        srchilite::SourceHighlighter highlighter(state);
        highlighter.setFormatterManager(lib.formatters.get());
        highlighter.setOptimize(true);
        srchilite::FormatterParams params;
        highlighter.setFormatterParams(&params);
        lib.cursor = Cursor{0, &spans};
        size_t from = 0;
        // With <=, code ending in a newline still gets its empty last line; from then becomes size
        // + 1 and the loop ends.
        while (from <= code.size()) {
            size_t end = code.find('\n', from);
            if (end == std::string_view::npos) end = code.size();
            // Newlines are not passed to the library, so the cursor is set afresh: for "ab",
            // newline, "cd" the first line leaves it at 2, but the second starts at 3. That gap
            // also keeps spans from merging across lines.
            lib.cursor.at = from;
            highlighter.highlightParagraph(std::string(code.substr(from, end - from)));
            from = end + 1;
        }
        // The formatters outlive this call, so they must not keep a pointer to its local vector.
        lib.cursor = Cursor{};
    } catch (...) {
        library().cursor = Cursor{};
        spans.clear(); // the library's trouble leaves the code plain, never the page unmade
    }
    return spans;
}

std::array<int, 6> codeTokenColours(CodeToken token) {
    switch (token) {
    case CodeToken::keyword: return drawing::codeKeyword;
    case CodeToken::type: return drawing::codeType;
    case CodeToken::string: return drawing::codeString;
    case CodeToken::comment: return drawing::codeComment;
    case CodeToken::number: return drawing::codeNumber;
    case CodeToken::function: return drawing::codeFunction;
    case CodeToken::preprocessor: return drawing::codePreprocessor;
    case CodeToken::variable: return drawing::codeVariable;
    }
    // Reached only by a value outside the enumerators, which gets the keyword's colours.
    return drawing::codeKeyword;
}

std::string_view codeTokenName(CodeToken token) {
    switch (token) {
    case CodeToken::keyword: return "keyword";
    case CodeToken::type: return "type";
    case CodeToken::string: return "string";
    case CodeToken::comment: return "comment";
    case CodeToken::number: return "number";
    case CodeToken::function: return "function";
    case CodeToken::preprocessor: return "preprocessor";
    case CodeToken::variable: return "variable";
    }
    // The same fallback as in codeTokenColours, so name and colours still match.
    return "keyword";
}

} // namespace tarlo
