// `tarlo publish`, `login`, `logout` and `skill` run as a user would, against the stand-in, with
// no session bus and fake helper programs on PATH.
#include "app/publish/PublishConfig.h"
#include "engine/text/Json.h"

#include "../../support/StandInService.h"
#include "../../support/TempFiles.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include <filesystem>

#include <sys/stat.h>

namespace tarlo {
namespace {

using testing::StandInService;
using testing::TempFolder;

// One finished run of the program, with its two output streams kept apart so a test can check that
// a message went to the right one.
struct ToolResult {
    // Starts at a value no test here expects, so a result that was never filled in cannot pass for
    // exit status 0.
    int status = -1;
    std::string out, err;
    // Wall time of the whole run, process start included.
    qint64 ms = 0;
};

// gtest builds a fresh fixture for each test, so each one has its own folder. That folder serves
// as HOME, runtime folder and working directory at once, which is why arguments such as "W" reach
// the files made by write().
struct CommandFixture : ::testing::Test {
    TempFolder home;
    // Declared after home because its initial value is asked of home, and members are built in the
    // order they are declared.
    std::string bin = home.path("bin");
    // Handed to the child at each tool() call, so a test can change it between runs. The
    // environment of the test process itself stays as it is.
    QProcessEnvironment env;

    void SetUp() override {
        std::filesystem::create_directories(bin);
        env = QProcessEnvironment::systemEnvironment();
        // A display, bus, token or endpoint taken over from the developer's shell would change
        // what the runs print or where they send.
        for (const char* name : {"TARLO_TESTING", "DBUS_SESSION_BUS_ADDRESS", "DISPLAY", "WAYLAND_DISPLAY",
                                 "TARLO_PUBLISH_TOKEN", "TARLO_PUBLISH_ENDPOINT", "TARLO_AUTH_ENDPOINT"})
            env.remove(name);
        // D-Bus clients may look for a socket in the runtime folder when no address is set, so
        // removing the address alone could still leave the real bus within reach.
        env.insert("XDG_RUNTIME_DIR", QString::fromStdString(home.path("")));
        env.insert("XDG_CONFIG_HOME", QString::fromStdString(home.path("config")));
        env.insert("HOME", QString::fromStdString(home.path("")));
        // The fakes come first so that they win over real programs of the same name. The rest of
        // PATH stays because their scripts call tools such as cat.
        env.insert("PATH", QString::fromStdString(bin) + ":" + env.value("PATH"));
    }

    // A program on PATH that runs script (sh).
    void fakeProgram(const std::string& name, const std::string& script) {
        std::string path = bin + "/" + name;
        testing::writeBytes(path, "#!/bin/sh\n" + script);
        // Without the execute bit the script could not be started as a program.
        std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    }

    ToolResult tool(const QStringList& args, const QByteArray& input = {}) {
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.dir.path());
        QElapsedTimer clock;
        clock.start();
        p.start(TARLO_BINARY, args);
        p.write(input);
        // Ends the child's standard input once the pending bytes are written. A command that reads
        // to the end, as with "--token -", would otherwise wait forever.
        p.closeWriteChannel();
        // EXPECT rather than ASSERT, because ASSERT can only be used in functions that return
        // void.
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitCode(), p.readAllStandardOutput().toStdString(), p.readAllStandardError().toStdString(),
                clock.elapsed()};
    }
    std::string write(const std::string& name, const std::string& text) {
        std::string path = home.path(name);
        // Lets a name such as "config/tarlo/tarlo.conf" be written in one call, with its folders
        // made on the way.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        testing::writeBytes(path, text);
        return path;
    }
};

// Neither a token nor an endpoint is set here, so a dry run has to succeed without them. A folder
// is listed document by document under a title and slug, while a single file gets one line.
TEST_F(CommandFixture, DryRunsSendNothing) {
    write("Notes/a.tarlo.md", "# A\n");
    ToolResult folder = tool({"publish", "Notes", "--dry-run"});
    EXPECT_EQ(folder.status, 0) << folder.err;
    EXPECT_EQ(folder.out, "tarlo: would publish 1 doc as \"Notes\" (slug notes):\na.tarlo.md\n");
    write("plan.tarlo.md", "# Plan\n");
    ToolResult file = tool({"publish", "plan.tarlo.md", "--dry-run"});
    EXPECT_EQ(file.out, "tarlo: would publish plan.tarlo.md as its own page\n");
}

