// Hint windows: which view a target gets, one window per target, files that cannot be read, and
// the open-hint command.
#include "../../support/Waiting.h"
#include "ShellTestSupport.h"

#include "app/canvas/DocumentCanvas.h"
#include "app/canvas/DocumentColumn.h"
#include "app/comments/HintMarkdownView.h"
#include "app/shell/ControlCommands.h"
#include "app/shell/DocWindow.h"
#include "app/shell/HintWindow.h"
#include "app/shell/Links.h"
#include "app/shell/Notices.h"
#include "app/shell/WindowRegistry.h"
#include "engine/text/Json.h"

#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace tarlo {
namespace {

// Reports a window that is still loading after ten seconds as a failure but returns it anyway, so
// the caller's own checks still run. For a target that already has a window, open returns that
// one, and the wait ends at once if it has loaded.
HintWindow* openAndWait(const HintTarget& target) {
    HintWindow* window = HintWindow::open(target);
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] { return window->content() != HintWindow::Content::loading; },
                                            10000));
    return window;
}

// Lays out a small tree: the base folder a/b holds a Markdown file and a log, and its sibling a/c
// holds a diagram document. Relative targets are resolved from a/b, so "../c/x.tarlo.md" leads to
// the sibling.
class HintWindows : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        test::useTemporarySettings(dir);
        QDir(dir.path()).mkpath("a/b");
        diagram = test::writeFile(dir, "a/c/x.tarlo.md", test::kFlowDoc);
        test::writeFile(dir, "a/b/Plan.TARLO.md", test::kPlainDoc);
        // Begins like a Markdown heading but has another suffix, so it shows what becomes of a
        // file that is not a document: it goes to the Markdown view.
        test::writeFile(dir, "a/b/build.log", "# not a heading really\nline two\n");
        base = dir.filePath("a/b").toStdString();
    }
    void TearDown() override { test::deleteTopLevelWindows(); }
    QTemporaryDir dir;
    QString diagram;
    std::string base;
};

TEST_F(HintWindows, ChooseTheirViewFromTheTarget) {
    struct Case {
        const char* name;
        // The fields are given in the order folder, title, inline text, file. A file is preferred
        // to inline text, as the "ignored" row shows, but an empty file name, or a relative one
        // without a folder, leaves the inline text to be shown.
        HintTarget target;
        HintWindow::Content content;
        // An absent title becomes "Hint", while an empty one is kept as empty. The table uses {}
        // for the first and "" for the second, and they are not interchangeable.
        QString title;
    } cases[] = {
        {"parent folder diagram document",
         {base, "Plan", {}, "../c/x.tarlo.md"},
         HintWindow::Content::canvas,
         "Plan"},
        {"upper-case suffix: a column",
         {base, {}, "ignored", "Plan.TARLO.md"},
         HintWindow::Content::column,
         "Hint"},
        {"any other file: Markdown", {base, "", {}, "build.log"}, HintWindow::Content::markdown, ""},
        {"inline text", {base, {}, "Some *text*", {}}, HintWindow::Content::markdown, "Hint"},
        {"empty inline text is still shown", {base, {}, "", ""}, HintWindow::Content::markdown, "Hint"},
        {"all absent", {"", {}, {}, {}}, HintWindow::Content::nothing, "Hint"},
        {"missing Markdown file", {base, {}, {}, "gone.md"}, HintWindow::Content::failed, "Hint"},
        {"missing diagram document: an empty canvas",
         {base, {}, {}, "gone.tarlo.md"},
         HintWindow::Content::canvas,
         "Hint"},
        {"no folder: a relative file is never looked for",
         {"", {}, "inline", "x.tarlo.md"},
         HintWindow::Content::markdown,
         "Hint"},
    };
    for (const Case& c : cases) {
        HintWindow* window = openAndWait(c.target);
        EXPECT_EQ(window->content(), c.content) << c.name;
        EXPECT_EQ(window->windowTitle(), c.title) << c.name;
        EXPECT_EQ(window->size(), QSize(720, 560)) << c.name;
    }
    // Same target as the first row of the table, so this can be the window already open. It is
    // asked for again to look at the loaded document and not just at the kind of view.
    HintWindow* canvas = openAndWait({base, "Plan", {}, "../c/x.tarlo.md"});
    ASSERT_TRUE(canvas->canvas());
    EXPECT_EQ(canvas->canvas()->document().blocks.size(), 2u) << "the document of /a/c/x.tarlo.md";
    EXPECT_EQ(canvas->canvas()->document().frontmatter.at("title"), "Plan A");
    EXPECT_EQ(openAndWait({"", {}, {}, {}})->placeholderTitle(), "Nothing to show");
    HintWindow* missing = openAndWait({base, {}, {}, "gone.md"});
    EXPECT_EQ(missing->placeholderTitle(), "Couldn't open file");
    // The message gives the full path, folder included, so the user can see where a relative
    // target was looked for.
    EXPECT_EQ(missing->placeholderText(), QString::fromStdString(base + "/gone.md"));
    EXPECT_TRUE(openAndWait({base, {}, {}, "build.log"})->markdown()->toPlainText().contains("line two"));
}

