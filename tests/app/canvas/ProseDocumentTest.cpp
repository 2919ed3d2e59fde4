// A heading's text as the outline shows it.
#include "app/canvas/ProseDocument.h"

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// Each row pairs Markdown with the exact string `plainInlineText` must return. In the source
// literal `\\*` is one backslash and a star, so the stars must come out literal, and `1. Intro`
// must keep its number instead of being read as a list item.
TEST(ProseDocument, PlainInlineTextIsWhatAReaderSees) {
    const struct {
        const char* name;
        const char* markdown;
        const char* shown;
    } cases[] = {
        {"code and emphasis", "Title with `code` and **bold**", "Title with code and bold"},
        {"link", "[Linked](x.md) heading", "Linked heading"},
        {"list-like start", "1. Intro", "1. Intro"},
        {"entity and escape", "Fish &amp; \\*chips\\*", "Fish & *chips*"},
        {"raw html left out", "A <b>bold</b> move", "A bold move"},
        {"unicode", "中文标题 🚀 — العنوان", "中文标题 🚀 — العنوان"},
    };
    for (const auto& c : cases) EXPECT_EQ(plainInlineText(c.markdown), c.shown) << c.name;
}

} // namespace
} // namespace tarlo
