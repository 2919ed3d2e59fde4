#include "app/workspace/FileWriteQueue.h"

#include "engine/io/FileIO.h"

#include <unistd.h>

namespace tarlo {

FileWriteQueue& FileWriteQueue::shared() {
    static FileWriteQueue queue;
    return queue;
}

FileWriteQueue::FileWriteQueue() : worker_([this] { run(); }) {}

FileWriteQueue::~FileWriteQueue() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    worker_.join();
}

void FileWriteQueue::write(const std::string& path, std::string bytes) {
    enqueue(path, std::move(bytes));
}

void FileWriteQueue::remove(const std::string& path) {
    enqueue(path, std::nullopt);
}

void FileWriteQueue::enqueue(const std::string& path, std::optional<std::string> bytes) {
    {
        std::lock_guard lock(mutex_);
        auto [it, added] = pending_.insert_or_assign(path, std::move(bytes));
        if (added) order_.push_back(path);
    }
    wake_.notify_one();
}

void FileWriteQueue::flush() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return order_.empty() && !busy_; });
}

void FileWriteQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !order_.empty(); });
        if (order_.empty()) return; // stopping, and nothing left to do
        std::string path = std::move(order_.front());
        order_.pop_front();
        std::optional<std::string> bytes = std::move(pending_.at(path));
        pending_.erase(path);
        busy_ = true;
        lock.unlock();
        try {
            removeStaleTemporaries(path); // what a save killed midway left beside the file
            if (bytes)
                writeFileAtomically(path, *bytes);
            else
                ::unlink(path.c_str());
        } catch (const FileError&) {
            // Silent: the next save writes the whole list again.
        }
        lock.lock();
        busy_ = false;
        if (order_.empty()) idle_.notify_all();
    }
}

} // namespace tarlo
