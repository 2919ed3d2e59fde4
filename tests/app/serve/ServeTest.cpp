// `tarlo serve` run as a team would: real server processes on loopback, on SQLite and on a
// private PostgreSQL cluster, spoken to by the real `tarlo publish`, the app's sign-in session and
// a plain HTTP client.
#include "app/publish/AuthService.h"
#include "app/publish/PublishConfig.h"
#include "app/publish/PublishService.h"
#include "app/serve/ServeDatabase.h"
#include "app/serve/ServeSecurity.h"
#include "engine/text/Json.h"

#include "../../support/ServeProcesses.h"
#include "../../support/TempFiles.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <regex>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

namespace tarlo {
namespace {

using testing::TempFolder;
namespace fs = std::filesystem;

using testing::kServeDeadlineMs;
using testing::PostgresCluster;
using testing::ServeProcess;
// Runs the real `tarlo` binary as a server and as a command-line tool, and checks what HTTP
// clients then see. ServeTest repeats its tests on SQLite and on PostgreSQL: SetUp chooses the
// storage arguments, and every server and tool in a test gets the same ones, so they meet in one
// database. A test starts a server, obtains a token or a setup code from the tool, publishes, and
// reads pages back with a bare client or with Browser, which keeps cookies. The login test stands
// apart and puts a script in place of the desktop's browser opener.
constexpr int kDeadlineMs = kServeDeadlineMs;

// A status of -1 means that the tool crashed or did not finish in time, so it cannot be mistaken
// for an exit code of the tool.
struct Outcome {
    int status = -1;
    std::string out, err;
};

// Runs the tool to its end with exactly the given environment and input, and collects both output
// streams.
Outcome runTool(const QStringList& args, const QProcessEnvironment& env, const QByteArray& input = {}) {
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(TARLO_BINARY, args);
    p.write(input);
    // Closing the input lets a tool that reads stdin see its end; otherwise it could wait until
    // the deadline.
    p.closeWriteChannel();
    Outcome o;
    // On a time-out the default outcome is returned with empty output, and destroying the QProcess
    // kills the tool, so no process is left behind.
    if (!p.waitForFinished(kDeadlineMs)) return o;
    // The exit code has a meaning only after a normal exit, so a crash is mapped to -1.
    o.status = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    o.out = p.readAllStandardOutput().toStdString();
    o.err = p.readAllStandardError().toStdString();
    return o;
}

// Builds the environment of a user on a machine without a desktop. Variables that would steer the
// tool to a token, an endpoint or a session bus are removed, and home, configuration and runtime
// folders move into the test's own folder. The login test relies on this: with no bus to reach,
// storing the token has to fail.
QProcessEnvironment toolEnvironment(const std::string& home) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"TARLO_TESTING", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY",
                             "TARLO_PUBLISH_TOKEN", "TARLO_PUBLISH_ENDPOINT", "TARLO_AUTH_ENDPOINT"})
        env.remove(name);
    env.insert("HOME", QString::fromStdString(home));
    env.insert("XDG_CONFIG_HOME", QString::fromStdString(home + "/config"));
    env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home));
    return env;
}

// Text without a line break comes back whole, because find then gives npos and substr takes
// everything.
std::string firstLine(const std::string& text) {
    return text.substr(0, text.find('\n'));
}

// What a browser keeps between requests: its cookies.
struct Browser {
    // The client does not follow redirects by itself, so the tests can check a 303 and read its
    // Location.
    httplib::Client client;
    std::map<std::string, std::string> cookies;
    explicit Browser(int port) : client("127.0.0.1", port) {
        client.set_read_timeout(120);
        client.set_connection_timeout(30);
    }
    // Joins the cookies into one header, for example "a=1; b=2", and leaves the header out while
    // the jar is empty. The Accept header asks for HTML, as a browser does.
    httplib::Headers headers() const {
        std::string jar;
        for (const auto& [name, value] : cookies) jar += (jar.empty() ? "" : "; ") + name + "=" + value;
        httplib::Headers h{{"Accept", "text/html"}};
        if (!jar.empty()) h.emplace("Cookie", jar);
        return h;
    }
    // Takes the cookies of one reply into the jar. A request that got no reply changes nothing,
    // and attributes such as Path or HttpOnly are cut off at the first semicolon and ignored.
    void keep(const httplib::Result& r) {
        if (!r) return;
        for (size_t i = 0, n = r->get_header_value_count("Set-Cookie"); i < n; ++i) {
            std::string line = r->get_header_value("Set-Cookie", i);
            std::string pair = line.substr(0, line.find(';'));
            size_t eq = pair.find('=');
            // An empty value is how the server clears a cookie, so the name is removed and not
            // sent back empty.
            if (pair.substr(eq + 1).empty())
                cookies.erase(pair.substr(0, eq));
            else
                cookies[pair.substr(0, eq)] = pair.substr(eq + 1);
        }
    }
    // Cookies are kept after each request, so a later call carries what the earlier reply set. The
    // sign-in form depends on that: its CSRF cookie arrives with the page.
    httplib::Result get(const std::string& path) {
        auto r = client.Get(path, headers());
        keep(r);
        return r;
    }
    httplib::Result post(const std::string& path, const httplib::Params& form) {
        auto r = client.Post(path, headers(), form);
        keep(r);
        return r;
    }
};

