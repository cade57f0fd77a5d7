/*
 * Checks bitmap images end to end: building them from raw RGBA bytes, encoding to PNG and JPEG and
 * back, and resampling thumbnails. PNG is compared exactly, JPEG within a tolerance. Sizes in
 * points are pixels divided by the image's scale, and requests that cannot be met give null or an
 * empty optional.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "platform/ui/kit/UIImage.h"

namespace platform {
namespace {

// Packs pixels row by row, four bytes each. The list must hold width * height entries, or make()
// returns null.
std::shared_ptr<const CGImage> bitmap(size_t width, size_t height, const std::vector<CGPixel>& pixels) {
    std::vector<uint8_t> rgba;
    for (const auto& p : pixels) rgba.insert(rgba.end(), {p.red, p.green, p.blue, p.alpha});
    return CGImage::make(width, height, std::move(rgba));
}

// The byte count must be exactly width * height * 4: 2 x 1 needs 8 and gets 4, 1 x 1 needs 4 and
// gets 5, while 1 x 2 with 8 is accepted. An empty side is refused too.
TEST(ImagePixels, BitmapsRefuseSizesThatDoNotMatchTheirBytes) {
    EXPECT_EQ(CGImage::make(0, 1, {}), nullptr);
    EXPECT_EQ(CGImage::make(2, 1, std::vector<uint8_t>(4)), nullptr);
    EXPECT_EQ(CGImage::make(1, 1, std::vector<uint8_t>(5)), nullptr);
    ASSERT_NE(CGImage::make(1, 2, std::vector<uint8_t>(8)), nullptr);
}

TEST(ImagePixels, PNGRoundTripKeepsEveryPixelAndAlpha) {
    // The fully transparent pixel has colour on purpose: storing colour multiplied by alpha would
    // turn it black and fail the comparison.
    const std::vector<CGPixel> pixels = {
        {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255},
        {10, 20, 30, 0},  {200, 100, 50, 128}, {1, 2, 3, 254},
    };
    auto image = UIImage::imageWithCGImage(bitmap(3, 2, pixels), 2);
    ASSERT_NE(image, nullptr);
    // Three by two pixels at scale 2 are 1.5 by 1 points.
    EXPECT_EQ(image->size().width, 1.5);
    EXPECT_EQ(image->size().height, 1);
    EXPECT_TRUE(image->hasAlpha());

    auto png = image->pngData();
    ASSERT_TRUE(png.has_value());
    ASSERT_GE(png->size(), 8u);
    EXPECT_EQ(std::vector<uint8_t>(png->begin(), png->begin() + 8),
              (std::vector<uint8_t>{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'}));

    auto decoded = UIImage::imageWithData(*png, 2);
    ASSERT_NE(decoded, nullptr);
    ASSERT_NE(decoded->cgImage(), nullptr);
    EXPECT_EQ(decoded->pixelWidth(), 3);
    EXPECT_EQ(decoded->pixelHeight(), 2);
    EXPECT_EQ(decoded->scale(), 2);
    // Index i maps to column i % 3 and row i / 3, so pixel 4 is at (1, 1).
    for (size_t i = 0; i < pixels.size(); ++i) EXPECT_EQ(decoded->cgImage()->pixel(i % 3, i / 3), pixels[i]) << i;
}

TEST(ImagePixels, JPEGRoundTripStaysCloseAndDropsAlpha) {
    // Flat 8 x 8 blocks keep JPEG's error small: a quadrant each of four colours.
    const CGPixel quadrants[4] = {{200, 40, 40, 255}, {40, 200, 40, 255}, {40, 40, 200, 255}, {240, 240, 240, 100}};
    std::vector<CGPixel> pixels;
    // The integer divisions pick the quadrant: x 3, y 12 gives 1 * 2 + 0, the blue one.
    for (size_t y = 0; y < 16; ++y)
        for (size_t x = 0; x < 16; ++x) pixels.push_back(quadrants[(y / 8) * 2 + x / 8]);
    auto image = UIImage::imageWithCGImage(bitmap(16, 16, pixels));
    ASSERT_NE(image, nullptr);

    auto jpeg = image->jpegData(0.9);
    ASSERT_TRUE(jpeg.has_value());
    // A JPEG stream starts with the marker FF D8.
    EXPECT_EQ((*jpeg)[0], 0xFF);
    EXPECT_EQ((*jpeg)[1], 0xD8);
    auto decoded = UIImage::imageWithData(*jpeg);
    ASSERT_NE(decoded, nullptr);
    EXPECT_FALSE(decoded->hasAlpha());
    struct Probe {
        size_t x, y;
        CGPixel expected;
    };
    // Probes sit inside the blocks, away from the colour edges. The last expects 240 with alpha
    // 255, so the source's alpha of 100 is dropped without darkening the colour.
    for (const Probe& p : {Probe{3, 3, {200, 40, 40, 255}}, Probe{12, 3, {40, 200, 40, 255}},
                           Probe{3, 12, {40, 40, 200, 255}}, Probe{12, 12, {240, 240, 240, 255}}}) {
        const CGPixel got = decoded->cgImage()->pixel(p.x, p.y);
        EXPECT_NEAR(got.red, p.expected.red, 12) << p.x << "," << p.y;
        EXPECT_NEAR(got.green, p.expected.green, 12) << p.x << "," << p.y;
        EXPECT_NEAR(got.blue, p.expected.blue, 12) << p.x << "," << p.y;
        EXPECT_EQ(got.alpha, 255);
    }

    // Quality 0 is valid and still encodes, just into fewer bytes.
    auto small = image->jpegData(0);
    ASSERT_TRUE(small.has_value());
    EXPECT_LT(small->size(), jpeg->size());
}

TEST(ImagePixels, ImagesWithoutPixelsEncodeToNothing) {
    auto symbol = UIImage::systemImageNamed("play.fill");
    EXPECT_EQ(symbol->cgImage(), nullptr);
    EXPECT_FALSE(symbol->pngData().has_value());
    EXPECT_FALSE(symbol->jpegData(1).has_value());
    EXPECT_EQ(symbol->imageByPreparingThumbnailOfSize({10, 10}), nullptr);
    EXPECT_EQ(UIImage::imageWithCGImage(nullptr), nullptr);
    // A scale of 0 is refused, as sizes in points divide by it.
    EXPECT_EQ(UIImage::imageWithCGImage(bitmap(1, 1, {{0, 0, 0, 255}}), 0), nullptr);
}

TEST(ImagePixels, ThumbnailsResampleAtTheImageScale) {
    // Left half red, right half blue, 4 x 2 pixels at scale 2 (2 x 1 points).
    const CGPixel red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    auto image = UIImage::imageWithCGImage(bitmap(4, 2, {red, red, blue, blue, red, red, blue, blue}), 2);
    ASSERT_NE(image, nullptr);

    // The size is in points: 1 x 0.5 at scale 2 is 2 x 1 pixels. Each result pixel covers a 2 x 2
    // block of one colour, so exact equality holds.
    auto half = image->imageByPreparingThumbnailOfSize({1, 0.5});
    ASSERT_NE(half, nullptr);
    EXPECT_EQ(half->scale(), 2);
    EXPECT_EQ(half->pixelWidth(), 2);
    EXPECT_EQ(half->pixelHeight(), 1);
    EXPECT_EQ(half->cgImage()->pixel(0, 0), red);
    EXPECT_EQ(half->cgImage()->pixel(1, 0), blue);

    auto doubled = image->imageByPreparingThumbnailOfSize({4, 2});
    ASSERT_NE(doubled, nullptr);
    EXPECT_EQ(doubled->pixelWidth(), 8);
    EXPECT_EQ(doubled->pixelHeight(), 4);
    // Opposite corners are far from the red and blue border, where resampling could blend.
    EXPECT_EQ(doubled->cgImage()->pixel(0, 0), red);
    EXPECT_EQ(doubled->cgImage()->pixel(7, 3), blue);

    EXPECT_EQ(image->imageByPreparingThumbnailOfSize({0, 1}), nullptr);
    // This would be 10000 x 10000 pixels, about 400 MB of RGBA, and is refused with null.
    EXPECT_EQ(image->imageByPreparingThumbnailOfSize({5000, 5000}), nullptr);
}

}  // namespace
}  // namespace platform
