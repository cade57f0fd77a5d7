/*
 * Paints a video layer into a test canvas and checks single pixels, the damaged area and the
 * terminal rendering. The fixture places a player layer in a view, and each canvas test first runs
 * the event loop until a frame is ready, since decoding finishes later than setup. Only then does
 * it paint and sample, with points chosen just inside or outside the expected picture.
 */
#include <gtest/gtest.h>

#include "VideoTestSupport.h"
#include "platform/ui/terminal/TerminalScreen.h"
#include "platform/video/AVPlayer.h"
#include "platform/video/AVPlayerItem.h"
#include "platform/video/AVPlayerLayer.h"
#include "platform/video/AVURLAsset.h"
#include "tests/platform/ui/window/CanvasTestSupport.h"

namespace {

using namespace platform;
using namespace platform::video;
using videotest::runUntil;

// The bounds leave room for the small colour shifts that video decoding and scaling bring.
bool isRed(CGPixel p) { return p.red > 200 && p.green < 60 && p.blue < 60; }
bool isWhite(CGPixel p) { return p.red > 245 && p.green > 245 && p.blue > 245; }

class PlayerLayerPaintTest : public platform::testing::CanvasTest {
protected:
    void SetUp() override {
        CanvasTest::SetUp();
        item_ = AVPlayerItem::make(AVURLAsset::make("file://" + videotest::videoPath("red.mp4")));
        player_ = AVPlayer::make(item_);
        // The layer fills this view, so in window pixels it spans x 20 to 220 and y 100 to 200.
        // The sample points below are in these coordinates.
        view_ = addView({{20, 100}, {200, 100}});
        layer_ = AVPlayerLayer::make(player_);
        layer_->setFrame({{0, 0}, {200, 100}});
        view_->layer()->addSublayer(layer_);
    }
    void TearDown() override {
        // Undoes SetUp in reverse: the layer leaves the view's tree and the player objects are
        // released before the base class takes the canvas down.
        layer_->removeFromSuperlayer();
        layer_.reset();
        player_.reset();
        item_.reset();
        CanvasTest::TearDown();
    }
    // Damage rectangles all inside the box, in window pixels.
    bool damageWithin(PixelRect box) const {
        for (const PixelRect& r : canvas_.damage())
            if (r.x < box.x || r.y < box.y || r.x + r.width > box.x + box.width || r.y + r.height > box.y + box.height)
                return false;
        // No damage at all counts as a failure, or a frame that was never repainted would pass.
        return !canvas_.damage().empty();
    }
    std::shared_ptr<AVPlayerItem> item_;
    std::shared_ptr<AVPlayer> player_;
    std::shared_ptr<UIView> view_;
    std::shared_ptr<AVPlayerLayer> layer_;
};

TEST_F(PlayerLayerPaintTest, TheFrameIsPaintedInPlaceWithTheLayersGravity) {
    // Nothing has run the event loop yet, so no frame can be showing.
    EXPECT_FALSE(layer_->isReadyForDisplay());
    ASSERT_TRUE(runUntil([&] { return layer_->isReadyForDisplay(); }));
    // Aspect fit: 160 x 120 into 200 x 100 is 133.3 x 100, centred.
    auto picture = paint();
    // The picture spans about x 53 to 187, so 60 lies just inside it while 25 and 215 fall in the
    // empty side margins.
    EXPECT_TRUE(isRed(picture->pixel(120, 150)));
    EXPECT_TRUE(isWhite(picture->pixel(25, 150)));
    EXPECT_TRUE(isWhite(picture->pixel(215, 150)));
    EXPECT_TRUE(isRed(picture->pixel(60, 150)));
    EXPECT_TRUE(isWhite(picture->pixel(120, 95)));

    // Aspect fill covers the layer and no more.
    layer_->setVideoGravity(AVLayerVideoGravity::ResizeAspectFill);
    picture = paint();
    // Filling scales by 200 / 160 = 1.25 to 200 x 150, which overhangs the layer by 25 above and
    // below. White at y 95 and 205 therefore proves the overhang is cut off.
    EXPECT_TRUE(isRed(picture->pixel(25, 150)));
    EXPECT_TRUE(isRed(picture->pixel(215, 150)));
    EXPECT_TRUE(isWhite(picture->pixel(120, 95)));
    EXPECT_TRUE(isWhite(picture->pixel(120, 205)));

    // The layer grows: the picture follows.
    layer_->setVideoGravity(AVLayerVideoGravity::Resize);
    // The layer now ends at y 260 while its view still ends at 200, so red at 255 also shows that
    // the view does not clip it.
    layer_->setFrame({{0, 0}, {200, 160}});
    picture = paint();
    EXPECT_TRUE(isRed(picture->pixel(25, 255)));
}

TEST_F(PlayerLayerPaintTest, ANewFrameDamagesTheLayersBoxOnly) {
    ASSERT_TRUE(runUntil([&] { return layer_->isReadyForDisplay(); }));
    // Gets the initial painting out of the way, so that the damage checked later comes from the
    // new frame.
    paint();
    const auto first = item_->currentFrame();
    bool sought = false;
    player_->seekToTime(CMTimeMakeWithSeconds(0.5, kCMTimeNanosecondScale), [&](bool) { sought = true; });
    // Waits for both, because the end of the seek alone does not show that a different frame has
    // arrived.
    ASSERT_TRUE(runUntil([&] { return sought && item_->currentFrame() != first; }));
    paint();
    // The layer's box, grown by the pixel the painter adds around what it repaints.
    EXPECT_TRUE(damageWithin(PixelRect{19, 99, 202, 102}));
}

TEST_F(PlayerLayerPaintTest, ALayerWithoutPlayerShowsNothing) {
    ASSERT_TRUE(runUntil([&] { return layer_->isReadyForDisplay(); }));
    layer_->setPlayer(nullptr);
    // Readiness drops at once, without another turn of the event loop.
    EXPECT_FALSE(layer_->isReadyForDisplay());
    EXPECT_TRUE(isWhite(paint()->pixel(120, 150)));
    EXPECT_EQ(AVLayerVideoGravityName(layer_->videoGravity()), "AVLayerVideoGravityResizeAspect");
}

TEST_F(PlayerLayerPaintTest, TheTerminalShowsTheVideoAsABox) {
    TerminalScreen::Options options;
    options.columns = 39;
    options.rows = 84;
    options.mode = TerminalScreen::OutputMode::Plain;
    // Discards the output, as the test reads the frame from renderFrame instead.
    options.write = [](const std::string&) {};
    auto screen = TerminalScreen::make(window_, options);
    pump();
    // The view's 200 x 100 points are a box of 20 x 11 cells from column 2, row 9.
    const std::string frame = screen->renderFrame();
    std::vector<std::string> lines;
    // Splits at newlines. A last line without one ends at the end of the string, and a trailing
    // newline adds no empty line.
    for (size_t start = 0, end; start < frame.size(); start = end + 1) {
        end = frame.find('\n', start);
        if (end == std::string::npos) end = frame.size();
        lines.push_back(frame.substr(start, end - start));
    }
    ASSERT_GT(lines.size(), 15u);
    // Rows 9 and 19 are the top and bottom borders, which makes the box 11 rows high.
    EXPECT_EQ(lines[9], "│ ┌──────────────────┐                │");
    EXPECT_EQ(lines[19], "│ └──────────────────┘                │");
}

}  // namespace