TEST_F(CommandFixture, DryRunsReadAndCheckAsTheRealRunDoes) {
    // The length is given because the text holds zero bytes, and a plain C string would end at the
    // first. FF FE is the byte order mark of little-endian UTF-16.
    write("utf16.md", std::string("\xFF\xFE#\0 \0A\0", 7));
    // Opening a pipe for reading blocks until someone writes to it. A command that opened the file
    // before looking at its type would hang here until the limit in tool().
    ASSERT_EQ(::mkfifo(home.path("pipe.md").c_str(), 0600), 0);
    struct Case {
        const char* name;
        std::string path, why;
    } cases[] = {
        {"fifo", home.path("pipe.md"), "not a regular file"},
        {"device", "/dev/zero", "not a regular file"},
        {"utf-16", home.path("utf16.md"), "UTF-16"},
    };
    for (const Case& c : cases) {
        ToolResult run = tool({"publish", QString::fromStdString(c.path), "--dry-run"});
        EXPECT_EQ(run.status, 1) << c.name;
        // The refusal has to come before any "would publish" line is printed.
        EXPECT_EQ(run.out, "") << c.name;
        EXPECT_NE(run.err.find(c.why), std::string::npos) << c.name << ": " << run.err;
    }
    write("W/a.md", "# A\n");
    // Inside a folder an unreadable document is only skipped: the run still ends with 0 and counts
    // one document. The same kind of file named directly, as above, ends the run with 1.
    write("W/b.md", std::string("\xFF\xFE#\0", 4));
    write("W/tarlo.config", "# palette\nblue = #112233\n");
    ToolResult folder = tool({"publish", "W", "--dry-run"});
    EXPECT_EQ(folder.status, 0) << folder.err;
    // The skip notice is part of standard output, ahead of the summary, and the palette line comes
    // last with its full path.
    EXPECT_EQ(folder.out, "tarlo: skipping unreadable b.md\n"
                          "tarlo: would publish 1 doc as \"W\" (slug w):\na.md\n"
                          "tarlo: with the palette " +
                              home.path("W/tarlo.config") + "\n");
}

TEST_F(CommandFixture, APaletteLinkedOutOfTheFolderIsNeverSent) {
    StandInService service([](const StandInService::Request&) {
        return StandInService::Reply{200, R"({"url":"/b"})"};
    });
    write("W/.git/HEAD", "ref: refs/heads/main\n");
    write("W/a.md", "# A\n");
    // The last line has the form of a palette entry, so the text alone would not rule this file
    // out as a palette. What must rule it out is that the link leads outside W.
    std::string secret =
        write("aws/credentials", "[default]\naws_secret_access_key = wJalrXUtnFEMI\nred = #aabbcc\n");
    std::filesystem::create_symlink(secret, home.path("W/tarlo.config"));
    ToolResult dry = tool({"publish", "W", "--dry-run"});
    // The palette line that a tarlo.config inside the folder produces is missing here.
    EXPECT_EQ(dry.out, "tarlo: would publish 1 doc as \"W\" (slug w):\na.md\n");
    env.insert("TARLO_PUBLISH_TOKEN", "tok");
    ToolResult run = tool({"publish", "W", "--no-copy", "--endpoint", service.url().toString()});
    EXPECT_EQ(run.status, 0) << run.err;
    // Stops the test if nothing arrived, since taking element 0 of an empty list is undefined.
    ASSERT_EQ(service.requests().size(), 1u);
    std::string body = service.requests()[0].body.toStdString();
    EXPECT_EQ(body.find("wJalrXUtnFEMI"), std::string::npos);
    EXPECT_EQ(body.find("aabbcc"), std::string::npos);
}

