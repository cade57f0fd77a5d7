/*
 * Registers scripted ad adapters and custom events under test names, and runs mediation renderers
 * over them while recording what happens. One process-wide script, guarded by scriptLock(), tells
 * the fakes how to answer and takes down what they were asked with. A usual run resets the script,
 * registers the classes, builds a transaction, renders through a renderer created by name and
 * waits on the collected answers. The mutex is not recursive, so the fakes touch the script in
 * short locked blocks and call connectors, delegates and completions only after releasing it.
 */
#include "TestMediationClasses.h"

#include <gtest/gtest.h>

#include <mutex>
#include <set>

#include "AdsTestEnvironment.h"
#include "TestMediatedNativeAd.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/storage/GADCLDCache.h"
#include "ads/mediation/config/GADMediationAdConfiguration.h"
#include "ads/mediation/registry/GADAdapterClassBuilder.h"
#include "ads/mediation/registry/GADRTBAdapterManager.h"
#include "ads/mediation/render/GADMediationRenderers.h"
#include "ads/request/load/GADAdNetworkExtras.h"
#include "ads/request/load/GADRemoteConfigurationSource.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/load/GADServerRequest.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/render/GADServerTransaction.h"
#include "platform/ui/kit/UIView.h"

namespace mediationtest {

namespace {

// Serves the Answer::Error case of the bidding, legacy and custom event fakes alike, so a test can
// look for the same domain and code 7 whichever kind of adapter failed.
platform::Error networkError() { return platform::Error::withDescription("com.test.network", 7, "No fill from network."); }

// The view is built once per ad and handed out on each call, so a test can compare it by pointer
// with the view that reaches the renderer's answer.
class TestMediatedBannerAd : public platform::Object, public GADMediationBannerAd {
public:
    TestMediatedBannerAd() : view_(platform::UIView::make<platform::UIView>(platform::CGRectMake(0, 0, 320, 50))) {}
    std::shared_ptr<platform::UIView> view() override { return view_; }
    // Read from the script on each call rather than fixed at construction, so a test can switch
    // size support on or off after the ad has loaded.
    bool implementsChangeAdSize() const override {
        std::lock_guard guard(scriptLock());
        return script().changesSize;
    }
    void changeAdSizeTo(const GADAdSize& adSize) override {
        std::lock_guard guard(scriptLock());
        script().sizeChanges.push_back(adSize);
    }

private:
    std::shared_ptr<platform::UIView> view_;
};

// One class stands for three ad formats: the single override of presentFromViewController
// satisfies all three interfaces, so script().presents counts presentations without telling the
// formats apart.
class TestMediatedFullScreenAd : public platform::Object,
                                 public GADMediationInterstitialAd,
                                 public GADMediationRewardedAd,
                                 public GADMediationAppOpenAd {
public:
    void presentFromViewController(const std::shared_ptr<platform::UIViewController>&) override {
        std::lock_guard guard(scriptLock());
        ++script().presents;
    }
};

// Each load method only pairs its selector with a fitting ad object and leaves the rest to
// answer(). The recorded selector is therefore what tells a test which load the renderer chose.
class TestBiddingAdapter : public platform::Object, public GADMediationAdapter {
public:
    void loadBannerForAdConfiguration(std::shared_ptr<GADMediationBannerAdConfiguration> configuration,
                                      GADMediationBannerLoadCompletionHandler completion) override {
        answer(kGADLoadBannerSelector, configuration, completion, std::make_shared<TestMediatedBannerAd>());
    }
    void loadInterstitialForAdConfiguration(std::shared_ptr<GADMediationInterstitialAdConfiguration> configuration,
                                            GADMediationInterstitialLoadCompletionHandler completion) override {
        answer(kGADLoadInterstitialSelector, configuration, completion, std::make_shared<TestMediatedFullScreenAd>());
    }
    void loadRewardedAdForAdConfiguration(std::shared_ptr<GADMediationRewardedAdConfiguration> configuration,
                                          GADMediationRewardedLoadCompletionHandler completion) override {
        answer(kGADLoadRewardedSelector, configuration, completion, std::make_shared<TestMediatedFullScreenAd>());
    }
    // Takes the same configuration and completion types as the rewarded load, so lastSelector is
    // the only recorded difference between the two.
    void loadRewardedInterstitialAdForAdConfiguration(std::shared_ptr<GADMediationRewardedAdConfiguration> configuration,
                                                      GADMediationRewardedLoadCompletionHandler completion) override {
        answer(kGADLoadRewardedInterstitialSelector, configuration, completion,
               std::make_shared<TestMediatedFullScreenAd>());
    }
    void loadAppOpenAdForAdConfiguration(std::shared_ptr<GADMediationAppOpenAdConfiguration> configuration,
                                         GADMediationAppOpenLoadCompletionHandler completion) override {
        answer(kGADLoadAppOpenSelector, configuration, completion, std::make_shared<TestMediatedFullScreenAd>());
    }
    // Only "TestKeptBiddingAdapter" lists the native selector.
    void loadNativeAdForAdConfiguration(std::shared_ptr<GADMediationNativeAdConfiguration> configuration,
                                        GADMediationNativeLoadCompletionHandler completion) override {
        answer(kGADLoadNativeSelector, configuration, completion, std::make_shared<nativetest::TestMediatedNativeAd>());
    }

private:
    // Records the request first and answers second, so whatever the completion triggers already
    // finds the selector, configuration, adapter and ad in the script. The ad is recorded for all
    // four answers, so a non-null mediatedAd does not mean that an ad was delivered.
    template <typename Configuration, typename Completion, typename Ad>
    void answer(const char* selector, const std::shared_ptr<Configuration>& configuration, const Completion& completion,
                const std::shared_ptr<Ad>& ad) {
        Answer answer;
        {
            std::lock_guard guard(scriptLock());
            script().lastSelector = selector;
            script().lastConfiguration = configuration;
            // Held weakly, so the script does not prolong the adapter's life: a test can see
            // whether the renderer or the request still owns it. The instance must be owned by a
            // shared_ptr for this to yield anything.
            script().adapter = weak_from_this();
            script().mediatedAd = ad;
            // The answer is copied out under the lock so that the switch can run without it. The
            // completion may lead back into a fake that locks the script, for example through
            // implementsChangeAdSize().
            answer = script().answer;
        }
        switch (answer) {
            case Answer::Ad: {
                // The event delegate comes back as the completion's result, so script().delegate
                // is set only once the completion has returned; code running inside the completion
                // does not find it there yet.
                auto delegate = completion(ad, std::nullopt);
                std::lock_guard guard(scriptLock());
                script().delegate = delegate;
                return;
            }
            case Answer::Error: completion(nullptr, networkError()); return;
            // Ends the load with neither an ad nor an error, which is a different case from Never,
            // where the completion is dropped without being called.
            case Answer::Neither: completion(nullptr, std::nullopt); return;
            case Answer::Never: return;
        }
    }
};

// A bidding adapter whose class no registry entry lists, so that it conforms to no protocol.
class TestUnlistedBiddingAdapter : public TestBiddingAdapter {};

// Fake for the connector protocol, where results go back through calls on the connector instead of
// a completion. The registry lists this one type under several names, and only the registered
// selectors and class methods set those entries apart.
class TestLegacyAdapter : public platform::Object, public GADMAdNetworkAdapter {
public:
    // The connector is kept twice, both times weakly: the member is what this instance answers
    // through, and the script's copy lets a test call the connector directly.
    void initWithGADMAdNetworkConnector(const std::shared_ptr<GADMAdNetworkConnector>& connector) override {
        connector_ = connector;
        std::lock_guard guard(scriptLock());
        script().connector = connector;
    }
    void getBannerWithSize(const GADAdSize& size) override {
        {
            // The inner block ends before answer() runs because answer() locks the same mutex
            // again; holding it across the call would lock it twice on one thread.
            std::lock_guard guard(scriptLock());
            script().bannerSize = size;
        }
        answer([this](GADMAdNetworkConnector& connector) {
            connector.adapterDidReceiveAdView(*this, platform::UIView::make<platform::UIView>(platform::CGRectMake(0, 0, 320, 50)));
        });
    }
    void getInterstitial() override {
        answer([this](GADMAdNetworkConnector& connector) { connector.adapterDidReceiveInterstitial(*this); });
    }
    void presentInterstitialFromRootViewController(const std::shared_ptr<platform::UIViewController>&) override {
        std::lock_guard guard(scriptLock());
        ++script().presents;
    }
    // Keeps the ad types in full but only the number of options, so a test can check how many
    // options arrived and not which ones.
    void getNativeAdWithAdTypes(const std::vector<std::string>& adTypes,
                                const std::vector<std::shared_ptr<GADAdLoaderOptions>>& options) override {
        {
            std::lock_guard guard(scriptLock());
            script().nativeAdTypes = adTypes;
            script().nativeOptionCount = options.size();
        }
        answer([this](GADMAdNetworkConnector& connector) {
            // scriptedNativeAd() takes the script lock itself, which works because answer() has
            // released it by the time it calls this lambda. The lambda runs only for Answer::Ad,
            // so a failing load leaves mediatedAd untouched.
            connector.adapterDidReceiveMediatedUnifiedNativeAd(*this, scriptedNativeAd());
        });
    }
    // Passes the optional through unchanged, so a test can script three states: yes, no, and no
    // statement at all when it is empty.
    std::optional<bool> handlesUserImpressions() const override {
        std::lock_guard guard(scriptLock());
        return script().handlesImpressions;
    }
    std::optional<bool> handlesUserClicks() const override {
        std::lock_guard guard(scriptLock());
        return script().handlesClicks;
    }
    void stopBeingDelegate() override {
        std::lock_guard guard(scriptLock());
        script().stoppedBeingDelegate = true;
    }
    bool implementsChangeAdSize() const override {
        std::lock_guard guard(scriptLock());
        return script().changesSize;
    }
    void changeAdSizeTo(const GADAdSize& adSize) override {
        std::lock_guard guard(scriptLock());
        script().sizeChanges.push_back(adSize);
    }

private:
    // The caller supplies only the success step through `deliver`; the failure and silent cases
    // are the same for banner, interstitial and native loads.
    void answer(const std::function<void(GADMAdNetworkConnector&)>& deliver) {
        Answer answer;
        {
            std::lock_guard guard(scriptLock());
            answer = script().answer;
        }
        auto connector = connector_.lock();
        // With the connector gone there is nobody to answer, so the load ends silently and looks
        // the same as Answer::Never.
        if (!connector) return;
        switch (answer) {
            case Answer::Ad: deliver(*connector); return;
            case Answer::Error: connector->adapterDidFailAd(*this, networkError()); return;
            case Answer::Neither: connector->adapterDidFailAd(*this, std::nullopt); return;
            case Answer::Never: return;
        }
    }

