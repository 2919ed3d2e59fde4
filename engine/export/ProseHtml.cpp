#include "engine/export/ProseHtml.h"
#include "engine/export/CodeHighlight.h"
#include "engine/export/PageReferences.h"
#include "engine/export/ProseWalk.h"

#include "engine/text/Text.h"

#include <cmark-gfm-extension_api.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace tarlo {

namespace {

struct Attribute {
    std::string name;
    std::string value; // entities decoded
    bool hasValue = false;
};

struct Tag {
    std::string name;
    std::vector<Attribute> attributes;
    bool end = false;
    bool selfClosing = false;
    size_t length = 0;
};

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}
bool isAlpha(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
bool isAlnum(char c) {
    return isAlpha(c) || isDigit(c);
}
bool isNameStart(char c) {
    return isAlpha(c) || c == '_' || c == ':';
}
bool isNameChar(char c) {
    return isAlnum(c) || c == '_' || c == '.' || c == ':' || c == '-';
}

bool isNamedReference(std::string_view v, size_t amp) {
    size_t p = amp + 1;
    if (p >= v.size() || !isAlpha(v[p])) return false;
    while (p < v.size() && isAlnum(v[p])) ++p;
    return p < v.size() && v[p] == ';';
}

// An attribute's value with the references a browser decodes that can matter to an address's
// scheme: every numeric one (with or without its semicolon) and the named ones for its
// punctuation and white space. Other named references stand for letters and signs no scheme can
// hold; they stay as written.
std::string decodeValue(std::string_view v) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 8> kNamed{{{"amp", "&"},
                                                                                          {"lt", "<"},
                                                                                          {"gt", ">"},
                                                                                          {"quot", "\""},
                                                                                          {"apos", "'"},
                                                                                          {"colon", ":"},
                                                                                          {"Tab", "\t"},
                                                                                          {"NewLine", "\n"}}};
    std::string out;
    for (size_t i = 0; i < v.size();) {
        if (v[i] != '&') {
            out += v[i++];
            continue;
        }
        if (i + 1 < v.size() && v[i + 1] == '#') {
            bool hex = i + 2 < v.size() && (v[i + 2] == 'x' || v[i + 2] == 'X');
            size_t p = i + (hex ? 3 : 2), digits = p;
            char32_t code = 0;
            for (; p < v.size(); ++p) {
                char c = static_cast<char>(v[p] | 0x20);
                int d = isDigit(v[p]) ? v[p] - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
                if (d < 0) break;
                code = std::min<char32_t>(code * (hex ? 16 : 10) + static_cast<char32_t>(d), 0x110000);
            }
            if (p > digits) {
                bool valid = code != 0 && code <= 0x10FFFF && (code < 0xD800 || code >= 0xE000);
                out += toUtf8(valid ? code : U'\uFFFD');
                i = p < v.size() && v[p] == ';' ? p + 1 : p;
                continue;
            }
        } else if (isNamedReference(v, i)) {
            size_t semi = v.find(';', i);
            std::string_view name = v.substr(i + 1, semi - i - 1);
            auto known =
                std::find_if(kNamed.begin(), kNamed.end(), [&](const auto& n) { return n.first == name; });
            if (known != kNamed.end()) {
                out += known->second;
                i = semi + 1;
                continue;
            }
        }
        out += v[i++];
    }
    return out;
}

