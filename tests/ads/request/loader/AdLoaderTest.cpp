// The ad loader end to end: ads made by a renderer of the tests' own reach the delegate as
// public native ads on the main thread; one load at a time; delegate conformance; ad strings.

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "PageRoadSupport.h"
#include "StoredAdString.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/render/renderers/GADInlineBannerAdRenderer.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/signals/GADCommonSignalSources.h"
#include "ads/request/signals/GADSignal.h"
#include "ads/request/loader/GADAdLoader.h"
#include "ads/request/loader/GADAdLoaderAdTypes.h"
#include "ads/request/loader/GADLoaderNativeAds.h"
#include "ads/request/loader/GADMultipleAdsAdLoaderOptions.h"
#include "ads/request/render/GADAdRendering.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/MainThread.h"
#include "platform/foundation/ClassRegistry.h"
#include "tests/ads/PublicAPICalls.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;
using namespace pageroad;

namespace {

// Links the two halves of a native ad by name: the loader hands the delegate an object of the
// class named by publicAdClass, so that name must match the one given to registerClass in
// registerClasses.
class TestInternalNativeAd : public GADInternalNativeAd {
public:
    TestInternalNativeAd() : GADInternalNativeAd(GADEventContext::rootContext(), std::nullopt, {}) {}
    std::string publicAdClass() const override { return "TestLoaderNativeAd"; }
};
class TestLoaderNativeAd : public GADNativeAd {};
class TestLoaderCustomNativeAd : public GADCustomNativeAd {};
// The custom-format counterpart. Having a type of its own lets the notification test pick out
// posts about this ad with a dynamic cast.
class TestInternalCustomNativeAd : public GADInternalNativeAd {
public:
    TestInternalCustomNativeAd() : GADInternalNativeAd(GADEventContext::rootContext(), std::nullopt, {}) {}
    std::string publicAdClass() const override { return "TestLoaderCustomNativeAd"; }
    bool hasInternalMediaContent() const override { return true; }
};

// Which internal ad the renderer makes next.
std::atomic<bool> renderCustomAds{false};
class TestUnknownAd : public platform::Object {};

// Fills as the configuration's "ad" creative says: one internal native ad each.
class TestLoaderRenderer : public GADAdRendering {
public:
    // Ignores both the transaction and the configuration and reports one ad without errors, so
    // what a test receives depends on renderCustomAds alone.
    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>&, const Value::Dictionary&,
                                     GADRenderCompletion completionHandler) override {
        std::shared_ptr<platform::Object> ad;
        // Read when rendering is asked for, not when the completion runs, so a test has to set the
        // flag before it starts its load.
        if (renderCustomAds.load()) {
            ad = std::make_shared<TestInternalCustomNativeAd>();
        } else {
            ad = std::make_shared<TestInternalNativeAd>();
        }
        // Completing from the global queue puts the result on a background thread, which gives the
        // tests' main-thread checks something to prove: the loader itself has to hop to the main
        // thread before it calls the delegate.
        platform::DispatchQueue::global()->async([completionHandler, ad] {
            completionHandler(GADAds{ad}, GADErrors{}, GADAdRenderingMetadata{});
        });
    }
};

// The registry is shared by the process, so the classes are registered once however many tests run
// SetUp. The replaced renderer stays in place for the tests that follow.
void registerClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = platform::ClassRegistry::shared();
        // The SDK's renderer is already there, as it is once any ad source has been made.
        GADInlineBannerAdRenderer::registerClass();
        registry.replaceClass<TestLoaderRenderer>(kGADInlineBannerAdRendererClassName);
        registry.registerClass<TestLoaderNativeAd>("TestLoaderNativeAd");
        registry.registerClass<TestLoaderCustomNativeAd>("TestLoaderCustomNativeAd");
    });
}

// What a delegate was told. Tests wait on `finishes`, which goes up after failed loads as well as
// successful ones, and look at the ads and errors afterwards.
struct Received {
    std::vector<std::shared_ptr<GADNativeAd>> nativeAds;
    std::vector<platform::Error> errors;
    int finishes = 0;
    bool allOnMainThread = true;
};