    std::weak_ptr<GADMAdNetworkConnector> connector_;
};

// Derives from platform::Object alone, so an instance can be created by name but a cast to any of
// the custom event interfaces gives null.
class TestNotAnEvent : public platform::Object {};

// Stores what a custom event was asked with and reads the scripted answer under the same lock, so
// both belong to one state of the script. Changing the answer afterwards does not affect a request
// already recorded.
Answer recordCustomEventRequest(const std::optional<std::string>& parameter, const std::optional<std::string>& label,
                                std::shared_ptr<const GADCustomEventRequest> request) {
    std::lock_guard guard(scriptLock());
    script().parameter = parameter;
    script().label = label;
    script().customEventRequest = std::move(request);
    return script().answer;
}

class TestCustomEventBanner : public platform::Object, public GADCustomEventBanner {
public:
    void setDelegate(const std::shared_ptr<GADCustomEventBannerDelegate>& delegate) override {
        delegate_ = delegate;
        std::lock_guard guard(scriptLock());
        script().bannerDelegate = delegate;
        // A raw pointer that nothing clears when the event is destroyed; a test may use it only
        // while the event is alive. resetScript() sets it back to null.
        script().bannerEvent = this;
    }
    // Locks twice in a row, once inside recordCustomEventRequest() and once for the size, because
    // nesting the two would lock the mutex twice. Both locks are released before the delegate is
    // called.
    void requestBannerAd(const GADAdSize& size, const std::optional<std::string>& parameter,
                         const std::optional<std::string>& label,
                         std::shared_ptr<const GADCustomEventRequest> request) override {
        const Answer answer = recordCustomEventRequest(parameter, label, std::move(request));
        {
            std::lock_guard guard(scriptLock());
            script().bannerSize = size;
        }
        auto delegate = delegate_.lock();
        // The delegate is held weakly, so a request that outlives its owner gets no answer, but
        // the parameter, label, request and size are recorded all the same.
        if (!delegate) return;
        switch (answer) {
            case Answer::Ad:
                delegate->customEventBannerDidReceiveAd(
                    *this, platform::UIView::make<platform::UIView>(platform::CGRectMake(0, 0, 320, 50)));
                return;
            case Answer::Error: delegate->customEventBannerDidFailAd(*this, networkError()); return;
            case Answer::Neither: delegate->customEventBannerDidFailAd(*this, std::nullopt); return;
            case Answer::Never: return;
        }
    }

private:
    std::weak_ptr<GADCustomEventBannerDelegate> delegate_;
};

class TestCustomEventInterstitial : public platform::Object, public GADCustomEventInterstitial {
public:
    void setDelegate(const std::shared_ptr<GADCustomEventInterstitialDelegate>& delegate) override {
        delegate_ = delegate;
        std::lock_guard guard(scriptLock());
        script().interstitialDelegate = delegate;
        script().interstitialEvent = this;
    }
    // Works like the banner event without a size: record, lock the weak delegate, then answer.
    // Presentation is counted separately in script().presents.
    void requestInterstitialAdWithParameter(const std::optional<std::string>& parameter,
                                            const std::optional<std::string>& label,
                                            std::shared_ptr<const GADCustomEventRequest> request) override {
        const Answer answer = recordCustomEventRequest(parameter, label, std::move(request));
        auto delegate = delegate_.lock();
        if (!delegate) return;
        switch (answer) {
            case Answer::Ad: delegate->customEventInterstitialDidReceiveAd(this); return;
            case Answer::Error: delegate->customEventInterstitialDidFailAd(*this, networkError()); return;
            case Answer::Neither: delegate->customEventInterstitialDidFailAd(*this, std::nullopt); return;
            case Answer::Never: return;
        }
    }
    void presentFromRootViewController(const std::shared_ptr<platform::UIViewController>&) override {
        std::lock_guard guard(scriptLock());
        ++script().presents;
    }

private:
    std::weak_ptr<GADCustomEventInterstitialDelegate> delegate_;
};

class TestCustomEventNativeAd : public platform::Object, public GADCustomEventNativeAd {
public:
    void setDelegate(const std::shared_ptr<GADCustomEventNativeAdDelegate>& delegate) override {
        delegate_ = delegate;
        std::lock_guard guard(scriptLock());
        script().nativeDelegate = delegate;
        script().nativeEvent = this;
    }
    void requestNativeAdWithParameter(const std::optional<std::string>& parameter,
                                      std::shared_ptr<const GADCustomEventRequest> request,
                                      const std::vector<std::string>& adTypes,
                                      const std::vector<std::shared_ptr<GADAdLoaderOptions>>& options,
                                      const std::shared_ptr<platform::UIViewController>&) override {
        // Native requests carry no label, so an empty one is recorded; this also overwrites a
        // label left by an earlier banner or interstitial event.
        const Answer answer = recordCustomEventRequest(parameter, std::nullopt, std::move(request));
        {
            std::lock_guard guard(scriptLock());
            script().nativeAdTypes = adTypes;
            script().nativeOptionCount = options.size();
        }
        auto delegate = delegate_.lock();
        if (!delegate) return;
        switch (answer) {
            case Answer::Ad: delegate->customEventNativeAdDidReceiveMediatedUnifiedNativeAd(*this, scriptedNativeAd()); return;
            case Answer::Error: delegate->customEventNativeAdDidFailToLoadWithError(*this, networkError()); return;
            case Answer::Neither: delegate->customEventNativeAdDidFailToLoadWithError(*this, std::nullopt); return;
            case Answer::Never: return;
        }
    }
    // This interface has room only for yes or no, so an unset script value counts as no. The
    // legacy adapter reports the same unset value as empty.
    bool handlesUserClicks() const override {
        std::lock_guard guard(scriptLock());
        return script().handlesClicks.value_or(false);
    }
    bool handlesUserImpressions() const override {
        std::lock_guard guard(scriptLock());
        return script().handlesImpressions.value_or(false);
    }

private:
    std::weak_ptr<GADCustomEventNativeAdDelegate> delegate_;
};

}  // namespace

// Returns the scripted object if one is set, otherwise a new test ad, and stores it as mediatedAd
// in place of the previous one. It locks the script itself, so callers must not hold scriptLock().
std::shared_ptr<platform::Object> scriptedNativeAd() {
    std::lock_guard guard(scriptLock());
    std::shared_ptr<platform::Object> ad = script().nativeAdToDeliver.value_or(nullptr);
    // Tests the optional and not the pointer. An optional that holds a null pointer delivers null,
    // while an empty optional gets a new ad; testing `ad` instead would replace the deliberate
    // null.
    if (!script().nativeAdToDeliver) ad = std::make_shared<nativetest::TestMediatedNativeAd>();
    script().mediatedAd = ad;
    return ad;
}

// One instance serves the whole process. A delegate set on it survives resetScript(), which
// replaces only the script.
GADCustomEventNativeAd& nativeCustomEvent() {
    static TestCustomEventNativeAd customEvent;
    return customEvent;
}

// Can be called from any helper or test in any order: the once flag makes later calls do nothing,
// so each name is registered a single time per process.
void registerTestClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        auto& registry = platform::ClassRegistry::shared();
        const char* const fullScreenAndBannerLoads[] = {kGADLoadBannerSelector, kGADLoadInterstitialSelector,
                                                        kGADLoadRewardedSelector, kGADLoadRewardedInterstitialSelector,
                                                        kGADLoadAppOpenSelector};
        auto bidding = GADAdapterClassBuilder::forType<TestBiddingAdapter>("TestBiddingAdapter");
        GADAdapterClassBuilder kept("TestKeptBiddingAdapter");
        // Reads the flag at each creation, so one registered name can yield either class. The
        // factory locks the script, so nobody may create this class by name while holding
        // scriptLock().
        kept.factory([]() -> std::shared_ptr<platform::Object> {
            std::lock_guard guard(scriptLock());
            if (script().makeUnlistedInstances) return std::make_shared<TestUnlistedBiddingAdapter>();
            return std::make_shared<TestBiddingAdapter>();
        });
        kept.implements(kGADLoadNativeSelector);
        GADAdapterClassBuilder uninstantiable("TestUninstantiableBiddingAdapter");
        // The entry lists the protocol and selectors like its siblings but creates null, so it
        // separates having a usable registration from having a usable instance.
        uninstantiable.factory([]() -> std::shared_ptr<platform::Object> { return nullptr; });
        uninstantiable.implements(kGADLoadNativeSelector);
        for (GADAdapterClassBuilder* builder : {&bidding, &kept, &uninstantiable}) {
            // The extras class name must equal what biddingExtras() returns from className(),
            // since the name is the only link between the two.
            builder->conformsTo(kGADMediationAdapterProtocol).networkExtrasClass("TestBiddingExtras");
            for (const char* selector : fullScreenAndBannerLoads) builder->implements(selector);
            builder->registerIn(registry);
        }
        GADAdapterClassBuilder::forType<TestLegacyAdapter>("TestLegacyAdapter")
            .conformsTo(kGADMAdNetworkAdapterProtocol)
            .implements(kGADGetBannerSelector)
            .implements(kGADGetInterstitialSelector)
            .implements(kGADGetNativeAdSelector)
            .registerIn(registry);
        GADAdapterClassBuilder::forType<TestLegacyAdapter>("TestOldLegacyAdapter")
            .conformsTo(kGADMAdNetworkAdapterProtocol)
            .registerIn(registry);
        // Adds a class method that names another entry as the main adapter class. It returns a
        // plain string, so "TestLegacyAdapter" must stay registered under exactly that name.
        GADAdapterClassBuilder::forType<TestLegacyAdapter>("TestRedirectingAdapter")
            .conformsTo(kGADMAdNetworkAdapterProtocol)
            .classMethod<GADMAdNetworkAdapterClassName>(kGADMainAdapterClassSelector,
                                                        [] { return std::string("TestLegacyAdapter"); })
            .registerIn(registry);
        GADAdapterClassBuilder::forType<TestCustomEventBanner>("TestCustomEventBanner")
            .conformsTo(kGADCustomEventBannerProtocol)
            .registerIn(registry);
        GADAdapterClassBuilder::forType<TestCustomEventInterstitial>("TestCustomEventInterstitial")
            .conformsTo(kGADCustomEventInterstitialProtocol)
            .registerIn(registry);
        GADAdapterClassBuilder::forType<TestCustomEventNativeAd>("TestCustomEventNativeAd")
            .conformsTo(kGADCustomEventNativeAdProtocol)
            .registerIn(registry);
        GADAdapterClassBuilder::forType<TestNotAnEvent>("TestNotAnEvent").registerIn(registry);
    });
}

