// The confirmation of an unconfirmed click as the page receives it: a tap on the confirming view
// sends the pending click's identifier and the milliseconds since it, once. And the page's other
// replies as the ad's notifications.
#include <gtest/gtest.h>

#include "ads/core/events/GADNotificationCenter.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/monitor/GADNativeAdClickAndImpressionMonitor.h"
#include "ads/native/script/GADNativeAdContext.h"
#include "platform/core/Clock.h"
#include "platform/core/RunLoop.h"
#include "platform/ui/kit/UIView.h"

using platform::Value;

namespace {

// Keeps the messages sent to the page instead of sending them.
class RecordingContext : public GADNativeAdContext {
public:
    // Built on the root event context, with no value for the second argument. Tests see the page
    // side only through the messages kept here.
    RecordingContext() : GADNativeAdContext(GADEventContext::rootContext(), std::nullopt) {}
    // A call without parameters is kept with an empty dictionary, so it still counts in
    // messages.size() and the tests need not handle a missing value.
    void asyncEvaluateFunction(const std::string& name, const std::optional<Value::Dictionary>& parameters) override {
        messages.push_back({name, parameters.value_or(Value::Dictionary{})});
    }
    std::vector<std::pair<std::string, Value::Dictionary>> messages;
};

// Runs the main loop until pump() reports nothing more to do. The limit of 100 passes keeps work
// that queues itself again from hanging the test.
void pump() {
    for (int i = 0; i < 100 && platform::RunLoop::main().pump(); ++i) {
    }
}

// Drives the monitor through notifications alone: the context posts what the page reports, the ad
// posts what the user does. Each post is followed by pump(), because the reactions may still be
// queued when the post returns.
class ClickConfirmation : public ::testing::Test {
protected:
    void SetUp() override { platform::RunLoop::main(); }

    // The page reports an unconfirmed click with these parameters; the confirming view is registered.
    void pendingClick(Value::Dictionary parameters) {
        // The sender is the context, not the ad, and the page's values sit one level down under
        // "parameters".
        GADPostNotification(kGADUnconfirmedClickAction, context, Value::Dictionary{{"parameters", Value(std::move(parameters))}});
        pump();
        // A failed ASSERT leaves only this helper, so the test body would carry on. The check
        // comes before the registration because the confirming view belongs to a click that is
        // already pending.
        ASSERT_TRUE(ad->clickConfirmationRequired());
        ad->registerClickConfirmingView(confirmingView);
        pump();
    }
    // The asset name is text and travels in the user info, while the tapped view is an object and
    // goes in the separate object map. The view is what tells a confirming tap from another one.
    void tap(const std::shared_ptr<platform::UIView>& view) {
        GADPostNotification(kGADNativeAdUnapprovedClickDid, ad, Value::Dictionary{{"tapped_asset_name", Value("3099")}},
                            GADUserInfoObjects{{"tapped_asset_view", view}});
        pump();
    }

    // Members are built in this order and destroyed in reverse. The virtual clock comes first so
    // that it is in place before the ad and monitor exist and until they are gone.
    platform::VirtualClock::Scope clock;
    std::shared_ptr<GADInternalNativeAd> ad =
        std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), std::string("6"), GADNativeAdFeatures());
    std::shared_ptr<RecordingContext> context = std::make_shared<RecordingContext>();
    // Needs ad and context, so it must stay declared below them. No test calls it directly;
    // holding it here keeps it alive to react to the notifications.
    std::shared_ptr<GADNativeAdClickAndImpressionMonitor> monitor =
        GADNativeAdClickAndImpressionMonitor::make(ad, context, Value::Dictionary{});
    std::shared_ptr<platform::UIView> confirmingView = std::make_shared<platform::UIView>();
};

TEST_F(ClickConfirmation, ATapOnTheConfirmingView1500MillisecondsLaterConfirmsOnce) {
    // now() is in seconds and the page's timestamp in milliseconds. The cast below drops any
    // fraction of a millisecond before the number is turned into text.
    const double nowMs = platform::Clock::current().now() * 1000;
    pendingClick({{"timestamp", Value(std::to_string(static_cast<int64_t>(nowMs)))},
                  {"asset_id", Value("3002")},
                  {"id", Value("u-1")}});
    // Moves virtual time only, so the test does not wait and the interval is the same on every
    // run.
    clock->advance(1.5);
    tap(confirmingView);
    ASSERT_EQ(context->messages.size(), 1u);
    EXPECT_EQ(context->messages[0].first, "sendMessageToNativeJs");
    const Value::Dictionary& message = context->messages[0].second;
    EXPECT_EQ(message.at("messageType"), Value("onePointFiveClick"));
    EXPECT_EQ(message.at("id"), Value("u-1"));
    // The comparison is exact: 1.5 seconds after the timestamp has to come out as 1500
    // milliseconds, not as 1.5.
    EXPECT_EQ(message.at("time_interval").doubleValue(), 1500.0);
    EXPECT_FALSE(ad->clickConfirmationRequired());
    EXPECT_EQ(ad->clickConfirmingView(), nullptr);

    // Nothing is pending any more.
    GADPostNotification(kGADConfirmationClickDid, ad, Value::Dictionary{{"time_interval", Value(2.0)}});
    // Without this pump a message still in the queue would go unseen, and the count of 1 would
    // prove nothing.
    pump();
    EXPECT_EQ(context->messages.size(), 1u);
}

TEST_F(ClickConfirmation, APendingClickWithoutTimestampIsConfirmedWithoutTimeInterval) {
    pendingClick({{"id", Value("u-2")}});
    clock->advance(1.5);
    tap(confirmingView);
    ASSERT_EQ(context->messages.size(), 1u);
    // Comparing the whole dictionary also shows that "time_interval" is left out, not sent as 0.
    EXPECT_EQ(context->messages[0].second,
              (Value::Dictionary{{"id", Value("u-2")}, {"messageType", Value("onePointFiveClick")}}));
}

// The page's other replies, as the monitor passes them on.
class ScriptReplies : public ClickConfirmation {};

TEST_F(ScriptReplies, FlowControlGoesOnForTheAdWithTheActionsParameters) {
    std::vector<Value::Dictionary> posted;
    // The observer listens for the ad as sender, whereas the action below is posted by the
    // context, so it hears only what was passed on. The lambda holds posted by reference, which is
    // why posted is declared before the token.
    auto token = GADNotificationCenter::sharedInstance()->addObserverForName(
        "com.zivire.native-ad.impression.flow-control.did", ad, nullptr,
        [&posted](const GADNotification& n) { posted.push_back(n.userInfo); });
    const Value parameters(Value::Dictionary{{"impression_delay_ms", Value(500)}});
    GADPostNotification("com.zivire.ad.action.received.nativeImpressionFlowControl", context,
                        Value::Dictionary{{"parameters", parameters}});
    pump();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].at("parameters"), parameters);
}

}  // namespace