// Reads the value of a form field from the page's HTML. It expects the value attribute directly
// after the name and returns the first match, or an empty string when there is none, so a changed
// form shows up as a refused post.
std::string formField(const std::string& page, const std::string& name) {
    std::regex field("name=\"" + name + "\" value=\"([^\"]*)\"");
    std::smatch m;
    return std::regex_search(page, m, field) ? std::string(m[1]) : std::string();
}

// The script-src part of a Content-Security-Policy.
std::string scriptPolicy(const std::string& policy) {
    // Cuts from the directive's name to the next semicolon: "default-src 'none'; script-src
    // 'self'; img-src *" gives "script-src 'self'". When the directive comes last there is no
    // semicolon, and substr stops at the end of the text. This keeps an "unsafe" in another
    // directive from counting against the scripts.
    size_t start = policy.find("script-src");
    return start == std::string::npos ? std::string() : policy.substr(start, policy.find(';', start) - start);
}

// A page with its document's data element left out: what the browser reads as markup.
std::string markupOutsideData(const std::string& page) {
    std::string open = "<script id=\"tarlo-doc\" type=\"application/json\">";
    size_t start = page.find(open);
    if (start == std::string::npos) return page;
    // A browser ends a script element at the first closing tag, whatever the JSON around it means,
    // and this search does the same. If a document could close the element early, its remaining
    // text would stay in the result and be found by the caller.
    size_t end = page.find("</script>", start + open.size());
    return page.substr(0, start) + page.substr(end);
}

std::string pathOf(const std::string& url) {
    size_t scheme = url.find("://");
    size_t slash = url.find('/', scheme == std::string::npos ? 0 : scheme + 3);
    return slash == std::string::npos ? "/" : url.substr(slash);
}

// The marker appears in the prose and in a node of the diagram, so a test can recognise which
// document, or which round of it, a page shows.
std::string diagramDoc(const std::string& title, const std::string& marker) {
    return "# " + title + "\n\n" + marker + " prose.\n\n```mermaid\nflowchart LR\n  A[" + marker +
           "] --> B[End]\n```\n";
}

// Posts a prepared body directly, without the tool, so a test can choose the token and the exact
// bytes and look at the raw reply.
httplib::Result publishTo(httplib::Client& client, const std::string& token, const std::string& body) {
    return client.Post("/api/publish", {{"Authorization", "Bearer " + token}}, body, "application/json");
}

// Uses the app's own encoder, so the server is tested with the bodies that real clients send. The
// slug also serves as the title, and no repository metadata is included.
std::string payload(const std::string& slug, const std::vector<DocInput>& docs, bool isPublic) {
    return PublishService::encodeWorkspacePayload(slug, slug, docs, std::nullopt, isPublic);
}

// ---- the suite, once per database

struct ServeTest : ::testing::TestWithParam<std::string> {
    TempFolder temp;
    // The same arguments go to the server and to the tools, and that is what makes a token created
    // by a tool valid at the running server.
    QStringList storage;
    // Stays empty on SQLite; count() uses that to decide which database to open.
    std::string postgresURL;

    void SetUp() override {
        // The cluster is shared by the tests, but each one asks for a database of its own, so
        // exact row counts can be expected. Where PostgreSQL is not available the test is skipped
        // with the reason.
        if (GetParam() == "postgresql") {
            PostgresCluster& cluster = PostgresCluster::instance();
            if (!cluster.available()) GTEST_SKIP() << cluster.why();
            postgresURL = cluster.freshDatabase();
            storage = {"--database", QString::fromStdString(postgresURL)};
        } else {
            storage = {"--data", QString::fromStdString(temp.path("data"))};
        }
    }

    // Creates a token by running the tool beside the server on the same database; the token is the
    // first line of its output. Only an EXPECT guards the run, since the function returns a value,
    // so a failure shows again where the token is used.
    std::string token(const std::string& user) {
        Outcome o = runTool(QStringList{"serve", "token", "--user", QString::fromStdString(user)} + storage,
                            toolEnvironment(temp.path("")));
        EXPECT_EQ(o.status, 0) << o.err;
        return firstLine(o.out);
    }
    // Adds the user and reads the one-time code from the output: "setup code for bob: XYZ" gives
    // XYZ. An empty result means that the line was not found.
    std::string setupCode(const std::string& user) {
        Outcome o = runTool(QStringList{"serve", "user", "add", QString::fromStdString(user)} + storage,
                            toolEnvironment(temp.path("")));
        EXPECT_EQ(o.status, 0) << o.err;
        std::smatch m;
        std::regex code("setup code for [^:]+: (\\S+)");
        return std::regex_search(o.out, m, code) ? std::string(m[1]) : std::string();
    }
    // Signs a browser in through the form, choosing the password with the setup code.
    void signIn(Browser& browser, const std::string& user, const std::string& code) {
        // The page has to be fetched first: it brings the CSRF cookie and the matching form field,
        // and the post needs both.
        auto form = browser.get("/login");
        ASSERT_TRUE(form);
        ASSERT_EQ(form->status, 200);
        auto done = browser.post("/login", {{"csrf", formField(form->body, "csrf")},
                                            {"name", user},
                                            {"setup_code", code},
                                            {"new_password", "correct horse battery"}});
        ASSERT_TRUE(done);
        ASSERT_EQ(done->status, 303) << done->body;
        // The session cookie is the proof of the sign-in. The assertions return from this helper
        // only, so a caller whose sign-in failed notices it at its next request.
        ASSERT_TRUE(browser.cookies.count("tarlo_session"));
    }
    // Opens the database directly, beside the running server, so the test sees what was really
    // stored and not what a page reports. The table name goes into the SQL text as it is, which is
    // why callers pass literals.
    int64_t count(const std::string& table) {
        serve::Database db(postgresURL.empty() ? serve::DatabaseLocation{temp.path("data"), {}}
                                               : serve::DatabaseLocation{{}, postgresURL});
        return std::stoll(*db.acquire()->query("SELECT COUNT(*) FROM " + table).at(0).at(0));
    }
};

