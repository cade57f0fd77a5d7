// The registry pairing native ads with ad views: its notices, replacements, removals and the
// deferral of registrations to the next run-loop turn.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ads/core/events/GADNativeAdTrackViewNotification.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/tracking/GADAssetViewsObject.h"
#include "ads/native/tracking/GADNativeAdViewOverlayProtocol.h"
#include "ads/native/tracking/GADNativeAdViewTracker.h"
#include "ads/render/overlay/GADOverlayView.h"

namespace {

using namespace platform;

// An ad view that shows overlays and remembers what it was given.
struct OverlayAdView : UIView, GADNativeAdViewOverlayProtocol {
    using UIView::UIView;
    // Logs only whether an overlay came, not the overlay itself. The ads in these tests have none,
    // so every entry reads "none" and the number of entries counts the calls.
    void setOverlayView(const std::shared_ptr<GADOverlayView>& overlay) override {
        overlays.push_back(overlay ? "overlay" : "none");
    }
    std::vector<std::string> overlays;
};

// A notification boiled down to text. It holds no pointer to the ad or the view, so keeping
// notices cannot prolong the life of either, which the test about the freed view depends on.
struct Notice {
    std::string name;
    std::string ad;
    std::string view;  // "" when the notice names none
    std::vector<std::string> clickable, nonclickable;
};

// Watches the process-wide registry through its notifications. makeAd and makeView give objects
// short labels, record turns a notification into those labels, and the tests compare summary()
// with the expected lines. Tests that leave setDeferred alone run with the default, where a
// registration waits for the run loop.
class NativeAdViewTrackerTest : public adstest::AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        // Both names feed one list, so an untrack and the track after it keep their order. No
        // sender is given, hence notices about any ad are recorded.
        for (const char* name : {kGADNativeAdTrackViewNotification, kGADNativeAdUntrackViewNotification}) {
            tokens_.push_back(GADNotificationCenter::sharedInstance()->addObserverForName(
                name, nullptr, nullptr, [this](const GADNotification& n) { record(n); }));
        }
    }
    void TearDown() override {
        tokens_.clear();
        // The settings are shared by the whole process; a test that switched deferral off would
        // otherwise change the later ones that rely on the default.
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }

    std::shared_ptr<GADInternalNativeAd> makeAd(const std::string& label) {
        auto ad = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), "6", GADNativeAdFeatures());
        labels_.push_back({ad.get(), label});
        return ad;
    }
    std::shared_ptr<OverlayAdView> makeView(const std::string& label) {
        auto view = std::make_shared<OverlayAdView>(CGRectMake(0, 0, 300, 250));
        labels_.push_back({view.get(), label});
        return view;
    }
    // Compares addresses without dereferencing them, so an entry may belong to an object that has
    // since been freed. An unlabelled or null pointer gives "?".
    std::string labelOf(const void* p) const {
        for (const auto& [pointer, label] : labels_)
            if (pointer == p) return label;
        return "?";
    }
    void record(const GADNotification& n) {
        Notice notice{n.name == kGADNativeAdTrackViewNotification ? "track" : "untrack", labelOf(n.object.get()), "", {}, {}};
        if (auto view = n.userInfoObject<UIView>("view")) notice.view = labelOf(view.get());
        if (auto views = n.userInfoObject<GADAssetViewsObject>(kGADNativeAdClickableAssetViewsKey)) {
            for (const auto& [name, v] : views->views()) notice.clickable.push_back(name);
        }
        if (auto views = n.userInfoObject<GADAssetViewsObject>(kGADNativeAdNonclickableAssetViewsKey)) {
            for (const auto& [name, v] : views->views()) notice.nonclickable.push_back(name);
        }
        notices_.push_back(notice);
    }
    // The view comes last, so a notice that names none ends in a space: "untrack X ".
    std::vector<std::string> summary() const {
        std::vector<std::string> out;
        for (const auto& n : notices_) out.push_back(n.name + " " + n.ad + " " + n.view);
        return out;
    }
    // With false, registerAdView pairs and posts before it returns, so a test can check the result
    // on the next line without pumping.
    static void setDeferred(bool deferred) {
        GADSettings::sharedInstance()->addEntriesFromDictionary({{"track_view_next_runloop", Value(deferred)}});
    }

    GADNativeAdViewTracker& registry() { return *GADNativeAdViewTracker::sharedInstance(); }
    std::vector<Notice> notices_;
    std::vector<std::pair<const void*, std::string>> labels_;
    std::vector<std::shared_ptr<GADObserverToken>> tokens_;
};