TEST_F(HintWindows, OneWindowPerTarget) {
    HintTarget target{base, "T", "text", {}};
    HintWindow* first = openAndWait(target);
    // Equal in every field, so the same pointer comes back and no second window is made.
    EXPECT_EQ(HintWindow::open(target), first);
    HintTarget other = target;
    // Changing nothing but the title is enough to make another target, which brings the count to
    // two.
    other.title = "U";
    EXPECT_NE(HintWindow::open(other), first);
    EXPECT_EQ(HintWindow::windows().size(), 2);
}

TEST_F(HintWindows, FifoHugeFileOrLinkOutOfItsFolderSaysItCannotOpen) {
    std::string fifo = base + "/pipe.md";
    // A named pipe with no writer: opening or reading it in the ordinary way would wait for one.
    // The second pipe has the diagram suffix, because that suffix leads to another view.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string fifoDiagram = base + "/pipe.tarlo.md";
    ASSERT_EQ(::mkfifo(fifoDiagram.c_str(), 0600), 0);
    QFile huge(QString::fromStdString(base + "/huge.txt"));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    // One byte over the limit, the smallest size that must be refused. The file is resized and not
    // written, so the test need not produce its content.
    ASSERT_TRUE(huge.resize(static_cast<qint64>(HintWindow::maxFileBytes) + 1));
    huge.close();
    // A cloned repository's link aimed at a file elsewhere shows nothing of that file.
    test::writeFile(dir, "secret.md", "# Secret\n");
    ASSERT_EQ(::symlink("../../secret.md", (base + "/leak.md").c_str()), 0);
    // A read that blocked on the pipe with no writer would never end the loading, so the
    // deadline of the wait shows the window does not hang, however busy the machine.
    for (const char* name : {"pipe.md", "pipe.tarlo.md", "huge.txt", "leak.md"}) {
        HintWindow* window = openAndWait({base, {}, {}, name});
        // A diagram document that does not exist opens as an empty canvas, but "pipe.tarlo.md"
        // does exist and cannot be read as a file, so it has to fail like the others.
        EXPECT_EQ(window->content(), HintWindow::Content::failed) << name;
        EXPECT_EQ(window->placeholderTitle(), "Couldn't open file") << name;
    }
}

// The window's agent has the shown document.
bool documentShown() {
    // Looks at the first agent alone, which is enough for tests that open one document window and
    // ask before any other is open.
    auto agents = WindowAgentRegistry::shared().agents();
    return !agents.empty() && agents.front()->document;
}

// Calls the command handler directly with the request text and parses its reply, so the tests need
// no running server or connection.
Json askHint(const std::string& request) {
    return readJson(ControlCommands::handle(request, WindowAgentRegistry::shared()));
}

