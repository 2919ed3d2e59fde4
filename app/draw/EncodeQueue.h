#pragma once
// Encodes running a few images ahead of the writer, bounded by count and by pixel memory, so that
// many large images are never all held at once. Results are written oldest first.

#include <QByteArray>
#include <QImage>

#include <deque>
#include <functional>
#include <future>
#include <optional>
#include <string>

namespace tarlo {

struct EncodedImage {
    std::optional<QByteArray> bytes; // nothing when the encoder failed
    std::string reason;              // why it failed
};
using EncodedResult = std::shared_future<EncodedImage>;

class EncodeQueue {
  public:
    using Encode = std::function<EncodedImage(const QImage&)>;
    using Write = std::function<void(size_t index, const std::string& file, const EncodedImage&)>;

    // At most maxJobs results wait at once, and their images hold at most budgetBytes of pixels
    // unless one image alone is larger.
    EncodeQueue(size_t maxJobs, qsizetype budgetBytes, Encode encode, Write write);

    // Writes the oldest results until image fits, then encodes it: on a worker thread, or when its
    // turn comes to be written if inline (the last image, which nothing could overlap).
    EncodedResult add(size_t index, std::string file, QImage image, bool inline_ = false);
    // Queues a result already started (a repeated diagram); it holds no pixels of its own.
    void addResult(size_t index, std::string file, EncodedResult result);
    // Writes every result still waiting.
    void finish();

    size_t size() const { return pending_.size(); }
    qsizetype pixelBytes() const { return pixelBytes_; }

  private:
    struct Pending {
        size_t index;
        std::string file;
        qsizetype pixelBytes;
        EncodedResult result;
    };
    void makeRoom(qsizetype bytes);
    void writeOldest();

    size_t maxJobs_;
    qsizetype budgetBytes_;
    Encode encode_;
    Write write_;
    std::deque<Pending> pending_;
    qsizetype pixelBytes_ = 0;
};

} // namespace tarlo
