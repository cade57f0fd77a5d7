// The devserver's video creative in a real medium rectangle in a window: the SDK's player plays
// the green video the creative names, the window shows it through the page's clear background,
// and the creative hears the player's events; its mute, volume, seek and pause reach the player.
// The video lasts twenty seconds: it plays in real time, and a loaded machine must still catch
// it playing before its end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "BannerLoadDelegate.h"
#include "MRAIDWindowTest.h"
#include "ads/formats/banner/GADBannerAd.h"
#include "ads/formats/banner/GADInternalBannerView.h"
#include "ads/video/player/GADVideoPlayer.h"
#include "ads/video/player/GADVideoPlayerView.h"
#include "platform/ui/window/WindowCanvas.h"
#include "platform/video/AVPlayer.h"
#include "platform/video/CMTime.h"

using platform::Value;
using namespace pageroad;

namespace {

bool isGreen(platform::CGPixel p) { return p.green > 100 && p.red < 60 && p.blue < 60; }

class VideoCreativeWindow : public mraide2e::MRAIDWindowTest {
protected:
    void TearDown() override {
        if (banner_) banner_->removeFromSuperview();
        banner_.reset();
        creative_.reset();
        MRAIDWindowTest::TearDown();
    }

    void loadBanner(platform::CGRect frame) {
        control("POST", "/adserver/control/answer", R"({"ad_unit": "video-e2e", "answer": "video_banner"})");
        banner_ = GADBannerView::make(GADAdSizeMediumRectangle);
        banner_->setAdUnitID("video-e2e");
        banner_->setRootViewController(window_->rootViewController());
        banner_->setDelegate(delegate_);
        banner_->setFrame(frame);
        window_->rootViewController()->view()->addSubview(banner_);
        banner_->loadRequest(nullptr);
        ASSERT_TRUE(waitFor([&] { return delegate_->received + delegate_->failed > 0; }));
        ASSERT_EQ(delegate_->received, 1);
        const auto& ad = banner_->bannerView()->bannerAd();
        creative_ = ad ? adstest::webAdViewIn(ad->adView()) : nullptr;
        ASSERT_TRUE(creative_);
    }

    // The onVideoEvent payloads the creative received so far, in order.
    std::vector<Value> videoEvents() const {
        const Value text = inCreative(creative_, "JSON.stringify(window.videoEvents || [])");
        auto parsed = Value::fromJSON(text.stringValue());
        return parsed && parsed->isArray() ? *parsed->asArray() : std::vector<Value>{};
    }
    static std::string nameOf(const Value& event) {
        const Value* name = event.find("event");
        return name ? name->stringValue() : "";
    }
    // The names of the events, time updates left out.
    static std::vector<std::string> namesBesideTimeUpdates(const std::vector<Value>& events) {
        std::vector<std::string> names;
        for (const auto& event : events)
            if (nameOf(event) != "timeupdate") names.push_back(nameOf(event));
        return names;
    }
    static std::vector<double> updateTimes(const std::vector<Value>& events) {
        std::vector<double> times;
        for (const auto& event : events) {
            const Value* time = event.find("time");
            if (nameOf(event) == "timeupdate" && time) times.push_back(std::stod(time->stringValue()));
        }
        return times;
    }
    // Pumps until the creative's events satisfy `done`; the last reading. The player's time
    // observers tick on the virtual clock while its video plays in real time: the clock moves a
    // tick only once the playing video has moved as far, so the ticks never run ahead of the
    // video and use up the clock's budget, 30 s in all at most, far below the banner's refresh.
    template <typename Done>
    std::vector<Value> eventsUntil(Done done) {
        std::vector<Value> events;
        waitFor([&] {
            const auto playing = player() ? player()->underlyingPlayer() : nullptr;
            const double at = playing ? platform::video::CMTimeGetSeconds(playing->currentTime()) : 0;
            if (playing && playing->rate() > 0 && std::abs(at - videoTimeAtTick_) >= 0.05 && advanced_ < 30) {
                clock_->advance(0.05);
                advanced_ += 0.05;
                videoTimeAtTick_ = at;
            }
            events = videoEvents();
            return done(events);
        });
        return events;
    }
    void ask(const std::string& call) { inCreative(creative_, "videoCreative." + call + "; true"); }

    std::shared_ptr<GADVideoPlayer> player() const {
        for (const auto& view : creative_->subviews())
            if (auto playerView = std::dynamic_pointer_cast<GADVideoPlayerView>(view)) return playerView->player();
        return nullptr;
    }

