/*
 * Joins three roles in one object: the render started by the base, the delegate the custom event
 * reports to, and the presenter the loaded content calls. The load and the later presentation
 * share customEvent_, so the renderer has to live as long as the content can be shown.
 */
#pragma once
// Renders an interstitial custom event ("CustomEventRendererInterstitial") and presents it
// through the custom event. The first answer decides the load; a failure after it invalidates
// the content.

#include <atomic>
#include <memory>

#include "ads/formats/fullscreen/GADPresenting.h"
#include "ads/mediation/protocols/GADCustomEventInterstitial.h"
#include "ads/mediation/render/GADCustomEventAdRenderer.h"

// The class registry's key for this renderer, used by registerClass().
inline constexpr const char* kGADCustomEventInterstitialAdRendererClassName = "GADCustomEventInterstitialAdRenderer";

class GADCustomEventInterstitialAdRenderer : public GADCustomEventAdRenderer,
                                             public GADCustomEventInterstitialDelegate,
                                             public GADAdPresenting {
public:
    static void registerClass();

    // Takes a pointer, unlike the other callbacks, because null is an expected input here and
    // fails the load.
    void customEventInterstitialDidReceiveAd(GADCustomEventInterstitial* customEvent) override;
    void customEventInterstitialDidFailAd(GADCustomEventInterstitial& customEvent,
                                          const std::optional<platform::Error>& error) override;
    void customEventInterstitialWasClicked(GADCustomEventInterstitial& customEvent) override;
    void customEventInterstitialWillPresent(GADCustomEventInterstitial& customEvent) override;
    void customEventInterstitialWillDismiss(GADCustomEventInterstitial& customEvent) override;
    void customEventInterstitialDidDismiss(GADCustomEventInterstitial& customEvent) override;
    // Another form of the receive callback; it logs and then ends in the one above.
    void customEventInterstitialDidReceiveAdObject(GADCustomEventInterstitial& customEvent,
                                                   std::shared_ptr<platform::Object> ad) override;
    void customEventInterstitialWillLeaveApplication(GADCustomEventInterstitial& customEvent) override;

    bool canPresentFromViewController(const std::shared_ptr<platform::UIViewController>& viewController,
                                      platform::Error* error) override;
    void present() override;

protected:
    const char* protocolName() const override { return kGADCustomEventInterstitialProtocol; }
    const char* deprecationFormat() const override;
    bool requestAd(const std::string& className, const std::optional<std::string>& parameter,
                   const std::optional<std::string>& label, std::shared_ptr<const GADCustomEventRequest> request) override;

private:
    // Takes the receive and fail reports alike. Without an error, receivedCustomEvent tells
    // success from failure; with one, the flag makes no difference.
    void completeLoad(bool receivedCustomEvent, const std::optional<platform::Error>& error);

    std::shared_ptr<GADCustomEventInterstitial> customEvent_;
    // Goes from false to true once and is not reset, so a renderer serves one load.
    std::atomic<bool> adLoadCompleted_{false};
};
