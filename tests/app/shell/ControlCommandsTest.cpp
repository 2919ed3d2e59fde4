// The control server's answers, in process: malformed and unknown requests, state and goto.
#include "../../support/Waiting.h"
#include "ShellTestSupport.h"

#include "app/canvas/CanvasController.h"
#include "app/comments/CommentSidecar.h"
#include "app/comments/CommentStore.h"
#include "app/shell/ContentView.h"
#include "app/shell/ControlCommands.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentToolbar.h"
#include "app/shell/DocumentView.h"
#include "app/shell/ExternalOpenCoordinator.h"
#include "app/shell/PendingReveal.h"
#include "app/workspace/RepoStore.h"
#include "app/workspace/WorkspacePaths.h"
#include "engine/Tarlo.h"
#include "engine/text/Json.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

namespace tarlo {
namespace {

const char* const kCommentUsage = "usage: tarlo comment delete|resolve|reopen <id> [--doc PATH], or tarlo "
                                  "comment reply <id> <text> [--doc PATH]";

Json ask(const std::string& request) {
    return readJson(ControlCommands::handle(request, WindowAgentRegistry::shared()));
}

class ControlWithWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        a = test::writeFile(dir, "a.tarlo.md", test::kFlowDoc);
        b = test::writeFile(dir, "b.md", test::kPlainDoc);
        test::writeFile(dir, "notes.txt", "text");
        QDir(dir.path()).mkdir("sub");
        window = std::make_unique<DocWindow>(a);
        window->show();
        ASSERT_TRUE(scanned(*window));
    }
    // The window's first scan has listed the folder.
    static bool scanned(DocWindow& w) {
        return ::tarlo::testing::waitUntil(
            [&] { return w.content()->store().didStartup() && !w.content()->store().isScanning(); });
    }
    QTemporaryDir dir;
    QString a, b;
    std::unique_ptr<DocWindow> window;
};

TEST(ControlCommands, NoWindowAnswersEveryCommandAlike) {
    for (const char* request : {R"({"cmd":"state"})", R"({"cmd":"bogus"})", R"({"cmd":"goto","arg":"x"})"}) {
        Json reply = ask(request);
        EXPECT_EQ(reply["ok"], false) << request;
        EXPECT_EQ(reply["error"], "no Tarlo window is open") << request;
    }
    EXPECT_EQ(ask("xyz")["error"], "malformed request");
}