TEST_F(NativeAdViewTrackerTest, PairingsAndReplacementsAnnounceThemselvesInOrder) {
    setDeferred(false);
    auto adX = makeAd("X");
    auto adY = makeAd("Y");
    auto viewA = makeView("A");
    auto viewB = makeView("B");
    auto tracker = std::make_shared<GADNativeAssetViewTracker>();

    struct Step {
        const char* what;
        std::shared_ptr<OverlayAdView> view;
        std::shared_ptr<GADInternalNativeAd> ad;
        std::vector<std::string> notices;
    };
    // The steps build on each other: each starts from the pairing the step before left behind, so
    // their order matters. Repeating a pairing posts nothing, while a move or a replacement posts
    // the untrack for the old pairing before the track for the new one.
    const std::vector<Step> steps{
        {"X into A", viewA, adX, {"track X A"}},
        {"X into A again", viewA, adX, {}},
        {"X moves to B", viewB, adX, {"untrack X A", "track X B"}},
        {"Y into B, which shows X", viewB, adY, {"untrack X B", "track Y B"}},
    };
    for (const auto& step : steps) {
        notices_.clear();
        registry().registerAdView(step.view, tracker, step.ad);
        EXPECT_EQ(summary(), step.notices) << step.what;
    }
    EXPECT_EQ(registry().adViewForNativeAd(adY), viewB);
    EXPECT_EQ(registry().adViewForNativeAd(adX), nullptr);
    EXPECT_EQ(adY->assetViewTracker(), tracker);
    EXPECT_EQ(adX->assetViewTracker(), nullptr);
    // A got its overlay once and gave it up; B gave X's up before taking Y's.
    EXPECT_EQ(viewA->overlays, (std::vector<std::string>{"none", "none"}));
    EXPECT_EQ(viewB->overlays, (std::vector<std::string>{"none", "none", "none"}));

    notices_.clear();
    // The second removal finds no pairing but still posts an untrack, this time without a view.
    registry().removeAdViewForNativeAd(adY);
    registry().removeAdViewForNativeAd(adY);
    EXPECT_EQ(summary(), (std::vector<std::string>{"untrack Y B", "untrack Y "}));
    EXPECT_EQ(registry().adViewForNativeAd(adY), nullptr);
    EXPECT_EQ(adY->assetViewTracker(), nullptr);
}

TEST_F(NativeAdViewTrackerTest, TheTrackNoticeCarriesTheAssetViewsOrTwoEmptyDictionaries) {
    setDeferred(false);
    auto ad = makeAd("X");
    auto view = makeView("A");
    auto tracker = std::make_shared<GADNativeAssetViewTracker>();
    registry().registerAdView(view, tracker, ad);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_TRUE(notices_[0].clickable.empty());
    EXPECT_TRUE(notices_[0].nonclickable.empty());

    // Registering the same pairing again would post nothing, so it is undone first; the untrack
    // this posts is cleared below.
    registry().removeAdViewForNativeAd(ad);
    auto headline = UIView::make();
    auto icon = UIView::make();
    // Filled before the registration, because the track notice takes its names from the tracker at
    // that moment.
    tracker->registerClickableAssetViews({{"3001", headline}}, {{"3003", icon}});
    notices_.clear();
    registry().registerAdView(view, tracker, ad);
    ASSERT_EQ(notices_.size(), 1u);
    EXPECT_EQ(notices_[0].clickable, (std::vector<std::string>{"3001"}));
    EXPECT_EQ(notices_[0].nonclickable, (std::vector<std::string>{"3003"}));
    registry().removeAdViewForNativeAd(ad);
}

TEST_F(NativeAdViewTrackerTest, RegistrationWaitsForTheNextTurnOfTheRunLoop) {
    auto ad = makeAd("X");
    auto view = makeView("A");
    registry().registerAdView(view, std::make_shared<GADNativeAssetViewTracker>(), ad);
    EXPECT_TRUE(notices_.empty());
    EXPECT_EQ(registry().adViewForNativeAd(ad), nullptr);
    ASSERT_TRUE(adstest::waitUntil([&] { return !notices_.empty(); }));
    EXPECT_EQ(summary(), (std::vector<std::string>{"track X A"}));
    EXPECT_EQ(registry().adViewForNativeAd(ad), view);
    registry().removeAdViewForNativeAd(ad);
}