// Conforms to the base protocol and to no ad type's protocol, which is what the conformance test
// needs to be refused. The base is virtual so that the delegates below, which add a type's
// protocol, can share one GADAdLoaderDelegate.
class AdLoaderOnlyDelegate : public virtual GADAdLoaderDelegate {
public:
    void adLoaderDidFailToReceiveAdWithError(GADAdLoader&, const platform::Error& error) override {
        note();
        received.errors.push_back(error);
    }
    // Announces that the finish callback is implemented. The waits in these tests depend on that
    // callback arriving.
    bool respondsToDidFinishLoading() const override { return true; }
    void adLoaderDidFinishLoading(GADAdLoader&) override {
        note();
        ++received.finishes;
    }
    Received received;

protected:
    // Sticky: one callback off the main thread leaves the flag false, even if later ones arrive on
    // the main thread.
    void note() { received.allOnMainThread = received.allOnMainThread && platform::onMainThread(); }
};

class NativeDelegate : public AdLoaderOnlyDelegate, public GADNativeAdLoaderDelegate {
public:
    void adLoaderDidReceiveNativeAd(GADAdLoader&, std::shared_ptr<GADNativeAd> nativeAd) override {
        note();
        received.nativeAds.push_back(nativeAd);
    }
};

class CustomNativeDelegate : public AdLoaderOnlyDelegate, public GADCustomNativeAdLoaderDelegate {
public:
    // The identifier given here comes back in the custom native test as the request's
    // "native_custom_templates" signal, so the two literals must stay the same.
    std::optional<std::vector<std::string>> customNativeAdFormatIDsForAdLoader(GADAdLoader&) override {
        return std::vector<std::string>{"10063170"};
    }
    void adLoaderDidReceiveCustomNativeAd(GADAdLoader&, std::shared_ptr<GADCustomNativeAd> ad) override {
        note();
        customAds.push_back(ad);
    }
    std::vector<std::shared_ptr<GADCustomNativeAd>> customAds;
};

// Meets both protocols, so one delegate serves loaders of type "3", type "6" or both. Native ads
// are dropped because its test looks at finishes and targetings, not at ads.
class NativeAndCustomDelegate : public CustomNativeDelegate, public GADNativeAdLoaderDelegate {
public:
    void adLoaderDidReceiveNativeAd(GADAdLoader&, std::shared_ptr<GADNativeAd>) override {}
};

// The signals the ad server received with the last request for the ad unit.
Value receivedSignals(const std::string& adUnit) {
    // Stays null when no request for the ad unit was logged, which is why callers assert
    // isDictionary before reading entries.
    Value found;
    auto requests = control("GET", "/adserver/control/requests");
    for (const auto& entry : requests.isArray() ? *requests.asArray() : Value::Array{}) {
        const auto* unit = entry.find("ad_unit");
        const auto* signals = entry.find("signals");
        // No break: each later match overwrites the earlier one, so the last request listed wins
        // when a unit was requested more than once.
        if (unit && *unit == Value(adUnit) && signals) found = *signals;
    }
    return found;
}

// The entry of a dictionary value, null when missing.
Value entryOf(const Value& dictionary, const char* key) {
    const Value* found = dictionary.find(key);
    return found ? *found : Value();
}

// The targeting of every server request the loaders start, as the load announces it.
class TargetingRecorder {
public:
    TargetingRecorder() {
        // Listens to loads of all objects, so a recorder sees every server request announced while
        // it lives, not just those of one loader. A test that expects a single targeting must not
        // have another load running.
        observers_.addObserverForName(kGADServerRequestLoadWill, GADObserverCollection::allObjects(), nullptr,
                                      [this](const GADNotification& notification) {
                                          auto request = std::dynamic_pointer_cast<GADServerRequest>(notification.object);
                                          if (!request) return;
                                          // The announcement may come on a thread other than the
                                          // test's, so both the write here and the copy made in
                                          // targetings() take the lock.
                                          std::lock_guard guard(lock_);
                                          targetings_.push_back(request->targeting());
                                      });
    }
    std::vector<std::shared_ptr<GADTargeting>> targetings() {
        std::lock_guard guard(lock_);
        return targetings_;
    }

private:
    std::mutex lock_;
    std::vector<std::shared_ptr<GADTargeting>> targetings_;
    // Declared last and therefore destroyed first, while the lock and the vector that its block
    // uses through `this` still exist.
    GADObserverCollection observers_;
};

std::vector<std::string> sourceKeys(const GADTargeting& targeting) {
    std::vector<std::string> keys;
    for (const auto& [key, source] : targeting.signalSources()) keys.push_back(key);
    return keys;
}

class AdLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        pointAtDevserver();
        registerClasses();
    }
    // Both the flag and the settings are shared by the process. Without this reset, a test that
    // follows the custom native one would be given custom ads and its native delegate would
    // receive nothing.
    void TearDown() override {
        renderCustomAds.store(false);
        GADSettings::sharedInstance()->resetToDefaults();
    }

    // Prepares the server's answer before the loader exists, so the caller can load straight away.
    // It takes a NativeDelegate because the loader is made for type "6" and would refuse a
    // delegate without the native protocol, which the check on delegate() would show.
    std::shared_ptr<GADAdLoader> nativeLoader(const std::string& adUnit, const std::shared_ptr<NativeDelegate>& delegate) {
        // The answer is a banner because the replaced renderer is the inline banner one: the
        // server's creative merely gets the load to TestLoaderRenderer, which makes the native ad.
        control("POST", "/adserver/control/answer", R"({"ad_unit": ")" + adUnit + R"(", "answer": "banner"})");
        auto loader = GADAdLoader::make(adUnit, nullptr, {"6"}, std::nullopt);
        loader->setDelegate(delegate);
        EXPECT_EQ(loader->delegate(), delegate);
        return loader;
    }
};

}  // namespace

// Follows one load from both ends: what the delegate received, and what the ad server was sent for
// the same ad unit.
TEST_F(AdLoaderTest, DeliversPublicNativeAdsOnTheMainThread) {
    auto delegate = std::make_shared<NativeDelegate>();
    auto loader = nativeLoader("loader-native", delegate);
    auto request = std::make_shared<GADRequest>();
    loader->loadRequest(request);
    // The flag has to be set before loadRequest returns, since a second load made right after it
    // is refused on that ground.
    EXPECT_TRUE(loader->isLoading());
    ASSERT_TRUE(waitFor([&] { return delegate->received.finishes == 1; }));
    const Received& got = delegate->received;
    ASSERT_EQ(got.nativeAds.size(), 1u);
    EXPECT_EQ(got.nativeAds[0]->className(), "TestLoaderNativeAd");
    // The public ad keeps the internal one it was made from, so both class names can be checked on
    // the same object.
    EXPECT_EQ(got.nativeAds[0]->internalNativeAd()->className(), "TestInternalNativeAd");
    ASSERT_TRUE(got.nativeAds[0]->responseInfo());
    EXPECT_TRUE(got.errors.empty());
    EXPECT_TRUE(got.allOnMainThread);
    EXPECT_FALSE(loader->isLoading());
    // The caller's request was given the loader's ad types.
    EXPECT_EQ(request->adTypes(), std::optional<GADRequest::Strings>(GADRequest::Strings{"native"}));
    const Value sent = receivedSignals("loader-native");
    ASSERT_TRUE(sent.isDictionary());
    EXPECT_EQ(entryOf(sent, "ad_types"), *Value::fromJSON(R"(["native"])"));
    EXPECT_EQ(entryOf(sent, "native_templates"), *Value::fromJSON(R"(["6"])"));
    // Custom format identifiers belong to type "3", so a loader of type "6" must leave the entry
    // out altogether rather than send it empty.
    EXPECT_FALSE(sent.find("native_custom_templates"));
    // The sources every request carries: the request statistics count it, and it has its own id.
    const Value quality = entryOf(sent, "quality_signals");
    ASSERT_TRUE(quality.find("app")) << quality.toJSON();
    EXPECT_TRUE(quality.find("app")->find("seq_num")) << quality.toJSON();
    EXPECT_TRUE(entryOf(sent, "request_id").isString()) << sent.toJSON();
}