// Every reply of the commands that act on the shown document, whole: the texts are the tool's
// interface, so agents and scripts can rely on them.
TEST_F(ControlWithWindow, EveryReplyAsWritten) {
    CommentStore* store = window->content()->documentView()->commentStore();
    store->addComment(QPointF(1, 1), PointAnchorPolicy::containingCard);
    const std::string path = a.toStdString();
    const std::string hint = "run `tarlo state` after the duration to read the cadence metrics";
    const std::string range = "speed must be positive and duration must be between 0 and 60 seconds";
    struct Case {
        const char* name;
        std::string request;
        Json reply;
    };
    auto error = [](const std::string& message) { return Json{{"ok", false}, {"error", message}}; };
    const Case cases[] = {
        {"not JSON", "xyz", error("malformed request")},
        {"not an object", "[1]", error("malformed request")},
        {"cmd not a string", R"({"cmd":3})", error("malformed request")},
        {"unknown command", R"({"cmd":"bogus"})", error("unknown command 'bogus'")},
        {"a window that is gone", R"({"cmd":"state","window":"bogus"})",
         error("no Tarlo window has the token 'bogus' (it may have been closed)")},
        {"goto without arg", R"({"cmd":"goto"})", error("usage: tarlo goto <document>")},
        {"goto with a number", R"({"cmd":"goto","arg":3})", error("usage: tarlo goto <document>")},
        {"focus without arg", R"({"cmd":"focus"})", error("usage: tarlo focus <nodeId|groupId>")},
        {"focus an unknown node", R"({"cmd":"focus","arg":"nosuch"})",
         error("no node or group 'nosuch' in the current document")},
        {"focus by label", R"({"cmd":"focus","arg":"Lay out"})",
         Json{{"ok", true}, {"focused", "Lay out"}, {"label", "Lay out"}}},
        {"focus at a scale the camera keeps in its limits", R"({"cmd":"focus","arg":"parse","zoom":-1})",
         Json{{"ok", true}, {"focused", "parse"}, {"label", "Parse"}}},
        {"open-hint without arg", R"({"cmd":"open-hint"})", error("usage: tarlo open-hint <nodeId>")},
        {"open-hint an unknown node", R"({"cmd":"open-hint","arg":"Z"})",
         error("node 'Z' not found in the current document")},
        {"open-hint a node without hint", R"({"cmd":"open-hint","arg":"parse"})",
         error("node 'parse' has no hint")},
        {"comment remove", R"({"cmd":"comment","sub":"remove","arg":"1"})",
         error("usage: tarlo comment list|add|delete|resolve|reopen|reply (tarlo comment --help)")},
        {"comment add nowhere", R"({"cmd":"comment","sub":"add","text":"t"})",
         error(
             "usage: tarlo comment add --line N|--node ID|--quote TEXT <text> [--doc PATH] [--author NAME]")},
        {"comment on a file that is no document", R"({"cmd":"comment","sub":"list","doc":"/etc/passwd"})",
         error("no document at '/etc/passwd' (--doc takes the path of a .md or .tarlo.md file)")},
        {"comment 3a", R"({"cmd":"comment","sub":"delete","arg":"3a"})", error(kCommentUsage)},
        {"comment without number", R"({"cmd":"comment","sub":"delete"})", error(kCommentUsage)},
        {"comment delete 9", R"({"cmd":"comment","sub":"delete","arg":"9"})",
         error("no comment #9 in a.tarlo.md")},
        {"comment delete -1", R"({"cmd":"comment","sub":"delete","arg":"-1"})",
         error("no comment #-1 in a.tarlo.md")},
        {"comment delete +1", R"({"cmd":"comment","sub":"delete","arg":"+1"})",
         Json{{"ok", true}, {"deleted", 1}, {"path", path}}},
        {"perf-scroll too long", R"({"cmd":"perf-scroll","speed":100,"duration":60.5})", error(range)},
        {"perf-scroll for no time", R"({"cmd":"perf-scroll","speed":100,"duration":0})", error(range)},
        {"perf-scroll standing still", R"({"cmd":"perf-scroll","speed":0})", error(range)},
        {"perf-scroll", R"({"cmd":"perf-scroll","speed":100,"duration":60})",
         Json{{"ok", true}, {"scheduled", true}, {"speed", 100}, {"duration", 60}, {"hint", hint}}},
        {"perf-scroll's defaults", R"({"cmd":"perf-scroll"})",
         Json{{"ok", true}, {"scheduled", true}, {"speed", 12000}, {"duration", 4}, {"hint", hint}}},
        {"open a web URL", R"({"cmd":"open","paths":["https://example.com/x.md"]})",
         error("only local paths and file URLs can be opened")},
    };
    for (const Case& c : cases) EXPECT_EQ(ask(c.request), c.reply) << c.name;
}

// A window whose document view has not started answers for no document.
TEST(ControlCommands, AWindowWithoutADocumentSaysSo) {
    WindowAgentRegistry agents;
    WindowAgent bare;
    agents.add(&bare);
    const std::pair<const char*, const char*> cases[] = {
        {R"({"cmd":"focus","arg":"x"})", "no document open"},
        {R"({"cmd":"open-hint","arg":"x"})", "no document open"},
        {R"({"cmd":"comment","sub":"delete","arg":"1"})", "no document open"},
        {R"({"cmd":"perf-scroll"})", "no document open"},
        {R"({"cmd":"goto","arg":"x"})", "window not ready"},
    };
    for (const auto& [request, message] : cases)
        EXPECT_EQ(readJson(ControlCommands::handle(request, agents)),
                  (Json{{"ok", false}, {"error", message}}))
            << request;
    EXPECT_EQ(readJson(ControlCommands::handle(R"({"cmd":"state"})", agents)),
              (Json{{"ok", true}, {"window", bare.token}}));
}