// Returns a bare reference without locking; callers must hold scriptLock() for as long as they
// read or write through it.
AdapterScript& script() {
    static AdapterScript shared;
    return shared;
}

std::mutex& scriptLock() {
    static std::mutex lock;
    return lock;
}

// Replaces the whole script, so flags, counters, recorded requests and strong references such as
// mediatedAd all go at once. Call it before setting other fields, or they are lost. Old objects
// are released while the lock is held, so their destructors must not lock the script.
void resetScript(Answer answer) {
    std::lock_guard guard(scriptLock());
    script() = AdapterScript{};
    script().answer = answer;
}

// Shared by the whole process like nativeCustomEvent(). It answers load calls only after a
// connector has been set on it, and that connector is still alive.
GADMAdNetworkAdapter& legacyAdapter() {
    static TestLegacyAdapter adapter;
    return adapter;
}

// Each call returns the same object, so a test can compare by pointer the extras an adapter
// received with the ones the request carried.
std::shared_ptr<GADAdNetworkExtras> biddingExtras() {
    struct TestBiddingExtras : GADAdNetworkExtras {
        std::string className() const override { return "TestBiddingExtras"; }
    };
    static const auto extras = std::make_shared<TestBiddingExtras>();
    return extras;
}

std::shared_ptr<GADServerTransaction> makeTransaction() {
    // An ad loader's request for native and custom native ads, with extras for the bidding adapters.
    auto adRequest = GADRequest::request();
    adRequest->registerAdNetworkExtras(biddingExtras());
    auto request = GADServerRequest::make(
        GADTargeting::make(adRequest, std::string("unit-mediation"), nullptr, std::set<std::string>{"3", "6"}));
    return std::make_shared<GADServerTransaction>(request, nullptr);
}

