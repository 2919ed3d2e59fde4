/*
 * Checks that an encode queue writes results in the order they were added, keeps within its limits
 * on jobs and pixel memory, and passes a failed encode on to the writer. Each test gives the queue
 * an encode function and a write callback that records into locals captured by reference. Those
 * locals are declared before the queue so that they outlive it, and finish() must run before the
 * records are read.
 */
#include "app/draw/EncodeQueue.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace tarlo;

namespace {

// The encoder stand-in writes the image's width, so each file can be matched to its image.
EncodedImage widthOf(const QImage& image) {
    return {QByteArray::number(image.width()), {}};
}

QImage square(int side) {
    // ARGB32 takes four bytes a pixel, so a square of side 16 holds 16 * 16 * 4 = 1024 bytes; the
    // budgets below are counted the same way.
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(0);
    return image;
}

struct Written {
    size_t index;
    std::string file;
    QByteArray bytes;
};

TEST(EncodeQueueTest, BoundsResultsInFlightByCountAndPixelMemory) {
    constexpr qsizetype kLarge = 256 * 256 * 4;
    // A run of large and small images with one larger than the budget on its own.
    std::vector<int> sides;
    for (int k = 0; k < 30; ++k) sides.push_back(k % 3 == 0 ? 256 : 16);
    // Index 17 would otherwise be 16, as 17 % 3 is 2. At 512 * 512 * 4 = 1,048,576 bytes it passes
    // the first case's budget of 655,360 bytes, which has room for two large images but not three.
    sides[17] = 512;
    struct Case {
        const char* name;
        size_t maxJobs;
        qsizetype budget;
    } cases[] = {
        {"pixel memory binds", 64, 2 * kLarge + kLarge / 2},
        {"count binds", 3, qsizetype{1} << 40},
        {"one at a time", 1, qsizetype{1} << 40},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Written> written;
        EncodeQueue queue(c.maxJobs, c.budget, widthOf,
                          [&](size_t index, const std::string& file, const EncodedImage& e) {
                              written.push_back({index, file, e.bytes.value_or("failed")});
                          });
        for (size_t i = 0; i < sides.size(); ++i) {
            queue.add(i, "f" + std::to_string(i), square(sides[i]));
            EXPECT_LE(queue.size(), c.maxJobs) << "after image " << i;
            // Over the budget only while one image larger than it waits alone.
            if (queue.size() > 1) {
                EXPECT_LE(queue.pixelBytes(), c.budget) << "after image " << i;
            }
        }
        queue.finish();
        EXPECT_EQ(queue.pixelBytes(), 0);
        ASSERT_EQ(written.size(), sides.size());
        for (size_t i = 0; i < sides.size(); ++i) {
            EXPECT_EQ(written[i].index, i);
            EXPECT_EQ(written[i].file, "f" + std::to_string(i));
            EXPECT_EQ(written[i].bytes, QByteArray::number(sides[i]));
        }
    }
}

TEST(EncodeQueueTest, ReusedResultIsWrittenAgainWithoutPixels) {
    std::vector<Written> written;
    EncodeQueue queue(4, qsizetype{1} << 20, widthOf,
                      [&](size_t index, const std::string& file, const EncodedImage& e) {
                          written.push_back({index, file, e.bytes.value_or("failed")});
                      });
    EncodedResult first = queue.add(0, "a", square(40));
    // Read before finish(), while the first image may still be held; the reused result must leave
    // this count as it is.
    qsizetype held = queue.pixelBytes();
    queue.addResult(1, "b", first);
    EXPECT_EQ(queue.pixelBytes(), held);
    queue.finish();
    ASSERT_EQ(written.size(), 2u);
    EXPECT_EQ(written[1].file, "b");
    EXPECT_EQ(written[1].bytes, "40");
}

TEST(EncodeQueueTest, InlineEncodeRunsOnTheWritingThreadAndReportsFailure) {
    std::thread::id encodedOn;
    auto failing = [&](const QImage&) {
        encodedOn = std::this_thread::get_id();
        return EncodedImage{std::nullopt, "disk on fire"};
    };
    std::string reason;
    EncodeQueue queue(4, qsizetype{1} << 20, failing, [&](size_t, const std::string&, const EncodedImage& e) {
        reason = e.bytes ? "written" : e.reason;
    });
    // The true asks for an inline encode, and the thread id taken inside failing shows which
    // thread ran it.
    queue.add(0, "a", square(8), true);
    queue.finish();
    EXPECT_EQ(encodedOn, std::this_thread::get_id());
    EXPECT_EQ(reason, "disk on fire");
}

} // namespace