// The diagrams are written as text and kept for the document they list: the text reads as the
// values it stands for, and another document is listed afresh.
TEST(ControlCommands, StateListsEachDocumentsOwnDiagrams) {
    WindowAgentRegistry agents;
    WindowAgent agent;
    agents.add(&agent);
    agent.document = std::make_shared<const TarloDocument>(
        Tarlo::parse("```mermaid\n---\ntitle: Say \"hi\" \\ bye\n---\nflowchart LR\n  subgraph g [Group]\n"
                     "    a[\"C:\\path é\"]\n  end\n  a --> b\n```\n"));
    Json reply = readJson(ControlCommands::handle(R"({"cmd":"state"})", agents));
    Json node = {{"hasHint", false}, {"id", "a"}, {"label", "C:\\path é"}};
    EXPECT_EQ(
        reply["diagrams"],
        (Json::array({{{"groups", Json::array({{{"hasHint", false}, {"id", "g"}, {"label", "Group"}}})},
                       {"index", 0},
                       {"kind", "flowchart"},
                       {"nodes", Json::array({node, {{"hasHint", false}, {"id", "b"}, {"label", "b"}}})},
                       {"title", "Say \"hi\" \\ bye"}}})));
    agent.document = std::make_shared<const TarloDocument>(Tarlo::parse("# Prose only\n"));
    EXPECT_EQ(readJson(ControlCommands::handle(R"({"cmd":"state"})", agents))["diagrams"], Json::array());
}

TEST_F(ControlWithWindow, StateListsTheDocumentItsNodesAndNeighbours) {
    Json reply = ask(R"({"cmd":"state"})");
    ASSERT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["window"], window->content()->agent().token);
    EXPECT_EQ(reply["document"]["path"], a.toStdString());
    EXPECT_EQ(reply["document"]["name"], "a");
    EXPECT_EQ(reply["document"]["title"], "Plan A");
    ASSERT_EQ(reply["diagrams"].size(), 1u);
    EXPECT_EQ(reply["diagrams"][0]["kind"], "flowchart");
    EXPECT_TRUE(reply["diagrams"][0]["title"].is_null());
    EXPECT_EQ(reply["diagrams"][0]["nodes"].size(), 3u);
    EXPECT_EQ(reply["diagrams"][0]["nodes"][1]["label"], "Lay out");
    // Beside it: the documents the store's filters show (plain Markdown too, by default).
    std::vector<std::string> names;
    for (const Json& d : reply["documents"]) names.push_back(d["name"]);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b"}));
}

TEST_F(ControlWithWindow, FocusNamesTheElementItFound) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"by id", "parse", "Parse"},
        {"by label", "Lay out", "Lay out"},
    };
    for (const auto& [name, arg, label] : cases) {
        Json reply = ask(Json{{"cmd", "focus"}, {"arg", arg}}.dump());
        EXPECT_EQ(reply["ok"], true) << name << writeJson(reply);
        EXPECT_EQ(reply["focused"], arg) << name;
        EXPECT_EQ(reply["label"], label) << name;
    }
}

TEST_F(ControlWithWindow, StateCarriesCommentsViewportAndScroll) {
    CommentStore* store = window->content()->documentView()->commentStore();
    Comment second = store->addComment(QPointF(1, 1), PointAnchorPolicy::containingCard);
    store->addComment(QPointF(2, 2), PointAnchorPolicy::containingCard);
    std::vector<Comment> reordered = store->comments();
    reordered[0].number = 2, reordered[1].number = 1; // the list is not in number order
    reordered[0].text = "  second  ", reordered[1].text = "first";
    store->setComments(reordered);
    Json reply = ask(R"({"cmd":"state"})");
    ASSERT_EQ(reply["comments"].size(), 2u);
    EXPECT_EQ(reply["comments"][0]["number"], 1);
    EXPECT_EQ(reply["comments"][0]["text"], "first");
    EXPECT_EQ(reply["comments"][1]["text"], "  second  ") << "the text as stored";
    EXPECT_TRUE(reply["comments"][0]["anchor"].get<std::string>().starts_with("a.tarlo.md"));
    const CanvasController& camera = *window->content()->documentView()->camera();
    EXPECT_EQ(reply["viewport"]["scale"], camera.scale());
    EXPECT_EQ(reply["viewport"]["panX"], camera.offset().x());
    EXPECT_EQ(reply["viewport"]["panY"], camera.offset().y());
    EXPECT_EQ(reply["documentScroll"]["ready"], false);
    EXPECT_TRUE(reply["documentScroll"]["latestPerformance"].is_null());

    Json deleted = ask(R"({"cmd":"comment","sub":"delete","arg":"+1"})");
    EXPECT_EQ(deleted["deleted"], 1);
    EXPECT_EQ(deleted["path"], a.toStdString());
    ASSERT_EQ(store->comments().size(), 1u);
    EXPECT_EQ(store->comments()[0].id, second.id);
    EXPECT_EQ(store->comments()[0].number, 2) << "keeps its id";
}

