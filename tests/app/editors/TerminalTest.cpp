// The terminal: what a real shell is started with and what it prints, ending and reaping it, the
// wheel over a full-screen program, and what xterm does that a program or a person can see: the
// bytes of mouse and focus reports, xterm's colours, pastes that neither stall nor run anything,
// wide and combining characters and wrapped lines copied whole, word and line selection, the
// PRIMARY selection and the history keys.
#include "../../support/Waiting.h"

#include "app/editors/DiagramHighlighter.h"
#include "app/editors/TerminalPane.h"
#include "app/editors/TerminalSession.h"

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace tarlo {
namespace {

using tarlo::testing::waitUntil;

TEST(TerminalLaunch, ArgumentsAndEnvironment) {
    std::map<std::string, std::string> env{
        {"SHELL", "/opt/my shell/zsh"}, {"PATH", "/usr/bin"},  {"USER", "u"},
        {"LC_CTYPE", "C.UTF-8"},        {"LC_ALL", "C.UTF-8"}, {"TMPDIR", "/tmp/x"}};
    TerminalLaunch agent = terminalLaunch(TerminalAgent::clod, "/d", std::string("T1"), env);
    EXPECT_EQ(agent.program, "/opt/my shell/zsh");
    EXPECT_EQ(
        agent.arguments,
        (std::vector<std::string>{
            "-l", "-c",
            "command -v claude >/dev/null 2>&1 || echo 'tarlo: claude was not found on your PATH; install "
            "it, or choose another agent from the menu of the \"claude\" button above'; command -v claude "
            ">/dev/null 2>&1 && TARLO_AUTHOR=claude claude; exec '/opt/my shell/zsh' -l"}));
    EXPECT_EQ(
        agent.environment,
        (std::vector<std::string>{"TERM=xterm-256color", "COLORTERM=truecolor", "LANG=C.UTF-8", "USER=u",
                                  "LC_CTYPE=C.UTF-8", "LC_ALL=C.UTF-8", "TMPDIR=/tmp/x", "TARLO_WINDOW=T1"}));
    env["SHELL"] = "/bin/bash";
    env["LANG"] = "de_DE.UTF-8";
    TerminalLaunch shell = terminalLaunch(TerminalAgent::shell, "", std::nullopt, env);
    EXPECT_EQ(shell.arguments, std::vector<std::string>{"-l"});
    EXPECT_EQ(shell.environment[2], "LANG=de_DE.UTF-8");
    EXPECT_EQ(terminalLaunch(TerminalAgent::codex, "", std::nullopt, env).arguments[2],
              agentCommandLine("codex", "/bin/bash"));
    EXPECT_EQ(shellQuoted("it's"), "'it'\\''s'");
}

// Each login shell at hand runs the agent line: a missing agent gets one plain line saying so, a
// present one runs without it, and the user's shell takes over either way.
TEST(TerminalSession, AMissingAgentIsNamedInOneLineAndTheShellFollows) {
    QTemporaryDir home;
    struct Case {
        const char* command;
        bool found;
    };
    for (const char* shell : {"/bin/sh", "/bin/bash", "/usr/bin/zsh", "/usr/bin/fish"}) {
        if (!QFileInfo(shell).isExecutable()) continue;
        for (Case c : {Case{"tarlo-no-such-agent", false}, Case{"true", true}}) {
            SCOPED_TRACE(std::string(shell) + " " + c.command);
            TarloTerminalView view;
            view.resize(800, 400);
            TerminalLaunch launch{shell,
                                  {"-l", "-c", agentCommandLine(c.command, shell)},
                                  {"TERM=xterm-256color", "HOME=" + home.path().toStdString()},
                                  ""};
            ASSERT_TRUE(view.start(launch));
            view.send("echo sh''ell-is-up\r");
            EXPECT_TRUE(waitUntil([&] { return view.screenText().contains("shell-is-up\n"); }, 5000))
                << view.screenText().toStdString();
            QString screen = view.screenText().remove('\n'); // the line as printed, whatever wraps it
            QString line =
                QString("tarlo: %1 was not found on your PATH; install it, or choose another agent "
                        "from the menu of the \"%1\" button above")
                    .arg(c.command);
            EXPECT_EQ(screen.count(line), c.found ? 0 : 1) << screen.toStdString();
            EXPECT_EQ(screen.count("not found"), c.found ? 0 : 1) << "no word from the shell itself";
        }
    }
}

// The agent signs its comments with its own name; the shell after it is the person's, unsigned.
TEST(TerminalSession, OnlyTheAgentCarriesItsNameAsAuthor) {
    QTemporaryDir home;
    for (const char* shell : {"/bin/sh", "/bin/bash", "/usr/bin/zsh", "/usr/bin/fish"}) {
        if (!QFileInfo(shell).isExecutable()) continue;
        SCOPED_TRACE(shell);
        TarloTerminalView view;
        view.resize(800, 400);
        TerminalLaunch launch{shell,
                              {"-l", "-c", agentCommandLine("printenv", shell)},
                              {"TERM=xterm-256color", "HOME=" + home.path().toStdString()},
                              ""};
        ASSERT_TRUE(view.start(launch));
        view.send("echo \"shell-author[$TARLO_AUTHOR]\"\r");
        EXPECT_TRUE(waitUntil([&] { return view.screenText().contains("shell-author[]\n"); }, 5000))
            << view.screenText().toStdString();
        EXPECT_TRUE(view.screenText().contains("TARLO_AUTHOR=printenv")) << view.screenText().toStdString();
    }
}

// The user's launcher folder reaches PATH once, whether the profile puts it there or not, for the
// agent and for the shell that follows it, in each shell at hand.
TEST(TerminalSession, TheInstalledLauncherIsOnThePathOnce) {
    for (const char* shell : {"/bin/sh", "/bin/bash", "/usr/bin/zsh", "/usr/bin/fish"}) {
        if (!QFileInfo(shell).isExecutable()) continue;
        for (bool profileAddsIt : {false, true}) {
            for (TerminalAgent agent : {TerminalAgent::shell, TerminalAgent::clod}) {
                SCOPED_TRACE(std::string(shell) + (profileAddsIt ? " profile" : "") + " " + rawValue(agent));
                QTemporaryDir home;
                QString bin = home.filePath(".local/bin");
                QDir().mkpath(bin);
                QFile script(bin + "/tarlo");
                ASSERT_TRUE(script.open(QIODevice::WriteOnly));
                script.write("#!/bin/sh\necho launcher-ran\n");
                script.close();
                script.setPermissions(script.permissions() | QFileDevice::ExeOwner);
                if (profileAddsIt) {
                    QFile profile(home.filePath(".profile"));
                    ASSERT_TRUE(profile.open(QIODevice::WriteOnly));
                    profile.write("PATH=\"$PATH:$HOME/.local/bin\"\nexport PATH\n");
                }
                std::map<std::string, std::string> env{{"HOME", home.path().toStdString()}, {"SHELL", shell}};
                std::optional<std::string> folder = installedLauncherFolder(env);
                ASSERT_EQ(folder, bin.toStdString());
                TarloTerminalView view;
                view.resize(2000, 400);
                QResizeEvent sized(view.size(), QSize());
                QCoreApplication::sendEvent(&view, &sized);
                ASSERT_TRUE(
                    view.start(terminalLaunch(agent, home.path().toStdString(), std::nullopt, env, folder)));
                view.send("echo \"$PATH\" | tr : '\\n' | grep -c -x '" + bin.toUtf8() + "'; tarlo\r");
                EXPECT_TRUE(waitUntil([&] { return view.screenText().contains("1\nlauncher-ran"); }, 5000))
                    << view.screenText().toStdString();
            }
        }
    }
    std::map<std::string, std::string> none{{"HOME", "/nonexistent"}};
    EXPECT_EQ(installedLauncherFolder(none), std::nullopt);
    EXPECT_EQ(terminalLaunch(TerminalAgent::shell, "", std::nullopt, none, std::nullopt).arguments,
              std::vector<std::string>{"-l"});
}

// The folder reaches only chdir: a name that would run a command in a shell runs nothing.
TEST(TerminalSession, ARealShellRunsInTheFolderAndIsReaped) {
    QTemporaryDir dir;
    QString folder = dir.filePath("a b;$(touch p)");
    ASSERT_TRUE(QDir().mkpath(folder));
    qputenv("SHELL", "/bin/sh");
    TerminalSession session;
    session.launch(TerminalAgent::shell, folder.toStdString(), std::string("T1"));
    TarloTerminalView* view = session.terminalView();
    ASSERT_TRUE(view);
    EXPECT_EQ(session.activeTab(), EditorPaneTab::terminal);
    view->resize(800, 400);
    view->send("printf '<%s|%s>\\n' \"$PWD\" \"$TARLO_WINDOW\"\r");
    QString expected = "<" + QFileInfo(folder).canonicalFilePath() + "|T1>";
    EXPECT_TRUE(waitUntil([&] { return view->screenText().contains(expected); }, 5000))
        << view->screenText().toStdString();
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("p")));
    EXPECT_FALSE(QFileInfo::exists(folder + "/p"));
    pid_t pid = view->childPid();
    ASSERT_GT(pid, 0);
    QPointer<TarloTerminalView> gone = view;
    session.killTerminal();
    EXPECT_EQ(session.terminalView(), nullptr);
    EXPECT_EQ(session.activeTab(), EditorPaneTab::source);
    EXPECT_TRUE(waitUntil([&] { return !gone || gone->childReaped(); }, 10000));
    errno = 0;
    EXPECT_EQ(waitpid(pid, nullptr, WNOHANG), -1); // already waited for: no zombie left
    EXPECT_EQ(errno, ECHILD);
}