// Sets up shared state in a fixed order: setting on, configuration stored, update announced,
// manager flushed, and only then a request that gathers its adapters. `kept` comes back null when
// the request holds no adapter under className, so callers must check it.
std::shared_ptr<GADServerTransaction> makeTransactionKeeping(const std::string& className,
                                                             std::shared_ptr<GADMediationAdapter>& kept) {
    registerTestClasses();
    auto& settings = GADSettings::sharedInstance();
    settings->addEntriesFromDictionary({{"cld_cache_adapters", platform::Value(true)}});
    settings->flush();
    platform::Value::Dictionary configuration{
        {"signal_adapters", platform::Value::array({platform::Value::dictionary(
                                {{"adapter_class_name", platform::Value(className)}, {"render", platform::Value(true)}})})},
        {kGADCLDCacheCreationKey, platform::Value(GADCLDCacheCurrentTime())},
        {kGADCLDCacheTTLKey, platform::Value(-1)}};
    GADCLDCacheStoreSettings(configuration);
    GADNotificationCenter::sharedInstance()->postNotificationName(kGADCLDUpdateDidNotification,
                                                                  GADApplication::sharedInstance());
    // The manager is a process-wide singleton that earlier tests may have used, so it is flushed
    // between storing the new configuration and asking for adapters.
    GADRTBAdapterManager::sharedInstance().flush();
    auto targeting = GADTargeting::make(nullptr, std::string("unit-mediation"));
    targeting->setAdTypes(std::vector<std::string>{"banner"});
    auto request = GADServerRequest::make(targeting);
    request->updateAdapters();
    // The setting is shared by the process, so it goes back to false as soon as the request has
    // gathered its adapters; otherwise it would stay on for later tests.
    settings->addEntriesFromDictionary({{"cld_cache_adapters", platform::Value(false)}});
    settings->flush();
    const auto adapters = request->RTBAdapters();
    auto found = adapters.find(className);
    kept = found == adapters.end() ? nullptr : found->second;
    return std::make_shared<GADServerTransaction>(request, nullptr);
}

