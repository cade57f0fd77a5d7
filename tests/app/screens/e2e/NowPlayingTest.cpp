// The now-playing area against the station's real stream: titles reach the scrolling line, the
// visualiser pulses while the radio plays and rests when it pauses, and play starts a fresh
// stream from the screen's configuration (and nothing when that names no URL); the button shows
// the state and grows while playing.
#include <algorithm>
#include <cmath>

#include "AppFixture.h"
#include "app/screens/CustomLineScalePulseOut.h"
#include "marquee/MarqueeLabel.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/window/WindowCanvas.h"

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
    // The named face is not on this machine: the line is in the system font, semibold.
    EXPECT_EQ(label->font(), std::optional(platform::UIFont::systemFontOfSize(18, platform::UIFontWeight::Semibold)));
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
    // The line is drawn at 80 %: its black letters are (51, 51, 51) on white at their darkest.
    platform::WindowCanvas canvas;
    ASSERT_TRUE(canvas.paint(*app_.window, 1));
    const platform::CGRect lineFrame = line->convertRectToView(line->bounds(), nullptr);
    const auto picture = canvas.snapshot();
    int darkest = 255;
    for (double y = lineFrame.origin.y; y < lineFrame.origin.y + lineFrame.size.height; ++y)
        for (double x = lineFrame.origin.x; x < lineFrame.origin.x + lineFrame.size.width; ++x)
            darkest = std::min(darkest, int(picture->pixel(size_t(x), size_t(y)).red));
    EXPECT_NEAR(darkest, 51, 4);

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

// As the window draws them: 8 x 50 columns with rounded ends in the bars' colour, which shrink
// about their middles while the radio plays.
TEST_F(PulseTest, BarsAreDrawnAsRoundedColumnsThatDipAboutTheirMiddles) {
    launchToMainScreen();
    auto bar = find(app::kVisualiserBarIdentifierPrefix + std::string("0"));
    ASSERT_TRUE(bar && bar->backgroundColor());
    const platform::CGRect frame = bar->convertRectToView(bar->bounds(), nullptr);
    ASSERT_DOUBLE_EQ(frame.size.width, 8);
    ASSERT_DOUBLE_EQ(frame.size.height, 50);
    const platform::CGColor colour = bar->backgroundColor()->cgColor();
    platform::WindowCanvas canvas;
    auto isBar = [&](const platform::CGImage& picture, double x, double y) {
        const platform::CGPixel p = picture.pixel(size_t(x), size_t(y));
        return std::abs(p.red - colour.red * 255) < 3 && std::abs(p.green - colour.green * 255) < 3 &&
               std::abs(p.blue - colour.blue * 255) < 3;
    };
    // The rows of the bar's middle column drawn in its colour: first and one past the last. The
    // bar is looked up where it is now: the column moves when the first title's line comes.
    auto middle = [&] {
        const platform::CGRect now = bar->convertRectToView(bar->bounds(), nullptr);
        return now.origin.y + now.size.height / 2;
    };
    auto run = [&](const platform::CGImage& picture) {
        const double x = frame.origin.x + 4;
        const double centre = middle();
        double top = -1, bottom = -1;
        for (double y = centre - 30; y < centre + 30; ++y)
            if (isBar(picture, x, y)) {
                if (top < 0) top = y;
                bottom = y + 1;
            }
        return std::pair{top, bottom};
    };
    ASSERT_TRUE(canvas.paint(*app_.window, 1));
    auto [top, bottom] = run(*canvas.snapshot());
    EXPECT_NEAR(top, frame.origin.y, 1.5);
    EXPECT_NEAR(bottom, frame.origin.y + 50, 1.5);
    EXPECT_TRUE(isBar(*canvas.snapshot(), frame.origin.x + 4, frame.origin.y + 2));
    EXPECT_FALSE(isBar(*canvas.snapshot(), frame.origin.x + 1, frame.origin.y + 1)) << "a rounded corner";

    ASSERT_TRUE(waitUntilPlaying());
    app_.host->update();
    double shortest = 50;
    for (int step = 0; step < 20; ++step) {
        advance(0.05, 0.05);
        ASSERT_TRUE(canvas.paint(*app_.window, 1));
        const auto [t, b] = run(*canvas.snapshot());
        ASSERT_GE(t, 0);
        if (b - t < shortest) {
            shortest = b - t;
            EXPECT_NEAR((t + b) / 2, middle(), 1.5) << "about its middle";
        }
    }
    EXPECT_LT(shortest, 40);
}