TEST_F(HintWindows, OpenHintCommand) {
    // The two hints differ in kind: a has quoted text, which is shown in a hint window, while b
    // names a file, which opens as a document. Node c has no hint and serves the error case.
    QString doc =
        test::writeFile(dir, "w/plan.tarlo.md",
                        "```mermaid\nflowchart LR\n  a[Alpha] --> b[Beta]\n  b --> c[Gamma]\n```\n\n"
                        "```tarlo\nhint a: [About](\"Alpha *text*\")\nhint b: [Spec](docs/spec.md)\n```\n");
    test::writeFile(dir, "w/docs/spec.md", "# Spec\n");
    // A local variable, so it is destroyed when the test body ends, before TearDown deletes the
    // windows that remain.
    DocWindow window(doc);
    window.show();
    ASSERT_TRUE(::tarlo::testing::waitUntil(documentShown));
    struct Failing {
        const char* name;
        const char* request;
        const char* error;
    } failing[] = {
        {"no arg", R"({"cmd":"open-hint"})", "usage: tarlo open-hint <nodeId>"},
        {"unknown node", R"({"cmd":"open-hint","arg":"Z"})", "node 'Z' not found in the current document"},
        {"node without hint", R"({"cmd":"open-hint","arg":"Gamma"})", "node 'Gamma' has no hint"},
    };
    for (const Failing& c : failing) {
        // These requests run before any hint is opened, so the count of one further down also
        // shows that none of them left a window behind.
        Json reply = askHint(c.request);
        EXPECT_EQ(reply["ok"], false) << c.name;
        EXPECT_EQ(reply["error"], c.error) << c.name;
    }
    Json reply = askHint(R"({"cmd":"open-hint","arg":"Alpha"})");
    EXPECT_EQ(reply["ok"], true);
    EXPECT_EQ(reply["openedHint"], "Alpha");
    // Polled, as the window need not be there yet when the reply is returned.
    ASSERT_TRUE(::tarlo::testing::waitUntil([] { return HintWindow::windows().size() == 1; }));
    HintWindow* hint = HintWindow::windows().front();
    EXPECT_EQ(hint->target().inlineText, "Alpha *text*");
    // Relative links inside a hint start from the folder of the document that holds it, so the
    // target carries that folder along.
    EXPECT_EQ(hint->target().baseDir, dir.filePath("w").toStdString());
    EXPECT_EQ(hint->windowTitle(), "About");

    // Asked for by node id this time, where the request before used the label "Alpha". Both find
    // the node, and the reply repeats the name as it was given.
    EXPECT_EQ(askHint(R"({"cmd":"open-hint","arg":"b"})")["openedHint"], "b");
    QString spec = dir.filePath("w/docs/spec.md");
    EXPECT_TRUE(::tarlo::testing::waitUntil([&] {
        return WindowRegistry::shared().bringDocumentWindowToFront(spec);
    })) << "a target opens as a linked document";
    EXPECT_EQ(HintWindow::windows().size(), 1) << "not in a hint window";
}

