// The publish client: slugs, titles, the request body, token rules, reply reading, git metadata.
#include "app/publish/PublishService.h"
#include "app/publish/PublishConfig.h"

#include "../../support/TempFiles.h"

#include <QProcess>
#include <gtest/gtest.h>

namespace tarlo {
namespace {

using testing::TempFolder;

// Checks the publish client by calling PublishService directly: slugs and payloads are built,
// tokens chosen, requests assembled and replies read from text held in the test. Table tests
// stream each row's name into the failure message, so a failing row can be told from its
// neighbours. Environment variables are process-wide state that the token and endpoint lookups
// read, so ScopedEnv records a variable, sets or unsets it, and puts the earlier state back when
// the scope ends; nested instances unwind in reverse order. The repository test leaves the process
// and runs git in temporary folders.
struct ScopedEnv {
    ScopedEnv(const char* name, const char* value)
        : name_(name), old_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name)) {
        // A null value makes the variable absent for the scope, which differs from setting it to
        // an empty string; the endpoint test uses "" to cover the second state.
        if (value)
            qputenv(name, value);
        else
            qunsetenv(name);
    }
    ~ScopedEnv() {
        // had_ is needed because qgetenv gives an empty array both for an unset variable and for
        // an empty one. Without it, restoring an absent variable would leave it set to nothing.
        if (had_)
            qputenv(name_, old_);
        else
            qunsetenv(name_);
    }
    // Only the pointer is kept, so the name must outlive the object; the callers here pass string
    // literals.
    const char* name_;
    QByteArray old_;
    bool had_;
};

TEST(PublishSlug, TitlesBecomeAsciiSlugs) {
    struct Case {
        const char* name;
        const char* title;
        const char* slug;
    };
    // Runs of characters outside ASCII letters and digits become one hyphen. In "café menu" the é
    // and the space form a single run, which gives "caf-menu"; in the last row the space, emoji,
    // CR and LF between A and B likewise collapse to "a-b". A title that leaves nothing falls back
    // to "untitled".
    const Case cases[] = {
        {"punctuation", "Hello, World!", "hello-world"},
        {"digits", "Release 2.0", "release-2-0"},
        {"accent splits a word", "café menu", "caf-menu"},
        {"edges leave no hyphen", "--Plan--", "plan"},
        {"blank", "   ", "untitled"},
        {"only punctuation", "?!", "untitled"},
        {"emoji and line breaks", "A 🚀\r\nB", "a-b"},
    };
    for (const Case& c : cases) EXPECT_EQ(PublishService::slugify(c.title), c.slug) << c.name;
}

TEST(PublishSlug, FileSlugsAreUniqueWithinABook) {
    std::set<std::string> used;
    std::vector<std::string> slugs;
    // The set is shared by the three calls, and that is what makes the slugs unique. The second
    // "intro" takes "intro-2", so the title "intro 2", whose own slug is also "intro-2", has to
    // move on to "intro-2-2".
    for (const char* title : {"intro", "intro", "intro 2"})
        slugs.push_back(PublishService::makeFile({"a.md", title, ""}, 0, used)["slug"]);
    EXPECT_EQ(slugs, (std::vector<std::string>{"intro", "intro-2", "intro-2-2"}));
}

TEST(PublishPayload, TitleAndKindFollowThePath) {
    struct Case {
        const char* name;
        DocInput doc;
        const char* title;
        const char* kind;
    };
    // Without a usable title the path is used, folder included, with its suffix removed. The
    // longer .tarlo.md has to be matched before .md, or "docs/Guide.TARLO.MD" would become
    // "docs/Guide.TARLO". A title of whitespace alone counts as absent, and an unknown suffix such
    // as .txt stays in the title with the kind "markdown".
    const Case cases[] = {
        {"suffix in any case", {"docs/Guide.TARLO.MD", std::nullopt, ""}, "docs/Guide", "tarlo"},
        {"markdown", {"README.md", std::nullopt, ""}, "README", "markdown"},
        {"no suffix", {"plan.txt", std::nullopt, ""}, "plan.txt", "markdown"},
        {"blank title", {"a.tarlo.md", " \n", ""}, "a", "tarlo"},
        {"title trimmed", {"a.md", "  Plan  ", ""}, "Plan", "markdown"},
    };
    for (const Case& c : cases) {
        // A new set for each row keeps the slugs taken by one row from affecting the next.
        std::set<std::string> used;
        Json file = PublishService::makeFile(c.doc, 3, used);
        EXPECT_EQ(file["title"], c.title) << c.name;
        EXPECT_EQ(file["kind"], c.kind) << c.name;
        // The position handed to makeFile comes back unchanged as the file's order.
        EXPECT_EQ(file["order"], 3) << c.name;
    }
}