// A view without a program: output is fed in, and what it would send is recorded.
struct Wheel {
    TarloTerminalView view;
    QByteArray sent;
    Wheel(QSize size = {800, 24 * 16}) {
        QFont f("DejaVu Sans Mono");
        f.setPixelSize(13);
        view.setTerminalFont(f);
        resize(size);
        view.onSend = [this](const QByteArray& b) { sent += b; };
    }
    // A hidden widget hears of a resize only when shown; the view sizes its grid on hearing.
    void resize(QSize size) {
        view.resize(size);
        QResizeEvent e(size, QSize());
        QCoreApplication::sendEvent(&view, &e);
    }
    void wheel(QPoint angle, QPoint pixels = {}, Qt::KeyboardModifiers mods = {}, QPointF at = {20, 20}) {
        QWheelEvent e(at, at, pixels, angle, Qt::NoButton, mods,
                      pixels.isNull() ? Qt::NoScrollPhase : Qt::ScrollUpdate, false);
        QCoreApplication::sendEvent(&view, &e);
    }
    // The middle of a cell, as the pointer would be there.
    QPointF at(int col, int row) const {
        return {(col + 0.5) * view.cellSize().width(), (row + 0.5) * view.cellSize().height()};
    }
    void mouse(QEvent::Type type, Qt::MouseButton button, QPoint cell, Qt::KeyboardModifiers mods = {},
               quint64 time = 0) {
        Qt::MouseButtons held =
            type == QEvent::MouseButtonRelease || type == QEvent::MouseMove ? buttons : buttons | button;
        QMouseEvent e(type, at(cell.x(), cell.y()), at(cell.x(), cell.y()), button, held, mods);
        e.setTimestamp(time ? time : ++clock);
        QCoreApplication::sendEvent(&view, &e);
        if (type == QEvent::MouseButtonPress || type == QEvent::MouseButtonDblClick) buttons |= button;
        if (type == QEvent::MouseButtonRelease) buttons &= ~button;
    }
    void click(QPoint cell, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers mods = {}) {
        mouse(QEvent::MouseButtonPress, button, cell, mods);
        mouse(QEvent::MouseButtonRelease, button, cell, mods);
    }
    void key(int key, Qt::KeyboardModifiers mods = {}, const QString& text = {}) {
        QKeyEvent e(QEvent::KeyPress, key, mods, text);
        QCoreApplication::sendEvent(&view, &e);
    }
    // Selects from one cell to another, both included, with a drag.
    QString drag(QPoint from, QPoint to) {
        mouse(QEvent::MouseButtonPress, Qt::LeftButton, from);
        mouse(QEvent::MouseMove, Qt::NoButton, to);
        mouse(QEvent::MouseButtonRelease, Qt::LeftButton, to);
        return view.selectedText();
    }
    Qt::MouseButtons buttons;
    quint64 clock = 1000;
};

TEST(TarloTerminalView, TheWheelOverAFullScreenProgram) {
    const QByteArray down = "\x1b[B", appDown = "\x1bOB";
    const struct {
        const char* name;
        QByteArray setup;
        int rows;
        QPoint angle;
        QByteArray expected;
    } cases[] = {
        {"seven down: ten presses", "\x1b[?1049h", 24, {0, -7 * 120}, down.repeated(10)},
        {"application cursor keys", "\x1b[?1049h\x1b[?1h", 24, {0, -7 * 120}, appDown.repeated(10)},
        {"twelve in 24 rows", "\x1b[?1049h", 24, {0, -12 * 120}, down.repeated(24)},
        {"twelve in 10 rows", "\x1b[?1049h", 10, {0, -12 * 120}, down.repeated(20)},
        {"normal screen: nothing sent", "", 24, {0, -120}, ""},
    };
    for (const auto& c : cases) {
        Wheel w(QSize(800, int(c.rows * 16)));
        w.resize(QSize(800, int(std::ceil(c.rows * w.view.cellSize().height()))));
        ASSERT_EQ(w.view.rows(), c.rows) << c.name;
        w.view.feed(c.setup);
        w.wheel(c.angle);
        EXPECT_EQ(w.sent, c.expected) << c.name;
    }
}

