// The bar visualiser's pulse on the virtual clock: when each bar dips, when it comes back, and
// that the wave repeats every half second while the radio plays.
#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "app/screens/CustomLineScalePulseOut.h"
#include "platform/ui/animation/CAAnimation.h"
#include "tests/platform/ui/UITestSupport.h"

namespace {

using platform::testing::UITest;

// One change of a bar: which bar, when its animation begins (seconds after the pulse started,
// in milliseconds) and the scale it animates to.
using Change = std::tuple<int, long, double>;

class VisualiserTest : public UITest {
protected:
    std::shared_ptr<app::PulseBarsView> showBars(int count) {
        app::CustomLineScalePulseOut visualiser;
        visualiser.barCount = count;
        visualiser.barWidth = 8;
        visualiser.barHeight = 50;
        visualiser.isPlaying = platform::declarative::Binding<bool>([this] { return playing_; }, [this](bool v) { playing_ = v; });
        start_ = platform::CACurrentMediaTime();
        return std::static_pointer_cast<app::PulseBarsView>(visualiser.makeUIView(coordinator_));
    }

    // Steps the clock by `step` seconds up to `until` seconds from now and records every new
    // animation of a bar's transform.
    std::vector<Change> changesUntil(const app::PulseBarsView& bars, double until, double step = 0.05) {
        std::vector<Change> changes;
        std::vector<std::shared_ptr<platform::CAAnimation>> seen(bars.subviews().size());
        for (double t = 0; t < until; t += step) {
            for (size_t i = 0; i < seen.size(); ++i) {
                auto animation = bars.subviews()[i]->layer()->animationForKey("transform");
                if (!animation || animation == seen[i]) continue;
                seen[i] = animation;
                const long beginMs = std::lround((animation->beginTime() - start_) * 1000);
                changes.emplace_back(static_cast<int>(i), beginMs, bars.scaleValues()[i]);
            }
            advance(step);
        }
        return changes;
    }

    bool playing_ = true;
    double start_ = 0;
    std::shared_ptr<void> coordinator_;
};

TEST_F(VisualiserTest, EachBarDipsAndComesBackAQuarterSecondLaterInEveryRound) {
    auto bars = showBars(3);
    std::vector<Change> changes;
    for (const Change& change : changesUntil(*bars, 1.1)) {
        if (std::get<1>(change) < 1000) changes.push_back(change);
    }
    std::sort(changes.begin(), changes.end(), [](const Change& a, const Change& b) {
        return std::tie(std::get<1>(a), std::get<0>(a)) < std::tie(std::get<1>(b), std::get<0>(b));
    });
    const std::vector<Change> expected = {
        {0, 0, 0.4},   {1, 100, 0.4}, {2, 200, 0.4}, {0, 250, 1.0}, {1, 350, 1.0}, {2, 450, 1.0},
        {0, 500, 0.4}, {1, 600, 0.4}, {2, 700, 0.4}, {0, 750, 1.0}, {1, 850, 1.0}, {2, 950, 1.0},
    };
    EXPECT_EQ(changes, expected);
    // Each change takes half a second.
    const auto last = bars->subviews()[0]->layer()->animationForKey("transform");
    ASSERT_TRUE(last);
    EXPECT_DOUBLE_EQ(last->duration(), 0.5);
    ASSERT_TRUE(last->timingFunction());
    EXPECT_EQ(*last->timingFunction(),
              *platform::CAMediaTimingFunction::functionWithName(platform::kCAMediaTimingFunctionEaseInEaseOut));
}

// A row of 8-point bars 0.6 of a bar apart, centred, each with ends rounded by half its width.
TEST_F(VisualiserTest, BarsStandInACentredRowWithRoundedEnds) {
    auto bars = showBars(3);
    bars->setFrame(platform::CGRectMake(0, 0, 3 * 8 * 1.6, 50));
    bars->layoutSubviews();
    const double centres[] = {6.4, 19.2, 32.0};
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const auto& bar = bars->subviews()[i];
        EXPECT_NEAR(bar->center().x, centres[i], 1e-9);
        EXPECT_DOUBLE_EQ(bar->center().y, 25);
        EXPECT_EQ(bar->bounds().size, (platform::CGSize{8, 50}));
        EXPECT_DOUBLE_EQ(bar->layer()->cornerRadius(), 4);
    }
}

// Off and on again within a round: the first start's rounds go on beside the second's, so the
// first bar dips half a second after the first start as well as after the second.
TEST_F(VisualiserTest, OffAndOnWithinARoundLeavesBothRoundsRunning) {
    auto bars = showBars(1);
    auto setPlaying = [&](bool playing) {
        playing_ = playing;
        app::CustomLineScalePulseOut visualiser;
        visualiser.isPlaying = platform::declarative::Binding<bool>([this] { return playing_; }, [this](bool v) { playing_ = v; });
        visualiser.updateUIView(*bars, coordinator_);
    };
    advance(0.1);
    setPlaying(false);
    advance(0.1);
    setPlaying(true);
    std::vector<long> dips;
    // Fine steps: the second start's first dip is undone by the first start's recovery 50 ms later.
    for (const Change& change : changesUntil(*bars, 0.95, 0.01))
        if (std::get<2>(change) == 0.4) dips.push_back(std::get<1>(change));
    EXPECT_EQ(dips, (std::vector<long>{200, 500, 1000}));
}

TEST_F(VisualiserTest, PausedTheBarsRestAtFullHeight) {
    auto bars = showBars(3);
    advance(0.32);
    EXPECT_EQ(bars->scaleValues(), (std::vector<double>{1.0, 0.4, 0.4}));
    playing_ = false;
    app::CustomLineScalePulseOut visualiser;
    visualiser.isPlaying = platform::declarative::Binding<bool>::constant(false);
    visualiser.updateUIView(*bars, coordinator_);
    EXPECT_EQ(bars->scaleValues(), (std::vector<double>{1.0, 1.0, 1.0}));
    for (int step = 0; step < 20; ++step) {
        advance(0.05);
        ASSERT_EQ(bars->scaleValues(), (std::vector<double>{1.0, 1.0, 1.0})) << "step " << step;
    }
}

}  // namespace