bool rendererAskedTheKeptInstance(const std::string& rendererClass, const platform::Value::Dictionary& configuration,
                                  bool unlistedKept) {
    // Must come before the flag is set, because the reset puts makeUnlistedInstances back to
    // false.
    resetScript(Answer::Ad);
    {
        std::lock_guard guard(scriptLock());
        script().makeUnlistedInstances = unlistedKept;
    }
    std::shared_ptr<GADMediationAdapter> kept;
    auto transaction = makeTransactionKeeping("TestKeptBiddingAdapter", kept);
    {
        std::lock_guard guard(scriptLock());
        // The flag covers only the creation of the kept instance. From here on, an instance the
        // renderer creates by name is of the ordinary listed class.
        script().makeUnlistedInstances = false;
    }
    EXPECT_NE(kept, nullptr);
    GADRegisterMediationRenderers();
    auto renderer = std::dynamic_pointer_cast<GADAdRendering>(platform::ClassRegistry::shared().create(rendererClass));
    if (!renderer) {
        ADD_FAILURE() << "no renderer " << rendererClass;
        return false;
    }
    RenderAnswers answers;
    renderer->renderWithServerTransaction(transaction, configuration, answers.completion());
    EXPECT_TRUE(answers.waitForCount(1));
    // The count is checked first because ads(0) throws when there is no answer. It also catches a
    // second answer, which waitForCount(1) would let through.
    EXPECT_TRUE(answers.count() == 1 && answers.ads(0).has_value());
    std::lock_guard guard(scriptLock());
    auto asked = script().adapter.lock();
    EXPECT_NE(asked, nullptr);
    // The two interfaces are separate bases of the adapter, so the kept pointer is cast across to
    // platform::Object before comparing. The check on `asked` matters because two null pointers
    // compare equal, and a run with no adapter at all would otherwise return true.
    return asked && asked == std::dynamic_pointer_cast<platform::Object>(kept);
}

