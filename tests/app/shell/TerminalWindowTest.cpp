// The side pane's terminal in a real window: it keeps its shell, screen and keyboard across every
// way of switching the window's document, keys typed into it never reach the window's shortcuts,
// its selection and the clipboard work through the Edit menu, its first lines are written at the
// pane's width, and its shell finds the installed `tarlo` launcher.
#include "../canvas/CanvasTestSupport.h"
#include "ShellTestSupport.h"

#include "app/editors/TerminalPane.h"
#include "app/editors/TerminalSession.h"
#include "app/shell/ContentView.h"
#include "app/shell/ControlCommands.h"
#include "app/shell/ControlServer.h"
#include "app/shell/DocWindow.h"
#include "app/shell/DocumentView.h"
#include "app/shell/MenuModel.h"
#include "app/shell/SettingsWatch.h"
#include "app/shell/SidePane.h"
#include "app/workspace/RepoStore.h"
#include "engine/text/Json.h"

#include <QAction>
#include <QClipboard>
#include <QSettings>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace tarlo {
namespace {

constexpr const char* kSaved[] = {"SHELL", "HOME", "XDG_RUNTIME_DIR"};

class TerminalWindow : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid() && runtime.isValid() && home.isValid());
        test::useTemporarySettings(dir);
        QSettings().setValue(kTerminalAgentSetting, "shell");
        EditorPaneLayout::shared().setWidth(std::nullopt);
        // The shell sees these; no profile in this home adds anything to its PATH.
        for (size_t i = 0; i < 3; ++i) saved[i] = qgetenv(kSaved[i]);
        qputenv("SHELL", "/bin/sh");
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_RUNTIME_DIR", runtime.path().toUtf8());
        QFile::setPermissions(runtime.path(),
                              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        a = test::writeFile(dir, "w/a.md", test::kPlainDoc);
        b = test::writeFile(dir, "w/b.md", "# Bee\n\nThe second document.\n");
        c = test::writeFile(dir, "w/c.md", "# Sea\n\nThe third document.\n");
    }
    void TearDown() override {
        window.reset();
        server.reset();
        test::deleteTopLevelWindows();
        for (size_t i = 0; i < 3; ++i) qputenv(kSaved[i], saved[i]);
    }
    void open(const QString& path) {
        window = std::make_unique<DocWindow>(path);
        window->resize(1200, 800);
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        ASSERT_TRUE(test::waitFor([&] {
            return view() && view()->document() && window->content()->store().didStartup() &&
                   !window->content()->store().isScanning();
        }));
        menus = window->findChild<MenuModel*>();
    }
    DocumentView* view() const { return window->content()->documentView(); }
    TerminalSession* session() const { return window->content()->terminalSession(); }
    TarloTerminalView* terminal() const { return session()->terminalView(); }
    // Opens the terminal with the menu item and clicks into it, as a user would.
    void openTerminal() {
        menus->action("Show Terminal")->trigger();
        ASSERT_TRUE(terminal());
        ASSERT_TRUE(test::waitFor([&] { return terminal()->isVisible() && terminal()->childPid() > 0; }));
        QTest::mouseClick(terminal(), Qt::LeftButton, {}, QPoint(20, 20));
        ASSERT_TRUE(terminal()->hasFocus());
    }
    // Keys as the window system delivers them: to the window, which routes them to its focus
    // widget after offering them to its shortcuts.
    void type(const QString& text) {
        for (QChar ch : text) QTest::keyClick(window->windowHandle(), ch.toLatin1());
    }
    void enter() { QTest::keyClick(window->windowHandle(), Qt::Key_Return); }
    bool screenShows(const QString& text) {
        return test::waitFor([&] { return terminal() && terminal()->screenText().contains(text); });
    }
    QString flatScreen() const { return terminal()->screenText().remove('\n').remove(' '); }

    QTemporaryDir dir, runtime, home;
    QByteArray saved[3];
    QString a, b, c;
    std::unique_ptr<DocWindow> window;
    std::unique_ptr<ControlServer> server;
    MenuModel* menus = nullptr;
};