// HTML's tag syntax at s[i] == '<': "<name attributes>", "<name/>" or "</name>".
std::optional<Tag> readTag(std::string_view s, size_t i) {
    Tag tag;
    size_t p = i + 1;
    if (p < s.size() && s[p] == '/') {
        tag.end = true;
        ++p;
    }
    if (p >= s.size() || !isAlpha(s[p])) return std::nullopt;
    size_t nameBegin = p;
    while (p < s.size() && (isAlnum(s[p]) || s[p] == '-')) ++p;
    tag.name = lowercased(s.substr(nameBegin, p - nameBegin));
    for (;;) {
        size_t gap = p;
        while (p < s.size() && isSpace(s[p])) ++p;
        if (p >= s.size()) return std::nullopt;
        if (s[p] == '>' || (s[p] == '/' && !tag.end && p + 1 < s.size() && s[p + 1] == '>')) {
            tag.selfClosing = s[p] == '/';
            tag.length = p + (tag.selfClosing ? 2 : 1) - i;
            return tag;
        }
        if (tag.end || gap == p || !isNameStart(s[p])) return std::nullopt;
        size_t attrBegin = p;
        while (p < s.size() && isNameChar(s[p])) ++p;
        Attribute attribute{lowercased(s.substr(attrBegin, p - attrBegin)), {}, false};
        size_t q = p;
        while (q < s.size() && isSpace(s[q])) ++q;
        if (q < s.size() && s[q] == '=') {
            ++q;
            while (q < s.size() && isSpace(s[q])) ++q;
            if (q >= s.size()) return std::nullopt;
            size_t valueBegin = q, valueEnd = 0;
            if (s[q] == '"' || s[q] == '\'') {
                valueEnd = s.find(s[q], q + 1);
                if (valueEnd == std::string_view::npos) return std::nullopt;
                ++valueBegin;
                p = valueEnd + 1;
            } else {
                while (q < s.size() && !isSpace(s[q]) &&
                       std::string_view("\"'=<>`").find(s[q]) == std::string_view::npos)
                    ++q;
                if (q == valueBegin) return std::nullopt;
                valueEnd = p = q;
            }
            attribute.value = decodeValue(s.substr(valueBegin, valueEnd - valueBegin));
            attribute.hasValue = true;
        }
        tag.attributes.push_back(std::move(attribute));
    }
}

// The tags kept and the attributes each keeps besides the common ones.
struct AllowedTag {
    std::string_view name;
    std::string_view attributes; // space-separated
};

constexpr std::array kAllowedTags = std::to_array<AllowedTag>({
    {"a", "href"},
    {"abbr", ""},
    {"b", ""},
    {"blockquote", ""},
    {"br", ""},
    {"caption", ""},
    {"code", "class"},
    {"dd", ""},
    {"del", ""},
    {"details", "open"},
    {"div", ""},
    {"dl", ""},
    {"dt", ""},
    {"em", ""},
    {"h1", ""},
    {"h2", ""},
    {"h3", ""},
    {"h4", ""},
    {"h5", ""},
    {"h6", ""},
    {"hr", ""},
    {"i", ""},
    {"img", "src alt width height"},
    {"input", "type checked disabled"},
    {"ins", ""},
    {"kbd", ""},
    {"li", "value"},
    {"mark", ""},
    {"ol", "start type reversed"},
    {"p", ""},
    {"pre", ""},
    {"q", ""},
    {"rp", ""},
    {"rt", ""},
    {"ruby", ""},
    {"s", ""},
    {"samp", ""},
    {"section", ""},
    {"small", ""},
    {"span", ""},
    {"strike", ""},
    {"strong", ""},
    {"sub", ""},
    {"summary", ""},
    {"sup", ""},
    {"table", ""},
    {"tbody", ""},
    {"td", "colspan rowspan valign"},
    {"tfoot", ""},
    {"th", "colspan rowspan valign"},
    {"thead", ""},
    {"tr", ""},
    {"tt", ""},
    {"u", ""},
    {"ul", ""},
    {"var", ""},
});

constexpr std::string_view kCommonAttributes = "title lang dir align id class";

bool listed(std::string_view words, std::string_view word) {
    for (std::string_view w : split(words, ' '))
        if (w == word) return true;
    return false;
}

// The classes prose may carry: those of footnotes, alerts and a picture left out of the page, and
// a code block's language.
constexpr std::string_view kProseClasses = "footnotes footnote-ref footnote-backref markdown-alert "
                                           "markdown-alert-title markdown-alert-note markdown-alert-tip "
                                           "markdown-alert-important markdown-alert-warning "
                                           "markdown-alert-caution tarlo-image-missing tok-keyword tok-type "
                                           "tok-string tok-comment tok-number tok-function "
                                           "tok-preprocessor tok-variable";

// What a prose element's id becomes: one of the prose's own, which no name of the page can take.
constexpr std::string_view kIdPrefix = "user-content-";