TEST_P(ServeTest, PublishedFolderShowsEveryDocumentAndRepublishingKeepsTheLink) {
    ServeProcess serve;
    ASSERT_TRUE(serve.start(storage)) << serve.output;
    std::string t = token("ana");
    ASSERT_TRUE(t.starts_with("tarlo_")) << t;
    fs::create_directories(temp.path("docs/guide"));
    // Two documents with diagrams and one of plain text, in two folders and with both suffixes, so
    // the sidebar and the page links are checked for each kind.
    testing::writeBytes(temp.path("docs/intro.md"), diagramDoc("Intro", "IntroMarker"));
    testing::writeBytes(temp.path("docs/guide/setup.tarlo.md"), diagramDoc("Setup", "SetupMarker"));
    testing::writeBytes(temp.path("docs/guide/usage.md"), "# Usage\n\nUsageMarker text.\n");
    QProcessEnvironment env = toolEnvironment(temp.path(""));
    env.insert("TARLO_PUBLISH_TOKEN", QString::fromStdString(t));
    // These arguments leave out --public, so the first run adds it and the second run asks for a
    // private book.
    QStringList publish{"publish", QString::fromStdString(temp.path("docs")), "--no-copy", "--endpoint",
                        QString::fromStdString(serve.url + "/api/publish")};
    Outcome first = runTool(publish + QStringList{"--public"}, env);
    ASSERT_EQ(first.status, 0) << first.err;
    std::string link = firstLine(first.out);
    ASSERT_TRUE(link.starts_with(serve.url + "/b/")) << first.out;

    // This client has no cookies, so every page it can read is open to anyone.
    httplib::Client client("127.0.0.1", serve.port);
    auto page = client.Get(pathOf(link));
    ASSERT_TRUE(page);
    ASSERT_EQ(page->status, 200);
    // The sidebar names every document under its folder; each opens on its own page.
    for (const char* text : {">intro<", ">setup<", ">usage<", ">guide/<", "tarlo-book-nav"})
        EXPECT_NE(page->body.find(text), std::string::npos) << text;
    // The exported page's policy travels as a header too: only its own scripts run.
    std::string scripts = scriptPolicy(page->get_header_value("Content-Security-Policy"));
    // A hash in the policy means that a script runs only when its content matches. An "unsafe"
    // source would let injected script run as well, so the directive must not contain one.
    EXPECT_NE(scripts.find("'sha256-"), std::string::npos) << scripts;
    EXPECT_EQ(scripts.find("unsafe"), std::string::npos) << scripts;
    for (const std::string doc : {"intro", "setup", "usage"}) {
        std::smatch m;
        // Takes the link from the page itself and does not build it, which proves that the sidebar
        // leads to pages that exist.
        ASSERT_TRUE(std::regex_search(page->body, m, std::regex("href=\"(/b/[^\"]+/" + doc + ")\""))) << doc;
        auto shown = client.Get(m[1].str());
        ASSERT_TRUE(shown);
        EXPECT_EQ(shown->status, 200);
        std::string marker = doc == "usage" ? "UsageMarker" : doc == "setup" ? "SetupMarker" : "IntroMarker";
        EXPECT_NE(shown->body.find(marker), std::string::npos) << doc;
    }

    // Again, asking for private: the same link, and the book stays public.
    Outcome again = runTool(publish, env);
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(firstLine(again.out), link);
    auto stillPublic = client.Get(pathOf(link));
    ASSERT_TRUE(stillPublic);
    EXPECT_EQ(stillPublic->status, 200);
    // One row after two publishes shows that the second updated the book and did not add another.
    EXPECT_EQ(count("books"), 1);
    // The server is stopped before its log is searched, so that its output is complete.
    EXPECT_TRUE(serve.terminate()) << serve.output;
    EXPECT_NE(serve.output.find("\"POST /api/publish\" 200"), std::string::npos) << serve.output;
}

