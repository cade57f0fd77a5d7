#pragma once
// Adapters of the tests' own, registered by name, and the helpers the renderer tests share: a
// render request, the recorded render answers and the recorded bus notifications.

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/mediation/protocols/GADCustomEventBanner.h"
#include "ads/mediation/protocols/GADCustomEventInterstitial.h"
#include "ads/mediation/protocols/GADCustomEventNativeAd.h"
#include "ads/mediation/protocols/GADMAdNetworkAdapter.h"
#include "ads/mediation/protocols/GADMAdNetworkConnector.h"
#include "ads/mediation/protocols/GADMediationAdapter.h"
#include "ads/request/render/GADAdRendering.h"

namespace platform {
class UIView;
}
class GADMediationAdConfiguration;
class GADServerTransaction;
class GADAdNetworkExtras;

namespace mediationtest {

// "TestBiddingAdapter" (new protocol, every load selector but the native one),
// "TestKeptBiddingAdapter" (every load selector, with instances of an unlisted class while the
// script says so), "TestUninstantiableBiddingAdapter" (every load selector, but no instance can be
// made), "TestLegacyAdapter" (connector protocol, banner, interstitial and native), "TestOldLegacyAdapter" (connector protocol, no
// selector), "TestRedirectingAdapter" (names TestLegacyAdapter as its main class),
// "TestCustomEventBanner", "TestCustomEventInterstitial" and "TestCustomEventNativeAd" (custom
// events), "TestNotAnEvent" (a class of no protocol).
void registerTestClasses();

enum class Answer { Ad, Error, Neither, Never };

// What the test adapters do, shared by all their instances; reset by each test.
struct AdapterScript {
    Answer answer = Answer::Ad;
    bool changesSize = false;
    std::string lastSelector;
    std::shared_ptr<GADMediationAdConfiguration> lastConfiguration;
    std::weak_ptr<GADMediationAdEventDelegate> delegate;
    // The bidding adapter instance last asked for an ad.
    std::weak_ptr<platform::Object> adapter;
    // While set, "TestKeptBiddingAdapter" makes instances of a class no registry entry lists.
    bool makeUnlistedInstances = false;
    std::vector<GADAdSize> sizeChanges;
    int presents = 0;
    // The mediated ads, so that a test can drop them.
    std::shared_ptr<platform::Object> mediatedAd;
    // Legacy adapter: its connector and whether it was told to stop.
    std::weak_ptr<GADMAdNetworkConnector> connector;
    bool stoppedBeingDelegate = false;
    // Custom events: what they were asked with, and their delegates.
    std::optional<std::string> parameter;
    std::optional<std::string> label;
    // The size a banner adapter or custom event was asked for.
    std::optional<GADAdSize> bannerSize;
    std::shared_ptr<const GADCustomEventRequest> customEventRequest;
    std::weak_ptr<GADCustomEventBannerDelegate> bannerDelegate;
    std::weak_ptr<GADCustomEventInterstitialDelegate> interstitialDelegate;
    GADCustomEventBanner* bannerEvent = nullptr;
    GADCustomEventInterstitial* interstitialEvent = nullptr;
    std::weak_ptr<GADCustomEventNativeAdDelegate> nativeDelegate;
    GADCustomEventNativeAd* nativeEvent = nullptr;
    // Native: what the network says it counts itself, what it was asked with, and, when set,
    // the object it delivers instead of a new test native ad (which may be null).
    std::optional<bool> handlesImpressions;
    std::optional<bool> handlesClicks;
    std::vector<std::string> nativeAdTypes;
    size_t nativeOptionCount = 0;
    std::optional<std::shared_ptr<platform::Object>> nativeAdToDeliver;
};
AdapterScript& script();
std::mutex& scriptLock();
void resetScript(Answer answer = Answer::Ad);
// A legacy adapter instance for direct connector calls.
GADMAdNetworkAdapter& legacyAdapter();
// A native custom event instance for direct delegate calls.
GADCustomEventNativeAd& nativeCustomEvent();
// The native ad object the script says the network delivers; recorded as the mediated ad.
std::shared_ptr<platform::Object> scriptedNativeAd();

std::shared_ptr<GADServerTransaction> makeTransaction();
// The network extras that the request of makeTransaction carries for the bidding adapters'
// extras class, "TestBiddingExtras".
std::shared_ptr<GADAdNetworkExtras> biddingExtras();
// A transaction whose server request kept an instance of the class for rendering, as the bidding
// step does with "cld_cache_adapters" for an adapter the configuration lets render; that instance
// is returned through `kept`.
std::shared_ptr<GADServerTransaction> makeTransactionKeeping(const std::string& className,
                                                             std::shared_ptr<GADMediationAdapter>& kept);

// The answers a renderer gave.
class RenderAnswers {
public:
    RenderAnswers() = default;
    ~RenderAnswers() { clear(); }
    RenderAnswers(const RenderAnswers&) = delete;
    RenderAnswers& operator=(const RenderAnswers&) = delete;
    GADRenderCompletion completion();
    size_t count() const;
    bool waitForCount(size_t count) const;
    std::optional<GADAds> ads(size_t index) const;
    std::optional<GADErrors> errors(size_t index) const;
    GADAdRenderingMetadata metadata(size_t index) const;
    // Drops the answers: a renderer keeps its completion, and with it whatever the completion keeps.
    void clear();

private:
    struct Answered {
        std::optional<GADAds> ads;
        std::optional<GADErrors> errors;
        GADAdRenderingMetadata metadata;
    };
    std::shared_ptr<std::mutex> lock_ = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<Answered>> answers_ = std::make_shared<std::vector<Answered>>();
};

// Renders the configuration, whose adapter is "TestKeptBiddingAdapter", with a new renderer of the
// class over a request that kept an instance of that class (of a class no registry entry lists,
// when `unlistedKept`); whether the instance asked for the ad was the kept one. The render must
// load an ad.
bool rendererAskedTheKeptInstance(const std::string& rendererClass, const platform::Value::Dictionary& configuration,
                                  bool unlistedKept);

// Registers the test classes and the mediation renderers, then renders the configuration with a
// new renderer of the class; the caller keeps the renderer.
std::shared_ptr<GADAdRendering> renderWith(const std::string& rendererClass, const platform::Value::Dictionary& configuration,
                                           RenderAnswers& answers);

// Records the error events posted while it lives.
class ErrorEvents {
public:
    ErrorEvents() {
        GADSetErrorEventObserverForTesting([shared = shared_](const std::string& message) {
            std::lock_guard guard(shared->lock);
            shared->messages.push_back(message);
        });
    }
    ~ErrorEvents() { GADSetErrorEventObserverForTesting(nullptr); }
    std::vector<std::string> messages() const {
        std::lock_guard guard(shared_->lock);
        return shared_->messages;
    }

private:
    struct Shared {
        std::mutex lock;
        std::vector<std::string> messages;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// Records the named notifications, from any sender, while it lives.
class Notifications {
public:
    explicit Notifications(std::vector<std::string> names);
    ~Notifications();
    std::vector<std::string> names() const;
    size_t count(const std::string& name) const;
    std::vector<GADNotification> all() const;

private:
    struct Shared {
        std::mutex lock;
        std::vector<GADNotification> received;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::vector<std::shared_ptr<GADObserverToken>> tokens_;
};

}  // namespace mediationtest