bool isProseClass(const std::string& tagName, std::string_view value) {
    if (tagName == "code") return value.starts_with("language-");
    bool any = false;
    for (std::string_view word : split(value, ' ')) {
        if (word.empty()) continue;
        if (!listed(kProseClasses, word)) return false;
        any = true;
    }
    return any;
}

// A picture embedded in the page: the only data address an image keeps.
bool isEmbeddedPicture(std::string_view value) {
    for (std::string_view type : {"png", "jpeg", "gif", "webp", "svg+xml"})
        if (value.starts_with("data:image/" + std::string(type) + ";base64,")) return true;
    return false;
}

const AllowedTag* allowedTag(std::string_view name) {
    auto it = std::lower_bound(kAllowedTags.begin(), kAllowedTags.end(), name,
                               [](const AllowedTag& t, std::string_view n) { return t.name < n; });
    return it != kAllowedTags.end() && it->name == name ? &*it : nullptr;
}

// An address a link or image may keep: http(s) and mailto (links only), or one without a scheme
// (the document's own places and the repository's files, which the page resolves).
bool isSafeAddress(std::string_view value, bool image) {
    std::string url;
    for (char c : value)
        if (c != '\t' && c != '\n' && c != '\r') url += c;
    std::string_view u = url;
    while (!u.empty() && static_cast<unsigned char>(u.front()) <= 0x20) u.remove_prefix(1);
    // A scheme is a letter, then letters, digits, "+", "-" or "."; without one the address is
    // relative.
    size_t schemeEnd = 0;
    while (schemeEnd < u.size() &&
           (isAlnum(u[schemeEnd]) ||
            (schemeEnd > 0 && std::string_view("+-.").find(u[schemeEnd]) != std::string_view::npos)))
        ++schemeEnd;
    if (schemeEnd == 0 || !isAlpha(u[0]) || schemeEnd == u.size() || u[schemeEnd] != ':') return true;
    std::string scheme = lowercased(u.substr(0, schemeEnd));
    return scheme == "http" || scheme == "https" || (!image && scheme == "mailto");
}

bool keepAttribute(const Tag& tag, const AllowedTag& allowed, const Attribute& a) {
    if (!listed(allowed.attributes, a.name) && !listed(kCommonAttributes, a.name)) return false;
    if (a.name == "src" && tag.name == "img" && isEmbeddedPicture(a.value)) return true;
    if (a.name == "href" || a.name == "src") return isSafeAddress(a.value, a.name == "src");
    if (a.name == "class") return isProseClass(tag.name, a.value);
    if (a.name == "id") return !a.value.empty() && a.value.find_first_of(" \t\n\r\f") == std::string::npos;
    return true;
}