// Whichever way the window's document changes (the sidebar or switcher, goto over the control
// channel, `tarlo goto` typed in this very terminal), the same shell shows the same screen, keeps
// the keyboard and runs what is typed next; no key typed into it reaches a window shortcut.
TEST_F(TerminalWindow, TheTerminalKeepsItsShellScreenAndKeyboardAcrossEverySwitch) {
    server = std::make_unique<ControlServer>([](const std::string& request) {
        return ControlCommands::handle(request, WindowAgentRegistry::shared());
    });
    ASSERT_TRUE(server->start((runtime.path() + "/app.tarlo.control").toStdString()));
    open(a);
    openTerminal();
    // A line nearly as wide as the pane: a pane that passes through a narrower size while it is
    // rebuilt must not cut it.
    QString tail(40, 'x');
    type("echo one-$((20+3))-" + tail);
    enter();
    ASSERT_TRUE(screenShows("one-23-" + tail));
    pid_t shell = terminal()->childPid();
    TarloTerminalView* shown = terminal();
    std::string token = window->content()->agent().token;
    struct Switch {
        const char* name;
        QString to;
        std::function<void()> run;
    } switches[] = {
        {"the sidebar or the switcher", b, [&] { window->content()->select(b.toStdString()); }},
        {"goto over the control channel", c,
         [&] {
             Json request{{"cmd", "goto"}, {"arg", c.toStdString()}, {"window", token}};
             EXPECT_EQ(
                 readJson(ControlCommands::handle(writeJson(request), WindowAgentRegistry::shared()))["ok"],
                 true);
         }},
        {"tarlo goto typed in the terminal", a,
         [&] {
             type(QString(TARLO_BINARY) + " goto a.md");
             enter();
         }},
    };
    int round = 0;
    for (const Switch& s : switches) {
        SCOPED_TRACE(s.name);
        s.run();
        ASSERT_TRUE(test::waitFor([&] { return view() && view()->path() == s.to.toStdString(); }));
        ASSERT_TRUE(test::waitFor([&] { return view()->sidePane() && view()->sidePane()->terminal(); }));
        QCoreApplication::processEvents(); // the old view goes
        EXPECT_EQ(terminal(), shown);
        EXPECT_EQ(terminal()->childPid(), shell) << "the same shell";
        EXPECT_TRUE(test::waitFor([&] { return terminal()->isVisible(); })) << "shown, not blank";
        EXPECT_EQ(terminal()->window(), window.get());
        EXPECT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == terminal(); }))
            << "the keyboard stays in the terminal";
        EXPECT_TRUE(terminal()->screenText().contains("one-23-" + tail)) << "the screen is kept whole";
        // A run of letters with the window's single-key commands among them ("c" for comments).
        QString marker = QString("two-%1").arg(round);
        type("echo cc " + marker + "-$((1+1)) abcdefghijklmnopqrstuvwxyz");
        enter();
        EXPECT_TRUE(screenShows("cc " + marker + "-2 abcdefghijklmnopqrstuvwxyz"))
            << terminal()->screenText().toStdString();
        EXPECT_FALSE(view()->commentMode()) << "no window shortcut fired";
        EXPECT_FALSE(QSettings().value(kCanvasEditSetting, false).toBool());
        ++round;
    }
}

// The Edit menu works on the terminal: Copy takes its selection, Paste types the clipboard in;
// its text cannot be cut.
TEST_F(TerminalWindow, EditMenuCopiesTheSelectionAndPastesIntoTheTerminal) {
    open(a);
    openTerminal();
    type("echo copy-me-$((4*4))");
    enter();
    ASSERT_TRUE(screenShows("copy-me-16"));
    int row = -1;
    for (int r = 0; r < terminal()->rows(); ++r)
        if (terminal()->rowText(r) == "copy-me-16") row = r;
    ASSERT_GE(row, 0);
    QSizeF cell = terminal()->cellSize();
    double y = (row + 0.5) * cell.height();
    test::drag(terminal(), {QPointF(1, y), QPointF(9.5 * cell.width(), y)});
    QApplication::clipboard()->setText("before");
    menus->refresh();
    EXPECT_TRUE(menus->action("Copy")->isEnabled());
    EXPECT_TRUE(menus->action("Paste")->isEnabled());
    EXPECT_FALSE(menus->action("Cut")->isEnabled());
    menus->action("Copy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "copy-me-16");

    QApplication::clipboard()->setText("echo pasted-$((2+2))");
    menus->action("Paste")->trigger();
    enter();
    EXPECT_TRUE(screenShows("pasted-4")) << terminal()->screenText().toStdString();
}

// A missing agent is named in one plain line, written at the width the pane gives the terminal,
// so it is read whole.
TEST_F(TerminalWindow, TheMissingAgentNoticeIsWrittenWholeAtThePanesWidth) {
    QSettings().setValue(kTerminalAgentSetting, "codex");
    open(a);
    menus->action("Show Terminal")->trigger();
    ASSERT_TRUE(terminal());
    QString notice = "tarlo: codex was not found on your PATH; install it, or choose another agent "
                     "from the menu of the \"codex\" button above";
    EXPECT_TRUE(test::waitFor([&] { return flatScreen().contains(QString(notice).remove(' ')); }))
        << terminal()->screenText().toStdString();
    int columns = int(terminal()->width() / terminal()->cellSize().width());
    EXPECT_EQ(terminal()->columns(), columns);
    EXPECT_LT(columns, 100) << "narrower than the notice: it wraps";
}

// A launcher installed in ~/.local/bin is found by the terminal's shell although no profile puts
// that folder on its PATH.
TEST_F(TerminalWindow, TheShellFindsTheInstalledLauncher) {
    QString bin = home.filePath(".local/bin");
    test::writeFile(home, ".local/bin/tarlo", "#!/bin/sh\necho launcher-ran\n");
    QFile::setPermissions(bin + "/tarlo", QFile::permissions(bin + "/tarlo") | QFileDevice::ExeOwner);
    open(a);
    openTerminal();
    type("printf '<%s>' \"$PATH\"; echo; tarlo");
    enter();
    EXPECT_TRUE(test::waitFor([&] { return flatScreen().contains(bin + ">"); }))
        << terminal()->screenText().toStdString();
    EXPECT_TRUE(screenShows("launcher-ran"));
}

} // namespace
} // namespace tarlo