// The agent's run: ids as Copy comments gave them, acted on one by one; each names the same comment
// throughout, and what it did reaches the file, the state reply and the copied text.
TEST_F(ControlWithWindow, CommentIdsStayForTheAgent) {
    CommentStore* store = window->content()->documentView()->commentStore();
    for (const char* text : {"one", "two", "three"}) {
        Comment c = store->addComment(QPointF(1, 1), PointAnchorPolicy::containingCard);
        store->setText(text, c.id);
    }
    store->setFocusedID(std::nullopt);
    // The ids as Copy comments gives them, "(#N)" on each line.
    auto copied = [&] {
        QAction* copy = window->toolbar()->action("Copy comments to clipboard (Ctrl+.)");
        if (!copy) return std::string();
        copy->trigger();
        return QGuiApplication::clipboard()->text().toStdString();
    };
    std::vector<int> ids;
    std::string text = copied();
    for (size_t at = text.find("(#"); at != std::string::npos; at = text.find("(#", at + 2))
        ids.push_back(std::stoi(text.substr(at + 2)));
    ASSERT_EQ(ids.size(), 3u) << text;
    auto comment = [&ids](int nth) {
        return [n = ids[size_t(nth - 1)]](const char* sub) {
            return Json{{"cmd", "comment"}, {"sub", sub}, {"arg", std::to_string(n)}};
        };
    };
    struct Step {
        const char* name;
        Json request;
        Json expected; // the reply less "path"
    } steps[] = {
        {"delete #1", comment(1)("delete"), {{"ok", true}, {"deleted", ids[0]}}},
        {"delete #2", comment(2)("delete"), {{"ok", true}, {"deleted", ids[1]}}},
        {"delete #1 again",
         comment(1)("delete"),
         {{"ok", false},
          {"error", "comment #" + std::to_string(ids[0]) + " of a.tarlo.md no longer exists"}}},
        {"never given",
         Json{{"cmd", "comment"}, {"sub", "resolve"}, {"arg", "9"}},
         {{"ok", false}, {"error", "no comment #9 in a.tarlo.md"}}},
        {"resolve #3", comment(3)("resolve"), {{"ok", true}, {"resolved", ids[2]}}},
        {"reply to #3",
         [&] {
             Json r = comment(3)("reply");
             r["text"] = "done in abc123";
             return r;
         }(),
         {{"ok", true}, {"replied", ids[2]}}},
        {"reply without text", comment(3)("reply"), {{"ok", false}, {"error", kCommentUsage}}},
        {"reopen #3", comment(3)("reopen"), {{"ok", true}, {"reopened", ids[2]}}},
        {"resolve #3 again", comment(3)("resolve"), {{"ok", true}, {"resolved", ids[2]}}},
    };
    for (const Step& step : steps) {
        Json reply = ask(step.request.dump());
        reply.erase("path");
        EXPECT_EQ(reply, step.expected) << step.name;
    }
    Json state = ask(R"({"cmd":"state"})");
    ASSERT_EQ(state["comments"].size(), 1u) << writeJson(state);
    const Json& third = state["comments"][0];
    EXPECT_EQ(third["number"], ids[2]);
    EXPECT_EQ(third["text"], "three");
    EXPECT_EQ(third["resolved"], true);
    EXPECT_FALSE(third["author"].get<std::string>().empty());
    ASSERT_EQ(third["replies"].size(), 1u);
    EXPECT_EQ(third["replies"][0]["text"], "done in abc123");
    EXPECT_EQ(third["replies"][0]["author"], third["author"]);

    // The file holds what the agent did, and the copied text says it once resolved ones are shown.
    CommentStore::waitForSaved();
    CommentStore reread;
    reread.load(a.toStdString());
    ASSERT_EQ(reread.comments().size(), 1u);
    EXPECT_EQ(reread.comments()[0].number, ids[2]);
    EXPECT_TRUE(reread.comments()[0].resolved);
    ASSERT_EQ(reread.comments()[0].replies.size(), 1u);
    EXPECT_EQ(reread.comments()[0].replies[0].text, "done in abc123");
    EXPECT_EQ(copied().find("(#" + std::to_string(ids[2])), std::string::npos) << "resolved: hidden";

    // Kept and hidden: the toolbar shows it on demand.
    QAction* show = window->toolbar()->action("Show resolved comments");
    ASSERT_TRUE(show);
    EXPECT_FALSE(store->showsResolved());
    show->trigger();
    EXPECT_TRUE(store->showsResolved());
    EXPECT_TRUE(window->toolbar()->action("Hide resolved comments"));
    text = copied();
    EXPECT_NE(text.find("(#" + std::to_string(ids[2]) + " by " + third["author"].get<std::string>() + ", " +
                        third["time"].get<std::string>() + ", resolved) :: three\n  (#" +
                        std::to_string(ids[2]) + " reply by "),
              std::string::npos)
        << text;
    EXPECT_NE(text.find(") :: done in abc123"), std::string::npos) << text;
    EXPECT_EQ(ask(comment(3)("reopen").dump())["reopened"], ids[2]);
    EXPECT_NE(copied().find("(#" + std::to_string(ids[2]) + " by " + third["author"].get<std::string>() +
                            ", " + third["time"].get<std::string>() + ") :: three"),
              std::string::npos)
        << "open again";
}

