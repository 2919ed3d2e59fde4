#pragma once
// Small files written durably without holding up the main thread: every write is atomic and
// flushed to disk before it replaces the file, on one worker thread. A path's latest request
// replaces one still waiting (a burst of keystrokes costs one disk flush per flush time, not
// one each); requests run in the order asked. Whoever reads, moves or removes such a file
// first calls flush().

#include <condition_variable>
#include <deque>
#include <functional>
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

    // Told on the queue's thread how a request ended: none when it worked, else why not. A request
    // replaced before it ran is never told.
    using Done = std::function<void(const std::optional<std::string>& failure)>;

    void write(const std::string& path, std::string bytes, Done done = {});
    // The bytes are made on the queue's thread, right before they are written: a large file made
    // of parts costs the caller only the parts that changed.
    using Bytes = std::function<std::string()>;
    void write(const std::string& path, Bytes bytes, Done done = {});
    void remove(const std::string& path, Done done = {});
    // Returns once every request made so far is done.
    void flush();

  private:
    struct Request {
        Bytes bytes; // none: remove
        Done done;
    };
    void enqueue(const std::string& path, Request request);
    void run();

    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::deque<std::string> order_;
    std::map<std::string, Request> pending_;
    bool busy_ = false, stopping_ = false;
    std::thread worker_;
};

} // namespace tarlo