TEST_P(ServeTest, PrivateBookOpensForItsOwnerOrWithItsShareCodeOnly) {
    ServeProcess serve;
    ASSERT_TRUE(serve.start(storage)) << serve.output;
    std::string code = setupCode("bob");
    std::string t = token("bob");
    httplib::Client client("127.0.0.1", serve.port);
    // The last argument asks for a private book, and the reply must confirm that and report no
    // share code yet.
    auto published = publishTo(client, t, payload("notes", {{"a.md", {}, "# A\n\nSecretText\n"}}, false));
    ASSERT_TRUE(published);
    ASSERT_EQ(published->status, 200) << published->body;
    Json reply = readJson(published->body);
    EXPECT_EQ(reply["visibility"], "private");
    EXPECT_EQ(reply["hasShareCode"], false);
    std::string path = pathOf(reply["url"].get<std::string>());
    std::string id = reply["bookId"];

    auto refused = client.Get(path);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    // A refusal must not leak the document either, so the body is searched as well as the status.
    EXPECT_EQ(refused->body.find("SecretText"), std::string::npos);

    // The owner is recognised by the browser session, not by the publish token: bob signs in with
    // the setup code and opens the same path that was refused above.
    Browser owner(serve.port);
    signIn(owner, "bob", code);
    auto mine = owner.get(path);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->status, 200);
    EXPECT_NE(mine->body.find("SecretText"), std::string::npos);

    auto library = owner.get("/library?ws=" + id);
    ASSERT_TRUE(library);
    ASSERT_EQ(library->status, 200);
    // The CSRF value is taken from the library page and used for both the share and the unshare
    // form.
    std::string csrf = formField(library->body, "csrf");
    auto shared = owner.post("/library/share", {{"csrf", csrf}, {"book", id}});
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->status, 303);
    // The post answers with a redirect only, so the library page is loaded again to read the new
    // code.
    library = owner.get("/library?ws=" + id);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(library->body, m, std::regex("<code>([A-Za-z0-9_-]+)</code>")));
    std::string shareCode = m[1];

    auto withCode = client.Get(path + "?code=" + shareCode);
    ASSERT_TRUE(withCode);
    EXPECT_EQ(withCode->status, 200);
    EXPECT_NE(withCode->body.find("a?code=" + shareCode), std::string::npos) << "the sidebar keeps the code";
    // One added character must be enough to refuse, so a code that merely begins correctly does
    // not count.
    auto wrongCode = client.Get(path + "?code=" + shareCode + "x");
    ASSERT_TRUE(wrongCode);
    EXPECT_EQ(wrongCode->status, 403);

    // A republish says the book has a code and changes nothing of its sharing.
    auto again = publishTo(client, t, payload("notes", {{"a.md", {}, "# A\n\nSecretText 2\n"}}, true));
    ASSERT_TRUE(again);
    Json second = readJson(again->body);
    // The body asked for a public book, yet the reply says private: sharing is changed in the
    // library and not by publishing again. The first test covers the opposite direction.
    EXPECT_EQ(second["url"], reply["url"]);
    EXPECT_EQ(second["visibility"], "private");
    EXPECT_EQ(second["hasShareCode"], true);

    // A form without the session's CSRF token changes nothing.
    auto forged = owner.post("/library/unshare", {{"csrf", "forged"}, {"book", id}});
    // The session cookie is valid here, so the 403 comes from the CSRF field alone. The next post,
    // with the right field, shows that the share was still there to be revoked.
    ASSERT_TRUE(forged);
    EXPECT_EQ(forged->status, 403);
    auto revoked = owner.post("/library/unshare", {{"csrf", csrf}, {"book", id}});
    ASSERT_TRUE(revoked);
    EXPECT_EQ(revoked->status, 303);
    // The code that worked before must stop working at the next request, with no delay.
    auto afterRevoke = client.Get(path + "?code=" + shareCode);
    ASSERT_TRUE(afterRevoke);
    EXPECT_EQ(afterRevoke->status, 403);
}

TEST_P(ServeTest, TheAppsSignInReturnsToItsListenerAndItsTokenPublishes) {
    ServeProcess serve;
    ASSERT_TRUE(serve.start(storage)) << serve.output;
    std::string code = setupCode("cleo");
    qputenv("TARLO_AUTH_ENDPOINT", QByteArray::fromStdString(serve.url));
    // Written by the browser thread and read only after that thread has been joined, so it needs
    // no lock.
    std::string browserError;
    std::thread browsing;
    // The browser: the start page's form filled in, its redirect followed to the app's listener.
    auto opener = [&](const QUrl& start) {
        // The browser runs on its own thread because the app's listener answers from this thread's
        // event loop. Working inside the opener would block that loop, and the last request would
        // wait for a listener that cannot reply. The start address is captured by value, since the
        // reference ends with the opener's call.
        browsing = std::thread([&, start] {
            Browser browser(serve.port);
            // Removes the server's origin from the address, since the client is already bound to
            // it and takes only a path.
            auto form =
                browser.get(start.toString(QUrl::FullyEncoded).toStdString().substr(serve.url.size()));
            if (!form || form->status != 200) return void(browserError = "no start page");
            httplib::Params fields{
                {"name", "cleo"}, {"setup_code", code}, {"new_password", "a long password"}};
            // These fields carry the app's sign-in through the form. Without them the server would
            // not know where to send the browser or which challenge the code belongs to.
            for (const char* name : {"csrf", "state", "redirect_uri", "code_challenge"})
                fields.emplace(name, formField(form->body, name));
            auto done = browser.post("/login", fields);
            if (!done || done->status != 303) return void(browserError = "sign-in refused");
            std::string back = done->get_header_value("Location");
            // The query is cut off first, so only the address itself is judged. The check also
            // stops the test from contacting a wrong host.
            if (!serve::isLoopbackRedirect(back.substr(0, back.find('?'))))
                return void(browserError = "not sent back to the app: " + back);
            size_t port = back.find(':', 7);
            httplib::Client app("127.0.0.1", std::stoi(back.substr(port + 1)));
            auto landed = app.Get(back.substr(back.find('/', 7)));
            if (!landed || landed->status != 200) browserError = "the app's listener did not answer";
        });
        return true;
    };
    std::optional<SignInSession::Outcome> outcome;
    {
        SignInSession session(opener);
        QEventLoop loop;
        // The callback stores the outcome before it ends the loop, so the code after the loop can
        // rely on finding it.
        session.start([&](SignInSession::Outcome o) {
            outcome = std::move(o);
            loop.quit();
        });
        // Ends the wait when no outcome comes; the missing outcome is then reported below and the
        // test does not hang.
        QTimer::singleShot(kDeadlineMs, &loop, &QEventLoop::quit);
        // The callback may already have run inside start(), and a quit() before exec() has no
        // effect, so the loop is entered only while there is something to wait for.
        if (!outcome) loop.exec();
    }
    // There is a thread only if the opener was called; joining one that never started would throw.
    if (browsing.joinable()) browsing.join();
    qunsetenv("TARLO_AUTH_ENDPOINT");
    // Checked before the outcome, because a problem on the browser's side explains a failed
    // sign-in better than the session's own message.
    ASSERT_TRUE(browserError.empty()) << browserError;
    ASSERT_TRUE(outcome);
    auto* credentials = std::get_if<Credentials>(&*outcome);
    ASSERT_TRUE(credentials) << std::get<AuthError>(*outcome).what();
    EXPECT_EQ(credentials->username, "cleo");

    httplib::Client client("127.0.0.1", serve.port);
    // The token is used for a real publish, which proves that it was issued for the account and
    // not merely well formed.
    auto published = publishTo(client, credentials->token, payload("mine", {{"m.md", {}, "# M\n"}}, true));
    ASSERT_TRUE(published);
    EXPECT_EQ(published->status, 200) << published->body;
}

