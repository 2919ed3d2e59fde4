/*
 * Starts encodes ahead of time and hands their results to the writer in the order they were
 * queued. Each addition first writes old entries to make room, so adding can block on an encode.
 */
#include "app/draw/EncodeQueue.h"

#include <algorithm>
#include <utility>

namespace tarlo {

EncodeQueue::EncodeQueue(size_t maxJobs, qsizetype budgetBytes, Encode encode, Write write)
    : maxJobs_(std::max<size_t>(maxJobs, 1)), budgetBytes_(budgetBytes), encode_(std::move(encode)),
      write_(std::move(write)) {}

void EncodeQueue::makeRoom(qsizetype bytes) {
    // With a budget of 100 and 60 waiting, adding 50 writes the oldest first. An empty queue ends
    // the loop, which lets an oversized image through.
    while (!pending_.empty() && (pending_.size() >= maxJobs_ || pixelBytes_ + bytes > budgetBytes_))
        writeOldest();
}

EncodedResult EncodeQueue::add(size_t index, std::string file, QImage image, bool inline_) {
    qsizetype bytes = image.sizeInBytes();
    makeRoom(bytes);
    // The pixels are let go once encoded: the shared result may outlive the task.
    auto task = [image = std::move(image), encode = encode_]() mutable {
        return encode(std::exchange(image, QImage()));
    };
    EncodedResult result =
        std::async(inline_ ? std::launch::deferred : std::launch::async, std::move(task)).share();
    pixelBytes_ += bytes;
    pending_.push_back({index, std::move(file), bytes, result});
    return result;
}

void EncodeQueue::addResult(size_t index, std::string file, EncodedResult result) {
    makeRoom(0);
    pending_.push_back({index, std::move(file), 0, std::move(result)});
}

void EncodeQueue::writeOldest() {
    Pending p = std::move(pending_.front());
    pending_.pop_front();
    // Waits for a worker, or runs a deferred encode right here.
    const EncodedImage& encoded = p.result.get();
    pixelBytes_ -= p.pixelBytes;
    write_(p.index, p.file, encoded);
}

void EncodeQueue::finish() {
    while (!pending_.empty()) writeOldest();
}

} // namespace tarlo
