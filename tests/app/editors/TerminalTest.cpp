// The terminal: what a real shell is started with and what it prints, ending and reaping it, and
// the wheel over a full-screen program.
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
    EXPECT_EQ(agent.arguments, (std::vector<std::string>{"-l", "-c", "claude; exec '/opt/my shell/zsh' -l"}));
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
              "codex; exec /bin/bash -l");
    EXPECT_EQ(shellQuoted("it's"), "'it'\\''s'");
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

} // namespace
} // namespace tarlo
