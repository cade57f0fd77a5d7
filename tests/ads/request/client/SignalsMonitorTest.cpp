// The signals monitor answering a creative's view and click signal requests.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ads/core/events/GADNotificationCenter.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "ads/request/monitor/GADSignalsMonitor.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Object.h"
#include "platform/ui/kit/UIView.h"

using platform::Value;

namespace {

struct Call {
    std::string function;
    Value::Dictionary parameters;
};

// Stands in for the creative's script side and logs the function calls it receives; plain scripts
// and SDK events are ignored. Being a platform::Object lets it also act as the poster of the
// actions, which is how the monitor tells its own context from another.
class ScriptContext : public platform::Object, public GADJavascriptEvaluating {
public:
    void evaluateScript(const std::string&, GADScriptCompletion = nullptr) override {}
    void asyncEvaluateFunction(const std::string& name, const std::optional<Value::Dictionary>& parameters) override {
        // Absent parameters are stored as an empty dictionary, so a call without them looks the
        // same as one with none set.
        calls.push_back({name, parameters.value_or(Value::Dictionary{})});
    }
    void dispatchSDKEvent(const std::string&, const std::optional<Value::Dictionary>&) override {}
    std::vector<Call> calls;
};

// Notes the view it is given on every request, whether or not it is set to succeed. The list holds
// strong references, so a view that was once passed in stays alive as long as the collector does.
class Collector : public GADClickSignalCollecting {
public:
    bool writeViewValue(std::string& output, const std::shared_ptr<platform::UIView>& adView) override {
        views.push_back(adView);
        // The text is written even when the result will be false. This lets a test show that the
        // monitor goes by the return value and leaves out whatever was already written.
        output += "view-value";
        return succeed;
    }
    bool writeClickValue(std::string& output, const std::string& clickString,
                         const std::shared_ptr<platform::UIView>& adView) override {
        views.push_back(adView);
        output += "click-value:" + clickString;
        return succeed;
    }
    bool succeed = true;
    std::vector<std::shared_ptr<platform::UIView>> views;
};

// The parameters sit one level down, under "parameters". With nullopt that key is missing
// altogether, which differs from an empty dictionary. The tests read the context's calls straight
// after posting, so they count on delivery being finished when this returns.
void postAction(const char* name, const std::shared_ptr<platform::Object>& poster, std::optional<Value::Dictionary> parameters) {
    Value::Dictionary userInfo;
    if (parameters) userInfo["parameters"] = Value(*parameters);
    GADNotificationCenter::sharedInstance()->postNotificationName(name, poster, &userInfo);
}

TEST(SignalsMonitor, ActionsAreAnsweredWithTheCollectorsValue) {
    auto context = std::make_shared<ScriptContext>();
    auto collector = std::make_shared<Collector>();
    auto view = platform::UIView::make<platform::UIView>();
    auto monitor = GADSignalsMonitor::make(context, nullptr, view, collector);

    postAction(kGADGetViewSignalsActionNotification, context, std::nullopt);
    postAction(kGADGetClickSignalsActionNotification, context,
               Value::Dictionary{{"event_id", Value("e-2")}, {"click_string", Value("c=1")}});
    // An event_id that isn't a string is answered as an empty one, just like the missing event_id
    // in the first post.
    postAction(kGADGetViewSignalsActionNotification, context, Value::Dictionary{{"event_id", Value(7)}});
    // Without a click_string the collector is still asked, with an empty string, hence the bare
    // "click-value:" below.
    postAction(kGADGetClickSignalsActionNotification, context, Value::Dictionary{{"event_id", Value("e-3")}});
    // From here the collector fails. The creative still gets its answer with the event_id, only
    // without "ms", so it isn't left waiting.
    collector->succeed = false;
    postAction(kGADGetViewSignalsActionNotification, context, Value::Dictionary{{"event_id", Value("e-4")}});
    postAction(kGADGetClickSignalsActionNotification, context,
               Value::Dictionary{{"event_id", Value("e-5")}, {"click_string", Value("c=5")}});
    // Another context's action is not this monitor's.
    postAction(kGADGetViewSignalsActionNotification, std::make_shared<ScriptContext>(), std::nullopt);

    // Seven actions were posted and six answered, the last one having come from another context.
    // This has to be an ASSERT because the loop below indexes six calls.
    ASSERT_EQ(context->calls.size(), 6u);
    const struct {
        const char* function;
        const char* parameters;
    } expected[] = {
        {"ruzViewSignalsReady", R"({"event_id": "", "ms": "view-value"})"},
        {"ruzClickSignalsReady", R"({"event_id": "e-2", "ms": "click-value:c=1"})"},
        {"ruzViewSignalsReady", R"({"event_id": "", "ms": "view-value"})"},
        {"ruzClickSignalsReady", R"({"event_id": "e-3", "ms": "click-value:"})"},
        {"ruzViewSignalsReady", R"({"event_id": "e-4"})"},
        {"ruzClickSignalsReady", R"({"event_id": "e-5"})"},
    };
    for (size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(context->calls[i].function, expected[i].function) << i;
        EXPECT_EQ(Value(context->calls[i].parameters), Value::fromJSON(expected[i].parameters).value()) << i;
    }
    for (const auto& seen : collector->views) EXPECT_EQ(seen, view);
}

TEST(SignalsMonitor, AGoneViewIsNotGivenAndAGoneContextGetsNoAnswer) {
    auto context = std::make_shared<ScriptContext>();
    auto collector = std::make_shared<Collector>();
    auto view = platform::UIView::make<platform::UIView>();
    auto monitor = GADSignalsMonitor::make(context, nullptr, view, collector);
    // The view must go before the first post. After that the collector would hold a strong
    // reference and the view could no longer expire.
    view.reset();
    postAction(kGADGetViewSignalsActionNotification, context, std::nullopt);
    ASSERT_EQ(collector->views.size(), 1u);
    // The collector is asked all the same, with a null view, and the context still gets its
    // answer: it is one of the two calls counted below.
    EXPECT_EQ(collector->views[0], nullptr);

    auto replacement = platform::UIView::make<platform::UIView>();
    monitor->setAdView(replacement);
    monitor->sendClickSignalsToJSContextWithEventID("e", "c");
    EXPECT_EQ(collector->views.back(), replacement);
    ASSERT_EQ(context->calls.size(), 2u);

    std::weak_ptr<ScriptContext> weakContext = context;
    context.reset();
    // Dropping the test's pointer is enough to destroy the context, which proves that the monitor
    // doesn't keep it alive.
    EXPECT_TRUE(weakContext.expired());
    monitor->sendViewSignalsToJSContextWithEventID("late");
    // The collector was asked a third time although no context was left to receive the value. The
    // views so far are null, the replacement, and the replacement again.
    EXPECT_EQ(collector->views.size(), 3u);
}

TEST(SignalsMonitor, TheAdsTrackViewPostsReplaceTheView) {
    auto context = std::make_shared<ScriptContext>();
    auto collector = std::make_shared<Collector>();
    auto ad = std::make_shared<platform::Object>();
    auto first = platform::UIView::make<platform::UIView>();
    auto monitor = GADSignalsMonitor::make(context, ad, first, collector);
    auto registered = platform::UIView::make<platform::UIView>();
    // The view travels in the objects map and not in the user info, which is null here. The poster
    // is compared with the ad given to make(), so only posts from that ad change the view.
    auto post = [](const std::shared_ptr<platform::Object>& poster, const std::shared_ptr<platform::Object>& view) {
        GADUserInfoObjects objects;
        if (view) objects["view"] = view;
        GADNotificationCenter::sharedInstance()->postNotificationName(kGADNativeAdTrackViewNotification, poster, nullptr,
                                                                      objects);
    };
    post(ad, registered);
    monitor->sendViewSignalsToJSContextWithEventID("a");
    // Another ad's view is not this monitor's.
    post(std::make_shared<platform::Object>(), first);
    monitor->sendViewSignalsToJSContextWithEventID("b");
    // A post with something that is no view clears it.
    post(ad, std::make_shared<platform::Object>());
    monitor->sendViewSignalsToJSContextWithEventID("c");
    // One entry for each of "a", "b" and "c": the registered view, the same view again since the
    // other ad's post was ignored, then null after the post that held a plain object.
    EXPECT_EQ(collector->views, (std::vector<std::shared_ptr<platform::UIView>>{registered, registered, nullptr}));
}

}  // namespace
