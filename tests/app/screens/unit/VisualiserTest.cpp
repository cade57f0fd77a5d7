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

    // Steps the clock by 0.05 s up to `until` seconds after the start and records every new
    // animation of a bar's transform.
    std::vector<Change> changesUntil(const app::PulseBarsView& bars, double until) {
        std::vector<Change> changes;
        std::vector<std::shared_ptr<platform::CAAnimation>> seen(bars.subviews().size());
        for (double t = 0; t < until; t += 0.05) {
            for (size_t i = 0; i < seen.size(); ++i) {
                auto animation = bars.subviews()[i]->layer()->animationForKey("transform");
                if (!animation || animation == seen[i]) continue;
                seen[i] = animation;
                const long beginMs = std::lround((animation->beginTime() - start_) * 1000);
                changes.emplace_back(static_cast<int>(i), beginMs, bars.scaleValues()[i]);
            }
            advance(0.05);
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