// Returns null, with nothing rendered and no test failure raised, when no renderer can be made
// under that name. The answer may come after the return, so wait on `answers` before reading them.
std::shared_ptr<GADAdRendering> renderWith(const std::string& rendererClass, const platform::Value::Dictionary& configuration,
                                           RenderAnswers& answers) {
    registerTestClasses();
    GADRegisterMediationRenderers();
    auto renderer = std::dynamic_pointer_cast<GADAdRendering>(platform::ClassRegistry::shared().create(rendererClass));
    if (renderer) renderer->renderWithServerTransaction(makeTransaction(), configuration, answers.completion());
    return renderer;
}

// The closure shares ownership of the mutex and the list instead of capturing `this`, so an answer
// that arrives after the RenderAnswers is gone still writes to live memory. Closures from repeated
// calls all append to the same list.
GADRenderCompletion RenderAnswers::completion() {
    auto lock = lock_;
    auto answers = answers_;
    return [lock, answers](std::optional<GADAds> ads, std::optional<GADErrors> errors, GADAdRenderingMetadata metadata) {
        std::lock_guard guard(*lock);
        answers->push_back({std::move(ads), std::move(errors), std::move(metadata)});
    };
}

size_t RenderAnswers::count() const {
    std::lock_guard guard(*lock_);
    return answers_->size();
}

