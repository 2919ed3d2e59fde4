// The terminal: what a real shell is started with and what it prints, ending and reaping it, and
// the wheel over a full-screen program.
#include "app/editors/DiagramHighlighter.h"
#include "app/editors/TerminalPane.h"
#include "app/editors/TerminalSession.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QResizeEvent>
#include <QTemporaryDir>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <sys/wait.h>

namespace tarlo {
namespace {

bool waitUntil(const std::function<bool()>& ready, int ms) {
    QElapsedTimer timer;
    timer.start();
    while (!ready()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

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
            ">/dev/null 2>&1 && claude; exec '/opt/my shell/zsh' -l"}));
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
    void wheel(QPoint angle, QPoint pixels = {}, Qt::KeyboardModifiers mods = {}) {
        QWheelEvent e(QPointF(20, 20), QPointF(20, 20), pixels, angle, Qt::NoButton, mods,
                      pixels.isNull() ? Qt::NoScrollPhase : Qt::ScrollUpdate, false);
        QCoreApplication::sendEvent(&view, &e);
    }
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