TEST_F(CommandFixture, PublishesAFileWithTheEnvironmentToken) {
    StandInService service([](const StandInService::Request&) {
        return StandInService::Reply{
            200, R"({"url":"https://pub.test/b/plan","bookId":"bk1","visibility":"private"})"};
    });
    write("Plan.tarlo.md", "# Plan\n");
    env.insert("TARLO_PUBLISH_TOKEN", "tok");
    ToolResult run = tool({"publish", "Plan.tarlo.md", "--no-copy", "--endpoint", service.url().toString()});
    EXPECT_EQ(run.status, 0) << run.err;
    // The first line repeats the service's own link, on pub.test. The sharing address is built
    // from the endpoint's origin instead, with the returned bookId as ws, so the two hosts differ.
    EXPECT_EQ(run.out, "https://pub.test/b/plan\n"
                       "tarlo: published privately — only you can open this link\n"
                       "tarlo: share it at " +
                           service.origin().toStdString() + "/library?ws=bk1\n");
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].headers.value("authorization"), "Bearer tok");
    // Compared as parsed values, so spacing in the sent text does not matter.
    Json book = readJson(service.requests()[0].body.toStdString())["book"];
    EXPECT_EQ(book, readJson(R"({"slug":"plan","title":"Plan","visibility":"private"})"));
}

TEST_F(CommandFixture, FailuresAndOddLinks) {
    write("plan.tarlo.md", "# Plan\n");
    struct Case {
        const char* name;
        StandInService::Reply reply;
        int status;
        std::string out, err;
    };
    // An error body is trimmed, so "  boom \n" ends the message as "boom", and an empty one drops
    // the colon too. A 200 reply can still fail: a file link is refused as an unexpected response.
    const Case cases[] = {
        {"401 empty", {401, ""}, 1, "", "tarlo: publish failed (HTTP 401)\n"},
        {"500 body", {500, "  boom \n"}, 1, "", "tarlo: publish failed (HTTP 500): boom\n"},
        {"path link", {200, R"({"url":"/b/plan"})"}, 0, "/b/plan\n", ""},
        {"file link",
         {200, R"({"url":"file:///etc/passwd"})"},
         1,
         "",
         "tarlo: the publish service returned an unexpected response\n"},
    };
    for (const Case& c : cases) {
        // The handler refers to c, which is sound because each pass makes its own service and ends
        // it before the next case.
        StandInService service([&](const StandInService::Request&) { return c.reply; });
        ToolResult run =
            tool({"publish", "plan.tarlo.md", "--no-copy", "--endpoint", service.url().toString()});
        EXPECT_EQ(run.status, c.status) << c.name;
        std::string out = c.out.empty() ? "" : service.origin().toStdString() + c.out;
        EXPECT_EQ(run.out, out) << c.name;
        EXPECT_EQ(run.err, c.err) << c.name;
    }
}

TEST_F(CommandFixture, TokensOnTheCommandLineAndOverPlainHttp) {
    StandInService service([](const StandInService::Request&) {
        return StandInService::Reply{200, R"({"url":"/b"})"};
    });
    write("plan.md", "# Plan\n");
    // The token is read from standard input and its line end is dropped: "secret\n" is sent as
    // "Bearer secret". No warning may appear this way.
    ToolResult piped =
        tool({"publish", "plan.md", "--no-copy", "--token", "-", "--endpoint", service.url().toString()},
             "secret\n");
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.err, "");
    ASSERT_EQ(service.requests().size(), 1u);
    EXPECT_EQ(service.requests()[0].headers.value("authorization"), "Bearer secret");

    // Arguments can be seen in process listings, so a token given there brings a warning on the
    // error stream, but the publish still goes through with status 0.
    ToolResult visible =
        tool({"publish", "plan.md", "--no-copy", "--token", "tok", "--endpoint", service.url().toString()});
    EXPECT_EQ(visible.status, 0);
    EXPECT_NE(visible.err.find("warning"), std::string::npos) << visible.err;

    // Names under .invalid never resolve, so an attempt to connect would give a different error.
    // The exact text shows that the refusal comes first.
    ToolResult refused = tool(
        {"publish", "plan.md", "--token", "-", "--endpoint", "http://example.invalid/api/publish"}, "tok");
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, "tarlo: refusing to send the publish token over plain http to example.invalid\n");
}

