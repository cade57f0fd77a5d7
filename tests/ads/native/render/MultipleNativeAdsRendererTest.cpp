// The multiple native ads renderer: the page pre-processes the answer into ads, each ad renders
// with the renderer it names, and the ads come back in list order beside the errors.
#include <gtest/gtest.h>

#include <set>

#include "NativeRenderSupport.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/render/GADInlineMultipleNativeAdsRenderer.h"
#include "ads/native/render/GADInlineSingleNativeAdRenderer.h"
#include "platform/foundation/ClassRegistry.h"

using namespace nativetest;
using platform::Value;

namespace {

// Answers twice, an ad and then an error, from two threads; an entry whose "answers" is "nothing"
// gets one answer with neither, one whose "answers" is "both" one answer with both.
class TwiceAnsweringRenderer : public GADAdRendering {
public:
    // The ad is built from an empty feature set and carries no assets, so headlines() shows it as
    // "(no assets)". The entry chooses the course: "nothing" or "both" gives one answer from a
    // global queue thread, and an entry without "answers" gives two.
    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>&, const Value::Dictionary& entry,
                                     GADRenderCompletion completion) override {
        auto ad = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), "6", GADNativeAdFeatures{});
        const auto answers = entry.find("answers");
        const std::string once = answers != entry.end() ? answers->second.stringValue() : "";
        if (once == "nothing" || once == "both") {
            // The completion, the ad and the chosen word are captured by value because this method
            // returns before the block runs.
            platform::DispatchQueue::global()->async([completion, ad, once] {
                if (once == "nothing") completion(std::nullopt, std::nullopt, {});
                else completion(GADAds{ad}, GADErrors{GADErrorWithCode(3, "beside the ad")}, {});
            });
            return;
        }
        // The second answer is queued on the main queue only after the first completion call has
        // returned, so the ad always comes before the error. The renderer under test has to keep
        // the ad and drop the late error; the "answering twice" case expects one ad and an empty
        // error list.
        platform::DispatchQueue::global()->async([completion, ad] {
            completion(GADAds{ad}, std::nullopt, {});
            platform::DispatchQueue::main()->async(
                [completion] { completion(std::nullopt, GADErrors{GADErrorWithCode(3, "second answer")}, {}); });
        });
    }
};

class MultipleNativeAdsRenderer : public ::testing::Test {
protected:
    void SetUp() override {
        pointAtNativePage();
        GADInlineSingleNativeAdRenderer::registerClass();
        static std::once_flag once;
        // The configurations name this renderer "CustomEventRendererNative"; the class name
        // replaced here is the one that name has to lead to. If the two stopped matching, the
        // cases with "answers" would no longer reach TwiceAnsweringRenderer.
        std::call_once(once, [] {
            platform::ClassRegistry::shared().replaceClass<TwiceAnsweringRenderer>("GADCustomEventNativeAdRenderer");
        });
    }
    // The settings are one shared instance, so a page URL or debug URL set by one test would
    // otherwise carry over into the next.
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }

    // Renders one configuration and returns as soon as a first answer is there. The wait is
    // checked with EXPECT because a fatal ASSERT cannot be used in a function that returns a
    // value. After a timeout the answers are therefore empty, which is why a caller must check
    // count() before it reads answers[0].
    std::shared_ptr<RenderAnswers> render(const Value::Dictionary& adConfiguration, const Value::Dictionary& common = {}) {
        auto answers = std::make_shared<RenderAnswers>();
        auto renderer = std::make_shared<GADInlineMultipleNativeAdsRenderer>();
        renderer->renderWithServerTransaction(transactionWithCommon(common), adConfiguration, answers->completion());
        EXPECT_TRUE(waitFor([&] { return answers->count() > 0; }));
        return answers;
    }
};

// Keeps the order of the ads, so comparing the result also checks the ordering. "(no assets)"
// stands for an ad that is of another class or has no assets, and "?" for assets without a
// headline.
std::vector<std::string> headlines(const GADAds& ads) {
    std::vector<std::string> found;
    for (const auto& ad : ads) {
        auto native = std::dynamic_pointer_cast<GADInternalNativeAd>(ad);
        found.push_back(native && native->assets() ? native->assets()->headline().value_or("?") : "(no assets)");
    }
    return found;
}

// Puts domain, code and description into one string, such as "com.zivire.vorov 1 Request Error: No
// ad to show.", so one comparison covers all three and a mismatch prints readably.
std::vector<std::string> errorTexts(const GADErrors& errors) {
    std::vector<std::string> found;
    for (const auto& error : errors) {
        found.push_back(error.domain() + " " + std::to_string(error.code()) + " " + error.localizedDescription());
    }
    return found;
}

}  // namespace