TEST_P(ServeTest, HostileRequestsAreRefusedAndStoreNothing) {
    ServeProcess serve;
    ASSERT_TRUE(serve.start(storage)) << serve.output;
    std::string t = token("dan");
    std::string good = payload("book", {{"a.md", {}, "# A\n"}}, true);
    // Each case starts from a body that would be accepted and changes one thing, so the refusal
    // can only be due to that change.
    auto withFile = [&](const std::function<void(Json&)>& change) {
        Json body = readJson(good);
        change(body);
        return writeJson(body);
    };
    struct Case {
        std::string name, body, bearer;
        int status;
    };
    // Tokens are refused with 401, malformed content with 400 and sheer size with 413. The path
    // rows cover a leading parent, a parent reached through a folder, an absolute path,
    // backslashes and a line break. The last body is 65 << 20, that is 68157440 bytes of spaces.
    std::vector<Case> cases = {
        {"no token", good, "", 401},
        {"unknown token", good, "tarlo_forged", 401},
        {"not JSON", "{\"book\":", t, 400},
        {"not an object", "[1,2]", t, 400},
        {"no files", withFile([](Json& j) { j["files"] = Json::array(); }), t, 400},
        {"parent path", withFile([](Json& j) { j["files"][0]["relPath"] = "../escape.md"; }), t, 400},
        {"absolute path", withFile([](Json& j) { j["files"][0]["relPath"] = "/etc/passwd"; }), t, 400},
        {"inner parent", withFile([](Json& j) { j["files"][0]["relPath"] = "docs/../../x.md"; }), t, 400},
        {"backslash", withFile([](Json& j) { j["files"][0]["relPath"] = "docs\\..\\x.md"; }), t, 400},
        {"control character", withFile([](Json& j) { j["files"][0]["relPath"] = "a\nb.md"; }), t, 400},
        {"markup in slug", withFile([](Json& j) { j["book"]["slug"] = "<script>"; }), t, 400},
        {"unreadable export", withFile([](Json& j) {
             j["files"][0]["json"] = Json{{"blocks", 5}};
         }),
         t, 400},
        {"odd visibility", withFile([](Json& j) { j["book"]["visibility"] = "everyone"; }), t, 400},
        {"oversized", std::string(size_t(65) << 20, ' '), t, 413},
    };
    httplib::Client client("127.0.0.1", serve.port);
    client.set_read_timeout(120);
    client.set_write_timeout(120);
    for (const Case& c : cases) {
        httplib::Headers headers;
        if (!c.bearer.empty()) headers.emplace("Authorization", "Bearer " + c.bearer);
        auto r = client.Post("/api/publish", headers, c.body, "application/json");
        if (c.status == 413 && !r) continue; // refused before the body was read: the client saw the close
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->status, c.status) << c.name << ": " << r->body;
        // Refusals stay short, so a large or hostile body is not sent back to the caller.
        EXPECT_LT(r->body.size(), 200u) << c.name;
    }

    // The sign-in hands nothing to an address off this machine, nor without the app's challenge.
    std::string challenge(43, 'a');
    for (const std::string& query : std::vector<std::string>{
             "state=S&provider=github&redirect_uri=https%3A%2F%2Fevil.example%2Fcb&code_challenge=" +
                 challenge + "&code_challenge_method=S256",
             "state=S&provider=github&redirect_uri=http%3A%2F%2F127.0.0.1.evil.example%3A80%2Fcb&code_"
             "challenge=" +
                 challenge + "&code_challenge_method=S256",
             "state=S&provider=github&redirect_uri=http%3A%2F%2F127.0.0.1%3A9%2Fcb&code_challenge_method="
             "S256"}) {
        auto r = client.Get("/auth/native/start?" + query);
        ASSERT_TRUE(r);
        EXPECT_EQ(r->status, 400) << query;
        // Besides the 400 there must be no redirect, since a Location header would send the
        // browser there all the same.
        EXPECT_FALSE(r->has_header("Location"));
    }
    // A code never issued, or replayed, is no token.
    auto redeem = client.Post(
        "/auth/native/token",
        "{\"code\":\"nope\",\"code_verifier\":\"v\",\"redirect_uri\":\"http://127.0.0.1:9/callback\"}",
        "application/json");
    ASSERT_TRUE(redeem);
    EXPECT_EQ(redeem->status, 400);
    // A forged session cookie is nobody.
    Browser forger(serve.port);
    forger.cookies["tarlo_session"] = "forged";
    auto library = forger.get("/library");
    ASSERT_TRUE(library);
    // An unknown session is treated like none at all: the visitor gets a redirect, not the
    // library.
    EXPECT_EQ(library->status, 303);
    // A sign-in form posted without its CSRF cookie is refused.
    auto noCsrf = forger.post("/login", {{"csrf", "x"}, {"name", "dan"}, {"password", "whatever123"}});
    ASSERT_TRUE(noCsrf);
    EXPECT_EQ(noCsrf->status, 403);

    // Counted before the valid publish further down, so a row in either table would have to come
    // from a refused request.
    EXPECT_EQ(count("books"), 0);
    EXPECT_EQ(count("book_files"), 0);
    EXPECT_EQ(count("tokens"), 1); // dan's own

    // Script in a source stays text: the page carries it only inside its JSON, escaped.
    auto published = publishTo(
        client, t,
        payload("xss", {{"x.md", {}, "# X\n\n<script>alert(1)</script>\n\n<img src=x onerror=alert(2)>\n"}},
                true));
    ASSERT_TRUE(published);
    ASSERT_EQ(published->status, 200);
    auto page = client.Get(pathOf(readJson(published->body)["url"].get<std::string>()));
    ASSERT_TRUE(page);
    // The document's text appears in the page inside the data element, which is cut out first.
    // What remains is read as markup and must not contain the script or the image handler.
    EXPECT_EQ(markupOutsideData(page->body).find("alert("), std::string::npos);
    // In JSON "\/" means the same as "/", so the source is unchanged when it is read, but the
    // browser's HTML parser finds no closing tag in it.
    EXPECT_NE(page->body.find("<\\/script>"), std::string::npos) << "the data element cannot be closed early";
    EXPECT_EQ(scriptPolicy(page->get_header_value("Content-Security-Policy")).find("unsafe"),
              std::string::npos);
}