// An agent names the document it means: comments are added, listed and changed on that one,
// whatever the window shows, and a number is never taken for another document's.
TEST_F(ControlWithWindow, AnAgentAddsListsAndChangesTheCommentsOfTheDocumentItNames) {
    QString twin = test::writeFile(dir, "a.md", "# Twin\n\nA retry waits.\n");
    auto comment = [](const char* sub, Json more) {
        Json r{{"cmd", "comment"}, {"sub", sub}};
        if (more.is_object()) r.update(more); // {} reads as null
        return ask(r.dump());
    };
    const std::string onB = b.toStdString();
    // b.md is not shown: its comments are read and written for the command alone.
    struct Add {
        const char* key;
        Json value;
        int64_t line;
    } adds[] = {{"node", "x", 7}, {"quote", "Some prose", 3}, {"line", 1, 1}};
    for (const Add& add : adds) {
        Json more = Json::object();
        more[add.key] = add.value;
        more.update(Json{{"text", "from the agent"}, {"author", "claude"}, {"doc", onB}});
        Json reply = comment("add", more);
        ASSERT_EQ(reply["ok"], true) << writeJson(reply);
        EXPECT_EQ(reply["author"], "claude");
        EXPECT_EQ(reply["line"], add.line) << writeJson(reply);
        EXPECT_EQ(reply["path"], onB);
    }
    Json listed = comment("list", {{"doc", onB}});
    ASSERT_EQ(listed["comments"].size(), 3u) << writeJson(listed);
    for (const Json& c : listed["comments"]) {
        EXPECT_EQ(c["author"], "claude");
        EXPECT_EQ(c["state"], "open");
    }
    EXPECT_EQ(listed["comments"][1]["on"], "[prose \"Some prose\"]") << writeJson(listed);
    EXPECT_EQ(comment("add", {{"quote", "nowhere at all"}, {"text", "t"}, {"doc", onB}})["ok"], false);

    // The shown document has none of them; its number 1 is refused with its own name.
    EXPECT_EQ(comment("list", {})["comments"].size(), 0u);
    EXPECT_EQ(comment("resolve", {{"arg", "1"}})["error"], "no comment #1 in a.tarlo.md");
    // a.md beside a.tarlo.md: its own comments, its own file.
    ASSERT_EQ(comment("add", {{"line", 3}, {"text", "twin's"}, {"doc", twin.toStdString()}})["ok"], true);
    EXPECT_EQ(comment("list", {{"doc", a.toStdString()}})["comments"].size(), 0u);
    EXPECT_EQ(comment("list", {{"doc", twin.toStdString()}})["comments"].size(), 1u);

    // The window switches to b.md between the agent's list and its delete: the named one goes.
    ASSERT_EQ(ask(R"({"cmd":"goto","arg":"b"})")["ok"], true);
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return window->content()->currentPath() == onB; }));
    Json resolved = comment("resolve", {{"arg", "1"}, {"doc", twin.toStdString()}});
    EXPECT_EQ(resolved["resolved"], 1) << writeJson(resolved);
    CommentStore* shown = window->content()->documentView()->commentStore();
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return shown->comments().size() == 3; }));
    EXPECT_FALSE(shown->numbered(1)->resolved) << "b.md's #1 is not a.md's";
    EXPECT_TRUE(readCommentSidecar(CommentStore::sidecarPath(twin.toStdString())).comments[0].resolved);

    // Added on the shown document, the window shows it where it was placed.
    Json onShown = comment("add", {{"node", "y"}, {"text", "and here"}});
    ASSERT_EQ(onShown["ok"], true) << writeJson(onShown);
    EXPECT_EQ(onShown["path"], onB);
    ASSERT_EQ(shown->comments().size(), 4u);
    EXPECT_TRUE(shown->placedElement(shown->comments().back())) << "on the node it names";
}

