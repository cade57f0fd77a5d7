// Images made from pixels keep them, with their size and scale; no image without pixels or with
// a scale that is not positive.

#include <gtest/gtest.h>

#include <vector>

#include "platform/ui/animation/CGImage.h"
#include "platform/ui/kit/UIImage.h"

namespace {

using platform::CGImage;
using platform::UIImage;

TEST(ImagePixels, AnImageKeepsItsPixelsSizeAndScale) {
    std::vector<uint8_t> rgba = {255, 0, 0, 255, 0, 255, 0, 128, 0, 0, 255, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    auto image = UIImage::imageWithCGImage(CGImage::make(3, 2, rgba), 2);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixelWidth(), 3);
    EXPECT_EQ(image->pixelHeight(), 2);
    EXPECT_EQ(image->scale(), 2);
    EXPECT_EQ(image->size().width, 1.5);
    EXPECT_EQ(image->size().height, 1);
    EXPECT_TRUE(image->hasAlpha());
    ASSERT_TRUE(image->cgImage());
    EXPECT_EQ(image->cgImage()->rgba(), rgba);
}

TEST(ImagePixels, NoImageWithoutPixelsOrWithAScaleThatIsNotPositive) {
    EXPECT_EQ(UIImage::imageWithCGImage(nullptr, 1), nullptr);
    for (double scale : {0.0, -1.0}) {
        EXPECT_EQ(UIImage::imageWithCGImage(CGImage::make(2, 2, std::vector<uint8_t>(16)), scale), nullptr) << scale;
    }
}

}  // namespace
