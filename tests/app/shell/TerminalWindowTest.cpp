// The side pane's terminal in a real window: it keeps its shell, screen and keyboard across every
// way of switching the window's document, keys typed into it reach its program as xterm sends them
// and never the window's shortcuts, opening it gives it the keyboard and hiding it gives it back,
// its selection and the clipboard work through the Edit menu, its first lines are written at the
// pane's width, and its shell finds the installed `tarlo` launcher.
#include "../canvas/CanvasTestSupport.h"
#include "ShellTestSupport.h"

#include "app/comments/CommentLayer.h"
#include "app/comments/CommentStore.h"
#include "app/document/DocumentBuffer.h"
#include "app/drag/InlineTextEditor.h"
#include "app/editors/ProseTextView.h"
#include "app/editors/TarloEditorPane.h"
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
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QSettings>
#include <QShortcut>
#include <QTest>
#include <QToolButton>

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

// Every key of the table reaches the program with the bytes xterm sends by default (no
// modifyOtherKeys), read by a real program on the terminal in raw mode; none of them fires a window
// shortcut (Ctrl+] and Ctrl+[ are the menus' pane keys, Ctrl+0 and Ctrl+= zoom, "c" comments) or
// touches the document.
TEST_F(TerminalWindow, EveryKeyReachesTheProgramAsXtermSendsIt) {
    open(a);
    std::string fileBefore = test::readBytes(a);
    openTerminal();
    struct Key {
        QString name;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        QByteArray bytes;
        bool applicationCursor = false; // the program turned on application cursor keys (DECCKM)
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier, shift = Qt::ShiftModifier, alt = Qt::AltModifier;
    std::vector<Key> keys;
    // Ctrl with a letter: the C0 control character, 0x01 to 0x1A (Ctrl+I is Tab, Ctrl+M is CR).
    for (int i = 0; i < 26; ++i)
        keys.push_back({QString("Ctrl+%1").arg(QChar('A' + i)), Qt::Key(Qt::Key_A + i), ctrl,
                        QByteArray(1, char(i + 1))});
    const Key more[] = {
        // Ctrl with the other C0 keys (Ctrl+^, Ctrl+_ and Ctrl+@ are shifted on a US keyboard).
        {"Ctrl+[", Qt::Key_BracketLeft, ctrl, "\x1b"},
        {"Ctrl+\\", Qt::Key_Backslash, ctrl, "\x1c"},
        {"Ctrl+]", Qt::Key_BracketRight, ctrl, "\x1d"},
        {"Ctrl+^", Qt::Key_AsciiCircum, ctrl | shift, "\x1e"},
        {"Ctrl+_", Qt::Key_Underscore, ctrl | shift, "\x1f"},
        {"Ctrl+/", Qt::Key_Slash, ctrl, "\x1f"},
        {"Ctrl+?", Qt::Key_Question, ctrl | shift, "\x7f"},
        {"Ctrl+@", Qt::Key_At, ctrl | shift, QByteArray(1, '\0')},
        {"Ctrl+Space", Qt::Key_Space, ctrl, QByteArray(1, '\0')},
        // Ctrl with keys that have no control character: xterm sends the character itself.
        {"Ctrl+.", Qt::Key_Period, ctrl, "."},
        {"Ctrl+,", Qt::Key_Comma, ctrl, ","},
        {"Ctrl+=", Qt::Key_Equal, ctrl, "="},
        {"Ctrl+-", Qt::Key_Minus, ctrl, "-"},
        {"Ctrl+0", Qt::Key_0, ctrl, "0"},
        {"Escape", Qt::Key_Escape, {}, "\x1b"},
        {"Tab", Qt::Key_Tab, {}, "\t"},
        {"Shift+Tab", Qt::Key_Backtab, shift, "\x1b[Z"},
        {"Backspace", Qt::Key_Backspace, {}, "\x7f"},
        {"Return", Qt::Key_Return, {}, "\r"},
        {"c", Qt::Key_C, {}, "c"},
        // Cursor keys: CSI A..D; with modifiers CSI 1;m A..D (m = 1 + Shift 1 + Alt 2 + Ctrl 4);
        // SS3 A..D in application cursor-key mode.
        {"Up", Qt::Key_Up, {}, "\x1b[A"},
        {"Down", Qt::Key_Down, {}, "\x1b[B"},
        {"Right", Qt::Key_Right, {}, "\x1b[C"},
        {"Left", Qt::Key_Left, {}, "\x1b[D"},
        {"Shift+Up", Qt::Key_Up, shift, "\x1b[1;2A"},
        {"Alt+Down", Qt::Key_Down, alt, "\x1b[1;3B"},
        {"Ctrl+Right", Qt::Key_Right, ctrl, "\x1b[1;5C"},
        {"Ctrl+Shift+Left", Qt::Key_Left, ctrl | shift, "\x1b[1;6D"},
        {"Up, application keys", Qt::Key_Up, {}, "\x1bOA", true},
        {"Ctrl+Up, application keys", Qt::Key_Up, ctrl, "\x1b[1;5A", true},
        // Function keys: F1-F4 SS3 P..S, F5-F12 CSI n ~; with modifiers CSI 1;m P / CSI n;m ~.
        {"F1", Qt::Key_F1, {}, "\x1bOP"},
        {"F2", Qt::Key_F2, {}, "\x1bOQ"},
        {"F3", Qt::Key_F3, {}, "\x1bOR"},
        {"F4", Qt::Key_F4, {}, "\x1bOS"},
        {"F5", Qt::Key_F5, {}, "\x1b[15~"},
        {"F6", Qt::Key_F6, {}, "\x1b[17~"},
        {"F7", Qt::Key_F7, {}, "\x1b[18~"},
        {"F8", Qt::Key_F8, {}, "\x1b[19~"},
        {"F9", Qt::Key_F9, {}, "\x1b[20~"},
        {"F10", Qt::Key_F10, {}, "\x1b[21~"},
        {"F11", Qt::Key_F11, {}, "\x1b[23~"},
        {"F12", Qt::Key_F12, {}, "\x1b[24~"},
        {"Ctrl+F1", Qt::Key_F1, ctrl, "\x1b[1;5P"},
        {"Shift+F5", Qt::Key_F5, shift, "\x1b[15;2~"},
        // Home and End as cursor keys; PgUp and PgDn CSI 5 ~ and CSI 6 ~.
        {"Home", Qt::Key_Home, {}, "\x1b[H"},
        {"End", Qt::Key_End, {}, "\x1b[F"},
        {"Home, application keys", Qt::Key_Home, {}, "\x1bOH", true},
        {"Ctrl+End", Qt::Key_End, ctrl, "\x1b[1;5F"},
        {"PgUp", Qt::Key_PageUp, {}, "\x1b[5~"},
        {"PgDn", Qt::Key_PageDown, {}, "\x1b[6~"},
        {"Ctrl+PgDn", Qt::Key_PageDown, ctrl, "\x1b[6;5~"},
    };
    keys.insert(keys.end(), std::begin(more), std::end(more));
    QByteArray all;
    for (const Key& k : keys) all += k.bytes;

    // A real program reads them from the terminal in raw mode, as a full-screen program would.
    QString read = dir.filePath("read");
    type(QString("stty raw -echo; echo RE''ADY; head -c %1 >%2; stty sane; echo DO''NE")
             .arg(all.size())
             .arg(read));
    enter();
    ASSERT_TRUE(screenShows("READY"));
    int fired = 0;
    QObject watch; // the counting ends with the test
    for (QAction* action : window->findChildren<QAction*>())
        QObject::connect(action, &QAction::triggered, &watch, [&] { ++fired; });
    for (QShortcut* shortcut : window->findChildren<QShortcut*>())
        QObject::connect(shortcut, &QShortcut::activated, &watch, [&] { ++fired; });
    QByteArray sent;
    terminal()->onSend = [&](const QByteArray& bytes) { sent += bytes; };
    for (const Key& k : keys) {
        SCOPED_TRACE(k.name.toStdString());
        if (k.applicationCursor) terminal()->feed("\x1b[?1h");
        sent.clear();
        QTest::keyClick(window->windowHandle(), k.key, k.mods);
        EXPECT_EQ(sent.toHex(' ').toStdString(), k.bytes.toHex(' ').toStdString());
        if (k.applicationCursor) terminal()->feed("\x1b[?1l");
        EXPECT_EQ(fired, 0) << "a window shortcut fired";
        EXPECT_EQ(QApplication::focusWidget(), terminal());
        EXPECT_TRUE(session()->terminalShown());
    }
    terminal()->onSend = nullptr;
    ASSERT_TRUE(screenShows("DONE")) << terminal()->screenText().toStdString();
    EXPECT_EQ(QByteArray::fromStdString(test::readBytes(read)).toHex(' ').toStdString(),
              all.toHex(' ').toStdString());
    EXPECT_FALSE(view()->commentMode());
    EXPECT_EQ(view()->buffer()->editorText(), fileBefore);
    EXPECT_EQ(test::readBytes(a), fileBefore) << "the document is untouched";
}

// Opening the terminal, whichever way, gives it the keyboard, so what is typed at once runs there;
// hiding it gives the keyboard back to where it was.
TEST_F(TerminalWindow, OpeningTheTerminalGivesItTheKeyboardAndHidingItGivesItBack) {
    open(a);
    ASSERT_TRUE(QApplication::focusWidget());
    auto ctrlGrave = [&] { QTest::keyClick(window->windowHandle(), Qt::Key_QuoteLeft, Qt::ControlModifier); };
    struct Way {
        const char* name;
        std::function<void()> before, open, hide;
    } ways[] = {
        {"Ctrl+` and Ctrl+`", [] {}, ctrlGrave, ctrlGrave},
        {"the View menu and the hide button", [] {}, [&] { menus->action("Show Terminal")->trigger(); },
         [&] { QTest::mouseClick(view()->sidePane()->hideButton(), Qt::LeftButton); }},
        {"the agent button and the source tab, from the source editor",
         [&] {
             menus->action("Show Editor")->trigger();
             ASSERT_TRUE(test::waitFor(
                 [&] { return view()->sidePane() && view()->sidePane()->editor()->isVisible(); }));
             QTest::mouseClick(view()->sidePane()->editor()->viewport(), Qt::LeftButton, {}, QPoint(5, 5));
             ASSERT_EQ(QApplication::focusWidget(), view()->sidePane()->editor());
         },
         [&] { QTest::mouseClick(view()->sidePane()->agentButton(), Qt::LeftButton, {}, QPoint(10, 10)); },
         [&] { QTest::mouseClick(view()->sidePane()->sourceTab(), Qt::LeftButton); }},
    };
    int round = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.before();
        QWidget* keyboardWas = QApplication::focusWidget();
        way.open();
        ASSERT_TRUE(terminal());
        EXPECT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == terminal(); }));
        // Typed at once, before the shell has even started.
        type(QString("echo typed-c-%1-$((2*3))").arg(round));
        enter();
        EXPECT_TRUE(screenShows(QString("typed-c-%1-6").arg(round)))
            << terminal()->screenText().toStdString();
        EXPECT_FALSE(view()->commentMode());
        way.hide();
        EXPECT_FALSE(session()->terminalShown());
        EXPECT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == keyboardWas; }))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className()
                                            : "none");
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
    // Typed before the shell printed its prompt, the output shares a row with the prompt.
    int row = -1, column = -1;
    for (int r = 0; r < terminal()->rows(); ++r)
        if (int at = int(terminal()->rowText(r).indexOf("copy-me-16")); at >= 0) row = r, column = at;
    ASSERT_GE(row, 0) << terminal()->screenText().toStdString();
    QSizeF cell = terminal()->cellSize();
    double y = (row + 0.5) * cell.height();
    test::drag(terminal(),
               {QPointF((column + 0.2) * cell.width(), y), QPointF((column + 9.5) * cell.width(), y)});
    QApplication::clipboard()->setText("before");
    menus->refresh();
    EXPECT_TRUE(menus->action("Copy")->isEnabled());
    EXPECT_TRUE(menus->action("Paste")->isEnabled());
    EXPECT_FALSE(menus->action("Cut")->isEnabled());
    // The keys shown are the terminal's own: Ctrl+C and Ctrl+V go to the program.
    EXPECT_EQ(menus->action("Copy")->shortcut(), QKeySequence("Ctrl+Shift+C"));
    EXPECT_EQ(menus->action("Paste")->shortcut(), QKeySequence("Ctrl+Shift+V"));
    EXPECT_TRUE(menus->action("Cut")->shortcut().isEmpty());
    EXPECT_TRUE(menus->action("Undo")->shortcuts().isEmpty()) << "Ctrl+Z is the program's";
    EXPECT_TRUE(menus->action("Redo")->shortcuts().isEmpty());
    menus->action("Copy")->trigger();
    EXPECT_EQ(QApplication::clipboard()->text(), "copy-me-16");

    QApplication::clipboard()->setText("echo pasted-$((2+2))");
    menus->action("Paste")->trigger();
    enter();
    EXPECT_TRUE(screenShows("pasted-4")) << terminal()->screenText().toStdString();
    QApplication::clipboard()->clear();

    // Elsewhere the usual keys are shown again.
    menus->action("Show Editor")->trigger();
    ASSERT_TRUE(test::waitFor([&] { return QApplication::focusWidget() == view()->sidePane()->editor(); }));
    menus->refresh();
    EXPECT_EQ(menus->action("Copy")->shortcut(), QKeySequence(QKeySequence::Copy));
    EXPECT_EQ(menus->action("Paste")->shortcut(), QKeySequence(QKeySequence::Paste));
    EXPECT_EQ(menus->action("Undo")->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_TRUE(menus->action("Redo")->shortcuts().contains(QKeySequence("Ctrl+Y")));
}

