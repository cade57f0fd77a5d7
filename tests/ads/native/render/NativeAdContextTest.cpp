// The native ad page context: both calling forms of the page functions, the one-point-five
// click message, and SDK events of a keyed shared context.
#include <gtest/gtest.h>

#include <mutex>

#include "NativeRenderSupport.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/native/script/GADNativeAdContext.h"
#include "ads/render/web/GADJSContext.h"

using namespace nativetest;
using platform::Value;

namespace {

// Each test gets its context from load() and then checks what the page received through the
// control calls of the test server. Settings are put back afterwards because they are shared by
// the process.
class NativeAdContext : public ::testing::Test {
protected:
    void SetUp() override { pointAtNativePage(); }
    void TearDown() override { GADSettings::sharedInstance()->resetToDefaults(); }

    // Loads either a context of its own or, when `shared` is true, one on the shared page; the key
    // has no effect without that flag. The error is not passed on, so a failed load shows up as a
    // null pointer, which callers check before use.
    std::shared_ptr<GADNativeAdContext> load(std::optional<std::string> sharedKey = std::nullopt, bool shared = false) {
        std::shared_ptr<GADNativeAdContext> loaded;
        bool done = false;
        auto completion = [&](std::shared_ptr<GADNativeAdContext> context, std::optional<platform::Error>) {
            loaded = context;
            done = true;
        };
        // Every load gets a fresh event context under the root, so no two loads share one.
        auto eventContext = GADEventContext::make(GADEventContext::rootContext(), "ad");
        if (shared) {
            GADNativeAdContext::loadSharedInstanceWithEventContext(eventContext, sharedKey, completion);
        } else {
            GADNativeAdContext::loadWithEventContext(eventContext, completion);
        }
        EXPECT_TRUE(waitFor([&] { return done; }));
        return loaded;
    }
};

// The calls the page received: "<function> <form>".
std::vector<std::string> callForms() {
    // The list covers every function the page was asked for, so comparing it with a single entry
    // also proves that nothing else was called. It asks the server anew each time, which lets it
    // serve as a condition in waitFor.
    std::vector<std::string> found;
    auto calls = control("GET", "/native/control/calls");
    // An answer that is not an array counts as no calls. The conditional yields a temporary array,
    // which the range-based for keeps alive until the loop ends.
    for (const auto& call : calls.isArray() ? *calls.asArray() : Value::Array{}) {
        found.push_back(call.find("function")->stringValue() + " " + call.find("form")->stringValue());
    }
    return found;
}

}  // namespace

// Each setting is tried off and then on against one context. With "preprocess_native_async_js" off
// the page must see "zivire.vira.nativeAds.preProcessJson plain", and with it on
// "VIRA_preProcessNativeJson named".
TEST_F(NativeAdContext, EachSettingSwitchesItsFunctionToTheNamedCall) {
    // `call` must run `done` when the context has finished with the request. The functions with a
    // result do so from their callback; handleImpression and handleClick report nothing back, so
    // their cases run it at once.
    struct Case {
        const char* setting;
        std::function<void(GADNativeAdContext&, std::function<void()> done)> call;
        std::string plain;
        std::string named;
    };
    const Value::Dictionary argument{{"k", Value("v")}};
    // Drops the result and the error, because only the form in which the page was called matters
    // here.
    auto noteResult = [](std::function<void()> done) {
        return [done](std::optional<Value::Dictionary>, std::optional<platform::Error>) { done(); };
    };
    const Case cases[] = {
        {"preprocess_native_async_js",
         [&](GADNativeAdContext& c, auto done) { c.preprocessNativeAdDictionary(argument, noteResult(done)); },
         "zivire.vira.nativeAds.preProcessJson plain", "VIRA_preProcessNativeJson named"},
        {"native_imp_async_js", [&](GADNativeAdContext& c, auto done) { c.handleImpression(argument); done(); },
         "zivire.vira.nativeAds.handleImpression plain", "VIRA_handleNativeImpression named"},
        {"native_click_async_js", [&](GADNativeAdContext& c, auto done) { c.handleClick(argument); done(); },
         "zivire.vira.nativeAds.handleClick plain", "VIRA_handleNativeClick named"},
        {"custom_native_imp_async_js",
         [&](GADNativeAdContext& c, auto done) { c.handleCustomRenderedNativeImpression(argument, noteResult(done)); },
         "zivire.vira.nativeAds.getPublisherCustomRenderedImpressionSignals plain",
         "VIRA_getPublisherCustomRenderedImpressionSignals named"},
        {"custom_native_click_async_js",
         [&](GADNativeAdContext& c, auto done) { c.handleCustomRenderedNativeClick(argument, noteResult(done)); },
         "zivire.vira.nativeAds.getPublisherCustomRenderedClickSignals plain",
         "VIRA_getPublisherCustomRenderedClickSignals named"},
    };
    auto context = load();
    ASSERT_TRUE(context);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        for (bool named : {false, true}) {
            // The recorded calls are cleared before each round, so the list read below holds this
            // round's call alone.
            control("POST", "/native/control/reset", "{}");
            // The setting changes after the context was loaded, so it has to be looked up at the
            // time of each call; a value remembered from loading would fail the second round.
            pageroad::setSettings({{c.setting, Value(named)}});
            bool done = false;
            c.call(*context, [&] { done = true; });
            // Both conditions are needed. For the two functions without a result `done` is already
            // true, and only the recorded call shows that the page was reached. For the others,
            // waiting for the callback keeps it from writing to `done` after the round is over.
            ASSERT_TRUE(waitFor([&] { return done && !callForms().empty(); }));
            EXPECT_EQ(callForms(), std::vector<std::string>{named ? c.named : c.plain});
        }
    }
}

