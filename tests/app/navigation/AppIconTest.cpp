// The application icon is drawn from the artwork the desktop entry installs.
#include "app/navigation/AppIcon.h"

#include <QImage>

#include <gtest/gtest.h>

namespace tarlo {
namespace {

TEST(AppIcon, DrawsTheInstalledArtworkAtEverySize) {
    for (int side : {16, 88, 256}) {
        QImage image = applicationIconPixmap(side, 2).toImage();
        ASSERT_EQ(image.size(), QSize(side * 2, side * 2));
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << side << ": the corner stays clear";
        QColor middle = image.pixelColor(side, side);
        EXPECT_EQ(middle.alpha(), 255) << side << ": the artwork fills the middle";
    }
    EXPECT_FALSE(applicationIcon().availableSizes().isEmpty());
}

} // namespace
} // namespace tarlo