TEST_F(CommandFixture, NoServiceConfiguredFailsUnlessDryRun) {
    // A build with a service of its own would not print these messages, so the test is skipped
    // there instead of failing.
    if (!defaultPublishEndpoint().isEmpty()) GTEST_SKIP() << "this build names a service";
    write("plan.md", "# Plan\n");
    ToolResult run = tool({"publish", "plan.md"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, std::string("tarlo: ") + kNoPublishService + "\n");
    // The line above follows the constant whatever it says. This one pins the advice a user needs
    // to get further.
    EXPECT_NE(run.err.find("tarlo login --server URL"), std::string::npos);
    EXPECT_EQ(tool({"login"}).err, std::string("tarlo: ") + kNoSignInService + "\n");
    EXPECT_EQ(tool({"skill", "install"}).err, "tarlo: no skills repository is configured in this build\n");
}

TEST_F(CommandFixture, LinksOutOfTheFolderAreSkipped) {
    write("W/a.md", "# A\n");
    std::string secret = write("secret.md", "# Secret\n");
    // The link has a document's suffix and lies inside W, so only its target outside the folder
    // sets it apart from a.md.
    std::filesystem::create_symlink(secret, home.path("W/leak.md"));
    ToolResult run = tool({"publish", "W", "--dry-run"});
    EXPECT_EQ(run.out, "tarlo: skipping leak.md (link outside the folder)\n"
                       "tarlo: would publish 1 doc as \"W\" (slug w):\na.md\n");
}

TEST_F(CommandFixture, TheLinkIsCopiedOnlyWhenTheKeeperSucceeds) {
    StandInService service([](const StandInService::Request&) {
        return StandInService::Reply{200, R"({"url":"/b"})"};
    });
    write("plan.md", "# Plan\n");
    std::string kept = home.path("clip");
    // The fake keeps what it reads on standard input, so the copied text can be compared with the
    // link.
    fakeProgram("wl-copy", "cat > '" + kept + "'\n");
    // SetUp removed this variable. It is set again so that the command sees a Wayland session and
    // turns to wl-copy.
    env.insert("WAYLAND_DISPLAY", "wayland-test");
    ToolResult copied = tool({"publish", "plan.md", "--endpoint", service.url().toString()});
    EXPECT_EQ(copied.out, service.origin().toStdString() + "/b\ntarlo: copied link to clipboard\n");
    // The kept text has no line end, unlike the printed link.
    EXPECT_EQ(testing::readBytes(kept), service.origin().toStdString() + "/b");
    // Replaces the first fake. Its failing exit must remove the "copied" line and bring an error,
    // while the link itself is still printed.
    fakeProgram("wl-copy", "exit 1\n");
    ToolResult failed = tool({"publish", "plan.md", "--endpoint", service.url().toString()});
    EXPECT_EQ(failed.out, service.origin().toStdString() + "/b\n");
    EXPECT_EQ(failed.err, "tarlo: the link was not copied to the clipboard\n");
}

TEST_F(CommandFixture, LogoutWithoutASessionBusIsQuick) {
    ToolResult run = tool({"logout"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "no one was signed in\n");
    // Catches a logout that sits out a bus timeout; D-Bus calls commonly wait many seconds for an
    // answer.
    EXPECT_LT(run.ms, 2000);
}

// The remembered account goes with the sign-out; a second logout finds no one.
TEST_F(CommandFixture, LogoutSaysWhetherSomeoneWasSignedIn) {
    // QSettings keeps keys without a group under [General], and the dot in the key does not make a
    // group.
    write("config/tarlo/tarlo.conf", "[General]\naccount.username=ann\n");
    ToolResult first = tool({"logout"});
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out, "signed out\n");
    // Looks at the file itself, so the name must be gone from disk and not merely reported as
    // signed out.
    EXPECT_EQ(testing::readBytes(home.path("config/tarlo/tarlo.conf")).find("ann"), std::string::npos);
    ToolResult second = tool({"logout"});
    EXPECT_EQ(second.status, 0);
    EXPECT_EQ(second.out, "no one was signed in\n");
}

TEST_F(CommandFixture, PublishHelpNamesWhereSharingIsSetUp) {
    ToolResult help = tool({"publish", "--help"});
    EXPECT_EQ(help.status, 0);
    // The expected words depend on the build: with no base address the help speaks of the service
    // in general, otherwise it names the host.
    std::string library = serviceBaseURL().isEmpty()
                              ? "at the service's library page, where"
                              : "at " + serviceBaseURL().host().toStdString() + "/library, where";
    EXPECT_NE(help.out.find(library), std::string::npos) << help.out;
    EXPECT_EQ(help.out.find("service/library"), std::string::npos) << help.out;
}

// Names are ordered by their numbers in every locale, the C locale too.
TEST_F(CommandFixture, DryRunListsNamesByNumberInEveryLocale) {
    // Written out of order, so the expected list cannot come from the order of creation.
    for (const char* name : {"a10.md", "a9.md", "B.md", "a1.md"}) write("W/" + std::string(name), "# x\n");
    for (const char* lang : {"C", "C.UTF-8", "en_US.UTF-8"}) {
        // LC_ALL and LC_COLLATE take precedence over LANG, so either one left in the environment
        // would make the three passes alike.
        env.remove("LC_ALL");
        env.remove("LC_COLLATE");
        env.insert("LANG", lang);
        ToolResult run = tool({"publish", "W", "--dry-run"});
        EXPECT_EQ(run.status, 0) << lang << run.err;
        // A plain byte order would give B.md, a1.md, a10.md, a9.md. Here 9 comes before 10 and
        // letter case is ignored.
        EXPECT_EQ(run.out, "tarlo: would publish 4 docs as \"W\" (slug w):\na1.md\na9.md\na10.md\nB.md\n")
            << lang;
    }
}

TEST_F(CommandFixture, LoginWithARefusedStoreFails) {
    ASSERT_TRUE(QFile::exists("/usr/bin/curl")) << "curl plays the browser (scripts/install-deps)";
    // The stand-in's start page sends the browser straight back with a code, which it then
    // redeems for a token.
    StandInService service([](const StandInService::Request& r) {
        // The exchange of the code for a token. Any other target is treated as the browser opening
        // the start page.
        if (r.target == "/auth/native/token")
            return StandInService::Reply{200, R"({"token":"tok","username":"ann"})"};
        QUrlQuery query(QUrl(QString::fromUtf8(r.target)));
        // The address to return to arrives percent-encoded inside the query, so it is decoded in
        // full before being used as a URL.
        QUrl back(query.queryItemValue("redirect_uri", QUrl::FullyDecoded));
        // The state goes back as it came, as OAuth asks, so that login can match the answer to its
        // own request.
        back.setQuery("state=" + query.queryItemValue("state") + "&code=c1");
        return StandInService::Reply{302, {}, {{"Location", back.toEncoded()}}};
    });
    // Plays the browser: -L follows the redirect back to the waiting command, and --noproxy keeps
    // proxy variables of the environment from diverting local requests.
    fakeProgram("xdg-open", "exec /usr/bin/curl -s -L --noproxy '*' -o /dev/null \"$1\"\n");
    env.insert("TARLO_AUTH_ENDPOINT", service.origin());
    // The sign-in runs through to a token. With no session bus there is nowhere to keep it, and
    // that must end in status 1 rather than a reported success.
    ToolResult run = tool({"login"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tarlo: could not store the token in the desktop's secret store\n");
    // One request for the start page and one for the token. The browser's return goes to the
    // command, not to this service.
    ASSERT_EQ(service.requests().size(), 2u);
    EXPECT_TRUE(service.requests()[0].target.startsWith("/auth/native/start?state="));
}

TEST_F(CommandFixture, SkillRunsTheInstallerWithItsArguments) {
    std::string seen = home.path("npx-args");
    // Status 3 is neither success nor the command's usual 1, so seeing it below shows that the
    // installer's own status is passed on.
    fakeProgram("npx", "echo \"$@\" > '" + seen + "'\nexit 3\n");
    ToolResult run = tool({"skill", "upgrade", "--agent", "x"});
    EXPECT_EQ(run.status, 3);
    // "upgrade" reaches the installer as "update", and the options after it follow unchanged
    // behind the skill's name.
    EXPECT_EQ(testing::readBytes(seen), "--yes skills update tarlo --agent x\n");
    ToolResult unknown = tool({"skill", "remove"});
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "tarlo: unknown skill command 'remove' — try: tarlo skill install | update\n");
    // rfind with position 0 can only match at the very start, so this checks how the output begins
    // and leaves the rest open.
    EXPECT_EQ(tool({"skill"}).out.rfind("usage: tarlo skill <install | update> [skills options]\n", 0), 0u);
}

} // namespace
} // namespace tarlo