TEST_F(NativeAdViewTrackerTest, ARemovalBeforeADeferredRegistrationHasRunCancelsIt) {
    auto ad = makeAd("X");
    auto other = makeAd("Y");
    auto view = makeView("A");
    auto otherView = makeView("B");
    registry().registerAdView(view, std::make_shared<GADNativeAssetViewTracker>(), ad);
    registry().registerAdView(otherView, std::make_shared<GADNativeAssetViewTracker>(), other);
    registry().removeAdViewForNativeAd(ad);
    // Y's registration, queued after X's, has run once this holds.
    ASSERT_TRUE(adstest::waitUntil([&] { return registry().adViewForNativeAd(other) != nullptr; }));
    pump();
    // The removal posts its untrack at once although X was never paired, which is why it names no
    // view and comes before Y's track.
    EXPECT_EQ(summary(), (std::vector<std::string>{"untrack X ", "track Y B"}));
    EXPECT_EQ(registry().adViewForNativeAd(ad), nullptr);
    EXPECT_EQ(ad->assetViewTracker(), nullptr);
    registry().removeAdViewForNativeAd(other);
}

TEST_F(NativeAdViewTrackerTest, AViewThatGivesTheAdUpCancelsOnlyItsOwnWaitingRegistration) {
    enum class Before { Nothing, ShownInA, MovedToB };
    enum class GivesUp { ViewA, ViewAFreed };
    struct Case {
        const char* what;
        Before before;
        bool registersIntoB;  // in the same turn as the giving up, before it
        GivesUp givesUp;
        std::vector<std::string> notices;  // from the giving up on
        bool trackedInB;
    };
    // In the first two cases B's registration is still queued when A lets go. The untrack comes
    // from A's giving up, so B's later turn finds the ad unpaired and adds just its track. In the
    // third and fourth the ad already belongs to B, so A's call changes nothing. In the last, A's
    // own registration is cancelled: an untrack without a view, and no track after it.
    const Case cases[] = {
        {"B takes the ad, then A gives it up", Before::ShownInA, true, GivesUp::ViewA,
         {"untrack X A", "track X B"}, true},
        {"B takes the ad, then A is freed", Before::ShownInA, true, GivesUp::ViewAFreed,
         {"untrack X ", "track X B"}, true},
        {"A gives up an ad that has moved on to B", Before::MovedToB, false, GivesUp::ViewA, {}, true},
        {"A is freed after the ad moved on to B", Before::MovedToB, false, GivesUp::ViewAFreed, {}, true},
        {"A gives up an ad whose registration into A still waits", Before::Nothing, false, GivesUp::ViewA,
         {"untrack X "}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto ad = makeAd("X");
        auto viewA = makeView("A");
        auto viewB = makeView("B");
        registry().registerAdView(viewA, std::make_shared<GADNativeAssetViewTracker>(), ad);
        // Without this pump the registration into A stays queued, which is the state the last case
        // wants.
        if (c.before != Before::Nothing) pump();
        if (c.before == Before::MovedToB) {
            registry().registerAdView(viewB, std::make_shared<GADNativeAssetViewTracker>(), ad);
            pump();
        }
        notices_.clear();
        if (c.registersIntoB) registry().registerAdView(viewB, std::make_shared<GADNativeAssetViewTracker>(), ad);
        if (c.givesUp == GivesUp::ViewA) {
            registry().removeAdView(viewA, ad);
        } else {
            // The pairing does not own the view, so this frees it. Whoever reports the loss has no
            // view left to pass, hence the null argument.
            viewA.reset();
            registry().removeAdView(nullptr, ad);
        }
        // Gives a registration that should have been cancelled the chance to run and be noticed,
        // and lets B's go through.
        pump();
        EXPECT_EQ(summary(), c.notices);
        EXPECT_EQ(registry().adViewForNativeAd(ad), c.trackedInB ? viewB : nullptr);
        // The registry outlives the loop body, so a pairing with B is undone before the next case.
        registry().removeAdViewForNativeAd(ad);
    }
}

TEST_F(NativeAdViewTrackerTest, ThePairingKeepsNobodyAliveAndVanishesWithoutANotice) {
    // With immediate registration no queued call can still hold the view when the test lets go of
    // it.
    setDeferred(false);
    auto ad = makeAd("X");
    auto view = makeView("A");
    std::weak_ptr<OverlayAdView> weakView = view;
    registry().registerAdView(view, std::make_shared<GADNativeAssetViewTracker>(), ad);
    notices_.clear();
    view.reset();
    EXPECT_TRUE(weakView.expired());
    EXPECT_EQ(registry().adViewForNativeAd(ad), nullptr);
    EXPECT_TRUE(notices_.empty());
}

}  // namespace