// Shift+Insert and the other paste keys paste the clipboard in every text surface: the source
// editor, the prose editor, a label field and a comment field. With nothing on the clipboard
// (data of no format, as X11 gives when nobody owns it) they do nothing, and the app lives.
TEST_F(TerminalWindow, PasteKeysPasteTheClipboardOrNothing) {
    open(a);
    menus->action("Show Editor")->trigger();
    ASSERT_TRUE(
        test::waitFor([&] { return view()->sidePane() && view()->sidePane()->editor()->isVisible(); }));
    QPlainTextEdit* source = view()->sidePane()->editor();
    CommentStore store;
    CommentEditor comment(&store, Comment{}, false);
    ProseTextView prose("Some prose.", ColorScheme::light, 300);
    InlineTextEditor label(
        {0, 0, 120, 20}, "Label", QFont(), [](const QString&) {}, [] {});
    auto textOf = [](QWidget* w) {
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) return plain->toPlainText();
        if (auto* rich = qobject_cast<QTextEdit*>(w)) return rich->toPlainText();
        return qobject_cast<QLineEdit*>(w)->text();
    };
    const struct {
        const char* name;
        QWidget* surface;
    } surfaces[] = {
        {"the source editor", source},
        {"the prose editor", &prose},
        {"a label field", label.field()},
        {"a comment field", comment.field()},
    };
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
    } keys[] = {{"Shift+Insert", Qt::Key_Insert, Qt::ShiftModifier},
                {"Ctrl+V", Qt::Key_V, Qt::ControlModifier}};
    QClipboard* clipboard = QApplication::clipboard();
    for (const auto& s : surfaces) {
        for (const auto& k : keys) {
            SCOPED_TRACE(std::string(s.name) + " " + k.name);
            const QString before = textOf(s.surface);
            clipboard->setMimeData(new QMimeData); // nothing to paste
            QTest::keyClick(s.surface, Qt::Key(k.key), k.mods);
            EXPECT_EQ(textOf(s.surface), before);
            clipboard->setText("pasted-" + QString(k.name).remove('+'));
            QTest::keyClick(s.surface, Qt::Key(k.key), k.mods);
            EXPECT_TRUE(textOf(s.surface).contains("pasted-" + QString(k.name).remove('+')))
                << textOf(s.surface).toStdString();
        }
    }
    clipboard->clear();
}

