#pragma once
// The per-request bag that every ad format hands to the ad source: the request's fields, the ad
// unit, the ad types, the origin, an optional ad string and the signal sources the format
// attaches. It is itself the signal source "t", whose signal writes the request keys into the
// request's signal dictionary.
//
// Made on the caller's thread (only the root view controller update moves to the main thread);
// afterwards read-only except for the attached sources (set before the load starts) and the
// configuration-cache wait, which the ad source sets before signals are collected. The signal
// is written on the default global queue and reads only the targeting and shared singletons.

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ads/formats/banner/GADAdSize.h"
#include "ads/request/load/GADAdInfo.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/signals/GADSignalSource.h"
#include "platform/foundation/Value.h"

namespace platform {
class UIViewController;
class UIWindowScene;
}  // namespace platform
class GADRootViewControllerProvider;

inline constexpr const char* kGADTargetingSignalSourceKey = "t";

class GADTargeting : public GADSignalSource,
                     public GADSignal,
                     public std::enable_shared_from_this<GADTargeting> {
public:
    using SignalSources = std::map<std::string, std::shared_ptr<GADSignalSource>>;

    // The request's fields (each copied) for the ad unit. The request may be none.
    static std::shared_ptr<GADTargeting> make(const std::shared_ptr<const GADRequest>& request,
                                              const std::optional<std::string>& adUnitID);
    // The above, with the root view controller (handed to the provider on the main thread) and
    // the ad loader's types.
    static std::shared_ptr<GADTargeting> make(const std::shared_ptr<const GADRequest>& request,
                                              const std::optional<std::string>& adUnitID,
                                              const std::shared_ptr<platform::UIViewController>& rootViewController,
                                              std::optional<std::set<std::string>> nativeAdTypes);
    // The first form with the root view controller and the requested size; a non-empty origin
    // replaces the request's.
    static std::shared_ptr<GADTargeting> make(const std::shared_ptr<const GADRequest>& request,
                                              const std::optional<std::string>& adUnitID,
                                              const std::shared_ptr<platform::UIViewController>& rootViewController,
                                              const GADAdSize& adSize, const std::optional<std::string>& requestOrigin);
    // An ad string to render: its query info's ad unit ("slotname") and ad types come along.
    // A string whose query info the SDK does not hold (or no longer) leaves adInfo() empty.
    static std::shared_ptr<GADTargeting> makeWithAdResponseString(const std::string& adResponseString);

    // The attached sources plus the targeting itself under "t".
    SignalSources signalSources() const;
    // Both must be present; otherwise nothing is stored and "Must be non-nil.\nkey:%@\nsource:%@"
    // is reported.
    void setSignalSource(const std::optional<std::string>& key, const std::shared_ptr<GADSignalSource>& source);

    // The extras registered under the name of the class that the adapter class (looked up by
    // name) gives as its "networkExtrasClass"; none, with a console line, when it gives none.
    std::shared_ptr<GADAdNetworkExtras> networkExtrasForAdapterClass(const std::optional<std::string>& adapterClassName) const;
    std::shared_ptr<GADAdNetworkExtras> networkExtrasForClass(const std::optional<std::string>& className) const;
    // Every registered extras object that is not a GADExtras, in the map's order.
    std::vector<std::shared_ptr<GADAdNetworkExtras>> allThirdPartyExtras() const;

    // GADSignalSource: the default global queue and a block answering the targeting itself.
    bool getSignalUpdateQueue(std::shared_ptr<platform::DispatchQueue>& queue,
                              GADSignalCreationBlock& signalCreationBlock) override;
    // GADSignal: the request keys.
    void addSignalEntriesToMutableDictionary(platform::Value::Dictionary& dictionary) const override;

    const std::optional<GADRequest::Strings>& categoryExclusions() const { return categoryExclusions_; }
    const std::optional<std::string>& contentURLString() const { return contentURLString_; }
    const std::optional<GADRequest::Strings>& neighboringContentURLStrings() const { return neighboringContentURLStrings_; }
    const std::optional<std::map<std::string, std::string>>& customTargeting() const { return customTargeting_; }
    const GADRequest::ExtrasMap& networkExtrasMap() const { return networkExtrasMap_; }
    const std::optional<std::string>& publisherProvidedID() const { return publisherProvidedID_; }
    const std::optional<GADRequest::Options>& adOptions() const { return adOptions_; }
    const std::optional<platform::Value::Dictionary>& adOptionParameters() const { return adOptionParameters_; }
    void setAdOptionParameters(std::optional<platform::Value::Dictionary> parameters) {
        adOptionParameters_ = std::move(parameters);
    }
    int64_t CLDWaitTime() const { return CLDWaitTime_.load(); }
    void setCLDWaitTime(int64_t milliseconds) { CLDWaitTime_.store(milliseconds); }
    bool isSCARv2API() const { return isSCARv2API_; }
    void setIsSCARv2API(bool value) { isSCARv2API_ = value; }
    const std::optional<std::string>& signalType() const { return signalType_; }
    void setSignalType(std::optional<std::string> signalType) { signalType_ = std::move(signalType); }
    const std::optional<GADRequest::Strings>& adTypes() const { return adTypes_; }
    void setAdTypes(std::optional<GADRequest::Strings> adTypes) { adTypes_ = std::move(adTypes); }
    const std::optional<std::string>& adString() const { return adString_; }
    const std::optional<GADAdInfo>& adInfo() const { return adInfo_; }
    const std::optional<GADRequest::Strings>& keywords() const { return keywords_; }
    const std::optional<std::string>& requestAgent() const { return requestAgent_; }
    const std::optional<std::string>& requestOrigin() const { return requestOrigin_; }
    const std::shared_ptr<GADRootViewControllerProvider>& rootViewControllerProvider() const {
        return rootViewControllerProvider_;
    }
    const std::optional<std::set<std::string>>& nativeAdTypes() const { return nativeAdTypes_; }
    const std::optional<std::string>& adUnitID() const { return adUnitID_; }
    void setAdUnitID(std::optional<std::string> adUnitID) { adUnitID_ = std::move(adUnitID); }
    std::shared_ptr<platform::UIWindowScene> scene() const { return scene_.lock(); }
    // The requested size; the invalid size unless the format gives one.
    const GADAdSize& adSize() const { return adSize_; }
    void setAdSize(const GADAdSize& adSize) { adSize_ = adSize; }

private:
    GADTargeting();
    void copyRequest(const std::shared_ptr<const GADRequest>& request, const std::optional<std::string>& adUnitID);
    void updateRootViewController(const std::shared_ptr<platform::UIViewController>& rootViewController);

    std::optional<GADRequest::Strings> categoryExclusions_;
    std::optional<std::string> contentURLString_;
    std::optional<GADRequest::Strings> neighboringContentURLStrings_;
    std::optional<std::map<std::string, std::string>> customTargeting_;
    GADRequest::ExtrasMap networkExtrasMap_;
    std::optional<std::string> publisherProvidedID_;
    std::optional<GADRequest::Options> adOptions_;
    std::optional<platform::Value::Dictionary> adOptionParameters_;
    std::atomic<int64_t> CLDWaitTime_{0};
    bool isSCARv2API_ = false;
    std::optional<std::string> signalType_;
    SignalSources signalSources_;
    std::optional<GADRequest::Strings> adTypes_;
    std::optional<GADAdInfo> adInfo_;
    std::optional<std::string> adString_;
    std::optional<GADRequest::Strings> keywords_;
    std::optional<std::string> requestAgent_;
    std::optional<std::string> requestOrigin_;
    std::shared_ptr<GADRootViewControllerProvider> rootViewControllerProvider_;
    std::optional<std::set<std::string>> nativeAdTypes_;
    std::optional<std::string> adUnitID_;
    std::weak_ptr<platform::UIWindowScene> scene_;
    GADAdSize adSize_ = GADAdSizeInvalid;
};
