// The internal native ad: its type and public class, what its features and assets allow, the
// unconfirmed-click state and the view that confirms clicks.
#include <gtest/gtest.h>

#include "AdsTestEnvironment.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADNativeAdAssets.h"
#include "platform/core/Clock.h"
#include "platform/foundation/Error.h"
#include "platform/ui/kit/UIView.h"

using platform::Value;

namespace {

Value::Dictionary json(const char* text) { return *Value::fromJSON(text).value().asDictionary(); }

// With no arguments this is an ad of type "6" to which the server allows nothing. The native
// options are always empty, and no assets are set, so a test that needs them calls setAssets
// itself.
std::shared_ptr<GADInternalNativeAd> makeAd(std::optional<std::string> type = "6", const char* configuration = "{}") {
    return std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), std::move(type),
                                                 GADNativeAdFeatures(json(configuration), json("{}")));
}

// Records the click-confirming view notifications: "<name>|<ad or view>|<user info object>".
class ConfirmingViewRecorder {
public:
    // Listens for all three notifications from any sender and writes them into one list, so a test
    // can check the order between different names as well as the contents.
    ConfirmingViewRecorder() {
        // The monitor of confirming views listens under these names.
        const std::pair<const char*, const char*> names[] = {
            {"com.zivire.mt.native-ad.track-click-confirming-view.did", "track-click-confirming-view.did"},
            {"com.zivire.mt.native-ad.untrack-click-confirming-view.did", "untrack-click-confirming-view.did"},
            {"com.zivire.mt.click-confirming-view.associate-native-ad.did", "associate-native-ad.did"}};
        for (const auto& [name, shortName] : names) {
            // Each callback keeps its own copy of the short name, which outlives the loop, and
            // captures this, so the recorder must not be moved or copied away.
            tokens_.push_back(GADNotificationCenter::sharedInstance()->addObserverForName(
                name, nullptr, nullptr, [this, shortName = std::string(shortName)](const GADNotification& n) {
                    std::string entry = shortName;
                    entry += "|" + label(n.object.get());
                    // Adds one "key=label" part for each object in the user info. With an empty
                    // user info the entry ends after the sender, as in
                    // "untrack-click-confirming-view.did|first".
                    for (const auto& [key, object] : n.userInfoObjects) entry += "|" + key + "=" + label(object.get());
                    posts.push_back(entry);
                }));
        }
    }
    // Labels are looked up at the moment of a post, so an object has to be named before the call
    // that posts about it; otherwise its entry shows "?".
    void name(const void* object, std::string label) { labels_[object] = std::move(label); }
    // Open to the tests, which clear it between steps so that each comparison covers one step
    // only.
    std::vector<std::string> posts;

private:
    std::string label(const void* object) const {
        auto it = labels_.find(object);
        return it == labels_.end() ? "?" : it->second;
    }
    // The keys are bare addresses, used for comparison and never followed, and they keep nothing
    // alive. Named objects should outlive their use here, as a new object at the same address
    // would take over the old label.
    std::map<const void*, std::string> labels_;
    std::vector<std::shared_ptr<GADObserverToken>> tokens_;
};

}  // namespace

// Gives a type only for a configuration of type "native" with one of the supported template IDs;
// anything else gives none, and the caller gets no half-read type.
TEST(InternalNativeAd, TypeFromASingleNativeConfiguration) {
    struct Case {
        const char* configuration;
        std::optional<std::string> type;
    };
    // The number 6, the text "3" and the number 3.0 are all accepted, and the result is always
    // text without a fraction. Text is not read as a number, though: "06" does not become "6". "1"
    // is well formed but not a type this accepts, and a right ID does not help when the
    // configuration's type is "banner" or missing.
    const Case cases[] = {
        {R"({"type": "native", "template_id": 6})", "6"},
        {R"({"type": "native", "template_id": "3"})", "3"},
        {R"({"type": "native", "template_id": 3.0})", "3"},
        {R"({"type": "native", "template_id": "1"})", std::nullopt},
        {R"({"type": "native", "template_id": "06"})", std::nullopt},
        {R"({"type": "native"})", std::nullopt},
        {R"({"type": "native", "template_id": [6]})", std::nullopt},
        {R"({"type": "banner", "template_id": 6})", std::nullopt},
        {R"({"template_id": 6})", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configuration);
        EXPECT_EQ(GADInternalNativeAd::adTypeFromSingleNativeAdConfiguration(json(c.configuration)), c.type);
    }
}