TEST(TarloTerminalView, WheelReportsAndPartialScrolls) {
    {
        Wheel w;
        w.view.feed("\x1b[?1049h\x1b[?1000h\x1b[?1006h");
        ASSERT_TRUE(w.view.mouseTracking());
        w.wheel({0, 120});
        EXPECT_TRUE(w.sent.startsWith("\x1b[<64;")) << w.sent.toStdString();
        EXPECT_TRUE(w.sent.endsWith("M"));
        w.sent.clear();
        w.wheel({0, 120}, {}, Qt::ShiftModifier);
        EXPECT_TRUE(w.sent.startsWith("\x1b[<68;")) << w.sent.toStdString();
    }
    {
        Wheel w;
        w.view.feed("\x1b[?1049h");
        const double cell = w.view.cellSize().height();
        std::vector<int> presses;
        double step = cell * 5 / 16; // five points per event with a 16-point cell
        for (int i = 0; i < 4; ++i) {
            w.sent.clear();
            w.wheel({}, QPoint(0, -int(std::lround(step))));
            presses.push_back(int(w.sent.count("\x1b[B")));
        }
        if (cell == 16) {
            EXPECT_EQ(presses, (std::vector<int>{0, 0, 0, 1}));
        }
        EXPECT_EQ(presses[0] + presses[1], 0);
    }
    {
        Wheel w;
        w.view.feed("\x1b[?1049h");
        for (int i = 0; i < 8; ++i) w.wheel({0, -15}); // a fine wheel: eight parts make one notch
        EXPECT_EQ(w.sent, QByteArray("\x1b[B"));
    }
}

TEST(TarloTerminalView, ScrolledBackTheViewHoldsItsLines) {
    Wheel w;
    QByteArray lines;
    for (int i = 0; i < 100; ++i) lines += "line " + QByteArray::number(i) + "\r\n";
    w.view.feed(lines);
    w.view.scrollBackBy(30);
    QString top = w.view.rowText(0);
    ASSERT_FALSE(top.isEmpty());
    QByteArray more;
    for (int i = 0; i < 200; ++i) more += "more " + QByteArray::number(i) + "\r\n";
    w.view.feed(more);
    EXPECT_EQ(w.view.rowText(0), top);
    // A full-screen program forgets the hold.
    w.view.feed("\x1b[?1049h");
    EXPECT_EQ(w.view.scrolledBack(), 0);
}

