#pragma once
// The one engine behind every public full-screen ad: it loads one full-screen content, decides
// whether it may be shown now, presents it at most once and turns the SDK's announcements about
// the content into calls on its delegates (the public wrapper).
//
// Contract:
//  - canPresent and present belong to the main thread (code 21 otherwise).
//  - Every refused present is posted as "com.zivire.mt.ad.present.fail.did" with
//    "failed_before_attempt"; the delegate hears of it asynchronously on the main queue. Only a
//    present that got past the checks makes the ad used.
//  - A failure after the intermission began reaches the delegate as a dismissal.
//  - Observer blocks hold the engine weakly.

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ads/core/events/GADErrorObject.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/formats/fullscreen/GADFullScreenAdContent.h"
#include "ads/formats/fullscreen/GADFullScreenContentDelegate.h"
#include "platform/foundation/Error.h"

namespace platform {
class UIViewController;
}
class GADAdValue;
class GADEarnRewardObserver;
class GADResponseInfo;
class GADTargeting;
class GADFullScreenAd;

inline constexpr const char* kGADAdPresentFailDidNotification = "com.zivire.mt.ad.present.fail.did";
inline constexpr const char* kGADInterstitialPresentWillNotification = "com.zivire.mt.interstitial.present.will";

// Posts the presentation failure of the content.
void GADPostPresentationFailure(const std::shared_ptr<GADFullScreenAdContent>& content, const platform::Error& error,
                                bool failedBeforeAttempt);

class GADFullScreenAd : public GADFullScreenPresentingAd, public std::enable_shared_from_this<GADFullScreenAd> {
public:
    using LoadCompletion = std::function<void(std::shared_ptr<GADFullScreenAd>, std::optional<platform::Error>)>;

    // The completion runs on the main thread; a null completion is refused with a console line.
    static void loadWithTargeting(const std::shared_ptr<GADTargeting>& targeting, LoadCompletion completionHandler);
    static std::shared_ptr<GADFullScreenAd> make(std::shared_ptr<GADFullScreenAdContent> content,
                                                 std::optional<std::string> adUnitID,
                                                 std::shared_ptr<const GADResponseInfo> responseInfo);

    bool canPresentFromRootViewController(const std::shared_ptr<platform::UIViewController>& rootViewController,
                                          platform::Error* error);
    void presentFromRootViewController(const std::shared_ptr<platform::UIViewController>& rootViewController,
                                       std::function<void()> userDidEarnRewardHandler);

    const std::shared_ptr<GADFullScreenAdContent>& fullScreenAdContent() const { return content_; }
    const std::optional<std::string>& adUnitID() const { return adUnitID_; }
    const std::shared_ptr<const GADResponseInfo>& responseInfo() const { return responseInfo_; }
    std::shared_ptr<GADEventContext> context() const { return content_->context(); }
    std::shared_ptr<GADAdReward> adReward() const { return content_->reward(); }
    platform::Value::Dictionary adMetadata() const { return content_->adMetadata(); }

    bool blockStackedPresentation() const { return blockStackedPresentation_.load(); }
    void setBlockStackedPresentation(bool block) { blockStackedPresentation_.store(block); }
    void setFullScreenContentDelegate(const std::shared_ptr<GADFullScreenContentDelegate>& delegate);
    std::shared_ptr<GADFullScreenContentDelegate> fullScreenContentDelegate() const;
    void setFullScreenAppEventDelegate(const std::shared_ptr<GADFullScreenAppEventDelegate>& delegate);
    void setAdMetadataDelegate(const std::shared_ptr<GADFullScreenAdMetadataDelegate>& delegate);
    // Called on the main thread with each paid event's value.
    using PaidEventHandler = std::function<void(const GADAdValue& value)>;
    void setPaidEventHandler(PaidEventHandler handler);
    PaidEventHandler paidEventHandler() const;
    std::optional<GADServerSideVerificationOptions> serverSideVerificationOptions() const;
    void setServerSideVerificationOptions(std::optional<GADServerSideVerificationOptions> options);

private:
    GADFullScreenAd(std::shared_ptr<GADFullScreenAdContent> content, std::optional<std::string> adUnitID,
                    std::shared_ptr<const GADResponseInfo> responseInfo);
    static void asyncLoadWithTargeting(const std::shared_ptr<GADTargeting>& targeting, LoadCompletion completionHandler);
    void attachCallbackObservers();
    void attachIntermissionEventObservers();
    void attachRewardObserversWithEarnRewardHandler(std::function<void()> handler);
    void adWillPresentFullScreenContent();
    void adWillDismissFullScreenContent();
    void adDidDismissFullScreenContent();
    void presentationDidFail(const GADNotification& notification);
    void adPresentationDidFailWithError(const platform::Error& error);
    // Registers a block that runs with the engine while it exists.
    void observe(GADObserverCollection& collection, const char* name, bool onMainQueue,
                 std::function<void(GADFullScreenAd&, const GADNotification&)> block);

    const std::shared_ptr<GADFullScreenAdContent> content_;
    const std::optional<std::string> adUnitID_;
    const std::shared_ptr<const GADResponseInfo> responseInfo_;
    GADObserverCollection intermissionObservers_;
    std::shared_ptr<GADEarnRewardObserver> rewardObserver_;
    GADObserverCollection observers_;
    mutable std::mutex lock_;
    std::shared_ptr<GADFullScreenContentDelegate> strongWhilePresentingDelegate_;
    std::weak_ptr<GADFullScreenContentDelegate> fullScreenContentDelegate_;
    std::weak_ptr<GADFullScreenAppEventDelegate> fullScreenAppEventDelegate_;
    std::weak_ptr<GADFullScreenAdMetadataDelegate> adMetadataDelegate_;
    PaidEventHandler paidEventHandler_;
    std::optional<GADServerSideVerificationOptions> serverSideVerificationOptions_;
    bool hasBeenUsed_ = false;
    std::atomic<bool> willPresentCalled_{false};
    std::atomic<bool> didUnloadMRAID_{false};
    std::atomic<bool> blockStackedPresentation_{false};
};