// Showing the source editor gives it the keyboard, whichever way it is shown: Ctrl+] from the
// canvas, the View menu, or its tab while the terminal has the keyboard. A word typed at once is
// in the file, and the canvas's single-key commands ("c" for comments) stay off.
TEST_F(TerminalWindow, ShowingTheSourceEditorGivesItTheKeyboard) {
    open(a);
    auto closePane = [&] {
        session()->setPaneOpen(false);
        view()->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(test::waitFor([&] { return !view()->sidePane(); }));
    };
    struct Way {
        const char* name;
        std::function<void()> before, show;
    } ways[] = {
        {"Ctrl+] from the canvas", closePane,
         [&] { QTest::keyClick(window->windowHandle(), Qt::Key_BracketRight, Qt::ControlModifier); }},
        {"the View menu", closePane, [&] { menus->action("Show Editor")->trigger(); }},
        {"its tab while the terminal has the keyboard", [&] { openTerminal(); },
         [&] { QTest::mouseClick(view()->sidePane()->sourceTab(), Qt::LeftButton); }},
    };
    int round = 0;
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        way.before();
        way.show();
        ASSERT_TRUE(
            test::waitFor([&] { return view()->sidePane() && view()->sidePane()->editor()->isVisible(); }));
        EXPECT_EQ(QApplication::focusWidget(), view()->sidePane()->editor());
        QString word = QString("cwordc%1").arg(round++);
        type(word);
        EXPECT_TRUE(QString::fromStdString(view()->buffer()->editorText()).contains(word));
        EXPECT_TRUE(test::waitFor([&] { return QString::fromStdString(test::readBytes(a)).contains(word); }))
            << "the word is in the file";
        EXPECT_FALSE(view()->commentMode());
    }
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