// Mouse and focus reports, byte for byte as xterm sends them: X10 encoding ESC [ M then 32 + the
// button code, 32 + column, 32 + row (1-based); SGR encoding ESC [ < code ; column ; row, M for a
// press or motion and m for a release. Codes: buttons 0-2, release 3 (X10), +4 Shift, +8 Meta,
// +16 Ctrl, +32 motion, wheel 64/65; X10 compatibility mode (9) reports presses only, without
// modifiers.
TEST(TarloTerminalView, MouseAndFocusReportsAreXterms) {
    enum Act { press, release, move, wheelUp, wheelDown, focusIn, focusOut };
    struct Step {
        Act act;
        QPoint cell;
        Qt::MouseButton button = Qt::LeftButton;
        Qt::KeyboardModifiers mods = {};
    };
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier, alt = Qt::AltModifier, ctrl = Qt::ControlModifier;
    const QPoint c23(2, 3), c53(5, 3);
    const struct {
        const char* name;
        QByteArray modes;
        std::vector<Step> steps;
        QByteArray expected;
    } cases[] = {
        {"normal, X10: left press", "\x1b[?1000h", {{press, c23}}, "\x1b[M #$"},
        {"X10 compatibility: presses only, no modifiers",
         "\x1b[?9h",
         {{press, c23, Qt::LeftButton, ctrl}, {move, c53}, {release, c53}, {press, c53, Qt::RightButton}},
         "\x1b[M #$\x1b[M\"&$"},
        {"X10 compatibility turned off again", "\x1b[?9h\x1b[?9l", {{press, c23}, {release, c23}}, ""},
        {"normal, X10: left press and release",
         "\x1b[?1000h",
         {{press, c23}, {release, c23}},
         "\x1b[M #$\x1b[M##$"},
        {"normal, X10: right press with Ctrl",
         "\x1b[?1000h",
         {{press, c23, Qt::RightButton, ctrl}},
         "\x1b[M2#$"},
        {"normal, X10: middle press", "\x1b[?1000h", {{press, c23, Qt::MiddleButton}}, "\x1b[M!#$"},
        {"normal, SGR: left press and release",
         "\x1b[?1000h\x1b[?1006h",
         {{press, c23}, {release, c23}},
         "\x1b[<0;3;4M\x1b[<0;3;4m"},
        {"normal, SGR: right press with Meta",
         "\x1b[?1000h\x1b[?1006h",
         {{press, c23, Qt::RightButton, alt}},
         "\x1b[<10;3;4M"},
        {"normal, SGR: Ctrl+Meta left",
         "\x1b[?1000h\x1b[?1006h",
         {{press, c23, Qt::LeftButton, ctrl | alt}},
         "\x1b[<24;3;4M"},
        {"normal: a drag sends no motion",
         "\x1b[?1000h\x1b[?1006h",
         {{press, c23}, {move, c53}, {release, c53}},
         "\x1b[<0;3;4M\x1b[<0;6;4m"},
        {"button-event, SGR: a drag",
         "\x1b[?1002h\x1b[?1006h",
         {{press, c23}, {move, c53}, {release, c53}},
         "\x1b[<0;3;4M\x1b[<32;6;4M\x1b[<0;6;4m"},
        {"button-event, X10: a drag",
         "\x1b[?1002h",
         {{press, c23}, {move, c53}, {release, c53}},
         "\x1b[M #$\x1b[M@&$\x1b[M#&$"},
        {"button-event: motion without a button is not sent", "\x1b[?1002h\x1b[?1006h", {{move, c53}}, ""},
        {"any-event, SGR: motion without a button",
         "\x1b[?1003h\x1b[?1006h",
         {{move, QPoint(4, 1)}},
         "\x1b[<35;5;2M"},
        {"wheel up, SGR", "\x1b[?1049h\x1b[?1000h\x1b[?1006h", {{wheelUp, c23}}, "\x1b[<64;3;4M"},
        {"wheel down with Shift, SGR",
         "\x1b[?1049h\x1b[?1000h\x1b[?1006h",
         {{wheelDown, c23, Qt::NoButton, shift}},
         "\x1b[<69;3;4M"},
        {"wheel down, X10", "\x1b[?1049h\x1b[?1000h", {{wheelDown, c23}}, "\x1b[Ma#$"},
        {"Shift keeps the click for the selection",
         "\x1b[?1000h\x1b[?1006h",
         {{press, c23, Qt::LeftButton, shift}, {release, c23, Qt::LeftButton, shift}},
         ""},
        {"tracking turned off again", "\x1b[?1000h\x1b[?1000l", {{press, c23}, {release, c23}}, ""},
        {"one sequence sets every mode it names",
         "\x1b[?1006;1000h",
         {{press, c23}, {release, c23}},
         "\x1b[<0;3;4M\x1b[<0;3;4m"},
        {"the same modes the other way round",
         "\x1b[?1000;1006h",
         {{press, c23}, {release, c23}},
         "\x1b[<0;3;4M\x1b[<0;3;4m"},
        {"urxvt encoding", "\x1b[?1000;1015h", {{press, c23}, {release, c23}}, "\x1b[32;3;4M\x1b[35;3;4M"},
        {"focus reports", "\x1b[?1004h", {{focusIn, {}}, {focusOut, {}}}, "\x1b[I\x1b[O"},
        {"no focus reports unless asked", "", {{focusIn, {}}, {focusOut, {}}}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Wheel w;
        w.view.feed(c.modes);
        for (const Step& s : c.steps) {
            switch (s.act) {
            case press: w.mouse(QEvent::MouseButtonPress, s.button, s.cell, s.mods); break;
            case release: w.mouse(QEvent::MouseButtonRelease, s.button, s.cell, s.mods); break;
            case move: w.mouse(QEvent::MouseMove, Qt::NoButton, s.cell, s.mods); break;
            case wheelUp: w.wheel({0, 120}, {}, s.mods, w.at(s.cell.x(), s.cell.y())); break;
            case wheelDown: w.wheel({0, -120}, {}, s.mods, w.at(s.cell.x(), s.cell.y())); break;
            case focusIn:
            case focusOut: {
                QFocusEvent e(s.act == focusIn ? QEvent::FocusIn : QEvent::FocusOut,
                              Qt::ActiveWindowFocusReason);
                QCoreApplication::sendEvent(&w.view, &e);
                break;
            }
            }
        }
        EXPECT_EQ(w.sent.toHex(' ').toStdString(), c.expected.toHex(' ').toStdString())
            << w.sent.toStdString();
    }
}

// The 256 colours: the theme's sixteen, then xterm's 6x6x6 cube on the levels 0, 95, 135, 175,
// 215, 255 and its grey ramp 8 + 10 i, each drawn as a background by the view's own painting.
TEST(TarloTerminalView, TheIndexedColoursAreXterms) {
    auto* view = new TarloTerminalView;
    TerminalPane pane(view, ColorScheme::dark);
    pane.resize(800, 600);
    pane.show();
    ASSERT_GE(view->columns(), 32);
    ASSERT_GE(view->rows(), 17);
    QByteArray cells;
    for (int i = 0; i < 256; ++i) {
        cells += "\x1b[48;5;" + QByteArray::number(i) + "m  ";
        if (i % 16 == 15) cells += "\x1b[0m\r\n";
    }
    view->feed(cells);
    const std::array<QColor, 16> theme = TerminalPane::ansiPalette(ColorScheme::dark);
    const int levels[] = {0, 95, 135, 175, 215, 255};
    QImage image = view->grab().toImage();
    double scale = image.devicePixelRatio();
    for (int i = 0; i < 256; ++i) {
        QColor expected = i < 16 ? theme[size_t(i)]
                          : i < 232
                              ? QColor(levels[(i - 16) / 36], levels[(i - 16) / 6 % 6], levels[(i - 16) % 6])
                              : QColor(8 + 10 * (i - 232), 8 + 10 * (i - 232), 8 + 10 * (i - 232));
        QPointF centre((2 * (i % 16) + 1) * view->cellSize().width(),
                       (i / 16 + 0.5) * view->cellSize().height());
        EXPECT_EQ(image.pixelColor((centre * scale).toPoint()).name().toStdString(),
                  expected.name().toStdString())
            << "index " << i;
        EXPECT_EQ(view->indexedColor(i).name(), expected.name()) << "index " << i;
    }
    EXPECT_EQ(TarloTerminalView::xtermColor(124).name(), "#af0000");
}

// Text drawn faint is halfway to the background; colour arguments that hold a 2 are not faint.
TEST(TarloTerminalView, FaintAndStruckTextIsDrawn) {
    auto* view = new TarloTerminalView;
    TerminalPane pane(view, ColorScheme::light);
    pane.resize(600, 300);
    pane.show();
    const QColor red(0xff, 0, 0), background = EditorTheme::of(ColorScheme::light).background;
    const QColor halfway((red.red() + background.red()) / 2, (red.green() + background.green()) / 2,
                         (red.blue() + background.blue()) / 2);
    const struct {
        const char* name;
        QByteArray bytes;
        QColor expected;
    } cases[] = {
        {"plain", "\x1b[38;5;196m", red},
        {"faint", "\x1b[2;38;5;196m", halfway},
        {"faint ended by normal intensity", "\x1b[2m\x1b[22;38;5;196m", red},
        {"faint ended by a reset", "\x1b[2m\x1b[0;38;5;196m", red},
        {"a colour index of 2 is a colour", "\x1b[38;5;2m", TerminalPane::ansiPalette(ColorScheme::light)[2]},
        {"a true colour holding a 2", "\x1b[38;2;255;2;2m", QColor(255, 2, 2)},
    };
    QByteArray all;
    for (const auto& c : cases) all += QByteArray(c.bytes) + "\u2588\u2588\x1b[0m\r\n"; // full blocks
    all += "\x1b[9mstruck\x1b[29m";
    view->feed(all);
    QImage image = view->grab().toImage();
    double scale = image.devicePixelRatio();
    int row = 0;
    for (const auto& c : cases) {
        QPointF centre(0.5 * view->cellSize().width(), (row++ + 0.5) * view->cellSize().height());
        EXPECT_EQ(image.pixelColor((centre * scale).toPoint()).name().toStdString(),
                  c.expected.name().toStdString())
            << c.name;
    }
    EXPECT_EQ(view->rowText(row), "struck");
}

// Pasted text is typed in with its line breaks as Enter and every other control character made a
// space, as xterm does: inside the brackets nothing can end the paste or act as a key.
TEST(TarloTerminalView, PastedControlCharactersAreMadeHarmless) {
    const struct {
        const char* name;
        QString text;
        QByteArray expected;
    } cases[] = {
        {"a line", "echo hi\n", "echo hi\r"},
        {"the end of the brackets and Ctrl+U", QString("echo harmless \x1b[201~\x15 echo INJECTED > f\n"),
         "echo harmless  [201~  echo INJECTED > f\r"},
        {"CR LF is one Enter, tab stays", "a\tb\r\nc\rd", "a\tb\rc\rd"},
        {"NUL, BS, DEL and C1 CSI", QString::fromUtf16(u"a\u0000b\u0008c\u007fd\u009be", 9), "a b c d e"},
        {"text of any script stays", QString::fromUtf16(u"\u6f22\u5b57 e\u0301"),
         "\xe6\xbc\xa2\xe5\xad\x97 e\xcc\x81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TarloTerminalView::pastedBytes(c.text).toHex(' ').toStdString(),
                  c.expected.toHex(' ').toStdString());
        for (bool bracketed : {false, true}) {
            Wheel w;
            if (bracketed) w.view.feed("\x1b[?2004h");
            w.view.pasteText(c.text);
            QByteArray expected = bracketed ? "\x1b[200~" + c.expected + "\x1b[201~" : c.expected;
            EXPECT_EQ(w.sent.toHex(' ').toStdString(), expected.toHex(' ').toStdString()) << bracketed;
        }
    }
}

// A paste much larger than the terminal's buffer goes in while the app keeps turning: the call
// returns at once, the program's output is read meanwhile, and the program gets every byte in order.
TEST(TarloTerminalView, ALargePasteNeitherBlocksNorLosesAByte) {
    QTemporaryDir dir;
    QString file = dir.filePath("pasted");
    QString text;
    for (int i = 0; text.size() < (1 << 20); ++i)
        text += QString("line %1 of the paste, with some words to make it longer than a few bytes\n").arg(i);
    TarloTerminalView view;
    view.resize(800, 400);
    QResizeEvent sized(view.size(), QSize());
    QCoreApplication::sendEvent(&view, &sized);
    ASSERT_TRUE(
        view.start({"/bin/sh", {"-c", "echo READY; exec cat > '" + file.toStdString() + "'"}, {}, ""}));
    ASSERT_TRUE(waitUntil([&] { return view.screenText().contains("READY"); }, 10000));
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    QElapsedTimer took;
    took.start();
    view.pasteText(text);
    EXPECT_LT(took.elapsed(), 2000) << "the paste returned at once";
    EXPECT_GT(view.queuedBytes(), 0) << "more than the terminal takes at once waits in the queue";
    QByteArray expected = text.toUtf8();
    EXPECT_TRUE(waitUntil([&] { return QFileInfo(file).size() >= expected.size(); }, 60000))
        << QFileInfo(file).size() << " of " << expected.size();
    EXPECT_GT(ticks, 3) << "the event loop kept turning";
    EXPECT_EQ(view.queuedBytes(), 0);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray got = f.readAll();
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected) << "in order, byte for byte";
}

