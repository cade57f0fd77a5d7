/*
 * Joins two roles in one object: an adapter reads the request's values from it and then reports
 * the load and later events back to it. The adapter passes itself with each report, so the
 * receiver can tell which one is speaking. Since the adapter holds the connector weakly, it has to
 * lock that reference before reading or reporting, and the lock can fail once the connector is
 * gone.
 */
#pragma once
// What the SDK offers an adapter of the older protocol: the request values it reads
// (GADMediationAdRequest) and the connector it reports to. Callbacks may come from any thread.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

namespace platform {
class Object;
class UIView;
class UIViewController;
}  // namespace platform

class GADAdNetworkExtras;
class GADMAdNetworkAdapter;

class GADMediationAdRequest {
public:
    virtual ~GADMediationAdRequest() = default;

    virtual std::optional<std::string> publisherId() const = 0;
    virtual std::optional<platform::Value::Dictionary> credentials() const = 0;
    virtual bool testMode() const = 0;
    virtual std::shared_ptr<GADAdNetworkExtras> networkExtras() const = 0;
    // Optional around a value keeps "not specified" apart from a value that is present and says
    // no; testing only for presence would mix the two up.
    virtual std::optional<platform::Value> childDirectedTreatment() const = 0;
    virtual std::optional<std::string> maxAdContentRating() const = 0;
    virtual std::optional<platform::Value> underAgeOfConsent() const = 0;
    virtual std::optional<std::vector<std::string>> userKeywords() const = 0;
};

// Inherits the request virtually, so a class that also reaches GADMediationAdRequest by another
// path still has a single request base.
class GADMAdNetworkConnector : public virtual GADMediationAdRequest {
public:
    virtual void adapterDidFailAd(GADMAdNetworkAdapter& adapter, const std::optional<platform::Error>& error) = 0;
    virtual void adapterDidReceiveAdView(GADMAdNetworkAdapter& adapter, std::shared_ptr<platform::UIView> view) = 0;
    virtual void adapterClickDidOccurInBanner(GADMAdNetworkAdapter& adapter,
                                              std::shared_ptr<platform::UIView> view) = 0;
    // The ad is the adapter's mediated unified native ad.
    virtual void adapterDidReceiveMediatedUnifiedNativeAd(GADMAdNetworkAdapter& adapter,
                                                          std::shared_ptr<platform::Object> nativeAd) = 0;
    // Overload of the adapter-only form below. Both are pure virtual, so a concrete connector has
    // to implement the two, and the argument count selects between them.
    virtual void adapterDidReceiveInterstitial(GADMAdNetworkAdapter& adapter,
                                               std::shared_ptr<platform::Object> interstitial) = 0;
    // Interstitial failures have their own callback, apart from adapterDidFailAd.
    virtual void adapterDidFailInterstitial(GADMAdNetworkAdapter& adapter,
                                            const std::optional<platform::Error>& error) = 0;
    virtual void adapterDidReceiveInterstitial(GADMAdNetworkAdapter& adapter) = 0;
    virtual void adapterWillPresentFullScreenModal(GADMAdNetworkAdapter& adapter) = 0;
    virtual void adapterWillDismissFullScreenModal(GADMAdNetworkAdapter& adapter) = 0;
    virtual void adapterDidDismissFullScreenModal(GADMAdNetworkAdapter& adapter) = 0;
    virtual void adapterWillPresentInterstitial(GADMAdNetworkAdapter& adapter) = 0;
    virtual void adapterWillDismissInterstitial(GADMAdNetworkAdapter& adapter) = 0;
    virtual void adapterDidDismissInterstitial(GADMAdNetworkAdapter& adapter) = 0;
    virtual void adapterDidGetAdClick(GADMAdNetworkAdapter& adapter) = 0;
    virtual void adapterWillLeaveApplication(GADMAdNetworkAdapter& adapter) = 0;

    virtual std::shared_ptr<platform::UIViewController> viewControllerForPresentingModalView() = 0;
    // Volume and mute are separate answers, so an adapter has to read both: a muted state need not
    // show up as zero volume.
    virtual float adVolume() const = 0;
    virtual bool adMuted() const = 0;
};