// Satisfied by at least `wanted` answers, so a test that forbids extra ones must also check
// count(). Each check locks only inside count(), which leaves renderers free to add answers
// between checks.
bool RenderAnswers::waitForCount(size_t wanted) const {
    return adstest::waitUntil([&] { return count() >= wanted; });
}

// Returns a copy made under the lock, so it stays valid after clear(). An index with no answer yet
// throws std::out_of_range, as it does in errors() and metadata(); wait for the count first.
std::optional<GADAds> RenderAnswers::ads(size_t index) const {
    std::lock_guard guard(*lock_);
    return answers_->at(index).ads;
}

std::optional<GADErrors> RenderAnswers::errors(size_t index) const {
    std::lock_guard guard(*lock_);
    return answers_->at(index).errors;
}

GADAdRenderingMetadata RenderAnswers::metadata(size_t index) const {
    std::lock_guard guard(*lock_);
    return answers_->at(index).metadata;
}

// Empties the list but keeps it in use: closures already handed out go on appending, and the next
// answer gets index 0.
void RenderAnswers::clear() {
    std::lock_guard guard(*lock_);
    answers_->clear();
}

Notifications::Notifications(std::vector<std::string> names) {
    for (const std::string& name : names) {
        // Each observer holds the shared record and not `this`, so a notification being delivered
        // while the recorder is destroyed still has a valid mutex and list.
        auto shared = shared_;
        tokens_.push_back(GADNotificationCenter::sharedInstance()->addObserverForName(
            name, nullptr, nullptr, [shared](const GADNotification& notification) {
                std::lock_guard guard(shared->lock);
                shared->received.push_back(notification);
            }));
    }
}

// The tokens are the only handle on the observers, so each one registered by the constructor is
// removed here; otherwise the center would go on recording into a list nobody reads.
Notifications::~Notifications() {
    for (auto& token : tokens_) GADNotificationCenter::sharedInstance()->removeEventObserver(token);
}

// Lists names in order of arrival with repeats kept, so a test can check both sequence and
// duplicates.
std::vector<std::string> Notifications::names() const {
    std::lock_guard guard(shared_->lock);
    std::vector<std::string> names;
    for (const auto& notification : shared_->received) names.push_back(notification.name);
    return names;
}

size_t Notifications::count(const std::string& name) const {
    std::lock_guard guard(shared_->lock);
    size_t count = 0;
    // The comparison is evaluated before the addition and adds 1 or 0: with "a", "b", "a"
    // received, counting "a" goes 1, 1, 2.
    for (const auto& notification : shared_->received) count += notification.name == name;
    return count;
}

// Hands out a copy, so the caller can walk it without the lock while more notifications arrive.
std::vector<GADNotification> Notifications::all() const {
    std::lock_guard guard(shared_->lock);
    return shared_->received;
}

}  // namespace mediationtest
