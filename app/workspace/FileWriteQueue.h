#pragma once
// Small files written durably without holding up the main thread: every write is atomic and
// flushed to disk before it replaces the file, on one worker thread. A path's latest request
// replaces one still waiting (a burst of keystrokes costs one disk flush per flush time, not
// one each); requests run in the order asked. Whoever reads, moves or removes such a file
// first calls flush().

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace tarlo {

class FileWriteQueue {
  public:
    static FileWriteQueue& shared();
    FileWriteQueue();
    ~FileWriteQueue(); // finishes what was asked

    void write(const std::string& path, std::string bytes);
    void remove(const std::string& path);
    // Returns once every request made so far is done.
    void flush();

  private:
    void enqueue(const std::string& path, std::optional<std::string> bytes);
    void run();

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::string> order_;
    std::map<std::string, std::optional<std::string>> pending_; // no bytes: remove
    bool busy_ = false, stopping_ = false;
    std::thread worker_;
};

} // namespace tarlo