TEST_F(MultipleNativeAdsRenderer, ReportsTheAdsInListOrderWithTheNoFills) {
    // The common dictionary goes into the server transaction, apart from the ad configuration; the
    // case with the response's own error puts its "public_error" there. Headlines and errors are
    // compared as whole lists, so an extra or missing entry fails as well.
    struct Case {
        const char* name;
        const char* configuration;
        Value::Dictionary common;
        std::vector<std::string> headlines;
        std::vector<std::string> errors;
    };
    const std::string noFill = "com.zivire.vorov 1 Request Error: No ad to show.";
    // In the first case the image of "First" is delayed by 0.4, so "Third" can finish earlier and
    // must still come second. Its two no-fills are one for the ad without renderer and one for
    // three ads listed where four were asked. A shortage counts once whatever its size: five asked
    // and two listed gives one no-fill, not three. With none asked, an empty list gives no error
    // at all.
    const Case cases[] = {
        {"three ads, the second without renderer, four asked", R"({"options": {"native": {"max_num_ads": 4}},
            "ad": {"ad_json": {"ads": [
                {"renderers": ["FirstPartyRendererSingleNative"], "template_id": 6, "headline": "First",
                 "images": [{"url": "{{BASE_URL}}/native/image/32x18.png?delay=0.4"}]},
                {"template_id": 6, "headline": "Second"},
                {"renderers": ["FirstPartyRendererSingleNative"], "template_id": 6, "headline": "Third"}]}}})",
         {}, {"First", "Third"}, {noFill, noFill}},
        {"two ads, five asked", R"({"options": {"native": {"max_num_ads": 5}}, "ad": {"ad_json": {"ads": [
                {"renderers": ["FirstPartyRendererSingleNative"], "headline": "One"},
                {"renderers": ["FirstPartyRendererSingleNative"], "headline": "Two"}]}}})",
         {}, {"One", "Two"}, {noFill}},
        {"no ads, one asked by default", R"({"ad": {"ad_json": {"ads": []}}})", {}, {}, {noFill}},
        {"no ads, none asked", R"({"options": {"native": {"max_num_ads": 0}}, "ad": {"ad_json": {}}})", {}, {}, {}},
        {"the response's own error", R"({"ad": {"ad_json": {"ads": [{"headline": "no renderer"}]}}})",
         {{"public_error", Value(Value::Dictionary{{"code", Value(3)}, {"description", Value("Server said no.")}})}},
         {}, {"com.zivire.vorov 3 Server said no."}},
        {"a renderer named in the table but answering twice", R"({"ad": {"ad_json": {"ads": [
                {"renderers": ["CustomEventRendererNative"], "headline": "Twice"}]}}})",
         {}, {"(no assets)"}, {}},
        {"a renderer answering with neither ad nor error", R"({"ad": {"ad_json": {"ads": [
                {"renderers": ["CustomEventRendererNative"], "answers": "nothing"}]}}})",
         {}, {}, {"com.zivire.vorov.internal 22 Internal error."}},
        {"a renderer answering with an ad and an error: the ad wins", R"({"ad": {"ad_json": {"ads": [
                {"renderers": ["CustomEventRendererNative"], "answers": "both"}]}}})",
         {}, {"(no assets)"}, {}},
        {"a failing ad beside a good one", R"({"options": {"native": {"max_num_ads": 2}}, "ad": {"ad_json": {"ads": [
                {"renderers": ["FirstPartyRendererSingleNative"], "required_assets": ["images"], "headline": "Bad"},
                {"renderers": ["FirstPartyRendererSingleNative"], "headline": "Good"}]}}})",
         {}, {"Good"}, {"com.zivire.vorov.internal 16 Failed to load required asset."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto answers = render(configuration(c.configuration), c.common);
        // Exactly one answer is required even when several ads and errors were gathered, and the
        // check is fatal because the next lines index the first answer.
        ASSERT_EQ(answers->count(), 1u);
        EXPECT_EQ(headlines(answers->answers[0].ads), c.headlines);
        EXPECT_EQ(errorTexts(answers->answers[0].errors), c.errors);
        // The class name is expected in every case, including those that end without an ad.
        EXPECT_EQ(answers->answers[0].adNetworkClassName, "GADMAdapterZivireVoRovAds");
    }
}

// The list is empty, so no ad renderer takes part, and yet the page is asked once. The "marker"
// entry shows that keys beside "ads" are passed on unchanged.
TEST_F(MultipleNativeAdsRenderer, HandsTheAdJSONToThePagesPreProcessing) {
    auto answers = render(configuration(R"({"ad": {"ad_json": {"ads": [], "marker": "m-1"}}})"));
    const auto calls = nativePageCalls("zivire.vira.nativeAds.preProcessJson");
    ASSERT_EQ(calls.size(), 1u);
    // The whole argument is compared: the ad JSON sits under "response" and the SDK's own values
    // under "sdk_params", with nothing else beside them.
    EXPECT_EQ(calls[0], *Value::fromJSON(R"({"response": {"ads": [], "marker": "m-1"},
                                             "sdk_params": {"sdk_version": "12.1.0", "is_nonagon": true}})"));
}

