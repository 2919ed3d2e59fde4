#pragma once
// The terminal's child: started on a new pseudo-terminal, its output read in slices of bounded
// time so the app keeps answering while it floods, bytes for it queued and written as the
// terminal takes them (never a loop on a full terminal), and waited for once it ends or is ended.

#include <QByteArray>
#include <QObject>
#include <QSize>
#include <QString>
#include <QTimer>

#include <sys/types.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QSocketNotifier;

namespace tarlo {

// How a child is started: program, arguments after argument zero, environment, folder.
struct TerminalLaunch {
    std::string program;
    std::vector<std::string> arguments;
    std::vector<std::string> environment;
    std::string directory;
};

class TerminalProcess : public QObject {
    Q_OBJECT
  public:
    explicit TerminalProcess(QObject* parent = nullptr);
    ~TerminalProcess() override;

    // Starts the child on a new terminal of that many rows and columns (and pixels); one at most.
    bool start(const TerminalLaunch& launch, QSize grid, QSize pixels);
    void resize(QSize grid, QSize pixels);
    // Queued, and written as the terminal takes them; dropped once the child is gone.
    void write(const QByteArray& bytes);
    // Stops reading, hangs up the terminal, signals the child's process group and reaps it.
    void terminate();

    pid_t pid() const { return pid_; }
    bool running() const { return masterFd_ >= 0 && !hungUp_; }
    bool reaped() const { return reaped_; }
    qsizetype queuedBytes() const { return outgoing_.size() - outgoingAt_; }
    // How a child with this wait status ended: "exited with status 3", "was ended by signal 9".
    static QString howItEnded(int status);
    // The name of the program the child runs now (its newest child: an agent, an editor, a
    // script); none while the child runs nothing or cannot be seen.
    std::optional<QString> runningProgram() const;

    // Output, in pieces; the pieces of one turn of the event loop are followed by onQuiet.
    std::function<void(const char* bytes, size_t length)> onOutput;
    std::function<void()> onQuiet;
    // The child ended by itself: the terminal hung up and the child was waited for.
    std::function<void(int status)> onEnded;

  private:
    void read();
    void flush();
    void reap(bool wait);

    int masterFd_ = -1;
    pid_t pid_ = -1;
    bool reaped_ = false, hungUp_ = false;
    QSocketNotifier* reader_ = nullptr;
    QSocketNotifier* writer_ = nullptr;
    QByteArray outgoing_;
    qsizetype outgoingAt_ = 0;
    QTimer reaper_;
    int reapTicks_ = 0;
};

} // namespace tarlo