// Separates a missing dictionary from an empty one in pre-processing: the missing one is refused,
// while the empty but present one goes to the page.
TEST_F(NativeAdContext, EmptyArgumentsAreRefusedWithError22) {
    auto context = load();
    ASSERT_TRUE(context);
    std::vector<std::string> errors;
    auto note = [&](std::optional<Value::Dictionary>, std::optional<platform::Error> error) {
        errors.push_back(error ? std::to_string(error->code()) + " " + error->localizedDescription() : "none");
    };
    std::vector<std::string> errorEvents;
    // The two functions without a callback can report a refusal only as an error event, so the
    // events are recorded next to the callback errors.
    GADSetErrorEventObserverForTesting([&errorEvents](const std::string& message) { errorEvents.push_back(message); });
    context->preprocessNativeAdDictionary(std::nullopt, note);
    context->handleCustomRenderedNativeImpression({}, note);
    context->handleCustomRenderedNativeClick({}, note);
    context->handleImpression({});
    context->handleClick({});
    GADSetErrorEventObserverForTesting(nullptr);
    // There is no wait before this check, so the refusals have to reach their callbacks before the
    // calls return. Three errors stand against five events, because handleImpression and
    // handleClick add events but have no callback.
    EXPECT_EQ(errors, (std::vector<std::string>{"22 Empty native ad JSON.", "22 Empty impression info.", "22 Empty click info."}));
    EXPECT_EQ(errorEvents, (std::vector<std::string>{"Parameters passed for preprocessing native ad JSON must not be nil",
                                                     "Parameters passed for handle impression must be non-empty.",
                                                     "Parameters passed for handle click must be non-empty.",
                                                     "Parameters passed for handle impression must be non-empty.",
                                                     "Parameters passed for handle click must be non-empty."}));
    // This is the fourth note in the list, after the three refusals, hence the wait for a size of
    // four.
    context->preprocessNativeAdDictionary(Value::Dictionary{}, note);
    ASSERT_TRUE(waitFor([&] { return errors.size() == 4; }));
    EXPECT_EQ(callForms(), std::vector<std::string>{"zivire.vira.nativeAds.preProcessJson plain"})
        << "only the preprocessing of a present dictionary reached the page";
}