TEST_F(MultipleNativeAdsRenderer, FailsWhenThePageCannotHelp) {
    // A case without errorEvent leaves the logged events unchecked; only the error in the answer
    // counts there.
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string error;
        std::optional<std::string> errorEvent = std::nullopt;
    };
    // The first case lets the page load and makes one pre-processing call fail, which gives code
    // 3. The second sets a URL with a space in its host, which cannot be parsed, so loading stops
    // with code 5 before any function is called.
    const Case cases[] = {
        {"pre-processing fails",
         [] {
             control("POST", "/native/control/behaviour",
                     R"({"function": "zivire.vira.nativeAds.preProcessJson", "mode": "fail_reason", "times": 1})");
         },
         "com.zivire.vorov.internal 3 Forced failure of zivire.vira.nativeAds.preProcessJson."},
        {"the page does not load", [] { pageroad::setSettings({{"native_ad_html_url", Value("http://a b/")}}); },
         "com.zivire.vorov.internal 5 Invalid native ad page URL.",
         "Failed to load native ad context. Error: Invalid native ad page URL."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A case may replace the page URL, so each round points back at the working page before
        // arranging its own failure.
        pointAtNativePage();
        c.arrange();
        std::vector<std::string> errorEvents;
        // The observer writes to a local vector by reference. It is taken away right after the
        // render and before the first ASSERT, which could leave the function and end the vector's
        // life.
        GADSetErrorEventObserverForTesting([&errorEvents](const std::string& message) { errorEvents.push_back(message); });
        auto answers = render(configuration(R"({"ad": {"ad_json": {"ads": [{"renderers": ["FirstPartyRendererSingleNative"]}]}}})"));
        GADSetErrorEventObserverForTesting(nullptr);
        ASSERT_EQ(answers->count(), 1u);
        EXPECT_TRUE(answers->answers[0].ads.empty());
        EXPECT_EQ(errorTexts(answers->answers[0].errors), std::vector<std::string>{c.error});
        // The expected message is searched for instead of comparing the whole list, so other error
        // events logged during the render do not matter.
        if (c.errorEvent) {
            EXPECT_NE(std::find(errorEvents.begin(), errorEvents.end(), *c.errorEvent), errorEvents.end())
                << testing::PrintToString(errorEvents);
        }
    }
}

// The second ad has debug signals as well but names no renderer, so it must send nothing: three
// ads listed, two reports expected.
TEST_F(MultipleNativeAdsRenderer, EachRenderedAdSendsItsDebugSignalsWhileTroubleshooting) {
    pageroad::setSettings({{"debug_signal_data_url", Value(server().baseURL() + "/daz/sendDebugData")}});
    GADApplication::sharedInstance()->setTroubleShootingEnabled(true);
    // Emptying the log makes the request count below start from zero, without requests left by
    // earlier work.
    server().clearLog();
    auto answers = render(configuration(R"({"options": {"native": {"max_num_ads": 3}}, "ad": {"ad_json": {"ads": [
        {"renderers": ["FirstPartyRendererSingleNative"], "headline": "One", "initial_ad_unit_id": "/6499/one",
         "debug_signals": {"creative": "1"}},
        {"headline": "No renderer", "initial_ad_unit_id": "/6499/two", "debug_signals": {"creative": "2"}},
        {"renderers": ["FirstPartyRendererSingleNative"], "headline": "Three", "initial_ad_unit_id": "/6499/three",
         "debug_signals": {"creative": "3"}}]}}})"));
    // The result is kept in a variable so that troubleshooting, a switch on the shared application
    // object, is turned off again before ASSERT_TRUE can leave the test.
    const bool pinged = waitFor([] { return server().requestCount("/daz/sendDebugData") >= 2; });
    GADApplication::sharedInstance()->setTroubleShootingEnabled(false);
    ASSERT_TRUE(pinged);
    EXPECT_EQ(headlines(answers->answers[0].ads), (std::vector<std::string>{"One", "Three"}));
    // A set is used because the reports may arrive in either order.
    std::set<std::string> sent;
    for (const auto& request : server().requests("/daz/sendDebugData")) {
        // The log holds only the query string, so it is attached to a placeholder URL that the
        // query helper can parse; nothing is fetched from it.
        const auto url = platform::URL::fromString("http://127.0.0.1/?" + request.query);
        sent.insert(GADFirstQueryValueForKey(url, "adSlotPath").value_or("?") + " " +
                    GADFirstQueryValueForKey(url, "debugData").value_or("?"));
    }
    EXPECT_EQ(sent, (std::set<std::string>{R"(/6499/one {"creative":"1"})", R"(/6499/three {"creative":"3"})"}));
}
