/*
 * Checks how the links, pictures and heading anchors of a document come out in an exported HTML
 * page. Tests that need files build a Repository on disk, derive PageSources from a document path
 * and a page path, and put the resulting PageReferences to direct questions or hand it to
 * proseHtml, which consults it while rendering. One PageReferences stands for one page: its
 * heading counts carry over from call to call, so the order of calls matters.
 */
#include "engine/export/PageReferences.h"
#include "engine/export/ProseHtml.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tarlo {
namespace {

namespace fs = std::filesystem;

// The length is given because the bytes contain zeros; without it the view would end after the
// first eight.
constexpr std::string_view kPng{"\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16};

// A repository with a document in docs/, a picture in img/ and one outside the repository.
struct Repository {
    fs::path top;
    Repository() {
        top = fs::temp_directory_path() /
              ("tarlo-page-refs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what an interrupted run may have left under the same name, since then the
        // destructor never ran.
        fs::remove_all(top);
        // An empty .git directory is enough to mark the top from which links starting with "/" are
        // counted.
        fs::create_directories(top / "repo" / ".git");
        fs::create_directories(top / "repo" / "docs");
        fs::create_directories(top / "repo" / "img");
        write(top / "repo" / "img" / "logo.png", std::string(kPng));
        write(top / "repo" / "img" / "notes.txt", "not a picture");
        // Real picture bytes, so that only its place outside the repository can keep it out of the
        // page.
        write(top / "outside.png", std::string(kPng));
    }
    ~Repository() { fs::remove_all(top); }
    static void write(const fs::path& path, const std::string& bytes) {
        // The temporary stream closes at the end of the statement, so the bytes are written out
        // before anything reads them; binary mode keeps the line ends inside the signature
        // unchanged.
        std::ofstream(path, std::ios::binary) << bytes;
    }
    std::string doc() const { return (top / "repo" / "docs" / "README.md").string(); }
};

TEST(PageReferences, RelativeLinksReachWhatTheyNameFromWhereThePageIs) {
    Repository repo;
    PageReferences beside(
        PageSources::forDocument(repo.doc(), (repo.top / "repo" / "docs" / "README.html").string()));
    PageReferences elsewhere(
        PageSources::forDocument(repo.doc(), (repo.top / "site" / "index.html").string()));
    struct Case {
        const char* url;
        const char* beside;
        const char* elsewhere;
    };
    // The folder of the page decides the result: "/docs/x.md" means repo/docs/x.md, which is x.md
    // seen from repo/docs and ../repo/docs/x.md seen from site. Query, fragment and %20 stay as
    // written.
    const Case cases[] = {
        {"flow.md", "flow.md", "../repo/docs/flow.md"},
        {"../img/a%20b.png?x=1#top", "../img/a%20b.png?x=1#top", "../repo/img/a%20b.png?x=1#top"},
        {"/docs/x.md#setup", "x.md#setup", "../repo/docs/x.md#setup"},
        {"sub/", "sub/", "../repo/docs/sub/"},
        {"#install", "#install", "#install"},
        {"https://e.test/a", "https://e.test/a", "https://e.test/a"},
        {"javascript:alert(1)", "javascript:alert(1)", "javascript:alert(1)"},
        {"//e.test/a", "//e.test/a", "//e.test/a"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(beside.linkHref(c.url), c.beside) << c.url;
        EXPECT_EQ(elsewhere.linkHref(c.url), c.elsewhere) << c.url;
    }
    // Without a repository "/" leads nowhere known: the link stays as written.
    PageReferences loose(
        PageSources::forDocument((repo.top / "loose.md").string(), (repo.top / "site" / "i.html").string()));
    EXPECT_EQ(loose.linkHref("/docs/x.md"), "/docs/x.md");
}

TEST(PageReferences, PicturesOfTheRepositoryAreEmbeddedAndOthersLeftAsWritten) {
    Repository repo;
    PageReferences page(PageSources::forDocument(repo.doc(), ""));
    EXPECT_EQ(page.picture("../img/logo.png").dataUrl, "data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==");
    EXPECT_EQ(page.picture("/img/logo.png").dataUrl, page.picture("../img/logo.png").dataUrl);
    for (const char* url :
         {"../../outside.png", "../img/none.png", "../img/notes.txt", "https://e.test/a.png",
          "file:///etc/passwd", "data:image/png;base64,AAAA", "../img"}) {
        PageReferences::Picture picture = page.picture(url);
        // Neither value is set, so the page keeps the url as written and the reader is told
        // nothing.
        EXPECT_FALSE(picture.dataUrl) << url;
        EXPECT_FALSE(picture.note) << url;
    }
    EXPECT_TRUE(page.notes().empty());
    // In the page: the picture embedded, the missing one left for the page to frame.
    EXPECT_EQ(proseHtml("![logo](../img/logo.png \"Logo\") ![gone](../img/none.png)", &page),
              "<p><img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==\" alt=\"logo\" title=\"Logo\" /> "
              "<img src=\"../img/none.png\" alt=\"gone\" /></p>\n");
    // And written as HTML, as READMEs size their logos.
    EXPECT_EQ(proseHtml("<img src=\"../img/logo.png\" width=\"80\">\n", &page),
              "<img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUg==\" width=\"80\">\n");
}

TEST(PageReferences, APictureTooLargeIsLeftOutWithANote) {
    Repository repo;
    // The signature stays in front so that the file still counts as a picture; its 16 bytes put
    // the file 16 over the limit.
    Repository::write(repo.top / "repo" / "img" / "huge.png",
                      std::string(kPng) + std::string(kMaxPageImageBytes, '\0'));
    PageReferences page(PageSources::forDocument(repo.doc(), ""));
    std::string html = proseHtml("![A & one](../img/huge.png)", &page);
    EXPECT_EQ(html,
              "<p><span class=\"tarlo-image-missing\">A &amp; one (../img/huge.png left out of the page: "
              "larger than 4 MiB)</span></p>\n");
    EXPECT_EQ(page.notes(),
              std::vector<std::string>{"../img/huge.png left out of the page: larger than 4 MiB"});
}

TEST(PageReferences, HeadingAnchorsCountTheWholeDocument) {
    PageReferences page;
    EXPECT_EQ(proseHtml("## Setup\n", &page), "<h2 id=\"user-content-setup\">Setup</h2>\n");
    // The count lives in the page object, so the same heading in a second call gets "-1".
    EXPECT_EQ(proseHtml("## Setup\n", &page), "<h2 id=\"user-content-setup-1\">Setup</h2>\n");
    EXPECT_EQ(headingSlug("What's new in 2.0? (beta)"), "whats-new-in-20-beta");
    EXPECT_EQ(headingSlug("Über uns"), "über-uns");
    HeadingSlugs slugs;
    EXPECT_EQ(slugs.next("a"), "a");
    EXPECT_EQ(slugs.next("a-1"), "a-1");
    // The second "a" would become "a-1", but a heading already holds that name, so counting goes
    // on to "a-2".
    EXPECT_EQ(slugs.next("a"), "a-2");
}

} // namespace
} // namespace tarlo