// Named references left undecoded stay references.
void appendAttributeValue(std::string& out, std::string_view v) {
    for (size_t i = 0; i < v.size(); ++i) {
        char c = v[i];
        switch (c) {
        case '&': out += isNamedReference(v, i) ? "&" : "&amp;"; break;
        case '"': out += "&quot;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
}

// The tag as kept; empty when only its text is kept.
std::string keptTag(const Tag& tag, PageReferences* page) {
    const AllowedTag* allowed = allowedTag(tag.name);
    if (!allowed) return std::string();
    if (tag.end) return "</" + tag.name + ">";
    if (tag.name == "input") {
        // Only the task list's box, which nobody can tick.
        auto type = std::find_if(tag.attributes.begin(), tag.attributes.end(),
                                 [](const Attribute& a) { return a.name == "type"; });
        if (type == tag.attributes.end() || lowercased(type->value) != "checkbox") return std::string();
    }
    std::string out = "<" + tag.name;
    for (const Attribute& a : tag.attributes) {
        if (!keepAttribute(tag, *allowed, a) || (tag.name == "input" && a.name == "disabled")) continue;
        out += ' ';
        out += a.name;
        if (!a.hasValue) continue;
        out += "=\"";
        if (a.name == "id" && !a.value.starts_with(kIdPrefix)) out += kIdPrefix;
        // A picture of the repository written as HTML travels in the page as well, and a link
        // reaches what it names from where the page is.
        std::optional<std::string> embedded;
        if (page && tag.name == "img" && a.name == "src" && !isEmbeddedPicture(a.value))
            embedded = page->picture(a.value).dataUrl;
        else if (page && tag.name == "a" && a.name == "href")
            embedded = page->linkHref(a.value);
        appendAttributeValue(out, embedded ? *embedded : a.value);
        out += '"';
    }
    if (tag.name == "input") out += " disabled=\"\"";
    out += tag.selfClosing ? " />" : ">";
    return out;
}

// Where markup the page hides ends (a comment, a processing instruction, a declaration or
// character data, none of which a browser shows), or nothing when none starts at i.
std::optional<size_t> hiddenEnd(std::string_view html, size_t i) {
    std::string_view rest = html.substr(i);
    std::string_view close = rest.starts_with("<!--")                                ? "-->"
                             : rest.starts_with("<![CDATA[")                         ? "]]>"
                             : rest.starts_with("<?")                                ? "?>"
                             : rest.size() > 2 && rest[1] == '!' && isAlpha(rest[2]) ? ">"
                                                                                     : "";
    if (close.empty()) return std::nullopt;
    size_t end = html.find(close, i + 2);
    if (end == std::string_view::npos) return std::nullopt;
    return end + close.size();
}

} // namespace

std::string safeProseHtml(std::string_view html, PageReferences* page) {
    std::string out;
    out.reserve(html.size());
    for (size_t i = 0; i < html.size();) {
        size_t lt = html.find('<', i);
        out.append(html.substr(i, lt - i));
        if (lt == std::string_view::npos) break;
        i = lt;
        if (auto end = hiddenEnd(html, i)) {
            i = *end;
        } else if (auto tag = readTag(html, i)) {
            // A tag not kept goes; its content stays, as text and kept tags.
            out += keptTag(*tag, page);
            i += tag->length;
        } else {
            out += "&lt;";
            ++i;
        }
    }
    return out;
}

std::string htmlText(std::string_view html) {
    static constexpr std::string_view kBreaking = " br p div details summary li tr table thead tbody tfoot "
                                                  "caption dt dd blockquote pre hr h1 h2 h3 h4 h5 h6 ul "
                                                  "ol dl ";
    // The text with a line feed for each break; the HTML's own line feeds are white space.
    std::string raw;
    for (size_t i = 0; i < html.size();) {
        size_t lt = html.find('<', i);
        std::string piece = decodeValue(html.substr(i, lt == std::string_view::npos ? lt : lt - i));
        std::replace(piece.begin(), piece.end(), '\n', ' ');
        raw += piece;
        if (lt == std::string_view::npos) break;
        i = lt;
        if (auto end = hiddenEnd(html, i)) {
            i = *end;
        } else if (auto tag = readTag(html, i)) {
            if (kBreaking.find(" " + tag->name + " ") != std::string_view::npos) raw += '\n';
            if (tag->name == "td" || tag->name == "th") raw += ' ';
            i += tag->length;
        } else {
            raw += '<';
            ++i;
        }
    }
    // Runs of white space read as one space; lines left empty go.
    std::string text;
    for (std::string_view line : split(raw, '\n')) {
        std::string words;
        for (std::string_view word : split(line, ' '))
            if (std::string w = trim(word); !w.empty()) words += (words.empty() ? "" : " ") + w;
        if (!words.empty()) text += (text.empty() ? "" : "\n") + words;
    }
    return text;
}

bool isLineBreakTag(std::string_view html) {
    std::optional<Tag> tag = html.starts_with('<') ? readTag(html, 0) : std::nullopt;
    return tag && !tag->end && tag->name == "br" && tag->length == html.size();
}

namespace {

struct AlertKind {
    std::string_view marker;
    std::string_view name;
    std::string_view title;
};

constexpr std::array<AlertKind, 5> kAlertKinds{{{"[!NOTE]", "note", "Note"},
                                                {"[!TIP]", "tip", "Tip"},
                                                {"[!IMPORTANT]", "important", "Important"},
                                                {"[!WARNING]", "warning", "Warning"},
                                                {"[!CAUTION]", "caution", "Caution"}}};

// The alert a block quote opens with: its first line only the kind's marker. The marker's nodes
// and the line's end are taken out of the quote.
const AlertKind* takeAlertMarker(cmark_node* quote) {
    cmark_node* paragraph = cmark_node_first_child(quote);
    if (!paragraph || cmark_node_get_type(paragraph) != CMARK_NODE_PARAGRAPH) return nullptr;
    std::string line;
    std::vector<cmark_node*> marker;
    cmark_node* node = cmark_node_first_child(paragraph);
    for (; node && cmark_node_get_type(node) == CMARK_NODE_TEXT; node = cmark_node_next(node)) {
        line += cmark_node_get_literal(node);
        marker.push_back(node);
    }
    cmark_node_type after = node ? cmark_node_get_type(node) : CMARK_NODE_NONE;
    if (node && after != CMARK_NODE_SOFTBREAK && after != CMARK_NODE_LINEBREAK) return nullptr;
    std::string upper = uppercased(trim(line));
    auto kind = std::find_if(kAlertKinds.begin(), kAlertKinds.end(),
                             [&](const AlertKind& k) { return k.marker == upper; });
    if (kind == kAlertKinds.end()) return nullptr;
    if (node) marker.push_back(node);
    for (cmark_node* n : marker) cmark_node_free(n);
    if (!cmark_node_first_child(paragraph)) cmark_node_free(paragraph);
    return &*kind;
}

// A node that renders as the given markup around its children, in place of node.
void replaceWithMarkup(cmark_node* node, cmark_node_type type, const std::string& enter,
                       const std::string& exit) {
    cmark_node* custom = cmark_node_new(type);
    cmark_node_set_on_enter(custom, enter.c_str());
    cmark_node_set_on_exit(custom, exit.c_str());
    while (cmark_node* child = cmark_node_first_child(node)) cmark_node_append_child(custom, child);
    cmark_node_replace(node, custom);
    cmark_node_free(node);
}

constexpr std::string_view kAnchorOpen = "\x02", kAnchorClose = "\x03";

// "<hN>" followed by an anchor between its marks becomes "<hN id=...>".
std::string anchoredHeadings(std::string html) {
    std::string out;
    out.reserve(html.size());
    size_t from = 0;
    for (size_t at; (at = html.find(kAnchorOpen, from)) != std::string::npos;) {
        size_t close = html.find(kAnchorClose, at);
        bool heading = close != std::string::npos && at >= 4 && html[at - 4] == '<' && html[at - 3] == 'h' &&
                       html[at - 2] >= '1' && html[at - 2] <= '6' && html[at - 1] == '>';
        if (!heading) {
            out.append(html, from, at + 1 - from);
            from = at + 1;
            continue;
        }
        out.append(html, from, at - 1 - from);
        out += " id=\"user-content-";
        out.append(html, at + 1, close - at - 1);
        out += "\">";
        from = close + 1;
    }
    out.append(html, from);
    return out;
}

// A fenced code block of a language the highlighter knows, written as the parser writes it with
// each token in a span of its class; nothing for any other.
std::optional<std::string> colouredCodeBlock(cmark_node* block) {
    const char* info = cmark_node_get_fence_info(block);
    const char* literal = cmark_node_get_literal(block);
    if (!info || !*info || !literal) return std::nullopt;
    std::string_view code = literal;
    std::vector<CodeSpan> spans = highlightCode(code, info);
    if (spans.empty()) return std::nullopt;
    std::string_view language = info;
    language = language.substr(0, language.find_first_of(" \t\n"));
    std::string out = "<pre><code class=\"language-" + escapeMarkup(language) + "\">";
    size_t at = 0;
    for (const CodeSpan& span : spans) {
        out += escapeMarkup(code.substr(at, span.begin - at));
        out += "<span class=\"tok-";
        out += codeTokenName(span.token);
        out += "\">";
        out += escapeMarkup(code.substr(span.begin, span.end - span.begin));
        out += "</span>";
        at = span.end;
    }
    out += escapeMarkup(code.substr(at));
    out += "</code></pre>";
    return out;
}

// What the page makes of the parsed prose before it is written out: heading anchors, alerts,
// coloured code and pictures embedded or left out with a note. Links, and pictures written as
// HTML, the filter writes as the page reaches them.
void prepareForPage(cmark_node* root, HeadingSlugs& slugs, PageReferences* page) {
    std::vector<cmark_node*> headings, quotes, images, code;
    cmark_iter* iter = cmark_iter_new(root);
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        if (ev != CMARK_EVENT_ENTER) continue;
        cmark_node* node = cmark_iter_get_node(iter);
        switch (cmark_node_get_type(node)) {
        case CMARK_NODE_HEADING: headings.push_back(node); break;
        case CMARK_NODE_BLOCK_QUOTE: quotes.push_back(node); break;
        case CMARK_NODE_IMAGE: images.push_back(node); break;
        case CMARK_NODE_CODE_BLOCK: code.push_back(node); break;
        default: break;
        }
    }
    cmark_iter_free(iter);
    if (page) {
        for (cmark_node* image : images) {
            const char* url = cmark_node_get_url(image);
            PageReferences::Picture picture = page->picture(url ? url : "");
            if (picture.dataUrl) {
                cmark_node_set_url(image, picture.dataUrl->c_str());
            } else if (picture.note) {
                // A picture left out: its alternative text in the frame, and why.
                std::string alt = headingPlainText(image);
                std::string frame = "<span class=\"tarlo-image-missing\">" + escapeMarkup(alt) +
                                    (alt.empty() ? "" : " ") + "(" + escapeMarkup(*picture.note) + ")</span>";
                while (cmark_node* child = cmark_node_first_child(image)) cmark_node_free(child);
                replaceWithMarkup(image, CMARK_NODE_CUSTOM_INLINE, frame, "");
            }
        }
    }
    // The anchor rides at the heading's start, between two control characters a slug never
    // holds; anchoredHeadings moves it into the heading's tag.
    for (cmark_node* heading : headings) {
        cmark_node* anchor = cmark_node_new(CMARK_NODE_CUSTOM_INLINE);
        std::string mark =
            std::string(kAnchorOpen) + slugs.next(headingPlainText(heading)) + std::string(kAnchorClose);
        cmark_node_set_on_enter(anchor, mark.c_str());
        cmark_node_set_on_exit(anchor, "");
        cmark_node_prepend_child(heading, anchor);
    }
    for (cmark_node* block : code)
        if (std::optional<std::string> coloured = colouredCodeBlock(block))
            replaceWithMarkup(block, CMARK_NODE_CUSTOM_BLOCK, *coloured, "");
    for (cmark_node* quote : quotes)
        if (const AlertKind* kind = takeAlertMarker(quote))
            replaceWithMarkup(quote, CMARK_NODE_CUSTOM_BLOCK,
                              "<div class=\"markdown-alert markdown-alert-" + std::string(kind->name) +
                                  "\">\n<p class=\"markdown-alert-title\">" + std::string(kind->title) +
                                  "</p>",
                              "</div>");
}

} // namespace