TEST_F(AdLoaderTest, EachLoaderTypeAttachesItsSourcesAndEveryRequestTheCommonOnes) {
    struct Case {
        std::vector<std::string> types;
        std::vector<std::string> keys;  // in key order
    };
    // Eight keys are common to the three cases. Type "6" adds "nas" and type "3" adds "ctid",
    // which makes nine keys for one type and ten for both. A new source attached to every request
    // has to be added to each row.
    const std::vector<Case> cases = {
        {{"6"}, {"gesture", "nas", "ri", "rs", "safe_area", "scene_size", "skp", "t", "tn"}},
        {{"3"}, {"ctid", "gesture", "ri", "rs", "safe_area", "scene_size", "skp", "t", "tn"}},
        {{"3", "6"}, {"ctid", "gesture", "nas", "ri", "rs", "safe_area", "scene_size", "skp", "t", "tn"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.types.size() == 1 ? c.types[0] : "3 and 6");
        // Made anew for each case and before the load starts, so it catches the announcement and
        // holds that case's targeting alone.
        TargetingRecorder recorder;
        control("POST", "/adserver/control/answer", R"({"ad_unit": "loader-sources", "answer": "banner"})");
        auto loader = GADAdLoader::make("loader-sources", nullptr, c.types, std::nullopt);
        auto delegate = std::make_shared<NativeAndCustomDelegate>();
        loader->setDelegate(delegate);
        ASSERT_TRUE(loader->delegate());
        loader->loadRequest(nullptr);
        ASSERT_TRUE(waitFor([&] { return delegate->received.finishes == 1; }));
        const auto targetings = recorder.targetings();
        ASSERT_EQ(targetings.size(), 1u);
        EXPECT_EQ(sourceKeys(*targetings[0]), c.keys);
    }
}

// The query info is stored under its own request identifier with a unit and types that agree with
// the loader's, and the string handed to the loader carries that identifier only. The unit and
// types are then checked on the targeting, along with the unchanged string.
TEST_F(AdLoaderTest, AnAdStringLoadsForTheAdUnitAndTypesOfItsQueryInfo) {
    TargetingRecorder recorder;
    auto delegate = std::make_shared<NativeDelegate>();
    auto loader = nativeLoader("loader-ad-string-unit", delegate);
    const std::string adString = storedAdString(
        {{"slotname", Value("loader-ad-string-unit")}, {"ad_types", *Value::fromJSON(R"(["native"])")}});
    loader->loadWithAdResponseString(adString);
    ASSERT_TRUE(waitFor([&] { return delegate->received.finishes == 1; }));
    const auto targetings = recorder.targetings();
    ASSERT_EQ(targetings.size(), 1u);
    EXPECT_EQ(targetings[0]->adUnitID(), std::optional<std::string>("loader-ad-string-unit"));
    EXPECT_EQ(targetings[0]->adTypes(), std::optional<GADRequest::Strings>(GADRequest::Strings{"native"}));
    EXPECT_EQ(targetings[0]->adString(), std::optional<std::string>(adString));
    EXPECT_FALSE(loader->isLoading());
}

// Checks the custom native path twice over: the ad and signals as in the native test, and the two
// notifications posted about the internal ad.
TEST_F(AdLoaderTest, CustomNativeAdsAreAnnouncedWithoutStartingAnAdSession) {
    // Must come before the load, as the renderer picks the kind of ad when it is called. TearDown
    // sets it back.
    renderCustomAds.store(true);
    std::vector<std::string> posts;
    platform::Value::Dictionary attachedInfo;
    // Declared after `posts` and `attachedInfo`, which its blocks hold by reference, so it is
    // destroyed before them.
    GADObserverCollection observers;
    for (const char* name : {kGADNativeAdStartMeasurementDid, kGADAdAttachedFormatDid}) {
        observers.addObserverForName(name, GADObserverCollection::allObjects(), nullptr,
                                     [&posts, &attachedInfo, name](const GADNotification& notification) {
                                         // The observers take posts about all objects, so this
                                         // cast keeps out those about other ads, for example one
                                         // left over from an earlier test.
                                         if (!std::dynamic_pointer_cast<TestInternalCustomNativeAd>(notification.object)) return;
                                         posts.push_back(name);
                                         if (std::string(name) == kGADAdAttachedFormatDid) attachedInfo = notification.userInfo;
                                     });
    }
    control("POST", "/adserver/control/answer", R"({"ad_unit": "loader-custom", "answer": "banner"})");
    auto loader = GADAdLoader::make("loader-custom", nullptr, {"3"}, std::nullopt);
    auto delegate = std::make_shared<CustomNativeDelegate>();
    loader->setDelegate(delegate);
    ASSERT_EQ(loader->delegate(), delegate);
    loader->loadRequest(nullptr);
    ASSERT_TRUE(waitFor([&] { return delegate->received.finishes == 1; }));
    ASSERT_EQ(delegate->customAds.size(), 1u);
    EXPECT_EQ(delegate->customAds[0]->className(), "TestLoaderCustomNativeAd");
    const Value sent = receivedSignals("loader-custom");
    ASSERT_TRUE(sent.isDictionary());
    EXPECT_EQ(entryOf(sent, "native_templates"), *Value::fromJSON(R"(["3"])"));
    // The type goes out as a template while the delegate's identifiers go out separately, as one
    // string and not as an array.
    EXPECT_EQ(entryOf(sent, "native_custom_templates"), Value("10063170"));
    EXPECT_TRUE(delegate->received.errors.empty());
    EXPECT_TRUE(delegate->received.allOnMainThread);
    // The order counts as well as the names: the start of measurement has to be posted before the
    // attached format.
    const std::vector<std::string> expected = {"com.zivire.mt.native-ad.start-measurement.did",
                                               "com.zivire.ad.attached-format.did"};
    // Waited for separately, because the delegate's finish does not by itself show that both posts
    // have been made.
    ASSERT_TRUE(waitFor([&] { return posts.size() == 2; }));
    EXPECT_EQ(posts, expected);
    // The bus adds its "timestamp" to every post.
    ASSERT_TRUE(attachedInfo.count("skipStartingAdSession")) << Value(attachedInfo).toJSON();
    EXPECT_EQ(attachedInfo["skipStartingAdSession"], Value(true));
}

TEST_F(AdLoaderTest, ASecondLoadWhileOneRunsIsRefusedWithCode11) {
    adstest::PublicAPICalls calls;
    // The public calls checked further down can be found only if they were logged, so logging must
    // be on before the first load.
    ASSERT_TRUE(adstest::waitUntil([&] { return calls.loggerEnabled(); }));
    auto delegate = std::make_shared<NativeDelegate>();
    auto loader = nativeLoader("loader-twice", delegate);
    loader->loadRequest(nullptr);
    // Made directly after the first call, with no wait between them, so the first load is still
    // running and this one is refused.
    loader->loadRequest(nullptr);
    // Two finishes are due, one for the refused load and one for the load that went on. Waiting
    // for one could end the wait at the refusal, before the ad arrives.
    ASSERT_TRUE(waitFor([&] { return delegate->received.finishes == 2; }));
    // Both finishes and the flag's read are the application's public calls.
    EXPECT_FALSE(loader->isLoading());
    EXPECT_TRUE(calls.waitFor("-[GADAdLoader adLoaderDidFinishLoading:]"));
    EXPECT_TRUE(calls.waitFor("-[GADAdLoader isLoading]"));
    const Received& got = delegate->received;
    // One error and one ad together show that the refusal touched the second load alone. Which of
    // them came first is not checked.
    ASSERT_EQ(got.errors.size(), 1u);
    EXPECT_EQ(got.errors[0].domain(), "com.zivire.vorov");
    EXPECT_EQ(got.errors[0].code(), 11);
    EXPECT_EQ(got.errors[0].localizedDescription(), "Request Error: Internal error.");
    // The first load went on.
    EXPECT_EQ(got.nativeAds.size(), 1u);
    EXPECT_TRUE(got.allOnMainThread);
    // And the loader loads again afterwards.
    loader->loadRequest(nullptr);
    ASSERT_TRUE(waitFor([&] { return delegate->received.finishes == 3; }));
    // Two ads after three loads: the refused one gave none.
    EXPECT_EQ(delegate->received.nativeAds.size(), 2u);
}

TEST_F(AdLoaderTest, AnInvalidAdStringFailsWithCode21AndLeavesTheLoaderReady) {
    auto delegate = std::make_shared<NativeDelegate>();
    auto loader = nativeLoader("loader-ad-string", delegate);
    // The text is not JSON, so it names no stored query info, unlike the strings that
    // storedAdString makes.
    loader->loadWithAdResponseString("not an ad string");
    ASSERT_TRUE(waitFor([&] { return delegate->received.finishes == 1; }));
    ASSERT_EQ(delegate->received.errors.size(), 1u);
    EXPECT_EQ(delegate->received.errors[0].code(), 21);
    EXPECT_EQ(delegate->received.errors[0].localizedDescription(),
              "The ad string could not be loaded because it was invalid.");
    EXPECT_FALSE(loader->isLoading());
    // Not refused with "Request in progress.": the next load delivers its ad.
    loader->loadRequest(nullptr);
    ASSERT_TRUE(waitFor([&] { return delegate->received.finishes == 2; }));
    // Still the one error from the ad string, while the finish count has gone from 1 to 2: the
    // second load added an ad and no error.
    EXPECT_EQ(delegate->received.errors.size(), 1u);
    EXPECT_EQ(delegate->received.nativeAds.size(), 1u);
}

TEST_F(AdLoaderTest, ADelegateWithoutTheTypesProtocolIsRefused) {
    // Pairs the loader's types with the protocol its refusal must name. Null means the name is
    // left open and just the fixed start of the message is compared.
    const std::vector<std::pair<std::vector<std::string>, const char*>> cases = {
        {{"6"}, "GADNativeAdLoaderDelegate"},
        {{"3"}, "GADCustomNativeAdLoaderDelegate"},
        {{"-1"}, "VUZBannerAdLoaderDelegate"},
        {{"6", "3"}, nullptr},  // either type's protocol may be named: the types are a set
    };
    for (const auto& [types, protocol] : cases) {
        SCOPED_TRACE(types[0]);
        adstest::SDKConsole console;
        auto loader = GADAdLoader::make("loader-conformance", nullptr, types, std::nullopt);
        auto delegate = std::make_shared<AdLoaderOnlyDelegate>();
        loader->setDelegate(delegate);
        EXPECT_EQ(loader->delegate(), nullptr);
        const std::string refusal = "<Zivire> Delegate does not conform to the required protocol, ";
        // For type "6" this looks for "... required protocol, GADNativeAdLoaderDelegate. Add
        // GADNativeAdLoaderDelegate to ". The text stops there, so the rest of the message is not
        // pinned down.
        EXPECT_TRUE(console.contains(protocol ? refusal + protocol + ". Add " + protocol + " to " : refusal));
        // Without a delegate nothing starts.
        loader->loadRequest(nullptr);
        EXPECT_FALSE(loader->isLoading());
        EXPECT_TRUE(console.contains("<Zivire> GADAdLoader's delegate is currently set to nil. Please ensure that the "
                                     "delegate is set before initiating ad requests."));
    }
    // The counterpart to the refusals: with the same ad unit and type "6", a delegate that has the
    // protocol is kept, so the refusals above come from the delegate and not from the loader.
    auto nativeOnly = GADAdLoader::make("loader-conformance", nullptr, {"6"}, std::nullopt);
    auto delegate = std::make_shared<NativeDelegate>();
    nativeOnly->setDelegate(delegate);
    EXPECT_EQ(nativeOnly->delegate(), delegate);
}

// With no types there is no protocol to require, so the delegate is kept and the fault shows up
// when loading, as an error followed by a finish.
TEST_F(AdLoaderTest, ALoaderWithoutAdTypesFailsItsLoad) {
    auto loader = GADAdLoader::make("loader-no-types", nullptr, {}, std::nullopt);
    auto delegate = std::make_shared<NativeDelegate>();
    loader->setDelegate(delegate);
    loader->loadRequest(nullptr);
    ASSERT_TRUE(waitFor([&] { return delegate->received.finishes == 1; }));
    ASSERT_EQ(delegate->received.errors.size(), 1u);
    EXPECT_EQ(delegate->received.errors[0].localizedDescription(), "Must specify at least one ad type.");
    EXPECT_FALSE(loader->isLoading());
}

TEST_F(AdLoaderTest, ANonPositiveAdCountFailsTheLoad) {
    auto option = std::make_shared<GADMultipleAdsAdLoaderOptions>();
    // Zero is accepted by the setter and kept as it is. The count is judged when the load starts,
    // which is why the failure reaches the delegate.
    option->setNumberOfAds(0);
    auto loader = GADAdLoader::make("loader-count", nullptr, {"6"}, GADRequest::Options{option});
    auto delegate = std::make_shared<NativeDelegate>();
    loader->setDelegate(delegate);
    auto request = std::make_shared<GADRequest>();
    loader->loadRequest(request);
    // The loader's own copy of the option went onto the caller's request.
    ASSERT_TRUE(request->adOptions());
    ASSERT_EQ(request->adOptions()->size(), 1u);
    // Compares pointers, not contents: the loader must hand over a copy, so that changing the
    // application's option later does not alter the request.
    EXPECT_NE(request->adOptions()->at(0), option);
    ASSERT_TRUE(waitFor([&] { return delegate->received.finishes == 1; }));
    ASSERT_EQ(delegate->received.errors.size(), 1u);
    EXPECT_EQ(delegate->received.errors[0].code(), 0);
    EXPECT_EQ(delegate->received.errors[0].localizedDescription(), "Requested ad count must be positive.");
    EXPECT_TRUE(delegate->received.nativeAds.empty());
}

TEST(MultipleAdsAdLoaderOptionsTest, RequestParametersAndCopies) {
    const std::vector<std::pair<int64_t, std::string>> cases = {{1, R"({"max_num_ads": 1})"}, {5, R"({"max_num_ads": 5})"},
                                                                {0, R"({"max_num_ads": 0})"}};
    for (const auto& [count, expected] : cases) {
        // The copy is read through the concrete type, so the cast also proves that copy() keeps
        // the class. A count of 0 has to pass through unchanged to "max_num_ads", as nothing at
        // this level rejects it.
        GADMultipleAdsAdLoaderOptions option;
        option.setNumberOfAds(count);
        auto copy = std::dynamic_pointer_cast<GADMultipleAdsAdLoaderOptions>(option.copy());
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->numberOfAds(), count);
        EXPECT_EQ(Value(*copy->requestParameters()), *Value::fromJSON(expected));
    }
    // An application that attaches the option without setting a count asks for one ad.
    EXPECT_EQ(GADMultipleAdsAdLoaderOptions().numberOfAds(), 1);
}

