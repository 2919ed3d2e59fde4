#include "app/diagram/ImageMemory.h"

#include <gtest/gtest.h>

#include <thread>

using namespace tarlo;

namespace {

TEST(ImageMemoryTest, PrefaultedImageBehavesAsItsOwnImage) {
    struct Case {
        const char* name;
        int width, height;
        QImage::Format format;
    } cases[] = {
        {"opaque", 37, 5, QImage::Format_RGB32},
        {"odd row bytes", 3, 4, QImage::Format_RGB888},
        {"one pixel", 1, 1, QImage::Format_ARGB32_Premultiplied},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage image = prefaultedImage(c.width, c.height, c.format);
        ASSERT_FALSE(image.isNull());
        EXPECT_EQ(image.size(), QSize(c.width, c.height));
        EXPECT_EQ(image.format(), c.format);
        image.fill(Qt::red);
        QImage copy = image;
        copy.setPixelColor(0, 0, Qt::blue); // detaches: the first image keeps its pixels
        EXPECT_EQ(image.pixelColor(c.width - 1, c.height - 1), QColor(Qt::red));
        EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::red));
        EXPECT_EQ(copy.pixelColor(0, 0), QColor(Qt::blue));
    }
    EXPECT_TRUE(prefaultedImage(0, 10, QImage::Format_RGB32).isNull());
}

// Within a batch an image's memory goes to the next image that fits in it, also from another
// thread; outside one, and once the batch ends, nothing is kept.
TEST(ImageMemoryTest, ABatchReusesMemoryImagesLetGo) {
    auto pixels = [](const QImage& image) { return image.constBits(); };
    {
        ImageMemoryReuse batch;
        const uchar* kept = nullptr;
        {
            QImage first = prefaultedImage(400, 300, QImage::Format_RGB32);
            first.fill(Qt::red);
            kept = pixels(first);
            std::thread([image = std::move(first)]() mutable { image = QImage(); }).join();
        }
        QImage larger = prefaultedImage(500, 300, QImage::Format_RGB32);
        EXPECT_NE(pixels(larger), kept); // too small for it
        QImage smaller = prefaultedImage(300, 250, QImage::Format_ARGB32_Premultiplied);
        EXPECT_EQ(pixels(smaller), kept);
        smaller.fill(Qt::blue);
        EXPECT_EQ(smaller.pixelColor(299, 249), QColor(Qt::blue));
        KeptMemory scratch(1000);
        ASSERT_NE(scratch.data(), nullptr);
        EXPECT_GE(scratch.size(), 1000u);
    }
}

} // namespace