std::string proseHtml(std::string_view markdown, PageReferences* page) {
    using Parser = std::unique_ptr<cmark_parser, decltype(&cmark_parser_free)>;
    using Node = std::unique_ptr<cmark_node, decltype(&cmark_node_free)>;
    // Raw HTML goes through to the filter below, which decides what of it stays.
    constexpr int kOptions = CMARK_OPT_UNSAFE | CMARK_OPT_VALIDATE_UTF8 | CMARK_OPT_FOOTNOTES;
    Parser parser(cmark_parser_new(kOptions), &cmark_parser_free);
    if (!parser) return escapeMarkup(markdown);
    attachProseExtensions(parser.get());
    cmark_parser_feed(parser.get(), markdown.data(), markdown.size());
    Node root(cmark_parser_finish(parser.get()), &cmark_node_free);
    if (!root) return escapeMarkup(markdown);
    HeadingSlugs ownSlugs;
    prepareForPage(root.get(), page ? page->slugs() : ownSlugs, page);
    std::unique_ptr<char, decltype(&std::free)> rendered(
        cmark_render_html(root.get(), kOptions, cmark_parser_get_syntax_extensions(parser.get())),
        &std::free);
    return rendered ? safeProseHtml(anchoredHeadings(rendered.get()), page) : escapeMarkup(markdown);
}

} // namespace tarlo
