/*
 * Turns headings into anchor names and resolves anchors back to headings. headingSlug makes the
 * bare slug, HeadingSlugs::next adds a number when that slug is taken, and headingForAnchor
 * replays next over the headings until one matches. Because a number depends on what came before,
 * next must see a document's headings in order, on one object for each document.
 */
#include "engine/export/HeadingSlugs.h"

#include "engine/text/Text.h"

#include <cmark-gfm.h>

namespace tarlo {

namespace {

// Punctuation outside ASCII that an anchor leaves out: general and CJK punctuation, and the
// quotation marks and dashes people type in headings.
bool isDroppedPunctuation(char32_t c) {
    return (c >= 0x2000 && c <= 0x206F) || (c >= 0x3000 && c <= 0x303F) || (c >= 0xFF01 && c <= 0xFF0F) ||
           c == 0x00A1 || c == 0x00A7 || c == 0x00AB || c == 0x00B6 || c == 0x00B7 || c == 0x00BB ||
           c == 0x00BF || c == 0x00D7 || c == 0x00F7;
}

} // namespace

std::string headingSlug(std::string_view text) {
    std::u32string out;
    for (char32_t c : toUtf32(lowercased(text))) {
        // Each space gives its own hyphen, even beside dropped characters: "A & B" becomes "a--b".
        if (c == ' ') {
            out += U'-';
        } else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_') {
            out += c;
        } else if (c >= 0x80 && !isDroppedPunctuation(c) && !isTrimSpace(c)) {
            out += c;
        }
    }
    return toUtf8(out);
}

std::string HeadingSlugs::next(std::string_view headingText) {
    const std::string base = headingSlug(headingText);
    // The count kept under the base supplies the number, and the result is recorded too, so a
    // later heading can't reuse it: "Setup", "Setup", "Setup-1" give "setup", "setup-1",
    // "setup-1-1".
    std::string slug = base;
    while (seen_.contains(slug)) slug = base + "-" + std::to_string(++seen_[base]);
    seen_.emplace(slug, 0);
    return slug;
}

std::optional<size_t> headingForAnchor(const std::vector<std::string>& headingTexts,
                                       std::string_view anchor) {
    // GitHub's page takes the anchor with or without the prefix its ids carry.
    if (anchor.starts_with("user-content-")) anchor.remove_prefix(std::string_view("user-content-").size());
    std::string wanted = lowercased(anchor);
    HeadingSlugs slugs;
    for (size_t i = 0; i < headingTexts.size(); ++i)
        if (slugs.next(headingTexts[i]) == wanted) return i;
    return std::nullopt;
}

std::string headingPlainText(cmark_node* heading) {
    std::string text;
    // The walk also reaches text nested inside emphasis or links; those nodes add nothing
    // themselves.
    cmark_iter* iter = cmark_iter_new(heading);
    for (cmark_event_type ev; (ev = cmark_iter_next(iter)) != CMARK_EVENT_DONE;) {
        cmark_node* node = cmark_iter_get_node(iter);
        if (ev != CMARK_EVENT_ENTER) continue;
        cmark_node_type type = cmark_node_get_type(node);
        if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE) {
            if (const char* literal = cmark_node_get_literal(node)) text += literal;
        } else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) {
            text += ' ';
        }
    }
    cmark_iter_free(iter);
    return text;
}

} // namespace tarlo