TEST_F(ControlWithWindow, GotoSwitchesByNameOrPath) {
    Json reply = ask(R"({"cmd":"goto","arg":"B.MD"})");
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["switched"], "b");
    EXPECT_EQ(window->content()->currentPath(), b.toStdString());
    EXPECT_EQ(window->windowFilePath(), b);

    reply = ask(Json{{"cmd", "goto"}, {"arg", a.toStdString()}}.dump());
    EXPECT_EQ(reply["switched"], "a");
    EXPECT_EQ(ask(R"({"cmd":"state"})")["document"]["name"], "a");
}

// A plain Markdown document shows no canvas: focus finds its nodes in the column.
TEST_F(ControlWithWindow, FocusFindsTheNodesOfAPlainMarkdownDocument) {
    ASSERT_EQ(ask(R"({"cmd":"goto","arg":"b.md"})")["ok"], true);
    ASSERT_TRUE(
        ::tarlo::testing::waitUntil([&] { return window->content()->documentView()->column() != nullptr; }));
    for (const auto& [id, label] : {std::pair{"x", "Start"}, std::pair{"End", "End"}}) {
        const char* arg = id;
        // The column lays its cards out a turn after the document arrives.
        Json reply;
        EXPECT_TRUE(::tarlo::testing::waitUntil([&] {
            reply = ask(Json{{"cmd", "focus"}, {"arg", arg}}.dump());
            return reply["ok"] == true;
        })) << writeJson(reply);
        EXPECT_EQ(reply, (Json{{"ok", true}, {"focused", arg}, {"label", label}})) << arg;
    }
    EXPECT_EQ(ask(R"({"cmd":"focus","arg":"nosuch"})")["error"],
              "no node or group 'nosuch' in the current document");
}

// A file the last scan did not list is revealed once a rescan finds it; asked again, it switches.
TEST_F(ControlWithWindow, GotoRevealsAFileTheStoreDoesNotListYet) {
    QString fresh = test::writeFile(dir, "n/m/x.md", "# X\n");
    Json reply = ask(Json{{"cmd", "goto"}, {"arg", fresh.toStdString()}}.dump());
    ASSERT_EQ(reply["ok"], true) << writeJson(reply);
    EXPECT_EQ(reply["opened"], "workspace") << "a store without a record";
    EXPECT_EQ(reply["path"], canonicalPath(fresh.toStdString()));
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] { return window->content()->currentPath() == canonicalPath(fresh.toStdString()); }));
    EXPECT_FALSE(PendingReveal::shared().hasPending(workspaceKey(window->content()->store())));
    EXPECT_EQ(ask(Json{{"cmd", "goto"}, {"arg", fresh.toStdString()}}.dump())["switched"], "x");
}

