/*
 * Builds outlines from lists of document blocks and compares them, as short text lines, with the
 * expected items. Prose is cut at its headings into leading prose and sections, an image becomes a
 * prose item in Markdown form, and a diagram becomes an item of its own. The same blocks then go
 * through documentHeadings, which must give the very headings that the outline's sections carry,
 * so the two ways of reading a document cannot drift apart unnoticed.
 */
#include "engine/model/DocOutline.h"

#include <gtest/gtest.h>

using namespace tarlo;

namespace {

DocBlock prose(std::string text, int64_t line = 1) {
    return DocBlock{DocBlock::Prose{std::move(text), line, {}}};
}

// One line per item: "prose:<text>", "section:<id>|<level>|<line>|<body>" or "diagram:<kind>".
std::vector<std::string> describe(const std::vector<DocItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) {
        // An item that is neither prose nor a section must be a diagram, or std::get in the last
        // branch throws.
        if (auto* p = std::get_if<DocItem::Prose>(&item.content))
            out.push_back("prose:" + p->text);
        else if (auto* s = std::get_if<DocItem::Section>(&item.content))
            out.push_back("section:" + s->heading.id + "|" + std::to_string(s->heading.level) + "|" +
                          std::to_string(s->heading.line) + "|" + s->body);
        else
            out.push_back("diagram:" + std::string(rawValue(std::get<Diagram>(item.content).kind)));
    }
    return out;
}

} // namespace

TEST(DocOutlineTest, Items) {
    struct Case {
        const char* name;
        std::vector<DocBlock> blocks;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"proseThenSections",
         {prose("Intro\n\n# One\ntext\n## Two\nmore", 10)},
         {"prose:Intro", "section:one-0|1|12|# One\ntext", "section:two-1|2|14|## Two\nmore"}},
        {"headingInBacktickFence",
         {prose("before\n```\n# Not\n```\nafter")},
         {"prose:before\n```\n# Not\n```\nafter"}},
        {"headingInTildeFenceInsideSection",
         {prose("# H\n~~~\n# Not\n~~~")},
         {"section:h-0|1|1|# H\n~~~\n# Not\n~~~"}},
        {"countersSpanBlocksAndDiagramsSplitSections",
         {prose("# Notes\na"), DocBlock{Diagram::blank(DiagramKind::pie, "pie")}, prose("# Notes\nb", 20)},
         {"section:notes-0|1|1|# Notes\na", "diagram:pie", "section:notes-1|1|20|# Notes\nb"}},
        {"image", {DocBlock{DocBlock::Image{"a.png", "Alt", 3, {}}}}, {"prose:![Alt](a.png)"}},
        {"blankProseGivesNothing", {prose("\n  \n\t\n")}, {}},
        {"noLetters", {prose("## ???")}, {"section:section-0|2|1|## ???"}},
        {"headingForms",
         {prose("  ### Setup ##\n# C#\n#NoSpace\n####### seven\n#\nSetext\n===\n###### Six")},
         {"section:setup-0|3|1|### Setup ##", "section:c-1|1|2|# C#\n#NoSpace\n####### seven",
          "section:section-2|1|5|#\nSetext\n===", "section:six-3|6|8|###### Six"}},
        {"slugs",
         {prose("# Getting Started: A Tour!\n# \u00DCber_uns\n# A\u00A0\u00A0b")},
         {"section:getting-started-a-tour-0|1|1|# Getting Started: A Tour!",
          "section:über-uns-1|1|2|# Über_uns", "section:a-b-2|1|3|# A\u00A0\u00A0b"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(describe(buildOutline(c.blocks)), c.expected) << c.name;
        // The headings alone, read without the outline, are its sections' headings.
        TarloDocument doc;
        doc.blocks = c.blocks;
        std::vector<DocHeading> sections;
        for (const DocItem& item : buildOutline(c.blocks))
            if (const auto* s = std::get_if<DocItem::Section>(&item.content)) sections.push_back(s->heading);
        // Compares whole headings, so the title, which describe leaves out, counts here too.
        EXPECT_EQ(documentHeadings(doc), sections) << c.name;
    }
}

TEST(DocOutlineTest, DocumentHeadings) {
    TarloDocument doc;
    // Lines start again at 9 in the second block but the section counter runs on, so the repeated
    // One becomes one-2.
    doc.blocks = {prose("# One\n## Two", 5), prose("# One", 9)};
    std::vector<DocHeading> expected = {
        {"one-0", 1, "One", 5}, {"two-1", 2, "Two", 6}, {"one-2", 1, "One", 9}};
    EXPECT_EQ(documentHeadings(doc), expected);
    std::hash<DocHeading> h;
    // Equal headings must hash alike, or lookups in unordered containers would miss them.
    EXPECT_EQ(h(expected[0]), h(DocHeading{"one-0", 1, "One", 5}));
}