TEST_P(ServeTest, SignInAttemptsAreLimited) {
    ServeProcess serve;
    ASSERT_TRUE(serve.start(storage)) << serve.output;
    std::string code = setupCode("eve");
    Browser browser(serve.port);
    auto form = browser.get("/login");
    ASSERT_TRUE(form);
    // A valid CSRF value is sent each time, so the attempts fail on the password and not earlier
    // on the form check.
    std::string csrf = formField(form->body, "csrf");
    int last = 0;
    // Six attempts with different wrong passwords; only the status of the last one is checked, so
    // the test does not fix at which attempt the limit sets in.
    for (int i = 0; i < 6; ++i) {
        auto r = browser.post(
            "/login", {{"csrf", csrf}, {"name", "eve"}, {"password", "wrong password " + std::to_string(i)}});
        ASSERT_TRUE(r);
        last = r->status;
    }
    EXPECT_EQ(last, 429);
    // Even the right setup code waits now.
    auto r = browser.post(
        "/login",
        {{"csrf", csrf}, {"name", "eve"}, {"setup_code", code}, {"new_password", "long enough now"}});
    ASSERT_TRUE(r);
    // If a correct secret passed during the wait, the limit would not slow guessing at all, so
    // this must be refused as well.
    EXPECT_EQ(r->status, 429);
}