TEST(AdLoaderAdTypesTest, NamesForLoaderTypes) {
    struct Case {
        std::set<std::string> types;
        std::vector<std::string> names;
    };
    // Types "3" and "6" share the name "native", so together they give it once and not twice. With
    // "-1" and "6" the expected order is "banner" before "native", and an empty set gives no
    // names.
    const std::vector<Case> cases = {
        {{"6"}, {"native"}},
        {{"3"}, {"native"}},
        {{"-1"}, {"banner"}},
        {{"3", "6"}, {"native"}},
        {{"-1", "6"}, {"banner", "native"}},
        {{}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(GADAdTypeNamesForAdLoaderTypes(c.types), c.names);
}

namespace {

// Runs the source stored under the key and returns the entries it adds.
Value::Dictionary signalOf(const std::shared_ptr<GADTargeting>& targeting, const std::string& key) {
    auto sources = targeting->signalSources();
    auto found = sources.find(key);
    // A marker entry keeps a source that was not attached apart from one that is attached but adds
    // nothing, which gives an empty dictionary.
    if (found == sources.end()) return {{"missing", Value(true)}};
    std::shared_ptr<platform::DispatchQueue> queue;
    GADSignalCreationBlock block;
    // Hands back the queue and the block that makes the signal. The block is called directly
    // below, on the test's own thread, so the queue goes unused and no wait is needed.
    EXPECT_TRUE(found->second->getSignalUpdateQueue(queue, block));
    Value::Dictionary entries;
    block()->addSignalEntriesToMutableDictionary(entries);
    return entries;
}

}  // namespace

TEST(NativeSignalAddersTest, TemplatesAndCustomFormatIdentifiers) {
    struct Case {
        std::set<std::string> templates;
        const char* identifiers;
        const char* tn;
        const char* ctid;
    };
    // An empty identifier list attaches no "ctid" source, hence the marker in the first case,
    // whereas "[null]" attaches one that adds nothing. In the third case null is skipped and the
    // others are joined with commas, giving "abc,1,7". The "tn" source is attached even without
    // templates and then adds no entry.
    const std::vector<Case> cases = {
        {{"6"}, "[]", R"({"native_templates": ["6"]})", R"({"missing": true})"},
        {{"3", "6"}, R"(["10063170", 12345])", R"({"native_templates": ["3", "6"]})",
         R"({"native_custom_templates": "10063170,12345"})"},
        // A boolean is a number to the identifiers reader (its decimal text).
        {{}, R"(["abc", null, true, "7"])", "{}", R"({"native_custom_templates": "abc,1,7"})"},
        {{"3"}, "[null]", R"({"native_templates": ["3"]})", "{}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.identifiers);
        // A fresh targeting for each case, so that sources added by an earlier case cannot stand
        // in for one that this case should have attached.
        auto targeting = GADTargeting::make(std::make_shared<GADRequest>(), std::string("unit"));
        GADAddNativeTemplatesSignalSource(*targeting, c.templates);
        GADAddCustomTemplateIDsSignalSource(*targeting, *Value::fromJSON(c.identifiers)->asArray());
        EXPECT_EQ(Value(signalOf(targeting, "tn")), *Value::fromJSON(c.tn));
        EXPECT_EQ(Value(signalOf(targeting, "ctid")), *Value::fromJSON(c.ctid));
    }
}