TEST(PublishPayload, BodyIsCompactSortedAndLeavesOutAbsentFields) {
    std::string body = PublishService::encodeWorkspacePayload(
        "notes", "Notes", {{"n.tarlo.md", "N", "# N\n\n```mermaid\nflowchart LR\n  a --> b\n```\n"}},
        std::nullopt, false);
    // The document source contains line breaks, but JSON writes those as escapes, so a raw newline
    // could only come from indented output.
    EXPECT_EQ(body.find('\n'), std::string::npos);
    EXPECT_LT(body.find("\"book\""), body.find("\"files\""));
    Json root = readJson(body);
    // Comparing the whole object also proves that absent metadata leaves no key behind: a "repo"
    // or "themeConfig" set to null would make the two sides differ.
    EXPECT_EQ(root["book"], readJson(R"({"slug":"notes","title":"Notes","visibility":"private"})"));
    const Json& file = root["files"][0];
    EXPECT_TRUE(file["json"].is_object());
    // The source travels twice, once as the file's own text and once inside the exported object,
    // and the two copies must agree.
    EXPECT_EQ(file["json"]["source"], file["source"]);

    // The third RepoMeta field is left empty on purpose: the exact comparison of "repo" below then
    // shows that only branch and url are written. The theme text holds nothing but a comment and
    // must still be sent as it is.
    WorkspaceMeta meta{RepoMeta{"https://h/o/r.git", "main", std::nullopt}, "# only a comment\n"};
    Json book = readJson(PublishService::encodeWorkspacePayload("w", "W", {}, meta, true))["book"];
    EXPECT_EQ(book["repo"], readJson(R"({"branch":"main","url":"https://h/o/r.git"})"));
    EXPECT_EQ(book["themeConfig"], "# only a comment\n");
    EXPECT_EQ(book["visibility"], "public");
}

TEST(PublishReply, RepliesAreJudgedByTheirRules) {
    // The endpoint has both a directory and a query so that the relative rows prove something.
    // Ordinary URL resolution would turn "b/plan" into /api/b/plan, while the expected link is
    // /b/plan at the root of the host, without x=1.
    const QUrl endpoint("http://127.0.0.1:9/api/publish?x=1");
    // A row expects either a link or an error: a null error means that parsing must succeed, and a
    // null url goes with a row that must throw.
    struct Case {
        const char* name;
        int status;
        const char* body;
        const char* url;
        const char* error;
    };
    // A 200 or 201 needs a JSON object with a url string that leads to a web address; file: and
    // javascript: links are refused like a malformed reply. For the HTTP failures listed, the body
    // is trimmed and appended after a colon, and a blank body leaves the colon out. Status 0 gets
    // the general message instead of "HTTP 0".
    const Case cases[] = {
        {"absolute link", 200, R"({"url":"https://pub.test/b/plan","bookId":"bk1"})",
         "https://pub.test/b/plan", nullptr},
        {"path on the endpoint's host", 201, R"({"url":"/b/plan"})", "http://127.0.0.1:9/b/plan", nullptr},
        {"path without slash", 200, R"({"url":"b/plan"})", "http://127.0.0.1:9/b/plan", nullptr},
        {"empty path", 200, R"({"url":""})", "http://127.0.0.1:9/", nullptr},
        {"file link", 200, R"({"url":"file:///etc/passwd"})", nullptr,
         "the publish service returned an unexpected response"},
        {"script link", 200, R"x({"url":"javascript:alert(1)"})x", nullptr,
         "the publish service returned an unexpected response"},
        {"array", 200, "[]", nullptr, "the publish service returned an unexpected response"},
        {"no url", 200, R"({"id":"x"})", nullptr, "the publish service returned an unexpected response"},
        {"empty body", 200, "", nullptr, "the publish service returned an unexpected response"},
        {"401 empty", 401, "", nullptr, "publish failed (HTTP 401)"},
        {"blank body", 403, " \r\n ", nullptr, "publish failed (HTTP 403)"},
        {"500 trimmed", 500, "  boom \n", nullptr, "publish failed (HTTP 500): boom"},
        {"not HTTP", 0, "", nullptr, "the publish service returned an unexpected response"},
    };
    for (const Case& c : cases) {
        try {
            PublishResult result = PublishService::parseResponse(c.body, c.status, endpoint);
            EXPECT_EQ(c.error, nullptr) << c.name;
            // The fallback to "" avoids comparing a string with a null pointer when a row that
            // should have thrown returns a result.
            EXPECT_EQ(result.url.toString().toStdString(), c.url ? c.url : "") << c.name;
        } catch (const PublishError& e) {
            // The "(success)" text matches no real message, so an exception in a row that expected
            // a link fails and prints what was thrown.
            EXPECT_STREQ(e.what(), c.error ? c.error : "(success)") << c.name;
        }
    }
}

TEST(PublishReply, IdVisibilityAndShareCodeHaveDefaults) {
    const QUrl endpoint("https://pub.test/api/publish");
    PublishResult both = PublishService::parseResponse(
        R"({"url":"/b","bookId":"bk","id":"x","visibility":"private","hasShareCode":true})", 200, endpoint);
    // bookId wins over id when both are strings. The numeric bookId further down is passed over
    // for id, and with neither present the id is empty.
    EXPECT_EQ(both.id, "bk");
    EXPECT_EQ(both.visibility, "private");
    EXPECT_TRUE(both.hasShareCode);
    PublishResult numeric =
        PublishService::parseResponse(R"({"url":"/b","bookId":7,"id":"x"})", 200, endpoint);
    EXPECT_EQ(numeric.id, "x");
    PublishResult bare = PublishService::parseResponse(R"({"url":"/b","visibility":3})", 200, endpoint);
    EXPECT_EQ(bare.id, "");
    // A visibility of the wrong type is treated like a missing one and reads as public.
    EXPECT_EQ(bare.visibility, "public");
    EXPECT_FALSE(bare.hasShareCode);
}

TEST(PublishLibrary, LinkReplacesPathAndQuery) {
    // Only scheme, host and port survive: the path becomes /library, and the old query and
    // fragment are dropped. An empty id or an empty endpoint gives no link at all.
    EXPECT_EQ(PublishService::libraryURL(QUrl("http://127.0.0.1:5/api/publish?a=b#f"), "bk1")->toString(),
              "http://127.0.0.1:5/library?ws=bk1");
    EXPECT_FALSE(PublishService::libraryURL(QUrl("https://pub.test/api/publish"), ""));
    EXPECT_FALSE(PublishService::libraryURL(QUrl(), "bk1"));
}

TEST(PublishToken, ResolutionOrderAndWhereTheStoredTokenMayGo) {
    // Clears a token that the developer's shell may export; it would otherwise answer the last
    // lookup, which expects nothing.
    ScopedEnv env("TARLO_PUBLISH_TOKEN", nullptr);
    const QUrl loopback("http://127.0.0.1:5/api/publish");
    bool asked = false;
    // The callback notes that it was consulted, so the test can tell "not used" from "not even
    // read". For this loopback endpoint the stored token must not be looked up.
    auto stored = [&]() -> std::optional<std::string> {
        asked = true;
        return "stored";
    };
    EXPECT_EQ(PublishService::resolveToken("explicit", loopback, stored), "explicit");
    {
        ScopedEnv token("TARLO_PUBLISH_TOKEN", "env");
        // An empty explicit token counts as not given, so the lookup moves on to the environment.
        EXPECT_EQ(PublishService::resolveToken("", loopback, stored), "env");
    }
    // The account's token belongs to the build's own service, never to another endpoint.
    EXPECT_EQ(PublishService::resolveToken(std::nullopt, loopback, stored), std::nullopt);
    EXPECT_FALSE(asked);
}

TEST(PublishToken, PlainHttpToAnotherMachineIsRefusedWithAToken) {
    ScopedEnv env("TARLO_PUBLISH_TOKEN", nullptr);
    try {
        // Building the request is enough to trigger the refusal, before anything is sent. If no
        // exception comes, FAIL on the next line reports it.
        PublishService::makeRequest(QUrl("http://example.invalid/api/publish"), "tok");
        FAIL() << "sent";
    } catch (const PublishTransportError& e) {
        EXPECT_STREQ(e.what(), "refusing to send the publish token over plain http to example.invalid");
    }
    // The refusal depends on the token: the same plain http address is accepted without one, and
    // then no Authorization header is set. Loopback hosts may carry the token over http, as the
    // localhost request shows.
    QNetworkRequest tokenless =
        PublishService::makeRequest(QUrl("http://example.invalid/api/publish"), std::nullopt);
    EXPECT_FALSE(tokenless.hasRawHeader("Authorization"));
    QNetworkRequest local = PublishService::makeRequest(QUrl("http://localhost:8/api/publish"), "tok");
    EXPECT_EQ(local.rawHeader("Authorization"), "Bearer tok");
}

TEST(PublishToken, NoServiceConfiguredFailsBeforeSending) {
    try {
        // An empty URL is how a build without a configured service appears here, and it fails even
        // though no token is involved.
        PublishService::makeRequest(QUrl(), std::nullopt);
        FAIL() << "sent";
    } catch (const PublishTransportError& e) {
        EXPECT_STREQ(e.what(), kNoPublishService);
    }
}

TEST(PublishEndpoint, EnvironmentCountsOnlyWhenItIsAURL) {
    // The three values are a variable set to nothing, text that is no URL, and a path without
    // scheme or host. Each must fall back to the built-in default and not to an error.
    for (const char* bad : {"", "not a url", "/api/publish"}) {
        ScopedEnv env("TARLO_PUBLISH_ENDPOINT", bad);
        EXPECT_EQ(PublishService::endpoint(), defaultPublishEndpoint()) << bad;
    }
    ScopedEnv env("TARLO_PUBLISH_ENDPOINT", "http://127.0.0.1:7/x");
    EXPECT_EQ(PublishService::endpoint(), QUrl("http://127.0.0.1:7/x"));
}

// ASSERT_TRUE requires a void function and returns from this helper alone, so a caller carries on
// after a failure here.
void git(const std::string& folder, const QStringList& args) {
    QProcess p;
    p.start("/usr/bin/git", QStringList{"-C", QString::fromStdString(folder)} + args);
    ASSERT_TRUE(p.waitForFinished());
}

TEST(PublishRepo, RemoteAndBranchWithCredentialsLeftOut) {
    struct Case {
        const char* name;
        const char* remote;
        std::optional<std::string> url;
    };
    // User info is removed from web addresses, with or without a password. The scp form keeps
    // "git@", since that is the ssh login name and the address would not work without it.
    const Case cases[] = {
        {"credentials stripped", "https://u:s@h/o/r.git", "https://h/o/r.git"},
        {"user only stripped", "http://u@h/o/r.git", "http://h/o/r.git"},
        {"scp form kept", "git@host:o/r.git", "git@host:o/r.git"},
        {"no remote", nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        std::string root = dir.dir.path().toStdString();
        git(root, {"init", "-q", "-b", "trunk"});
        if (c.remote) git(root, {"remote", "add", "origin", c.remote});
        std::optional<RepoMeta> meta = PublishService::repoMeta(root);
        // Stops the test on a mismatch, so that after the check both optionals are either filled
        // or empty and can be read below. A repository without a remote gives no metadata at all,
        // not a record with an empty url.
        ASSERT_EQ(meta.has_value(), c.url.has_value()) << c.name;
        if (!meta) continue;
        EXPECT_EQ(meta->url, *c.url) << c.name;
        // No commit yet: HEAD names no branch git can abbreviate, so "main" stands in.
        EXPECT_FALSE(meta->branch.empty()) << c.name;
    }
    // A folder that is no git repository gives the same empty result as one without a remote.
    TempFolder plain;
    EXPECT_FALSE(PublishService::repoMeta(plain.dir.path().toStdString()));
}

} // namespace
} // namespace tarlo