TEST_P(ServeTest, ConcurrentPublishesStayWholeAndSigtermLosesNoAnsweredBook) {
    ServeProcess serve;
    ASSERT_TRUE(serve.start(storage)) << serve.output;
    std::string t = token("fay");
    constexpr int kBooks = 10, kDocs = 5, kRounds = 3;
    // Bodies made beforehand: each round of a book marks all of its documents alike.
    std::vector<std::vector<std::string>> bodies(kBooks);
    for (int b = 0; b < kBooks; ++b)
        for (int round = 0; round < kRounds; ++round) {
            std::vector<DocInput> docs;
            for (int d = 0; d < kDocs; ++d) {
                // The "-end" closes the number, so "mark-1-1-end" cannot be found inside a mark
                // for round 10 if the counts are ever raised.
                std::string mark = "mark-" + std::to_string(b) + "-" + std::to_string(round) + "-end";
                docs.push_back(
                    {"d" + std::to_string(d) + ".md", {}, diagramDoc("Doc " + std::to_string(d), mark)});
            }
            bodies[b].push_back(payload("book-" + std::to_string(b), docs, true));
        }
    std::mutex mutex;
    // Guarded by the mutex while threads run. An entry is replaced after each answered publish, so
    // it always names the latest round that a client knows to be stored.
    std::map<int, std::pair<std::string, int>> answered; // book -> (path, last answered round)
    // Counts replies with a wrong status. Requests without a reply are not counted, because
    // stopping the server makes them normal.
    std::atomic<int> errors{0};
    std::atomic<int> reads{0};
    // Sends the rounds of one book in order on a single connection, so a higher number is always
    // the later publish. An unanswered request ends the thread quietly.
    auto publisher = [&](int b, int rounds) {
        httplib::Client client("127.0.0.1", serve.port);
        client.set_read_timeout(120);
        for (int round = 0; round < rounds; ++round) {
            auto r = publishTo(client, t, bodies[b][round]);
            if (!r) return; // the service is going away
            if (r->status != 200) {
                ++errors;
                return;
            }
            // Recorded only after a 200, since this is what the server has promised to keep. The
            // lock covers the map alone and is not held during a request.
            std::lock_guard lock(mutex);
            answered[b] = {pathOf(readJson(r->body)["url"].get<std::string>()), round};
        }
    };
    auto reader = [&](int count) {
        httplib::Client client("127.0.0.1", serve.port);
        client.set_read_timeout(120);
        for (int i = 0; i < count; ++i) {
            std::string path;
            {
                std::lock_guard lock(mutex);
                if (answered.empty()) continue;
                // Walks through the known books by turns: with 10 books, request 13 reads the
                // fourth one. The path is copied under the lock and used after it is released.
                path = std::next(answered.begin(), i % answered.size())->second.first;
            }
            auto r = client.Get(path + "d" + std::to_string(i % kDocs));
            if (r && r->status != 200) ++errors;
            if (r) ++reads;
        }
    };
    {
        std::vector<std::thread> threads;
        for (int b = 0; b < kBooks; ++b) threads.emplace_back(publisher, b, 1);
        // Every book is published once and all threads are joined before the readers start, so
        // each reader finds books to read from its first request on.
        for (auto& thread : threads) thread.join();
        threads.clear();
        // Four readers with 75 requests each make 300, and at least 200 must be answered while all
        // books are being published again.
        for (int r = 0; r < 4; ++r) threads.emplace_back(reader, 75);
        for (int b = 0; b < kBooks; ++b) threads.emplace_back(publisher, b, kRounds);
        for (auto& thread : threads) thread.join();
    }
    EXPECT_EQ(errors, 0);
    EXPECT_GE(reads, 200);

    // Every book whole: each document from the same, last answered, round.
    httplib::Client client("127.0.0.1", serve.port);
    // Whole: every document of a book from one publish, no older than the last one answered (a
    // later one may have been stored and its answer lost as the service stopped).
    auto checkWhole = [&](httplib::Client& c) {
        for (const auto& [b, entry] : answered) {
            int round = -1;
            for (int d = 0; d < kDocs; ++d) {
                auto page = c.Get(entry.first + "d" + std::to_string(d));
                ASSERT_TRUE(page);
                ASSERT_EQ(page->status, 200);
                int found = -1;
                // The search begins at the last answered round: with round 1 answered, the marks
                // of rounds 1 and 2 are accepted, and one of round 0 leaves found at -1, an
                // answered publish that was lost.
                for (int r = entry.second; r < kRounds; ++r)
                    if (page->body.find("mark-" + std::to_string(b) + "-" + std::to_string(r) + "-end") !=
                        std::string::npos)
                        found = r;
                EXPECT_GE(found, 0) << "book " << b << " doc " << d << " lost its answered round";
                // The first document sets the round that the others must match; a different one
                // would mean that a page shows half of one publish and half of another.
                if (d == 0) round = found;
                EXPECT_EQ(found, round) << "book " << b << " doc " << d << " mixed with another publish";
            }
        }
    };
    checkWhole(client);

    // SIGTERM while publishes run: whatever was answered is there after a restart.
    answered.clear();
    {
        std::vector<std::thread> threads;
        for (int b = 0; b < kBooks; ++b) threads.emplace_back(publisher, b, kRounds);
        QElapsedTimer clock;
        clock.start();
        // Waits until three books have been answered, so that the signal arrives while publishes
        // are running and there is something to look for afterwards. The deadline keeps a stalled
        // server from holding the test for ever.
        while (clock.elapsed() < kDeadlineMs) {
            {
                std::lock_guard lock(mutex);
                if (answered.size() >= 3) break;
            }
            std::this_thread::yield();
        }
        // The server is stopped before the publishers are joined. They then get no reply, return
        // by themselves, and can be joined without further signals.
        EXPECT_TRUE(serve.terminate()) << serve.output;
        for (auto& thread : threads) thread.join();
    }
    EXPECT_EQ(errors, 0);
    // A new process on the same storage can know only what the database holds, so this check shows
    // that answered books were written and not just kept in memory.
    ServeProcess again;
    ASSERT_TRUE(again.start(storage)) << again.output;
    httplib::Client after("127.0.0.1", again.port);
    checkWhole(after);
}