// A hint naming a file Tarlo does not open itself (a jar from a cloned repository) is handed to
// the desktop's opener only once the user agrees.
TEST_F(HintWindows, AHintOnAFileThatIsNoDocumentAsksBeforeTheDesktopOpensIt) {
    QString doc = test::writeFile(dir, "w/plan.tarlo.md",
                                  "```mermaid\nflowchart LR\n  a[Alpha] --> b[Beta]\n```\n\n"
                                  "```tarlo\nhint a: [Tool](lib/tool.jar)\n```\n");
    QString jar = QFileInfo(test::writeFile(dir, "w/lib/tool.jar", "PK")).absoluteFilePath();
    std::vector<QUrl> opened;
    int asked = 0;
    bool answer = false;
    // Stands in for the desktop and records what it is handed, so no program starts during the
    // test. Returning true reports the address as opened.
    setDesktopOpener([&](const QUrl& url) {
        opened.push_back(url);
        return true;
    });
    // The question has to name the full path of the file, so the user can tell what would be
    // opened. The answer is read at the time of the call, which lets the test decline first and
    // agree later.
    setConfirmPrompt([&](QWidget*, const QString&, const QString& text, const QString&) {
        ++asked;
        EXPECT_TRUE(text.contains(jar)) << text.toStdString();
        return answer;
    });
    // Clears both callbacks when the test ends, also when an ASSERT leaves it early. It is
    // declared after the variables they refer to and before the window, so the window is destroyed
    // first, then the callbacks, then the variables.
    struct Restore {
        ~Restore() {
            setDesktopOpener(nullptr);
            setConfirmPrompt(nullptr);
        }
    } restore;
    DocWindow window(doc);
    window.show();
    ASSERT_TRUE(::tarlo::testing::waitUntil(documentShown));
    EXPECT_EQ(askHint(R"({"cmd":"open-hint","arg":"Alpha"})"),
              (Json{{"ok", true}, {"openedHint", "Alpha"}, {"status", "waiting for confirmation"}}))
        << "the question is still open when the reply goes";
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return asked == 1; }));
    QCoreApplication::sendPostedEvents(); // anything the first one set off has run
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened.empty()) << "declined";
    answer = true;
    askHint(R"({"cmd":"open-hint","arg":"Alpha"})");
    // The second request is agreed to, and exactly one address arrives. Together with the empty
    // list after the refusal, this shows that the first request left nothing queued.
    ASSERT_TRUE(::tarlo::testing::waitUntil([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(jar));
    EXPECT_TRUE(HintWindow::windows().empty());
}

// The reply says what became of the hint: a target that is not there, or a program, opens
// nothing and is an error; a document or a hint window opens.
TEST_F(HintWindows, OpenHintRepliesWhatHappened) {
    // One hint for each outcome: a names a document that does not exist, b a program, c a document
    // that does, and d a file of another kind that does not exist.
    QString doc = test::writeFile(dir, "w/plan.tarlo.md",
                                  "```mermaid\nflowchart LR\n  a[Alpha] --> b[Beta]\n  b --> c[Gamma]\n"
                                  "  c --> d[Delta]\n```\n\n```tarlo\nhint a: [Gone](docs/gone.md)\n"
                                  "hint b: [Run](bin/run.sh)\nhint c: [Spec](docs/spec.md)\n"
                                  "hint d: [Lost](lib/lost.jar)\n```\n");
    test::writeFile(dir, "w/docs/spec.md", "# Spec\n");
    QString run = test::writeFile(dir, "w/bin/run.sh", "#!/bin/sh\n");
    // Adds the owner's execute permission, so the script is a program by its mode as well as by
    // its name.
    QFile::setPermissions(run, QFile::permissions(run) | QFileDevice::ExeOwner);
    int alerts = 0;
    // Counts alerts so the end of the test can show there were none: a failed request is reported
    // to the caller in the reply, not in a dialog on the user's screen.
    setAlertPrompt([&](QWidget*, const QString&, const QString&) { ++alerts; });
    struct Restore {
        ~Restore() { setAlertPrompt(nullptr); }
    } restore;
    DocWindow window(doc);
    window.show();
    ASSERT_TRUE(::tarlo::testing::waitUntil(documentShown));
    std::string w = dir.filePath("w").toStdString();
    // Whole replies are compared, so an unexpected extra field fails as well. Delta shows that
    // existence is checked before the user is asked: the reply is an error, not "waiting for
    // confirmation".
    const struct {
        const char* node;
        Json reply;
    } cases[] = {
        {"Alpha", Json{{"ok", false},
                       {"error", "hint target 'docs/gone.md' of node 'Alpha' does not exist: " + w +
                                     "/docs/gone.md"}}},
        {"Beta",
         Json{{"ok", false},
              {"error", "hint target 'bin/run.sh' of node 'Beta' is a program; Tarlo doesn't run programs "
                        "from links"}}},
        {"Delta", Json{{"ok", false},
                       {"error", "hint target 'lib/lost.jar' of node 'Delta' does not exist: " + w +
                                     "/lib/lost.jar"}}},
        {"Gamma", Json{{"ok", true}, {"openedHint", "Gamma"}}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(askHint(writeJson(Json{{"cmd", "open-hint"}, {"arg", c.node}})), c.reply) << c.node;
    QString spec = dir.filePath("w/docs/spec.md");
    EXPECT_TRUE(::tarlo::testing::waitUntil(
        [&] { return WindowRegistry::shared().bringDocumentWindowToFront(spec); }));
    // Runs what the requests have queued before checking that no window exists, since a window
    // that opened late would otherwise be overlooked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(WindowRegistry::shared().bringDocumentWindowToFront(dir.filePath("w/docs/gone.md")))
        << "no window for a file that is not there";
    EXPECT_EQ(alerts, 0);
}

} // namespace
} // namespace tarlo