    std::shared_ptr<mraide2e::BannerLoadDelegate> delegate_ = std::make_shared<mraide2e::BannerLoadDelegate>();
    std::shared_ptr<GADBannerView> banner_;
    std::shared_ptr<GADWebAdView> creative_;
    double advanced_ = 0;
    double videoTimeAtTick_ = 0;
};

TEST_F(VideoCreativeWindow, PlaysBehindThePageAndTellsTheCreative) {
    loadBanner({{45, 100}, {300, 250}});

    // The creative plays once the player can play through; time runs.
    auto events = eventsUntil([](const std::vector<Value>& read) {
        const auto times = updateTimes(read);
        return times.size() >= 2 && times.back() > 0.3;
    });
    ASSERT_EQ(namesBesideTimeUpdates(events), (std::vector<std::string>{"canplaythrough", "play"}));
    const Value& ready = events.front();
    // In points: 160 x 120 pixels at 3 pixels a point.
    EXPECT_NEAR(ready.find("videoWidth")->doubleValue(), 53.333, 0.001);
    EXPECT_EQ(ready.find("videoHeight")->doubleValue(), 40);
    EXPECT_EQ(ready.find("screenDensity")->doubleValue(), 3);
    // The sound's last frame runs a little past the picture's twenty seconds.
    EXPECT_NEAR(std::stod(ready.find("duration")->stringValue()), 20.04, 0.01);
    for (const auto& event : events) EXPECT_EQ(event.find("playerId")->doubleValue(), 7) << event.toJSON();
    const auto times = updateTimes(events);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));

    // The player view fills the creative behind its clear page: 160 x 120 fitted in 300 x 250
    // is 300 x 225, from window point 112.5 down.
    ASSERT_TRUE(player());
    platform::WindowCanvas canvas;
    ASSERT_TRUE(waitFor([&] {
        return canvas.paint(*window_, 1) && isGreen(canvas.snapshot()->pixel(195, 225));
    }));
    const auto picture = canvas.snapshot();
    for (auto [x, y] : std::vector<std::pair<size_t, size_t>>{{50, 115}, {340, 115}, {50, 334}, {340, 334}, {195, 225}})
        EXPECT_TRUE(isGreen(picture->pixel(x, y))) << x << ", " << y;
    for (auto [x, y] : std::vector<std::pair<size_t, size_t>>{{40, 225}, {350, 225}, {195, 90}, {195, 360}})
        EXPECT_FALSE(isGreen(picture->pixel(x, y))) << x << ", " << y;

    // A pause is told back; mute, volume and a seek reach the player.
    ask("pause()");
    events = eventsUntil([](const std::vector<Value>& read) { return namesBesideTimeUpdates(read).size() >= 3; });
    EXPECT_EQ(namesBesideTimeUpdates(events), (std::vector<std::string>{"canplaythrough", "play", "pause"}));
    const auto& underlying = player()->underlyingPlayer();
    EXPECT_EQ(underlying->rate(), 0);
    ask("mute(true)");
    ask("volume(0.25)");
    ask("seek(19.5)");
    const auto seconds = [&] { return platform::video::CMTimeGetSeconds(underlying->currentTime()); };
    // They go through the shared audio session's queue first.
    waitFor([&] { return std::abs(seconds() - 19.5) < 0.05 && underlying->isMuted() && underlying->volume() == 0.25f; });
    EXPECT_NEAR(seconds(), 19.5, 0.05);
    EXPECT_TRUE(underlying->isMuted());
    EXPECT_FLOAT_EQ(underlying->volume(), 0.25f);

    // Played again from 19.5 s, it runs to the end: told as ended, then paused.
    ask("play()");
    events = eventsUntil([](const std::vector<Value>& read) {
        const auto names = namesBesideTimeUpdates(read);
        return names.size() >= 6 || std::find(names.begin(), names.end(), "error") != names.end();
    });
    EXPECT_EQ(namesBesideTimeUpdates(events),
              (std::vector<std::string>{"canplaythrough", "play", "pause", "play", "ended", "pause"}));
    // The run went past the seek: the player stands at its end, and the creative's times never
    // went back before the seek (a loaded machine may end the run before another time update).
    EXPECT_GT(seconds(), 19.5);
    EXPECT_GE(updateTimes(events).back(), 19.5);
}

}  // namespace
