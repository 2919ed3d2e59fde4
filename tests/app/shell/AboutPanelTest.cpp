// The About panel: the maker and handle lines only when configured, each linked to an https
// address.

#include "ShellTestSupport.h"

#include "app/shell/AboutPanel.h"

#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

// The credits' plain text and the text of each link with its address.
struct Read {
    QString text;
    std::vector<std::pair<QString, QString>> links;
};

// Qt's own rich text parser reads the HTML, so the tests compare what the panel would display,
// with entities decoded and tags gone. Links are collected in document order, one per text
// fragment; a link whose text changed format midway would span several fragments and count more
// than once.
Read read(const QString& html) {
    QTextDocument doc;
    doc.setHtml(html);
    // Paragraphs and line breaks both come out as "\n" in the plain text, which the expected
    // strings rely on.
    Read r{doc.toPlainText(), {}};
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (QTextFragment f = it.fragment(); f.charFormat().isAnchor())
                r.links.emplace_back(f.text(), f.charFormat().anchorHref());
    return r;
}

// The markup case needs the name escaped: unescaped, "<b>Zed</b>" would be parsed as bold and the
// text would read "Created by Zed". The http case expects the same result as an empty address, a
// maker line with plain text for the name.
TEST(AboutPanel, MakerLineOnlyWhenConfigured) {
    struct Case {
        const char* name;
        AboutMaker maker;
        const char* makerLine; // nullptr: none
        const char* makerLink; // nullptr: the name is not a link
    } cases[] = {
        {"nothing configured", {}, nullptr, nullptr},
        {"a name and an https address",
         {"A & B", "https://example.org/ab"},
         "Created by A & B",
         "https://example.org/ab"},
        {"a name without an address", {"A & B", ""}, "Created by A & B", nullptr},
        {"a plain http address is not linked", {"A & B", "http://example.org"}, "Created by A & B", nullptr},
        {"markup in the name stays text", {"<b>Zed</b>", ""}, "Created by <b>Zed</b>", nullptr},
    };
    for (const Case& c : cases) {
        Read r = read(aboutPanelCredits(c.maker));
        EXPECT_TRUE(r.text.contains("Diagram syntax is Mermaid-compatible. Mermaid © its authors (MIT) — "))
            << c.name;
        // Stops the test here because back() on an empty vector is undefined.
        ASSERT_FALSE(r.links.empty()) << c.name;
        EXPECT_EQ(r.links.back().second.left(8), "https://") << c.name << ": the syntax site";
        if (!c.makerLine) {
            EXPECT_FALSE(r.text.contains("Created by")) << c.name;
            // The one link left is the syntax site, which is expected whatever the maker is.
            EXPECT_EQ(r.links.size(), 1u) << c.name;
            continue;
        }
        EXPECT_TRUE(r.text.startsWith(c.makerLine)) << c.name << ": " << r.text.toStdString();
        if (c.makerLink) {
            ASSERT_EQ(r.links.size(), 2u) << c.name;
            // The maker's link comes first and the syntax site last, hence front() here and back()
            // above.
            EXPECT_EQ(r.links.front(), std::make_pair(QString(c.maker.name), QString(c.makerLink))) << c.name;
        } else {
            EXPECT_EQ(r.links.size(), 1u) << c.name;
        }
    }
}

// The handle line follows the maker line, "@handle on Twitter" with the handle linked.
TEST(AboutPanel, HandleLineOnlyWhenConfigured) {
    struct Case {
        const char* name;
        AboutMaker maker;
        const char* lines; // the credits up to the syntax sentence
        // Expected links in reading order, leaving out the syntax site.
        std::vector<std::pair<QString, QString>> links;
    } cases[] = {
        {"name and handle, both linked",
         {"Ann", "https://ann.example", "@ann", "https://social.example/ann"},
         "Created by Ann\n@ann on Twitter",
         {{"Ann", "https://ann.example"}, {"@ann", "https://social.example/ann"}}},
        {"a handle without its @",
         {"Ann", "", "ann", "https://social.example/ann"},
         "Created by Ann\n@ann on Twitter",
         {{"@ann", "https://social.example/ann"}}},
        {"a handle alone", {"", "", "@ann", ""}, "@ann on Twitter", {}},
        {"no handle: no line", {"Ann", "", "  ", "https://social.example/ann"}, "Created by Ann", {}},
    };
    for (const Case& c : cases) {
        Read r = read(aboutPanelCredits(c.maker));
        // The blank line after the credits pins where they end, so an unexpected handle line fails
        // too. With the handle "  ", the text must run "Created by Ann", blank line, "Diagram
        // syntax", even though a handle address is set.
        EXPECT_TRUE(r.text.startsWith(QString(c.lines) + "\n\nDiagram syntax"))
            << c.name << ": " << r.text.toStdString();
        // Must be an ASSERT, since the loop below indexes r.links by the expected count. A handle
        // alone expects 0 + 1 = 1 link.
        ASSERT_EQ(r.links.size(), c.links.size() + 1) << c.name; // and the syntax site
        for (size_t i = 0; i < c.links.size(); ++i) EXPECT_EQ(r.links[i], c.links[i]) << c.name;
    }
}

TEST(AboutPanel, OneNonModalPanelWithTheBuildsCredits) {
    QWidget* first = showAboutPanel(nullptr);
    QWidget* second = showAboutPanel(nullptr);
    ASSERT_TRUE(first);
    // Same pointer: a second call while the panel is open must return the existing one.
    EXPECT_EQ(first, second);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(first->isModal());
    auto* credits = first->findChild<QLabel*>("aboutCredits");
    ASSERT_TRUE(credits);
    EXPECT_EQ(credits->text(), aboutPanelCredits(configuredMaker()));
    // Holds for any build configuration: with a blank configured name both sides are false,
    // otherwise both are true.
    EXPECT_EQ(read(credits->text()).text.contains("Created by"), !configuredMaker().name.trimmed().isEmpty());
    test::deleteTopLevelWindows();
}

} // namespace
} // namespace tarlo
