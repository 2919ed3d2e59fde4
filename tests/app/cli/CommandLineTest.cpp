// What a user types at the command line, run as they would: typing slips and misplaced options
// open nothing and say why, and remote commands name the window and document they acted on.
#include "app/comments/CommentSidecar.h"
#include "app/comments/CommentStore.h"
#include "engine/text/Json.h"

#include "../../support/RealApp.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

using testing::RealApp;
using testing::Result;

// A comment numbered 1 beside a.tarlo.md, for the app to load.
void writeOneComment(const QString& document) {
    Comment c;
    c.id = "5F0C2E7A-6B1D-4C8E-9A3B-2D4E6F8A0B1C";
    c.number = 1;
    c.point = QPointF(10, 10);
    c.text = "why?";
    QFile f(QString::fromStdString(CommentStore::sidecarPath(document.toStdString())));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray::fromStdString(encodeComments({c})));
}

// No app runs: a word that is neither a command nor a file starts none.
TEST_F(RealApp, AWordThatIsNeitherCommandNorFileOpensNothing) {
    struct Case {
        const char* name;
        QStringList args;
        std::string err;
    };
    const Case cases[] = {
        {"nothing close", {"frobnicate"}, "tarlo: no such file or command 'frobnicate'\n"},
        {"a slip of a command",
         {"Render", "doc"},
         "tarlo: no such file or command 'Render'; did you mean 'render'?\n"},
        {"a missing file after a real one", {a, "gone.md"}, "tarlo: no such file 'gone.md'\n"},
        {"an unknown option first",
         {"--frob", "state"},
         "tarlo: unknown option '--frob'; options follow the command, as in tarlo <command> [options]\n"},
        {"a control option without a control command",
         {"--window", "T", "render", a},
         "tarlo: --window must follow a control command, as in tarlo state --window TOKEN\n"},
        {"a control option and nothing else",
         {"--no-pulse"},
         "tarlo: --no-pulse must follow a control command, as in tarlo focus <nodeId> --no-pulse\n"},
    };
    for (const Case& c : cases) {
        Result r = run(c.args);
        EXPECT_EQ(r.exit, 1) << c.name;
        EXPECT_EQ(r.err, c.err) << c.name;
        EXPECT_EQ(r.out, "") << c.name;
    }
    Result state = run({"state"});
    EXPECT_EQ(state.err, "tarlo: Tarlo isn't running (no control port). Open the app and try again.\n")
        << "no app was started";
}

// The installed launcher detaches the app for files, but keeps a slip on the terminal.
TEST_F(RealApp, TheInstalledLauncherReportsSlipsOnTheTerminal) {
    QProcessEnvironment into = env;
    into.insert("TARLO_CLI_DIR", root.filePath("bin"));
    ASSERT_EQ(run({"install-cli"}, into).exit, 0);
    QProcess p;
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(root.filePath("docs"));
    for (const QStringList& args : {QStringList{"frobnicate"}, QStringList{"--window", "T"}}) {
        p.start(root.filePath("bin/tarlo"), args);
        ASSERT_TRUE(p.waitForFinished(15000));
        EXPECT_EQ(p.exitCode(), 1) << args.join(' ').toStdString();
        EXPECT_TRUE(p.readAllStandardError().startsWith("tarlo: ")) << args.join(' ').toStdString();
    }
    EXPECT_EQ(run({"state"}).exit, 1) << "no app was started";
}

// With an app running: nothing is handed to it, and options before a control command are read.
TEST_F(RealApp, OptionsBeforeTheCommandAreReadAndSlipsReachNoWindow) {
    start({a});
    Json before = readJson(run({"state"}).out);
    std::string token = before["window"];
    Result slip = run({"frobnicate"});
    EXPECT_EQ(slip.exit, 1);
    EXPECT_EQ(slip.err, "tarlo: no such file or command 'frobnicate'\n");

    Result state = run({"--window", QString::fromStdString(token), "state"});
    ASSERT_EQ(state.exit, 0) << state.err;
    Json after = readJson(state.out);
    EXPECT_EQ(after["window"], token);
    EXPECT_EQ(after["document"]["path"], before["document"]["path"]) << "the window shows what it showed";

    Result stranger = run({"state", "--window", "no-such-window"});
    EXPECT_EQ(stranger.exit, 1);
    Json refused = readJson(stranger.out);
    EXPECT_EQ(refused["ok"], false);
    EXPECT_EQ(refused["error"], "no Tarlo window has the token 'no-such-window' (it may have been closed)");
}

