/*
 * Callers put requests into a map keyed by path plus a queue of paths, and one worker takes them
 * out, doing the disk work with the mutex released. A path is in both containers or in neither,
 * which the worker relies on when it looks up the front path.
 */
#include "app/workspace/FileWriteQueue.h"

#include "engine/io/FileIO.h"

#include <cerrno>
#include <cstring>
#include <memory>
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

void FileWriteQueue::write(const std::string& path, std::string bytes, Done done) {
    // std::function needs a copyable callable, so the string sits behind a shared pointer; it is
    // moved out, so the callable yields the bytes once only.
    auto held = std::make_shared<std::string>(std::move(bytes));
    write(path, Bytes([held] { return std::move(*held); }), std::move(done));
}

void FileWriteQueue::write(const std::string& path, Bytes bytes, Done done) {
    enqueue(path, {std::move(bytes), std::move(done)});
}

void FileWriteQueue::remove(const std::string& path, Done done) {
    enqueue(path, {Bytes(), std::move(done)});
}

void FileWriteQueue::enqueue(const std::string& path, Request request) {
    {
        std::lock_guard lock(mutex_);
        // A replaced request keeps its path's place: writes to A, B, then A again leave the order
        // A, B, with A holding the newer bytes.
        auto [it, added] = pending_.insert_or_assign(path, std::move(request));
        if (added) order_.push_back(path);
    }
    wake_.notify_one();
}

void FileWriteQueue::flush() {
    std::unique_lock lock(mutex_);
    // An empty queue is not enough, since the last request may still be running. Calling this from
    // a Done callback would deadlock, as busy_ stays true until that callback returns.
    idle_.wait(lock, [this] { return order_.empty() && !busy_; });
}

void FileWriteQueue::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || !order_.empty(); });
        if (order_.empty()) return; // stopping, and nothing left to do
        std::string path = std::move(order_.front());
        order_.pop_front();
        Request request = std::move(pending_.at(path));
        // Erased before the work starts, so a request for the same path made meanwhile queues
        // afresh and runs afterwards.
        pending_.erase(path);
        busy_ = true;
        lock.unlock();
        std::optional<std::string> failure;
        try {
            removeStaleTemporaries(path); // what a save killed midway left beside the file
            if (request.bytes)
                writeFileAtomically(path, request.bytes());
            else if (::unlink(path.c_str()) != 0 && errno != ENOENT)
                failure = std::strerror(errno);
        } catch (const FileError& e) {
            failure = e.what();
        }
        if (request.done) request.done(failure);
        lock.lock();
        busy_ = false;
        if (order_.empty()) idle_.notify_all();
    }
}

} // namespace tarlo