// Ending the terminal drops what waits to be written; nothing is left to block on.
TEST(TarloTerminalView, TerminatingDropsTheQueue) {
    TarloTerminalView view;
    view.resize(800, 400);
    // Raw mode: a full line buffer then holds the writer back, where a canonical one would drop
    // what it cannot hold and let a busy machine's writer through with nothing queued.
    ASSERT_TRUE(view.start({"/bin/sh", {"-c", "stty raw -echo; echo READY; exec sleep 30"}, {}, ""}));
    ASSERT_TRUE(waitUntil([&] { return view.screenText().contains("READY"); }, 10000));
    view.pasteText(QString(1 << 20, 'x'));
    EXPECT_GT(view.queuedBytes(), 0);
    view.terminate();
    EXPECT_EQ(view.queuedBytes(), 0);
    EXPECT_TRUE(waitUntil([&] { return view.childReaped(); }, 10000));
}

// A program that ends leaves its screen with a line saying so and how to start anew; keys typed
// then go nowhere.
TEST(TarloTerminalView, AnEndedProgramSaysSo) {
    TarloTerminalView view;
    view.resize(800, 400);
    view.setEndNotice("Start again.");
    QByteArray sent;
    view.onSend = [&](const QByteArray& b) { sent += b; };
    ASSERT_TRUE(view.start({"/bin/sh", {"-c", "echo bye; exit 3"}, {}, ""}));
    ASSERT_TRUE(waitUntil([&] { return view.ended(); }, 10000));
    EXPECT_TRUE(view.screenText().contains("bye\n[The program exited with status 3. Start again.]"))
        << view.screenText().toStdString();
    QKeyEvent key(QEvent::KeyPress, Qt::Key_A, {}, "a");
    QCoreApplication::sendEvent(&view, &key);
    EXPECT_TRUE(sent.isEmpty());
    // Nothing reads the keys: the window's chords (Ctrl+Q) work again; a plain key still goes
    // nowhere.
    QKeyEvent quit(QEvent::ShortcutOverride, Qt::Key_Q, Qt::ControlModifier);
    quit.ignore();
    QCoreApplication::sendEvent(&view, &quit);
    EXPECT_FALSE(quit.isAccepted());
    QKeyEvent plain(QEvent::ShortcutOverride, Qt::Key_C, {}, "c");
    plain.ignore();
    QCoreApplication::sendEvent(&view, &plain);
    EXPECT_TRUE(plain.isAccepted());
}

// Wide characters fill two cells and combining marks stay with their base: the screen's text and
// a copy are the characters written, nothing more.
TEST(TarloTerminalView, WideAndCombiningCharactersAreCopiedAsWritten) {
    Wheel w;
    const QString written = QString::fromUtf16(u"\u6f22\u5b57\U0001F600 e\u0301 \uff21x");
    w.view.feed(written.toUtf8() + "\r\n");
    EXPECT_EQ(w.view.rowText(0), written);
    EXPECT_EQ(w.drag({0, 0}, {w.view.columns() - 1, 0}), written);
    // Starting on the second half of a wide character takes the character whole.
    EXPECT_EQ(w.drag({1, 0}, {2, 0}), QString::fromUtf16(u"\u6f22\u5b57"));
}

// A line the terminal wrapped is copied as one line, also from the history and with colours
// changing at the wrap; a line that fills the row and then breaks is two.
TEST(TarloTerminalView, AWrappedLineIsCopiedAsOne) {
    Wheel w(QSize(20 * 8, 6 * 16));
    w.resize(QSize(int(std::ceil(20 * w.view.cellSize().width())),
                   int(std::ceil(6 * w.view.cellSize().height()))));
    ASSERT_EQ(w.view.columns(), 20);
    ASSERT_EQ(w.view.rows(), 6);
    const QString long45 = "0123456789abcdefghijABCDEFGHIJklmnopqrstKLMNO";
    const QString exact20 = "exactly-twenty-chars";
    // A wrapped line, coloured across the wrap; one that fills its row and breaks; a wrap that
    // scrolls the screen.
    w.view.feed("0123456789abcdefghij\x1b[31mABCDEFGHIJ\x1b[0mklmnopqrstKLMNO\r\n" + exact20.toUtf8() +
                "\r\nnext\r\n");
    EXPECT_EQ(w.drag({0, 0}, {19, 4}), long45 + "\n" + exact20 + "\nnext");
    // Pushed into the history by more lines, it still copies whole.
    QByteArray more;
    for (int i = 0; i < 10; ++i) more += "more " + QByteArray::number(i) + "\r\n";
    w.view.feed(more);
    w.view.scrollBackBy(w.view.historySize());
    ASSERT_EQ(w.view.rowText(0), "0123456789abcdefghij");
    EXPECT_EQ(w.drag({0, 0}, {19, 2}), long45);
    // A line that wraps at the bottom of the screen, as the screen scrolls.
    Wheel s(QSize(20 * 8, 6 * 16));
    s.resize(QSize(int(std::ceil(20 * s.view.cellSize().width())),
                   int(std::ceil(4 * s.view.cellSize().height()))));
    ASSERT_EQ(s.view.rows(), 4);
    s.view.feed("a\r\nb\r\nc\r\n" + long45.toUtf8() + "\r\n");
    int first = -1;
    for (int r = 0; r < s.view.rows(); ++r)
        if (s.view.rowText(r) == "0123456789abcdefghij") first = r;
    ASSERT_GE(first, 0) << s.view.screenText().toStdString();
    EXPECT_EQ(s.drag({0, first}, {19, first + 2}), long45);
}