TEST_F(RealApp, CommentDeleteNamesTheDocumentAndRefusesAnUnknownWindow) {
    writeOneComment(a);
    start({a});
    Json state = readJson(run({"state"}).out);
    ASSERT_EQ(state["comments"].size(), 1u) << writeJson(state);
    Result unknown = run({"comment", "delete", "1", "--window", "gone"});
    EXPECT_EQ(unknown.exit, 1);
    EXPECT_EQ(readJson(unknown.out)["error"],
              "no Tarlo window has the token 'gone' (it may have been closed)");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(CommentStore::sidecarPath(a.toStdString()))))
        << "no other window's comment went instead";

    Result deleted = run({"comment", "delete", "1"});
    ASSERT_EQ(deleted.exit, 0) << deleted.out << deleted.err;
    Json reply = readJson(deleted.out);
    EXPECT_EQ(reply["deleted"], 1);
    EXPECT_EQ(reply["path"], state["document"]["path"]);
}

// What an agent types in the app's terminal: comments it adds are signed with its name and listed
// for it, on the document it names whatever the window shows.
TEST_F(RealApp, AnAgentAddsAndListsCommentsUnderItsOwnName) {
    start({a});
    QProcessEnvironment agent = env;
    agent.insert("TARLO_AUTHOR", "claude");
    Result added = run({"comment", "add", "--node", "draw", "Why draw here?"}, agent);
    ASSERT_EQ(added.exit, 0) << added.out << added.err;
    EXPECT_EQ(readJson(added.out)["author"], "claude");
    Result onB = run({"comment", "add", "--doc", b, "--line", "5", "--author", "Ann", "Start where?"}, agent);
    ASSERT_EQ(onB.exit, 0) << onB.out << onB.err;
    EXPECT_EQ(readJson(onB.out)["path"], b.toStdString());

    Result listed = run({"comment", "list", "--json"});
    ASSERT_EQ(listed.exit, 0) << listed.err;
    Json comments = readJson(listed.out)["comments"];
    ASSERT_EQ(comments.size(), 1u) << listed.out;
    EXPECT_EQ(comments[0]["author"], "claude");
    EXPECT_EQ(comments[0]["line"], 6);
    EXPECT_EQ(comments[0]["state"], "open");
    Result text = run({"comment", "list", "--doc", b});
    ASSERT_EQ(text.exit, 0) << text.err;
    EXPECT_NE(text.out.find("#1 open  b.md:5"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("by Ann"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("Start where?"), std::string::npos) << text.out;
}

// A request can carry what no command line can: a NUL inside the goto argument is answered
// with the argument whole.
TEST_F(RealApp, AGotoArgumentHoldingANulComesBackWhole) {
    start({a});
    // The documents it offers are those of the folder's first scan.
    ASSERT_TRUE(waitFor([&] { return !readJson(run({"state"}).out)["documents"].empty(); }));
    Json reply = readJson(ask(R"({"cmd":"goto","arg":"a\u0000b"})"));
    EXPECT_EQ(reply["error"], std::string("no document matching 'a") + '\0' + "b' — available: a")
        << writeJson(reply);
    Result client = run({"goto", "a.tarlo.md"});
    EXPECT_EQ(client.exit, 0) << client.out << client.err;
}

// An output path that names nothing is refused before any work, for every command that writes.
TEST_F(RealApp, AnEmptyOutputPathIsRefused) {
    const std::pair<QStringList, const char*> cases[] = {
        {{"export-json", a, "-o", ""}, "tarlo: empty path given to -o\n"},
        {{"export-html", a, "--output", ""}, "tarlo: empty path given to --output\n"},
        {{"render", a, "-o", ""}, "tarlo: empty path given to -o\n"},
        {{"gallery", "--out-dir", ""}, "tarlo: empty path given to --out-dir\n"},
    };
    for (const auto& [args, err] : cases) {
        Result r = run(args);
        EXPECT_EQ(r.exit, 1) << args.join(' ').toStdString();
        EXPECT_EQ(r.err, err) << args.join(' ').toStdString();
    }
}

} // namespace
} // namespace tarlo
