#pragma once
// The public loader of banner, native and custom native ads: the application makes it with an ad unit,
// a root view controller, the ad types it wants and loader options, sets a delegate and loads.
// Each loaded internal ad becomes the public object of its kind and goes to the delegate.
//
// Contract:
//  - One load at a time: a load while another runs is refused with "Request in progress."
//    (public code 11) and a finish call; the running load goes on. The in-progress flag is an
//    atomic test-and-set, so two load calls from any threads cannot both start.
//  - Delegate calls and the loader's notifications run on the main thread; every error reaches
//    the delegate in the public domain.
//  - Every started load ends with the flags cleared and one finish call, an invalid ad string
//    included.

#include <atomic>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ads/request/load/GADAdSource.h"
#include "ads/request/load/GADRequest.h"
#include "ads/request/loader/GADAdLoaderDelegate.h"

namespace platform {
class UIViewController;
}
class GADTargeting;

inline constexpr const char* kGADAdAttachedFormatDid = "com.zivire.ad.attached-format.did";
inline constexpr const char* kGADNativeAdStartMeasurementDid = "com.zivire.mt.native-ad.start-measurement.did";

class GADAdLoader : public GADAdSourceDelegate, public std::enable_shared_from_this<GADAdLoader> {
public:
    static std::shared_ptr<GADAdLoader> make(std::string adUnitID,
                                             const std::shared_ptr<platform::UIViewController>& rootViewController,
                                             const std::vector<std::string>& adTypes,
                                             const std::optional<GADRequest::Options>& options);
    ~GADAdLoader() override;

    std::shared_ptr<GADAdLoaderDelegate> delegate() const { return delegate_.lock(); }
    // Kept weakly; refused (with a console line) when it lacks the protocol of one of the types.
    void setDelegate(const std::shared_ptr<GADAdLoaderDelegate>& delegate);
    const std::string& adUnitID() const { return adUnitID_; }
    bool isLoading() const;

    // The request may be none; a given request gets the loader's ad types and options when it
    // has none.
    void loadRequest(std::shared_ptr<GADRequest> request);
    void loadWithAdResponseString(const std::string& adResponseString);

    bool adSourceShouldLoadRequest(const GADAdSource& adSource, const GADTargeting& targeting,
                                   std::optional<platform::Error>& error) override;

private:
    GADAdLoader() = default;
    bool didSetRequestLoadingInProgress();
    void loadRequestWithTarget(const std::shared_ptr<GADTargeting>& targeting);
    // The native templates, the custom format identifiers, the accepted banner sizes, the native
    // ad settings (for native ads), then the sources every request carries.
    void updateTargeting(const std::shared_ptr<GADTargeting>& targeting);
    std::optional<std::vector<std::string>> customFormatIDs();
    std::optional<platform::Value::Array> validAdSizes();
    void adSourceDidLoadAds(const std::optional<GADAds>& ads, const GADErrors& errors,
                            const std::shared_ptr<const GADResponseInfo>& responseInfo);
    std::shared_ptr<platform::Object> publicAdFromInternalAd(const std::shared_ptr<platform::Object>& internalAd,
                                                             const std::shared_ptr<const GADResponseInfo>& responseInfo,
                                                             std::optional<platform::Error>& error);
    void receivePublicAd(const std::shared_ptr<platform::Object>& ad);
    void failedToReceiveAdWithError(const platform::Error& error);
    void finishLoading();
    // Runs the block on the main queue with the loader, when it still exists then.
    void asyncOnMainQueue(std::function<void(GADAdLoader&)> block);

    std::shared_ptr<GADAdSource> adSource_;
    std::atomic_flag requestInProgress_ = ATOMIC_FLAG_INIT;
    std::atomic<bool> isLoading_{false};
    std::set<std::string> adTypes_;
    std::optional<GADRequest::Options> adOptions_;
    std::weak_ptr<platform::UIViewController> rootViewController_;
    std::weak_ptr<GADAdLoaderDelegate> delegate_;
    std::string adUnitID_;
};