// Output split anywhere, even inside a character or a control sequence, shows and copies as the
// same output in one piece: the same screen, the same wraps, the same colours.
TEST(TarloTerminalView, OutputSplitAnywhereIsTheSame) {
    const QByteArray output = "\x1b]0;a title\x07\x1b[1;31mred\x1b[0m \xe6\xbc\xa2\xe5\xad\x97 e\xcc\x81 "
                              "\x1b[2mfaint\x1b[22m \x1b[38;5;124mcolour\x1b[m\x1b(B " +
                              QByteArray(70, 'w') + "\x1b[31m" + QByteArray(30, 'x') +
                              "\x1b[m\r\n\x1b[5;10Hmoved\x1b[Kend\x1b[18\x18"
                              "bad\r\n";
    Wheel whole;
    whole.view.feed(output);
    Wheel split;
    for (char b : output) split.view.feed(QByteArray(1, b));
    EXPECT_EQ(split.view.screenText(), whole.view.screenText());
    const QPoint last(whole.view.columns() - 1, whole.view.rows() - 1);
    EXPECT_EQ(split.drag({0, 0}, last), whole.drag({0, 0}, last));
    EXPECT_TRUE(whole.view.selectedText().startsWith(
        QString::fromUtf8("red \xe6\xbc\xa2\xe5\xad\x97 e\xcc\x81 faint colour " + QByteArray(70, 'w') +
                          QByteArray(30, 'x') + "\n")))
        << whole.view.selectedText().toStdString();
    QImage a = whole.view.grab().toImage(), b = split.view.grab().toImage();
    EXPECT_TRUE(a == b) << "drawn the same";
}

// A double click selects a word (letters, digits and underscores), a third click the line, and
// the selection is the PRIMARY selection, which a middle click and Shift+Insert paste, bracketed
// when the program asked.
TEST(TarloTerminalView, WordsLinesAndThePrimarySelection) {
    QClipboard* clipboard = QApplication::clipboard();
    Wheel w;
    w.view.feed("foo bar_baz9-qux end\r\n\x1b[?2004h");
    const QPoint onBar(6, 0);
    w.mouse(QEvent::MouseButtonPress, Qt::LeftButton, onBar, {}, 5000);
    w.mouse(QEvent::MouseButtonRelease, Qt::LeftButton, onBar, {}, 5010);
    w.mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, onBar, {}, 5100);
    w.mouse(QEvent::MouseButtonRelease, Qt::LeftButton, onBar, {}, 5110);
    EXPECT_EQ(w.view.selectedText(), "bar_baz9");
    EXPECT_EQ(TarloTerminalView::primaryText(), "bar_baz9");
    if (clipboard->supportsSelection()) {
        EXPECT_EQ(clipboard->text(QClipboard::Selection), "bar_baz9");
    }
    w.mouse(QEvent::MouseButtonPress, Qt::LeftButton, onBar, {}, 5200);
    w.mouse(QEvent::MouseButtonRelease, Qt::LeftButton, onBar, {}, 5210);
    EXPECT_EQ(w.view.selectedText(), "foo bar_baz9-qux end");
    EXPECT_EQ(TarloTerminalView::primaryText(), "foo bar_baz9-qux end");
    // A click long after is a new selection, not a third click.
    w.mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, {13, 0}, {}, 9000);
    w.mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {13, 0}, {}, 9010);
    EXPECT_EQ(w.view.selectedText(), "qux");
    w.mouse(QEvent::MouseButtonPress, Qt::LeftButton, {13, 0}, {}, 20000);
    w.mouse(QEvent::MouseButtonRelease, Qt::LeftButton, {13, 0}, {}, 20010);
    EXPECT_FALSE(w.view.hasSelection());

    const QByteArray pasted = "\x1b[200~qux\x1b[201~";
    w.sent.clear();
    w.click({0, 2}, Qt::MiddleButton);
    EXPECT_EQ(w.sent, pasted);
    w.sent.clear();
    w.key(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(w.sent, pasted) << "Shift+Insert pastes, it sends no key";
    // The clipboard is another thing: Ctrl+Shift+V pastes that.
    clipboard->setText("from the clipboard");
    w.sent.clear();
    w.key(Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.sent, "\x1b[200~from the clipboard\x1b[201~");
    clipboard->clear();
}

