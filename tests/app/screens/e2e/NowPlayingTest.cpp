// The now-playing area against the station's real stream: titles reach the scrolling line, the
// visualiser pulses while the radio plays and rests when it pauses, and play starts a fresh
// stream from the screen's configuration (and nothing when that names no URL); the button shows
// the state and grows while playing.
#include "AppFixture.h"
#include "app/screens/CustomLineScalePulseOut.h"
#include "marquee/MarqueeLabel.h"
#include "platform/ui/kit/UIImageView.h"

namespace apptest {
namespace {

using NowPlayingTest = AppFixture;

std::shared_ptr<MarqueeLabel> findMarquee(const platform::UIView& view) {
    for (const auto& child : view.subviews()) {
        if (auto label = std::dynamic_pointer_cast<MarqueeLabel>(child)) return label;
        if (auto found = findMarquee(*child)) return found;
    }
    return nullptr;
}

// The system symbol the view or one of its subviews shows.
std::string symbolIn(const platform::UIView& view) {
    if (auto imageView = dynamic_cast<const platform::UIImageView*>(&view))
        if (auto image = imageView->image(); image && image->isSymbolImage()) return image->symbolName();
    for (const auto& child : view.subviews())
        if (auto name = symbolIn(*child); !name.empty()) return name;
    return {};
}

class PulseTest : public AppFixture {
protected:
    std::vector<double> barScales() {
        std::vector<double> scales;
        for (int i = 0; i < 20; ++i) {
            auto bar = find(app::kVisualiserBarIdentifierPrefix + std::to_string(i));
            scales.push_back(bar ? bar->transform().d : -1);
        }
        return scales;
    }
};

TEST_F(NowPlayingTest, StreamTitlesReachTheScrollingLine) {
    env_->station().setMetadataInterval(8000);
    env_->station().setTitleSchedule({{0.0, "First Artist - First Song"},
                                      {2.5, "Second Artist - A song whose title is far too long for the line"}});
    launchToMainScreen();
    EXPECT_FALSE(find(app::kNowPlayingLine));  // no title yet, no line and no space for it
    // A press on the menu button held while the first title arrives still opens the menu.
    const auto menu = find(app::kMenuButton);
    ASSERT_TRUE(menu);
    const auto press = app_.window->beginTouch(menu->convertPointToView({menu->bounds().size.width / 2, menu->bounds().size.height / 2}, nullptr));
    ASSERT_TRUE(waitUntilPlaying());

    std::shared_ptr<MarqueeLabel> label;
    ASSERT_TRUE(pumpUntil([&] {
        app_.host->update();
        auto line = find(app::kNowPlayingLine);
        label = line ? findMarquee(*line) : nullptr;
        return label && label->text() == std::optional<std::string>("First Artist - First Song");
    }, 30));
    // The label was made in that render, before the layout gave it a width; from the next
    // update on, a short title while playing stands still, centred.
    app_.host->update();
    EXPECT_TRUE(label->labelize());
    EXPECT_TRUE(find(app::kMenuButton) == menu) << "the controls were made again";
    app_.window->endTouch(press);
    EXPECT_TRUE(screen()->showingBottomSheet());
    ASSERT_TRUE(tap(app::kCloseButton));
    advance(1);

    ASSERT_TRUE(pumpUntil([&] {
        app_.host->update();
        return label->text() == std::optional<std::string>("Second Artist - A song whose title is far too long for the line");
    }, 30));
    // The same label, now scrolling the long title.
    auto line = find(app::kNowPlayingLine);
    ASSERT_TRUE(line);
    EXPECT_EQ(findMarquee(*line), label);
    EXPECT_FALSE(label->labelize());

    // Pausing pauses the label in place.
    ASSERT_TRUE(tap(app::kPlayPauseButton));
    app_.host->update();
    EXPECT_TRUE(label->isPaused());
}

// A title without an artist: the line shows just the title.
TEST_F(NowPlayingTest, ATitleWithoutAnArtistIsShownAlone) {
    env_->station().setMetadataInterval(8000);
    env_->station().setTitleSchedule({{0.0, "Only A Song"}});
    launchToMainScreen();
    ASSERT_TRUE(waitUntilPlaying());
    for (const char* shown : {"Only A Song"}) {
        SCOPED_TRACE(shown);
        std::optional<std::string> text;
        EXPECT_TRUE(pumpUntil([&] {
            app_.host->update();
            auto line = find(app::kNowPlayingLine);
            auto label = line ? findMarquee(*line) : nullptr;
            text = label ? label->text() : std::nullopt;
            return text == std::optional<std::string>(shown);
        }, 30)) << text.value_or("(no line)");
    }
}

TEST_F(PulseTest, VisualiserPulsesWhilePlayingAndRestsWhenPaused) {
    launchToMainScreen();
    EXPECT_EQ(barScales(), std::vector<double>(20, 1.0));
    ASSERT_TRUE(waitUntilPlaying());
    app_.host->update();

    // Within a round every bar dips to 0.4 once, in order, and comes back.
    std::vector<bool> dipped(20, false);
    for (int step = 0; step < 60; ++step) {
        advance(0.05, 0.05);
        const auto scales = barScales();
        for (size_t i = 0; i < scales.size(); ++i)
            if (std::abs(scales[i] - app::kPulseDipScale) < 1e-9) dipped[i] = true;
    }
    EXPECT_EQ(dipped, std::vector<bool>(20, true));

    ASSERT_TRUE(tap(app::kPlayPauseButton));
    ASSERT_FALSE(screen()->audioPlayer()->isPlaying());
    EXPECT_FALSE(screen()->isAnimating());
    advance(0.05, 0.05);
    EXPECT_EQ(barScales(), std::vector<double>(20, 1.0));
    // Steps still pending find the radio paused and leave the bars alone.
    for (int step = 0; step < 30; ++step) {
        advance(0.05, 0.05);
        ASSERT_EQ(barScales(), std::vector<double>(20, 1.0)) << "step " << step;
    }
}

TEST_F(NowPlayingTest, PlayStartsAFreshStreamFromTheScreensConfiguration) {
    launchToMainScreen();
    ASSERT_TRUE(waitUntilPlaying());
    auto content = screen();
    ASSERT_TRUE(tap(app::kPlayPauseButton));
    EXPECT_FALSE(content->audioPlayer()->isPlaying());
    const size_t streams = env_->server().requestCount("/live");
    const auto before = content->audioPlayer()->player();

    ASSERT_TRUE(tap(app::kPlayPauseButton));
    EXPECT_TRUE(content->audioPlayer()->isPlaying());
    EXPECT_TRUE(content->isAnimating());
    EXPECT_NE(content->audioPlayer()->player(), before);
    ASSERT_TRUE(pumpUntil([&] { return env_->server().requestCount("/live") > streams; }));
    const auto requests = env_->server().requests("/live");
    EXPECT_EQ(requests.back().query, "source=bundle");
}

TEST_F(NowPlayingTest, ThePlayButtonShowsTheStateAndGrowsWhilePlaying) {
    launchToMainScreen();
    auto button = find(app::kPlayPauseButton);
    ASSERT_TRUE(button);
    EXPECT_EQ(symbolIn(*button), "play.circle.fill");
    EXPECT_DOUBLE_EQ(button->transform().a, 1.0);

    ASSERT_TRUE(waitUntilPlaying());
    app_.host->update();
    advance(1);
    button = find(app::kPlayPauseButton);
    EXPECT_EQ(symbolIn(*button), "pause.circle.fill");
    EXPECT_DOUBLE_EQ(button->transform().a, 1.1);
    EXPECT_DOUBLE_EQ(button->transform().d, 1.1);

    ASSERT_TRUE(tap(app::kPlayPauseButton));
    advance(1);
    button = find(app::kPlayPauseButton);
    EXPECT_EQ(symbolIn(*button), "play.circle.fill");
    EXPECT_DOUBLE_EQ(button->transform().a, 1.0);
}

TEST_F(NowPlayingTest, PlayDoesNothingWhenTheStreamAddressIsNoURL) {
    auto configuration = config();
    configuration.streamURL = "http://a b/live";
    env_->writeBundleConfig(configuration);
    launchToMainScreen();
    advance(2);
    ASSERT_FALSE(screen()->audioPlayer()->isPlaying());

    ASSERT_TRUE(tap(app::kPlayPauseButton));
    advance(2);
    EXPECT_FALSE(screen()->audioPlayer()->isPlaying());
    EXPECT_FALSE(screen()->isAnimating());
    EXPECT_EQ(env_->server().requestCount("/live"), 0u);
    EXPECT_EQ(symbolIn(*find(app::kPlayPauseButton)), "play.circle.fill");
}

}  // namespace
}  // namespace apptest
