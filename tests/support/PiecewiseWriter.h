#pragma once
// Another program writing a file in place in pieces, as a copy over the network, a tool streaming
// its output or `cat new > doc` does: on a thread of its own, with a pause after each piece,
// either truncating the file first or writing over the old bytes and cutting the rest at the end.
// A test that must look at the app while the program is midway holds it there until go().

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <random>
#include <string>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

namespace tarlo::testing {

class PiecewiseWriter {
  public:
    struct Plan {
        size_t minPiece = 64 * 1024, maxPiece = 64 * 1024;
        int minPauseMs = 50, maxPauseMs = 200;
        bool truncateFirst = false;
        unsigned seed = 1;
        int firstPauseMs = 0; // after opening, before the first piece
        // After this many pieces (0: before the first) the file stays open, unwritten, until
        // go(); -1 never holds.
        int holdAfterPieces = -1;
    };

    PiecewiseWriter(std::string path, std::string text, Plan plan)
        : thread_([this, path = std::move(path), text = std::move(text), plan] { run(path, text, plan); }) {}
    ~PiecewiseWriter() {
        go(); // a test that stopped early leaves no writer waiting
        thread_.join();
    }
    PiecewiseWriter(const PiecewiseWriter&) = delete;
    PiecewiseWriter& operator=(const PiecewiseWriter&) = delete;

    bool opened() const { return opened_; }
    bool done() const { return done_; }
    int piecesWritten() const { return pieces_; }
    // Whether the writer has reached its hold and waits there.
    bool holding() const { return holding_; }
    // Ends the hold: the writer goes on at its own pace.
    void go() {
        std::lock_guard lock(mutex_);
        released_ = true;
        wake_.notify_all();
    }

  private:
    void run(const std::string& path, const std::string& text, const Plan& plan) {
        std::mt19937 random(plan.seed);
        int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | (plan.truncateFirst ? O_TRUNC : 0));
        opened_ = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(plan.firstPauseMs));
        for (size_t at = 0; fd >= 0 && at < text.size();) {
            if (pieces_ == plan.holdAfterPieces) hold();
            size_t piece = plan.minPiece + random() % (plan.maxPiece - plan.minPiece + 1);
            piece = std::min(piece, text.size() - at);
            if (::pwrite(fd, text.data() + at, piece, off_t(at)) != ssize_t(piece)) break;
            at += piece;
            ++pieces_;
            int pause = plan.minPauseMs + int(random() % unsigned(plan.maxPauseMs - plan.minPauseMs + 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(pause)); // the writer's own pace
        }
        if (fd >= 0) {
            if (!plan.truncateFirst) [[maybe_unused]]
                int cut = ::ftruncate(fd, off_t(text.size()));
            ::close(fd);
        }
        done_ = true;
    }

    void hold() {
        std::unique_lock lock(mutex_);
        holding_ = true;
        wake_.wait(lock, [this] { return released_; });
        holding_ = false;
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    bool released_ = false;
    std::atomic<bool> opened_ = false, done_ = false, holding_ = false;
    std::atomic<int> pieces_ = 0;
    std::thread thread_;
};

} // namespace tarlo::testing
