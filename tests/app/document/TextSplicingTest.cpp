// How engine rewrites and pane typing reach the text: a rewrite keeps every line it did not
// change byte for byte, and typing changes compose into one undoable change.
#include "app/document/TypingStep.h"
#include "app/document/UntouchedLines.h"

#include <gtest/gtest.h>

using namespace tarlo;

// Runs two tables of texts through the splicing code. The first gives a raw text and its rewrite,
// and expects raw line endings to survive, even on a changed line: "b\n" rewritten as "B\r\n"
// comes out as "B\n", while an inserted line keeps the rewrite's "\r\n". The second derives
// changes between successive texts and composes them.
TEST(UntouchedLines, KeepBytesTheRewriteDidNotChange) {
    const struct {
        const char* name;
        std::string raw, rewritten, expected;
    } cases[] = {
        {"unchanged", "a\r\nb\rc\n", "a\r\nb\rc\n", "a\r\nb\rc\n"},
        {"lone CR kept outside the change", "a\rb\nc\n", "a\nb\nC\n", "a\rb\nC\n"},
        {"mixed endings are not joined", "a\r\nb\nc\r\nd\n", "a\r\nB\r\nc\r\nd\r\n", "a\r\nB\nc\r\nd\n"},
        {"inserted line takes the rewrite's ending", "a\nb\r\nc\n", "a\r\nb\r\nnew\r\nc\r\n",
         "a\nb\r\nnew\r\nc\n"},
        {"removed line", "a\nb\r\nc\rd\n", "a\r\nc\r\nd\r\n", "a\nc\rd\n"},
        {"no final break stays so", "a\nb", "a\r\nB", "a\nB"},
        {"a final break added", "a\nb", "a\nb\n", "a\nb\n"},
        {"byte-order mark and special characters", "\xEF\xBB\xBFx\xC2\xA0y\r\nz\n",
         "\xEF\xBB\xBFx\xC2\xA0y\r\nZ\r\n", "\xEF\xBB\xBFx\xC2\xA0y\r\nZ\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(keepingUntouchedLines(c.raw, c.rewritten), c.expected) << c.name;
}

TEST(TextChange, ComposesTouchingChangesIntoOne) {
    auto apply = [](const std::string& text, const TextChange& change) {
        // A change must remove exactly what stands at its offset, so a composed change with the
        // right result but wrong removed text still fails.
        EXPECT_EQ(text.substr(change.at, change.removed.size()), change.removed);
        return text.substr(0, change.at) + change.inserted + text.substr(change.at + change.removed.size());
    };
    // In the backspace row, "!" goes in at 5, then "o!" is removed at 4; together that is "o"
    // removed at 4. In the last row eight untouched characters separate the edits, so no single
    // change is expected.
    const struct {
        const char* name;
        std::string a, b, c;
        bool touching;
    } cases[] = {
        {"typing on", "hello", "hello w", "hello wo", true},
        {"backspace into what was there", "hello", "hello!", "hell", true},
        {"replace then type inside", "one two", "one 2", "one 22", true},
        {"delete before the insertion", "abcdef", "abcXdef", "aXdef", true},
        {"apart", "abcdefgh", "Xabcdefgh", "Xabcdefgh!", false},
    };
    for (const auto& c : cases) {
        TextChange first = TextChange::between(c.a, c.b), second = TextChange::between(c.b, c.c);
        EXPECT_EQ(apply(c.a, first), c.b) << c.name;
        std::optional<TextChange> both = first.then(second);
        ASSERT_EQ(both.has_value(), c.touching) << c.name;
        if (both) {
            // The composed change is applied to the first text, never the middle one, so its
            // removed text must be found there.
            EXPECT_EQ(apply(c.a, *both), c.c) << c.name;
        }
    }
}
