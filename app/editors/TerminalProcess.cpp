#include "app/editors/TerminalProcess.h"

#include <QElapsedTimer>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tarlo {

namespace {

winsize windowSize(QSize grid, QSize pixels) {
    winsize size{};
    size.ws_row = ushort(grid.height());
    size.ws_col = ushort(grid.width());
    size.ws_xpixel = ushort(pixels.width());
    size.ws_ypixel = ushort(pixels.height());
    return size;
}

} // namespace

TerminalProcess::TerminalProcess(QObject* parent) : QObject(parent) {
    reaper_.setInterval(20);
    connect(&reaper_, &QTimer::timeout, this, [this] { reap(false); });
}

TerminalProcess::~TerminalProcess() {
    terminate();
    if (!reaped_ && pid_ > 0) reap(true);
}

bool TerminalProcess::start(const TerminalLaunch& launch, QSize grid, QSize pixels) {
    if (pid_ > 0) return false;
    // Everything the child needs is built before forking: after the fork only exec-safe calls run.
    std::vector<std::string> args{launch.program};
    args.insert(args.end(), launch.arguments.begin(), launch.arguments.end());
    std::vector<char*> argv, envp;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> env = launch.environment;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string directory = launch.directory;
    winsize size = windowSize(grid, pixels);
    int master = -1;
    pid_t pid = forkpty(&master, nullptr, nullptr, &size);
    if (pid < 0) return false;
    if (pid == 0) {
        // The child: default signal handling, nothing blocked, no descriptor but the terminal.
        struct sigaction dfl {};
        dfl.sa_handler = SIG_DFL;
        for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (close_range(3, ~0U, 0) != 0)
            for (int fd = 3; fd < 65536; ++fd) ::close(fd);
        if (!directory.empty()) (void)chdir(directory.c_str());
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    fcntl(master, F_SETFD, FD_CLOEXEC);
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    masterFd_ = master;
    pid_ = pid;
    reaped_ = false;
    reader_ = new QSocketNotifier(master, QSocketNotifier::Read, this);
    connect(reader_, &QSocketNotifier::activated, this, &TerminalProcess::read);
    return true;
}

void TerminalProcess::resize(QSize grid, QSize pixels) {
    if (masterFd_ < 0) return;
    winsize size = windowSize(grid, pixels);
    ioctl(masterFd_, TIOCSWINSZ, &size);
}

// A flooding program is read a slice at a time: after a few milliseconds the event loop turns
// (input, painting, the control channel) before the terminal is read again. A read is small, so
// one of short lines (each a scroll) cannot overrun that budget by much.
void TerminalProcess::read() {
    constexpr qint64 budgetNs = 4'000'000;
    char buffer[2048];
    QElapsedTimer took;
    took.start();
    while (masterFd_ >= 0) {
        ssize_t n = ::read(masterFd_, buffer, sizeof buffer);
        if (n > 0) {
            if (onOutput) onOutput(buffer, size_t(n));
            if (took.nsecsElapsed() > budgetNs) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break;
        // The child is gone (EIO) or hung up: stop reading and writing, and wait for it.
        reader_->setEnabled(false);
        if (writer_) writer_->setEnabled(false);
        outgoing_.clear();
        outgoingAt_ = 0;
        hungUp_ = true;
        reaper_.start();
        break;
    }
    if (onQuiet) onQuiet();
}

void TerminalProcess::write(const QByteArray& bytes) {
    if (masterFd_ < 0 || hungUp_) return;
    outgoing_ += bytes;
    flush();
}

void TerminalProcess::flush() {
    while (outgoingAt_ < outgoing_.size() && masterFd_ >= 0) {
        ssize_t n =
            ::write(masterFd_, outgoing_.constData() + outgoingAt_, size_t(outgoing_.size() - outgoingAt_));
        if (n > 0) {
            outgoingAt_ += n;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) break; // full: the writer is told when there is room
        outgoing_.clear();                   // the terminal is gone: what was left cannot be delivered
        outgoingAt_ = 0;
        break;
    }
    if (outgoingAt_ >= outgoing_.size()) {
        outgoing_.clear();
        outgoingAt_ = 0;
    } else if (outgoingAt_ > (1 << 20) && outgoingAt_ > outgoing_.size() / 2) {
        outgoing_.remove(0, outgoingAt_);
        outgoingAt_ = 0;
    }
    bool waiting = outgoingAt_ < outgoing_.size() && masterFd_ >= 0;
    if (waiting && !writer_) {
        writer_ = new QSocketNotifier(masterFd_, QSocketNotifier::Write, this);
        connect(writer_, &QSocketNotifier::activated, this, &TerminalProcess::flush);
    }
    if (writer_) writer_->setEnabled(waiting);
}

void TerminalProcess::terminate() {
    outgoing_.clear();
    outgoingAt_ = 0;
    for (QSocketNotifier** n : {&reader_, &writer_}) {
        if (!*n) continue;
        (*n)->setEnabled(false);
        (*n)->deleteLater();
        *n = nullptr;
    }
    if (masterFd_ >= 0) {
        ::close(masterFd_); // hangs up the terminal: the shell gets SIGHUP
        masterFd_ = -1;
    }
    if (pid_ > 0 && !reaped_) {
        kill(-pid_, SIGTERM); // the child leads its own session and process group
        kill(pid_, SIGTERM);
        reapTicks_ = 0;
        reaper_.start();
    }
}

std::optional<QString> TerminalProcess::runningProgram() const {
    if (pid_ <= 0 || reaped_) return std::nullopt;
    const std::string task = "/proc/" + std::to_string(pid_) + "/task/" + std::to_string(pid_);
    std::string child, newest;
    std::ifstream children(task + "/children");
    while (children >> child) newest = child;
    if (newest.empty()) return std::nullopt;
    std::string name;
    std::getline(std::ifstream("/proc/" + newest + "/comm"), name);
    return name.empty() ? std::nullopt : std::optional(QString::fromStdString(name));
}

QString TerminalProcess::howItEnded(int status) {
    if (WIFEXITED(status)) return QString("exited with status %1").arg(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return QString("was ended by signal %1").arg(WTERMSIG(status));
    return "ended";
}

void TerminalProcess::reap(bool wait) {
    if (pid_ <= 0 || reaped_) {
        reaper_.stop();
        return;
    }
    int status = 0;
    // Only this child is waited for: other parts of the app wait for their own.
    for (int tries = 0;; ++tries) {
        pid_t r = waitpid(pid_, &status, WNOHANG);
        if (r == pid_ || (r < 0 && errno == ECHILD)) {
            reaped_ = true;
            reaper_.stop();
            if (hungUp_ && masterFd_ >= 0 && onEnded) onEnded(r == pid_ ? status : 0);
            return;
        }
        if (!wait || tries == 20) break;
        usleep(10000);
    }
    // One that ignores the hang-up and the termination signal is killed after half a second.
    if (wait || ++reapTicks_ == 25) {
        kill(-pid_, SIGKILL);
        kill(pid_, SIGKILL);
    }
    if (wait) {
        waitpid(pid_, &status, 0);
        reaped_ = true;
    }
}

} // namespace tarlo