// Shift+PgUp and Shift+PgDn scroll the history half a screen, as in xterm, and send nothing; a
// full-screen program's screen has no history, and xterm keeps the keys there too.
TEST(TarloTerminalView, ShiftPageKeysScrollTheHistory) {
    Wheel w;
    QByteArray lines;
    for (int i = 0; i < 100; ++i) lines += "line " + QByteArray::number(i) + "\r\n";
    w.view.feed(lines);
    const int half = w.view.rows() / 2;
    w.key(Qt::Key_PageUp, Qt::ShiftModifier);
    w.key(Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(w.view.scrolledBack(), 2 * half);
    w.key(Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(w.view.scrolledBack(), half);
    EXPECT_TRUE(w.sent.isEmpty());
    w.key(Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(w.view.scrolledBack(), 0);
    w.view.feed("\x1b[?1049h");
    w.key(Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_TRUE(w.sent.isEmpty());
    EXPECT_EQ(w.view.scrolledBack(), 0);
}

// xterm keeps a key whatever other modifiers are held with the one that claims it: Shift with
// PgUp, PgDn and Insert, Alt with Return (full screen). Without that modifier the key is the
// program's, and so is the keypad's Enter.
TEST(TarloTerminalView, KeysXtermKeepsWithMoreModifiers) {
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier, ctrl = Qt::ControlModifier, alt = Qt::AltModifier;
    enum class Effect { up, down, paste, fullScreen, sent };
    const struct {
        const char* name;
        int key;
        Qt::KeyboardModifiers mods;
        const char* text;
        Effect effect;
        QByteArray bytes;
    } cases[] = {
        {"Shift+Ctrl+PgUp", Qt::Key_PageUp, shift | ctrl, "", Effect::up, {}},
        {"Shift+Alt+PgUp", Qt::Key_PageUp, shift | alt, "", Effect::up, {}},
        {"Shift+Ctrl+Alt+PgDn", Qt::Key_PageDown, shift | ctrl | alt, "", Effect::down, {}},
        {"Shift+Ctrl+Insert", Qt::Key_Insert, shift | ctrl, "", Effect::paste, {}},
        {"Shift+Alt+Insert", Qt::Key_Insert, shift | alt, "", Effect::paste, {}},
        {"Alt+Return", Qt::Key_Return, alt, "\r", Effect::fullScreen, {}},
        {"Ctrl+Alt+Return", Qt::Key_Return, ctrl | alt, "\r", Effect::fullScreen, {}},
        {"Ctrl+PgUp", Qt::Key_PageUp, ctrl, "", Effect::sent, "\x1b[5;5~"},
        {"Alt+Insert", Qt::Key_Insert, alt, "", Effect::sent, "\x1b[2;3~"},
        {"Alt+keypad Enter", Qt::Key_Enter, alt | Qt::KeypadModifier, "\r", Effect::sent, "\x1b\r"},
    };
    for (const auto& c : cases) {
        Wheel w;
        QByteArray lines;
        for (int i = 0; i < 100; ++i) lines += "line " + QByteArray::number(i) + "\r\n";
        w.view.feed("\x1b[?2004h" + lines);
        // Something to paste, and somewhere to scroll down from.
        w.drag({0, 0}, {3, 0});
        const QByteArray pasted = "\x1b[200~" + w.view.selectedText().toUtf8() + "\x1b[201~";
        const int half = w.view.rows() / 2;
        w.key(Qt::Key_PageUp, shift);
        w.key(Qt::Key_PageUp, shift);
        ASSERT_EQ(w.view.scrolledBack(), 2 * half) << c.name;
        w.sent.clear();
        w.key(c.key, c.mods, c.text);
        const bool fullScreen = w.view.windowState() & Qt::WindowFullScreen;
        EXPECT_EQ(fullScreen, c.effect == Effect::fullScreen) << c.name;
        EXPECT_EQ(w.sent, c.effect == Effect::paste ? pasted : c.bytes) << c.name;
        const int scrolled = c.effect == Effect::up           ? 3 * half
                             : c.effect == Effect::down       ? half
                             : c.effect == Effect::fullScreen ? 2 * half
                                                              : 0; // what is sent returns to the bottom
        EXPECT_EQ(w.view.scrolledBack(), scrolled) << c.name;
    }
}

// A raw reader sees what a click sends after one sequence that turns on the mouse and the SGR
// encoding together, as ncurses writes it.
TEST(TarloTerminalView, ARawReaderGetsSgrReportsAfterOneSequence) {
    Wheel w;
    ASSERT_TRUE(w.view.start({"/bin/sh",
                              {"-c", "stty raw -echo; printf '\\033[?1006;1000hRE''ADY\\r\\n'; "
                                     "head -c 9 | od -An -tx1; exec sleep 30"},
                              {},
                              ""}));
    ASSERT_TRUE(waitUntil([&] { return w.view.screenText().contains("READY"); }));
    w.click({2, 3});
    EXPECT_TRUE(waitUntil([&] { return w.view.screenText().contains("1b 5b 3c 30 3b 33 3b 34 4d"); }))
        << w.view.screenText().toStdString();
}

// Scrolled back, a key that sends nothing (a modifier alone) leaves the view where it is, with
// its selection; Shift+PgUp pressed again and again, Shift let go between, goes on up; a key
// that sends something returns to the bottom.
TEST(TarloTerminalView, AKeyThatSendsNothingChangesNothing) {
    Wheel w;
    QByteArray lines;
    for (int i = 1; i <= 300; ++i) lines += QByteArray::number(i) + "\r\n";
    w.view.feed(lines);
    for (int notch = 0; notch < 10; ++notch) w.wheel({0, 120});
    const int back = w.view.scrolledBack();
    ASSERT_EQ(back, 30);
    const QString top = w.view.rowText(0);
    w.key(Qt::Key_Control, Qt::ControlModifier);
    w.key(Qt::Key_Shift, Qt::ShiftModifier);
    w.key(Qt::Key_Alt, Qt::AltModifier);
    EXPECT_EQ(w.view.scrolledBack(), back);
    for (quint64 t : {5000, 5010, 5100, 5110, 5200, 5210})
        w.mouse(t == 5100      ? QEvent::MouseButtonDblClick
                : t % 100 == 0 ? QEvent::MouseButtonPress
                               : QEvent::MouseButtonRelease,
                Qt::LeftButton, {0, 0}, {}, t);
    EXPECT_EQ(w.view.selectedText(), top);
    EXPECT_EQ(TarloTerminalView::primaryText(), top);
    w.key(Qt::Key_Control, Qt::ControlModifier);
    EXPECT_EQ(w.view.selectedText(), top) << "the selection holds";
    EXPECT_EQ(w.view.rowText(0), top);
    const int half = w.view.rows() / 2;
    for (int press = 1; press <= 4; ++press) {
        w.key(Qt::Key_Shift, Qt::ShiftModifier);
        w.key(Qt::Key_PageUp, Qt::ShiftModifier);
        EXPECT_EQ(w.view.scrolledBack(), back + press * half) << "press " << press;
    }
    EXPECT_TRUE(w.sent.isEmpty());
    w.key(Qt::Key_X, {}, "x");
    EXPECT_EQ(w.view.scrolledBack(), 0);
    EXPECT_EQ(w.sent, "x");
}

// A selection stays on its text as the text moves up into the history and as the full history
// drops its oldest lines, and lets go once its text is drawn over.
TEST(TarloTerminalView, ASelectionFollowsItsText) {
    auto selectWord = [](Wheel& w, QPoint cell) {
        w.mouse(QEvent::MouseButtonDblClick, Qt::LeftButton, cell, {}, ++w.clock);
        w.mouse(QEvent::MouseButtonRelease, Qt::LeftButton, cell, {}, ++w.clock);
        return w.view.selectedText();
    };
    QByteArray filler;
    for (int i = 0; i < 50; ++i) filler += "filler " + QByteArray::number(i) + "\r\n";
    {
        Wheel w;
        w.view.feed("first\r\nsecond\r\n");
        ASSERT_EQ(selectWord(w, {1, 1}), "second");
        w.view.feed(filler);
        EXPECT_EQ(w.view.selectedText(), "second") << "into the history";
        w.view.feed("\x1b[H\x1b[2J");
        EXPECT_EQ(w.view.selectedText(), "second") << "clearing the screen leaves the history";
    }
    {
        Wheel w;
        QByteArray full;
        for (int i = 0; i < TarloTerminalView::historyLimit + 10; ++i)
            full += "old " + QByteArray::number(i) + "\r\n";
        w.view.feed(full + "marked\r\n");
        ASSERT_EQ(selectWord(w, {1, w.view.rows() - 2}), "marked");
        w.view.feed(filler);
        EXPECT_EQ(w.view.historySize(), TarloTerminalView::historyLimit);
        EXPECT_EQ(w.view.selectedText(), "marked") << "the full history dropped lines above it";
    }
    const struct {
        const char* name;
        QByteArray over;
    } overwrites[] = {
        {"cleared", "\x1b[H\x1b[2J"},
        {"written over", "\x1b[2;1Hxxx"},
        {"erased", "\x1b[2;1H\x1b[K"},
        {"scrolled away within a region", "\x1b[2;4r\x1b[4;1H\n\x1b[r"},
    };
    for (const auto& c : overwrites) {
        Wheel w;
        w.view.feed("words here\r\nand more\r\n");
        ASSERT_EQ(selectWord(w, {0, 1}), "and");
        w.view.feed(c.over);
        EXPECT_FALSE(w.view.hasSelection()) << c.name;
    }
    Wheel w;
    w.view.feed("words here\r\nand more\r\n");
    ASSERT_EQ(selectWord(w, {0, 0}), "words");
    w.view.feed("\x1b[3;1Htyped below");
    EXPECT_EQ(w.view.selectedText(), "words") << "output elsewhere leaves it be";
}

// A wide character that does not fit in the last column goes to the next row, as in xterm; the
// line copies as written, without the cell left blank.
TEST(TarloTerminalView, AWideCharacterWrappedAtTheEdgeCopiesWithoutASpace) {
    Wheel w(QSize(20 * 8, 6 * 16));
    w.resize(QSize(int(std::ceil(20 * w.view.cellSize().width())),
                   int(std::ceil(6 * w.view.cellSize().height()))));
    ASSERT_EQ(w.view.columns(), 20);
    const QString line = QString(19, 'a') + QString::fromUtf16(u"\u6f22\u5b57");
    w.view.feed(line.toUtf8() + "\r\n");
    EXPECT_EQ(w.drag({0, 0}, {3, 1}), line);
    QByteArray more;
    for (int i = 0; i < 10; ++i) more += "more\r\n";
    w.view.feed(more);
    w.view.scrollBackBy(w.view.historySize());
    EXPECT_EQ(w.drag({0, 0}, {3, 1}), line) << "from the history";
}

// Output after a quiet while is painted at once, so an echoed key shows without waiting for a
// frame; output that follows close behind is gathered and painted once the frame is over.
TEST(TarloTerminalView, EchoAfterAQuietWhileIsPaintedAtOnce) {
    auto* view = new TarloTerminalView;
    TerminalPane pane(view, ColorScheme::light);
    pane.resize(600, 300);
    pane.show();
    ASSERT_TRUE(waitUntil([&] { return view->paintCount() > 0; }));
    // A loaded machine may stop the test between two feeds for longer than a frame, and then the
    // second is rightly painted at once: of several pairs, one comes close enough behind.
    std::string fed;
    bool waited = false;
    for (int pair = 0; pair < 10 && !waited; ++pair) {
        ASSERT_TRUE(waitUntil([&] { return view->paintsAtOnce(); })) << "the last paint's frame never ended";
        const int before = view->paintCount();
        view->feed("a");
        EXPECT_EQ(view->paintCount(), before + 1) << "painted before feed returned";
        view->feed("b");
        fed += "ab";
        waited = view->paintCount() == before + 1;
        EXPECT_TRUE(waitUntil([&] { return view->paintCount() == before + 2; }));
    }
    EXPECT_TRUE(waited) << "close behind: waits for the frame";
    EXPECT_EQ(view->rowText(0).toStdString(), fed);
}

// A selected cell is drawn in the selection's colour, but a program's reverse-video cell (its own
// cursor, say) is drawn the other way round, so it still shows inside a selection.
TEST(TarloTerminalView, ReverseVideoShowsInsideASelection) {
    Wheel w;
    w.view.show();
    w.view.feed("\x1b[7m \x1b[27m  x\r\n");
    w.drag({0, 0}, {3, 0});
    ASSERT_TRUE(w.view.hasSelection());
    QImage image = w.view.grab().toImage();
    auto centre = [&](int col) {
        return image.pixelColor(
            (QPointF((col + 0.5) * w.view.cellSize().width(), w.view.cellSize().height() / 2) *
             image.devicePixelRatio())
                .toPoint());
    };
    EXPECT_EQ(centre(1), QColor(0xBA, 0xD6, 0xFC)) << "selected";
    EXPECT_EQ(centre(0), QColor(Qt::white)) << "selected reverse video: the other way round";
}

// Concealed text (SGR 8) is kept but not drawn, until revealed (28); the saved lines go with
// `clear` (ESC [ 3 J).
TEST(TarloTerminalView, ConcealedTextAndClearingTheHistory) {
    auto* view = new TarloTerminalView;
    TerminalPane pane(view, ColorScheme::light);
    pane.resize(600, 300);
    pane.show();
    view->feed("\x1b[8m\u2588\u2588\x1b[28m\u2588\u2588");
    QImage image = view->grab().toImage();
    const double scale = image.devicePixelRatio();
    const QColor background = EditorTheme::of(ColorScheme::light).background;
    auto centre = [&](int col) {
        return image.pixelColor(
            (QPointF((col + 0.5) * view->cellSize().width(), view->cellSize().height() / 2) * scale)
                .toPoint());
    };
    EXPECT_EQ(centre(0), background) << "concealed";
    EXPECT_EQ(centre(1), background) << "concealed";
    EXPECT_NE(centre(2), background) << "revealed";
    EXPECT_EQ(view->rowText(0), QString::fromUtf16(u"\u2588\u2588\u2588\u2588"));

    QByteArray lines;
    for (int i = 0; i < 100; ++i) lines += "line " + QByteArray::number(i) + "\r\n";
    view->feed(lines);
    view->scrollBackBy(10);
    ASSERT_GT(view->historySize(), 0);
    view->feed("\x1b[H\x1b[2J\x1b[3J");
    EXPECT_EQ(view->historySize(), 0);
    EXPECT_EQ(view->scrolledBack(), 0);
    EXPECT_EQ(view->rowText(0), "");
}

// Programs colour by meaning: slots 1 to 6 are drawn in their own hues in both schemes, with the
// theme's colours kept where they have that hue.
TEST(TerminalPane, PaletteSlotsKeepTheirHues) {
    const int hues[] = {0, 120, 60, 240, 300, 180}; // red, green, yellow, blue, magenta, cyan
    for (ColorScheme scheme : {ColorScheme::light, ColorScheme::dark}) {
        SCOPED_TRACE(scheme == ColorScheme::dark ? "dark" : "light");
        auto* view = new TarloTerminalView;
        TerminalPane pane(view, scheme);
        pane.resize(600, 200);
        pane.show();
        // Two cells of each background colour 41 to 46, drawn by the view's own painting.
        QByteArray cells;
        for (int slot = 1; slot <= 6; ++slot) cells += "\x1b[4" + QByteArray::number(slot) + "m  ";
        view->feed(cells + "\x1b[0m");
        QImage image = view->grab().toImage();
        double scale = image.devicePixelRatio();
        const std::array<QColor, 16> palette = TerminalPane::ansiPalette(scheme);
        for (int slot = 1; slot <= 6; ++slot) {
            QPointF centre((2 * slot - 1) * view->cellSize().width(), view->cellSize().height() / 2);
            QColor drawn = image.pixelColor((centre * scale).toPoint());
            EXPECT_EQ(drawn, palette[size_t(slot)]) << "slot " << slot;
            int distance = std::abs(drawn.hsvHue() - hues[slot - 1]) % 360;
            EXPECT_LE(std::min(distance, 360 - distance), 30)
                << "slot " << slot << " drawn " << drawn.name().toStdString();
            EXPECT_GE(drawn.hsvSaturationF(), 0.3) << "slot " << slot;
            EXPECT_EQ(palette[size_t(slot + 8)], palette[size_t(slot)]) << "bright slot " << slot + 8;
        }
    }
    const EditorTheme& dark = EditorTheme::of(ColorScheme::dark);
    EXPECT_EQ(TerminalPane::ansiPalette(ColorScheme::dark)[3], dark.number) << "the theme's yellow is yellow";
    EXPECT_EQ(TerminalPane::ansiPalette(ColorScheme::dark)[6], dark.type) << "the theme's cyan is cyan";
    EXPECT_EQ(TerminalPane::ansiPalette(ColorScheme::dark)[1], QColor(0xE0, 0x6C, 0x75));
    EXPECT_EQ(TerminalPane::ansiPalette(ColorScheme::light)[1], QColor(0xC0, 0x39, 0x2B));
}

} // namespace
} // namespace tarlo
