#pragma once
// The common part of the renderers that drive legacy adapters (the connector protocol): the
// adapter is made with the renderer as its connector, asked for one ad on the main queue, and
// reports back through the connector. The renderer answers the request values the adapter reads,
// reports the ad's click once, and logs an error event for callbacks of another format.
//
// A load is decided by the first answer, success or failure; a failure after the ad loaded
// invalidates the loaded ad instead of answering the render a second time. Callbacks may come
// from any thread; posts of full-screen events move to the main thread. When the renderer goes
// away it tells its adapter to stop being its delegate.

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "ads/mediation/protocols/GADMAdNetworkAdapter.h"
#include "ads/mediation/protocols/GADMAdNetworkConnector.h"
#include "ads/request/render/GADAdRendering.h"

class GADAdContent;
class GADEventContext;
class GADTargeting;

class GADMediatedAdRenderer : public GADAdRendering, public GADMAdNetworkConnector {
public:
    ~GADMediatedAdRenderer() override;

    void renderWithServerTransaction(const std::shared_ptr<const GADServerTransaction>& transaction,
                                     const platform::Value::Dictionary& adConfiguration,
                                     GADRenderCompletion completionHandler) override;

    // GADMediationAdRequest.
    std::optional<std::string> publisherId() const override;
    std::optional<platform::Value::Dictionary> credentials() const override;
    bool testMode() const override;
    std::shared_ptr<GADAdNetworkExtras> networkExtras() const override;
    std::optional<platform::Value> childDirectedTreatment() const override;
    std::optional<std::string> maxAdContentRating() const override;
    std::optional<platform::Value> underAgeOfConsent() const override;
    std::optional<std::vector<std::string>> userKeywords() const override;

    float adVolume() const override;
    bool adMuted() const override;
    std::shared_ptr<platform::UIViewController> viewControllerForPresentingModalView() override;

    // Connector callbacks; by default each logs that it is of another format.
    void adapterDidFailAd(GADMAdNetworkAdapter& adapter, const std::optional<platform::Error>& error) override;
    void adapterDidReceiveAdView(GADMAdNetworkAdapter& adapter, std::shared_ptr<platform::UIView> view) override;
    void adapterClickDidOccurInBanner(GADMAdNetworkAdapter& adapter, std::shared_ptr<platform::UIView> view) override;
    void adapterDidReceiveMediatedUnifiedNativeAd(GADMAdNetworkAdapter& adapter,
                                                  std::shared_ptr<platform::Object> nativeAd) override;
    void adapterDidReceiveInterstitial(GADMAdNetworkAdapter& adapter, std::shared_ptr<platform::Object> interstitial) override;
    void adapterDidFailInterstitial(GADMAdNetworkAdapter& adapter, const std::optional<platform::Error>& error) override;
    void adapterDidReceiveInterstitial(GADMAdNetworkAdapter& adapter) override;
    void adapterWillPresentFullScreenModal(GADMAdNetworkAdapter& adapter) override;
    void adapterWillDismissFullScreenModal(GADMAdNetworkAdapter& adapter) override;
    void adapterDidDismissFullScreenModal(GADMAdNetworkAdapter& adapter) override;
    void adapterWillPresentInterstitial(GADMAdNetworkAdapter& adapter) override;
    void adapterWillDismissInterstitial(GADMAdNetworkAdapter& adapter) override;
    void adapterDidDismissInterstitial(GADMAdNetworkAdapter& adapter) override;
    void adapterDidGetAdClick(GADMAdNetworkAdapter& adapter) override;
    void adapterWillLeaveApplication(GADMAdNetworkAdapter& adapter) override;

    std::shared_ptr<GADAdContent> loadedAd() const;

protected:
    // The format's selector and the call that asks the adapter for its ad.
    virtual const char* formatSelector() const = 0;
    virtual void requestAd(GADMAdNetworkAdapter& adapter) = 0;
    virtual const char* rendererName() const = 0;

    // Answers the render the first time only; true when this call answered.
    bool completeOnce(std::optional<GADAds> ads, std::optional<GADErrors> errors);
    // A failure: answers the render, or invalidates the loaded ad after a load.
    void failLoad(const std::optional<platform::Error>& error);
    void setLoadedAd(const std::shared_ptr<GADAdContent>& ad);
    // Posts "com.zivire.ad.click.did" {"sc": true} the first time only.
    void reportClick();
    void logWrongFormat(const char* callbackKind, GADMAdNetworkAdapter& adapter);
    void logDeprecated(const char* method, GADMAdNetworkAdapter& adapter);
    std::shared_ptr<GADTargeting> targeting() const;

    std::shared_ptr<const GADServerTransaction> transaction_;
    platform::Value::Dictionary adConfiguration_;
    std::shared_ptr<GADMAdNetworkAdapter> adapter_;
    std::optional<std::string> adapterClass_;

private:
    void loadOnMainQueue(std::optional<platform::Error> lookupError);

    mutable std::mutex lock_;
    GADRenderCompletion renderCompletionHandler_;
    GADAdRenderingMetadata metadata_;
    std::weak_ptr<GADAdContent> loadedAd_;
    std::atomic<bool> adLoadCompleted_{false};
    std::atomic<bool> clickReceived_{false};
};