TEST(PendingReveal, KeepsARequestUntilTheStoreListsItFor15Seconds) {
    QTemporaryDir dir;
    QString listed = test::writeFile(dir, "a.tarlo.md", "# A\n");
    RepoStore store(dir.path().toStdString());
    store.setDocs({TarloDocRef::fromPath(canonicalPath(listed.toStdString()))});
    const std::string key = workspaceKey(store);
    EXPECT_EQ(key, canonicalPath(dir.path().toStdString()));
    PendingReveal reveal;
    PendingReveal::Clock::time_point now = PendingReveal::Clock::now();
    reveal.setClock([&] { return now; });

    reveal.add(key, "/elsewhere/missing.md");
    reveal.add(key, store.docs()[0].path); // the later request replaces the first
    EXPECT_EQ(reveal.takePath(key, store), store.docs()[0].path);
    EXPECT_FALSE(reveal.hasPending(key)) << "taken";

    reveal.add(key, "/not/listed.md");
    now += std::chrono::seconds(10);
    EXPECT_FALSE(reveal.takePath(key, store));
    EXPECT_TRUE(reveal.hasPending(key)) << "kept while the store does not list it";
    now += std::chrono::seconds(5);
    EXPECT_FALSE(reveal.hasPending(key)) << "expired";
    EXPECT_FALSE(reveal.takePath(key, store));
}

TEST_F(ControlWithWindow, PerfScrollRunsOnTheColumnAndStateReportsIt) {
    // The diagram document is on the canvas; the run switches it to the column, which must scroll.
    std::string text = test::kFlowDoc;
    for (int i = 0; i < 80; ++i) text += "\nA paragraph of prose, number " + std::to_string(i) + ".\n";
    window = std::make_unique<DocWindow>(test::writeFile(dir, "long.tarlo.md", text));
    window->show();
    ASSERT_TRUE(window->content()->documentView()->canvasView());
    Json reply = ask(R"({"cmd":"perf-scroll","speed":2000,"duration":0.3})");
    ASSERT_EQ(reply["ok"], true);
    EXPECT_TRUE(window->content()->documentView()->column());
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] { return ask(R"({"cmd":"state"})")["documentScroll"]["running"] == true; }));
    EXPECT_EQ(ask(R"({"cmd":"perf-scroll"})")["error"], "a performance scroll is already running");
    Json performance;
    ASSERT_TRUE(::tarlo::testing::waitUntil(
        [&] {
            performance = ask(R"({"cmd":"state"})")["documentScroll"]["latestPerformance"];
            return performance.is_object();
        },
        8000));
    EXPECT_EQ(performance.size(), 12u);
    EXPECT_GT(performance["frames"].get<int64_t>(), 0);
    EXPECT_GT(performance["maximumScrollOffset"].get<double>(), 0);
    EXPECT_DOUBLE_EQ(performance["speed"].get<double>(), 2000);
}

TEST_F(ControlWithWindow, GotoExplainsWhatItCannotShow) {
    const std::pair<std::string, std::string> cases[] = {
        {"nope", "no document matching 'nope' — available: a, b"},
        {dir.filePath("sub").toStdString(),
         "'" + dir.filePath("sub").toStdString() + "' is a directory, not a document"},
        {dir.filePath("notes.txt").toStdString(), "'notes.txt' exists but isn't a .tarlo.md or .md document"},
        // A NUL ends a name for the file system, never for the reply: the argument comes back whole.
        {std::string("a\0b", 3), std::string("no document matching 'a") + '\0' + "b' — available: a, b"},
        {a.toStdString() + std::string("\0x", 2),
         "no document matching '" + a.toStdString() + std::string("\0x", 2) + "' — available: a, b"},
    };
    for (const auto& [arg, error] : cases) {
        Json reply = ask(Json{{"cmd", "goto"}, {"arg", arg}}.dump());
        EXPECT_EQ(reply["ok"], false) << arg;
        EXPECT_EQ(reply["error"], error) << arg;
    }
}

TEST(ExternalOpens, TakeLocalPathsAndFileURLsOnly) {
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"/tmp/a b.md", QString("/tmp/a b.md")},          {"/tmp/x/../a.md", QString("/tmp/a.md")},
        {"file:///tmp/a%20b.md", QString("/tmp/a b.md")}, {"relative.md", std::nullopt},
        {"https://example.com/a.md", std::nullopt},       {"file://elsewhere/a.md", std::nullopt},
        {"mailto:me@example.com", std::nullopt},
    };
    for (const auto& [given, expected] : cases)
        EXPECT_EQ(ExternalOpenCoordinator::localPath(given), expected) << given;
}

} // namespace
} // namespace tarlo