// From rest a bar dips over 0.5 s ease-in-out and a quarter of a second later, half way down (at
// 70 % of its 50 points, 35), turns back from where it is drawn; it never jumps.
TEST_F(PulseTest, ABarTurnsBackAQuarterSecondAfterItsDip) {
    launchToMainScreen();
    auto bar = find(app::kVisualiserBarIdentifierPrefix + std::string("0"));
    ASSERT_TRUE(bar && bar->backgroundColor());
    const platform::CGColor colour = bar->backgroundColor()->cgColor();
    platform::WindowCanvas canvas;
    // The drawn height of the bar's middle column.
    auto drawnHeight = [&] {
        EXPECT_TRUE(canvas.paint(*app_.window, 1));
        const auto picture = canvas.snapshot();
        const platform::CGRect now = bar->convertRectToView(bar->bounds(), nullptr);
        const double x = now.origin.x + now.size.width / 2, middle = now.origin.y + now.size.height / 2;
        int rows = 0;
        for (double y = middle - 30; y < middle + 30; ++y) {
            const platform::CGPixel p = picture->pixel(size_t(x), size_t(y));
            if (std::abs(p.red - colour.red * 255) < 3 && std::abs(p.green - colour.green * 255) < 3 &&
                std::abs(p.blue - colour.blue * 255) < 3)
                ++rows;
        }
        return rows;
    };
    ASSERT_TRUE(waitUntilPlaying());
    // Paused, the bars come to rest; played again, the first bar dips at once.
    ASSERT_TRUE(tap(app::kPlayPauseButton));
    advance(1);
    ASSERT_NEAR(drawnHeight(), 50, 1);
    ASSERT_TRUE(tap(app::kPlayPauseButton));
    ASSERT_TRUE(screen()->audioPlayer()->isPlaying());
    app_.host->update();
    for (int step = 0; step < 10 && bar->transform().d != app::kPulseDipScale; ++step) advance(0.01, 0.01);
    ASSERT_EQ(bar->transform().d, app::kPulseDipScale);
    std::vector<int> heights;
    for (int step = 1; step <= 45; ++step) {
        advance(0.01, 0.01);
        heights.push_back(drawnHeight());
    }
    const auto lowest = std::min_element(heights.begin(), heights.end());
    EXPECT_NEAR(*lowest, 35, 2) << "turned back at " << double(lowest - heights.begin() + 1) * 0.01 << " s";
    for (size_t i = 1; i < heights.size(); ++i)
        EXPECT_LE(std::abs(heights[i] - heights[i - 1]), 3) << "a jump at " << double(i + 1) * 0.01 << " s";
    EXPECT_GE(heights.back(), *lowest + 4) << "coming back up 0.45 s after the dip";
}

TEST_F(NowPlayingTest, PlayStartsAFreshStreamFromTheScreensConfiguration) {
    launchToMainScreen();
    ASSERT_TRUE(waitUntilPlaying());
    auto content = screen();
    ASSERT_TRUE(tap(app::kPlayPauseButton));
    EXPECT_FALSE(content->audioPlayer()->isPlaying());
    const size_t streams = env_->server().requestCount("/live");
    const auto before = content->audioPlayer()->player();
    // The two configurations part: the screen's stream address changes, the player's another way.
    ASSERT_NE(content->configManager(), content->audioPlayer()->configManager());
    for (auto [manager, source] : {std::pair{content->configManager(), "screen"},
                                   std::pair{content->audioPlayer()->configManager(), "player"}}) {
        auto changed = manager->currentConfig();
        changed.streamURL = env_->url(std::string("/live?source=") + source);
        manager->currentConfigPublisher().set(changed);
    }

    ASSERT_TRUE(tap(app::kPlayPauseButton));
    EXPECT_TRUE(content->audioPlayer()->isPlaying());
    EXPECT_TRUE(content->isAnimating());
    EXPECT_NE(content->audioPlayer()->player(), before);
    // The queries of the stream requests since the pause; the paused item's own may still come.
    auto queriesSincePause = [&] {
        std::vector<std::string> queries;
        const auto requests = env_->server().requests("/live");
        for (size_t i = streams; i < requests.size(); ++i) queries.push_back(requests[i].query);
        return queries;
    };
    auto asked = [&](const char* query) {
        const auto queries = queriesSincePause();
        return std::find(queries.begin(), queries.end(), query) != queries.end();
    };
    EXPECT_TRUE(pumpUntil([&] { return asked("source=screen"); })) << testing::PrintToString(queriesSincePause());
    EXPECT_FALSE(asked("source=player"));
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

// The pause shrinks the button from 1.1 back to 1.0 as a spring of response 0.3 s and damping
// fraction 0.825 does: fast at first (a third of the way after 50 ms, where an ease-in-out of
// the same length would have moved 6 %), a little past 1.0 (1 % of the way) at about 0.27 s,
// and settled.
TEST_F(NowPlayingTest, ThePlayButtonSpringsBetweenItsSizes) {
    launchToMainScreen();
    ASSERT_TRUE(waitUntilPlaying());
    app_.host->update();
    advance(1);
    auto button = find(app::kPlayPauseButton);
    ASSERT_DOUBLE_EQ(button->transform().a, 1.1);
    auto drawnScale = [&] {
        auto presented = button->layer()->presentationLayer();
        return presented ? presented->affineTransform().a : NAN;
    };

    ASSERT_TRUE(tap(app::kPlayPauseButton));
    ASSERT_FALSE(screen()->audioPlayer()->isPlaying());
    ASSERT_EQ(find(app::kPlayPauseButton), button);
    advance(0.05, 0.05);
    EXPECT_NEAR(drawnScale(), 1.0693, 0.002);
    double smallest = 2;
    for (int step = 0; step < 8; ++step) {
        advance(0.025, 0.025);
        smallest = std::min(smallest, drawnScale());
    }
    EXPECT_LT(smallest, 0.9995) << "past its size";
    EXPECT_GT(smallest, 0.998);
    advance(1);
    EXPECT_DOUBLE_EQ(drawnScale(), 1.0);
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