// Loads a shared context for each key and sends the same event through it. The key "mid-7" must
// appear as "ad_mid" beside the event's own "volume" entry, and without a key there must be no
// such entry.
TEST_F(NativeAdContext, AKeyedSharedContextSendsItsKeyWithEverySDKEvent) {
    struct Case {
        std::optional<std::string> key;
        const char* expected;  // the event's parameters as the page received them, without the SDK's own two
    };
    const Case cases[] = {
        {"mid-7", R"({"ad_mid": "mid-7", "volume": {"level": 3}})"},
        {std::nullopt, R"({"volume": {"level": 3}})"},
        {"", R"({"volume": {"level": 3}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.value_or("(none)"));
        // Without the reset the wait below would be satisfied by the previous round's event, and
        // entry 0 would be that old one.
        control("POST", "/native/control/reset", "{}");
        auto context = load(c.key, true);
        ASSERT_TRUE(context);
        context->dispatchSDKEvent("onVolumeChange", Value::Dictionary{{"volume", Value(Value::Dictionary{{"level", Value(3)}})}});
        ASSERT_TRUE(waitFor([&] { return !nativePageCalls("onVolumeChange").empty(); }));
        // A copy is taken because entries are removed from it before the comparison.
        Value received = nativePageCalls("onVolumeChange")[0];
        // The SDK's own entries of every event.
        EXPECT_EQ(*received.find("version"), Value("vira-sdk-i-v12.1.0"));
        // The device text depends on the machine, so only its presence and type are checked.
        EXPECT_TRUE(received.find("device") && received.find("device")->isString());
        received.erase("version");
        received.erase("device");
        // With the SDK's own two entries gone the rest must match exactly, so an unexpected
        // "ad_mid" fails here.
        EXPECT_EQ(received, *Value::fromJSON(c.expected));
    }
}

TEST_F(NativeAdContext, TheOnePointFiveClickIsAMessageToThePage) {
    auto context = load();
    ASSERT_TRUE(context);
    // The caller gives only the id and the interval. The context adds "messageType", by which the
    // page can tell the message from others.
    context->handleOnePointFiveClick({{"id", Value("u-1")}, {"time_interval", Value(1500.0)}});
    ASSERT_TRUE(waitFor([&] { return !nativePageCalls("sendMessageToNativeJs").empty(); }));
    EXPECT_EQ(nativePageCalls("sendMessageToNativeJs")[0],
              *Value::fromJSON(R"({"id": "u-1", "time_interval": 1500, "messageType": "onePointFiveClick"})"));
}

TEST_F(NativeAdContext, AKeyedSharedContextHearsThePagesMessagesForItsKeyWhileItLives) {
    auto keyed = load("mid-9", true);
    auto other = load("mid-10", true);
    ASSERT_TRUE(keyed && other);
    auto page = keyed->JSContext();
    // This has to hold for the rest to mean anything: with one page behind both contexts, only the
    // key in the message can decide who hears it.
    ASSERT_EQ(page, other->JSContext()) << "one shared page";
    std::vector<std::string> heard;
    std::mutex lock;
    // Declared after the list and the mutex, so it is destroyed before them; its observer uses
    // both by reference.
    GADObserverCollection observers;
    // Listening to all objects lets the observer hear a message whoever it is posted for, and the
    // object then tells which one it was. "page" would mean that the message was not handed to a
    // context. The contexts are captured by reference, so the observer does not keep them alive.
    observers.addObserverForName("com.zivire.ad.action.received.click", GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& n) {
                                     std::lock_guard guard(lock);
                                     heard.push_back(n.object == keyed ? "keyed" : n.object == other ? "other" : n.object == page ? "page" : "?");
                                 });
    // Runs a script in the shared page that posts a click message, as the page's own code would,
    // with the key in the "ad_mid" query parameter.
    auto postFromPage = [&](const char* key) {
        page->evaluateScript(std::string("window.webkit.messageHandlers.gadRARUHandler.postMessage('raru://x/click?ad_mid=") +
                             key + "');");
    };
    // The lock is held only for the reading, so the observer can add an entry between two polls.
    auto heardCount = [&] {
        std::lock_guard guard(lock);
        return heard.size();
    };
    // Each message is waited for before the next is sent, which fixes the order of the entries.
    postFromPage("mid-9");
    ASSERT_TRUE(waitFor([&] { return heardCount() == 1; }));
    postFromPage("mid-10");
    ASSERT_TRUE(waitFor([&] { return heardCount() == 2; }));
    // A gone context's key reaches nobody, not even the page's own listeners; the next message
    // under the other key shows the first has been dealt with.
    keyed.reset();
    postFromPage("mid-9");
    postFromPage("mid-10");
    // Four messages are posted in all but three are heard. Had the one for the gone context been
    // delivered, the third entry would not be "other" and the comparison below would fail.
    ASSERT_TRUE(waitFor([&] { return heardCount() == 3; }));
    std::lock_guard guard(lock);
    EXPECT_EQ(heard, (std::vector<std::string>{"keyed", "other", "other"}));
}