// Only "6" and "3" lead to a public class; for "2" and for no type the name is an empty string.
TEST(InternalNativeAd, TheTypeNamesThePublicClass) {
    struct Case {
        std::optional<std::string> type;
        const char* publicClass;
    };
    const Case cases[] = {{"6", "GADNativeAd"}, {"3", "GADCustomNativeAd"}, {"2", ""}, {std::nullopt, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.value_or("none"));
        auto ad = makeAd(c.type);
        EXPECT_EQ(ad->publicAdClass(), c.publicClass);
        // The type is handed back as it was given, even when no public class belongs to it, and
        // the format is the same in each row.
        EXPECT_EQ(ad->adConfigurationAdType(), c.type);
        EXPECT_EQ(ad->adFormat(), 3);
    }
    EXPECT_EQ(makeAd()->className(), "GADInternalNativeAd");
}

// Muting needs something to choose from and somewhere to report to, so either part alone is not
// enough.
TEST(InternalNativeAd, CustomMuteNeedsReasonsAndADefaultURL) {
    auto ad = makeAd();
    EXPECT_FALSE(ad->customMuteThisAdAvailable()) << "no assets";
    auto reasons = *GADMuteThisAdReasonsFromArray(
        *Value::fromJSON(R"([{"reason": "r", "ping_url": "https://mute.test/r"}])").value().asArray());
    const auto url = *platform::URL::fromString("https://mute.test/default");
    ad->setAssets(std::make_shared<GADNativeAdAssets>(GADNativeAdAssetDictionary{{"mute_reasons", reasons}}));
    EXPECT_FALSE(ad->customMuteThisAdAvailable());
    // setAssets replaces the earlier assets and does not merge them. The reasons from the step
    // before are gone, which is why the URL alone still gives false.
    ad->setAssets(std::make_shared<GADNativeAdAssets>(GADNativeAdAssetDictionary{{"mute_url", url}}));
    EXPECT_FALSE(ad->customMuteThisAdAvailable());
    ad->setAssets(
        std::make_shared<GADNativeAdAssets>(GADNativeAdAssetDictionary{{"mute_url", url}, {"mute_reasons", reasons}}));
    EXPECT_TRUE(ad->customMuteThisAdAvailable());
}

// Each feature is on only when the server allows it and the publisher has asked for it.
TEST(InternalNativeAd, PublisherFeaturesNeedTheServersAllowanceAndThePublisher) {
    struct Case {
        const char* configuration;
        bool publisherSide;
        bool onePointFive;
        bool gesture;
    };
    // The first row has only the publisher's side and the second only the server's, so both stay
    // off. In the last two rows the publisher asks for both features but the server allows one,
    // and only that one comes on: the features do not depend on each other.
    const Case cases[] = {
        {R"({})", true, false, false},
        {R"({"custom_one_point_five_click_enabled": true, "allow_custom_click_gesture": true})", false, false, false},
        {R"({"custom_one_point_five_click_enabled": true})", true, true, false},
        {R"({"allow_custom_click_gesture": true})", true, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.configuration);
        auto ad = makeAd("6", c.configuration);
        ad->setCustomOnePointFiveClickImplementedByPublisher(c.publisherSide);
        ad->setCustomClickGestureEnabledByPublisher(c.publisherSide);
        EXPECT_EQ(ad->isCustomOnePointFiveClickEnabled(), c.onePointFive);
        EXPECT_EQ(ad->isCustomClickGestureEnabled(), c.gesture);
    }
}

TEST(InternalNativeAd, AnUnconfirmedClickIsKeptUntilReset) {
    // The interval is measured against the current time, so the clock is fixed at 1.8e9 seconds.
    // With the real clock the exact 2.5 below could not be expected.
    auto clock = std::make_shared<platform::VirtualClock>(1.8e9);
    auto previous = platform::Clock::install(clock);
    auto ad = makeAd();
    EXPECT_FALSE(ad->clickConfirmationRequired());
    // With no click waiting the interval is 0, not the 1.8e9 that subtracting a timestamp of 0
    // from the clock would give.
    EXPECT_EQ(ad->confirmationClickTimeInterval(), 0);

    ad->setClickConfirmationRequired(true);
    // Two and a half seconds before the fixed time, so the interval is 1.8e9 - (1.8e9 - 2.5) =
    // 2.5.
    ad->setUnconfirmedClickTimestamp(1.8e9 - 2.5);
    ad->setUnconfirmedClickIdentifier("click-7");
    EXPECT_TRUE(ad->clickConfirmationRequired());
    EXPECT_EQ(ad->unconfirmedClickIdentifier(), "click-7");
    EXPECT_DOUBLE_EQ(ad->confirmationClickTimeInterval(), 2.5);

    // Clears the flag, the timestamp and the identifier together, and the interval goes back to 0
    // with them.
    ad->resetUnconfirmedClick();
    EXPECT_FALSE(ad->clickConfirmationRequired());
    EXPECT_EQ(ad->unconfirmedClickTimestamp(), 0);
    EXPECT_EQ(ad->unconfirmedClickIdentifier(), std::nullopt);
    EXPECT_EQ(ad->confirmationClickTimeInterval(), 0);
    // The installed clock is shared by the process. The checks above are all EXPECTs, which carry
    // on after a failure, so this line is reached and later tests get their clock back.
    platform::Clock::install(previous);
}

// A view confirms clicks for one ad at a time, and an ad has one such view. The steps walk through
// a repeat, a takeover by another ad, a change of view and a removal with nothing to remove.
TEST(InternalNativeAd, OneViewConfirmsClicksForTheLastAdThatRegisteredIt) {
    ConfirmingViewRecorder recorder;
    auto first = makeAd();
    auto second = makeAd();
    auto view = std::make_shared<platform::UIView>();
    auto other = std::make_shared<platform::UIView>();
    // Named before the first registration, since the recorder resolves labels as the posts arrive.
    recorder.name(first.get(), "first");
    recorder.name(second.get(), "second");
    recorder.name(view.get(), "view");
    recorder.name(other.get(), "other");

    first->registerClickConfirmingView(view);
    first->registerClickConfirmingView(view);
    EXPECT_EQ(recorder.posts, (std::vector<std::string>{"track-click-confirming-view.did|first|click_confirming_view=view",
                                                         "associate-native-ad.did|view|native_ad=first"}))
        << "the second registration of the same view posts nothing";
    recorder.posts.clear();

    // The view moves from one ad to another. The new ad is tracked and associated first, and only
    // then does the old ad give the view up; the comparison is exact, so this order is part of
    // what is checked.
    second->registerClickConfirmingView(view);
    EXPECT_EQ(recorder.posts, (std::vector<std::string>{"track-click-confirming-view.did|second|click_confirming_view=view",
                                                         "associate-native-ad.did|view|native_ad=second",
                                                         "untrack-click-confirming-view.did|first|click_confirming_view=view"}));
    EXPECT_EQ(first->clickConfirmingView(), nullptr);
    EXPECT_EQ(second->clickConfirmingView(), view);
    recorder.posts.clear();

    // Here the same ad changes its view, and the order is the reverse of the takeover: the old
    // view is untracked before the new one is tracked and associated.
    second->registerClickConfirmingView(other);
    EXPECT_EQ(recorder.posts, (std::vector<std::string>{"untrack-click-confirming-view.did|second|click_confirming_view=view",
                                                         "track-click-confirming-view.did|second|click_confirming_view=other",
                                                         "associate-native-ad.did|other|native_ad=second"}));
    recorder.posts.clear();

    // The first ad lost its view in the takeover, so there is nothing left to let go, yet the
    // untrack notification is still posted. Listeners must cope with one that names no view.
    first->unregisterClickConfirmingView();
    EXPECT_EQ(recorder.posts, (std::vector<std::string>{"untrack-click-confirming-view.did|first"}))
        << "no view kept: an empty user info";
}
