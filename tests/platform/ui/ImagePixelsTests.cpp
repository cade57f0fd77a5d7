// Images made from pixels keep them, with their size and scale; malformed pixel buffers make none.

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/kit/UIImage.h"

namespace {

using platform::UIImage;

TEST(ImagePixels, AnImageKeepsItsPixelsSizeAndScale) {
    std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    auto image = UIImage::imageWithRGBAPixels(3, 2, 2, rgba);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelWidth(), 3);
    EXPECT_EQ(image->pixelHeight(), 2);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size().width, 1.5);
    EXPECT_EQ(image->size().height, 1);
    EXPECT_TRUE(image->hasAlpha());
    EXPECT_EQ(image->rgbaPixels(), rgba);
}

TEST(ImagePixels, BuffersThatDoNotMatchTheirSizeMakeNoImage) {
    struct Case {
        long width, height;
        double scale;
        size_t bytes;
    };
    const Case cases[] = {
        {2, 2, 1, 15}, {2, 2, 1, 17}, {0, 4, 1, 0}, {-1, -4, 1, 16}, {2, 2, 0, 16}, {2, 2, -1, 16}, {20000, 1, 1, 80000},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(UIImage::imageWithRGBAPixels(c.width, c.height, c.scale, std::vector<uint8_t>(c.bytes)), nullptr)
            << c.width << "x" << c.height << " @" << c.scale << " with " << c.bytes << " bytes";
    }
}

}  // namespace