// Nothing one process needs lives in another: books, sessions and tokens are in the database.
TEST_P(ServeTest, TwoProcessesServeOneDatabase) {
    ServeProcess a, b;
    ASSERT_TRUE(a.start(storage)) << a.output;
    ASSERT_TRUE(b.start(storage)) << b.output;
    std::string code = setupCode("gus");
    std::string t = token("gus");
    httplib::Client viaA("127.0.0.1", a.port), viaB("127.0.0.1", b.port);
    // The book is private, so the page read through the other process needs a session that this
    // process recognises.
    auto first = publishTo(viaA, t, payload("shared", {{"s.md", {}, "# S\n\nFirstRound\n"}}, false));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->status, 200);
    auto second = publishTo(viaB, t, payload("shared", {{"s.md", {}, "# S\n\nSecondRound\n"}}, false));
    ASSERT_TRUE(second);
    ASSERT_EQ(second->status, 200);
    std::string id = readJson(first->body)["bookId"];
    // The same id from both processes shows that the second publish found the first one's book by
    // its owner and slug.
    EXPECT_EQ(readJson(second->body)["bookId"], id);
    // A session made by one process is known to the other.
    Browser browserA(a.port);
    signIn(browserA, "gus", code);
    Browser browserB(b.port);
    // The cookies were issued by the first process and are handed over unchanged; the second has
    // never seen this sign-in and must find it in the database.
    browserB.cookies = browserA.cookies;
    auto page = browserB.get("/b/" + id + "/s");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 200);
    // The text published last has to be served, which the second process received itself.
    EXPECT_NE(page->body.find("SecondRound"), std::string::npos);
    EXPECT_TRUE(a.terminate());
    EXPECT_TRUE(b.terminate());
}

// `tarlo login --server` keeps the address for every later command and signs in against it: the
// browser (curl) fills in the form, the tool redeems the code; only the secret store is missing here.
TEST(ServeLogin, LoginWithServerKeepsTheAddressAndSignsIn) {
    TempFolder temp;
    QStringList storage{"--data", QString::fromStdString(temp.path("data"))};
    ServeProcess serve;
    ASSERT_TRUE(serve.start(storage)) << serve.output;
    QProcessEnvironment env = toolEnvironment(temp.path(""));
    Outcome added = runTool(QStringList{"serve", "user", "add", "hal"} + storage, env);
    ASSERT_EQ(added.status, 0) << added.err;
    // Takes the text after the first ": " up to the end of the line, which is the setup code.
    std::string code = added.out.substr(added.out.find(": ") + 2);
    code = code.substr(0, code.find('\n'));
    fs::create_directories(temp.path("bin"));
    // The script does a browser's work in three requests that share a cookie jar: it loads the
    // start page, posts the login form with the hidden fields found there, and opens the redirect
    // address, which is the tool's listener. curl prints that address and does not follow it, so
    // the last step is a request of its own. The setup code and the server's address are written
    // into the text when the script is created.
    testing::writeBytes(
        temp.path("bin/xdg-open"),
        "#!/bin/sh\njar=\"$HOME/jar\"\n"
        "page=$(/usr/bin/curl -s --noproxy '*' -c \"$jar\" -b \"$jar\" \"$1\")\n"
        "field() { printf '%s' \"$page\" | grep -o \"name=\\\"$1\\\" value=\\\"[^\\\"]*\" | head -1 | sed "
        "'s/.*value=\"//'; }\n"
        "back=$(/usr/bin/curl -s --noproxy '*' -o /dev/null -w '%{redirect_url}' -c \"$jar\" -b \"$jar\" "
        "--data-urlencode \"csrf=$(field csrf)\" --data-urlencode \"state=$(field state)\" "
        "--data-urlencode \"redirect_uri=$(field redirect_uri)\" "
        "--data-urlencode \"code_challenge=$(field code_challenge)\" --data-urlencode name=hal "
        "--data-urlencode setup_code=" +
            code +
            " --data-urlencode 'new_password=a long password' "
            "\"" +
            serve.url +
            "/login\")\n"
            "/usr/bin/curl -s --noproxy '*' -o /dev/null \"$back\"\n");
    // The script can be started only with the execute permission, which a newly written file does
    // not have.
    fs::permissions(temp.path("bin/xdg-open"), fs::perms::owner_all);
    // The folder goes in front of the search path, so the tool finds this xdg-open before one
    // installed on the system.
    env.insert("PATH", QString::fromStdString(temp.path("bin")) + ":" + env.value("PATH"));

    Outcome login = runTool({"login", "--server", QString::fromStdString(serve.url)}, env);
    // Signed in; the token has nowhere to go on a machine without a secret store.
    EXPECT_EQ(login.err, "tarlo: could not store the token in the desktop's secret store\n") << login.out;
    EXPECT_NE(serve.output.size(), 0u);

    // The address stays: publish finds the service without --endpoint.
    testing::writeBytes(temp.path("plan.md"), "# Plan\n");
    // The login could not store its token, so one is created on the server and passed through the
    // environment for the publish below.
    Outcome tokenRun = runTool(QStringList{"serve", "token", "--user", "hal"} + storage, env);
    env.insert("TARLO_PUBLISH_TOKEN", QString::fromStdString(firstLine(tokenRun.out)));
    // Neither the arguments nor the environment name a server, so the link can begin with this
    // one's address only if the login kept it.
    Outcome published = runTool({"publish", QString::fromStdString(temp.path("plan.md")), "--no-copy"}, env);
    EXPECT_EQ(published.status, 0) << published.err;
    EXPECT_TRUE(firstLine(published.out).starts_with(serve.url + "/b/")) << published.out;

    // A plain http address on another machine is turned down with the fixed message, before any
    // sign-in starts.
    Outcome refused = runTool({"login", "--server", "http://example.invalid"}, env);
    EXPECT_EQ(refused.err, std::string("tarlo: ") + kServerRefused + "\n");
}

// The parameter becomes part of each test's name. GoogleTest accepts only letters, digits and
// underscores there, so a new value has to keep to them.
INSTANTIATE_TEST_SUITE_P(Databases, ServeTest, ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace tarlo
