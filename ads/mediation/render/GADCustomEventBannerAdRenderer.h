/*
 * Declares one object that is both the render started by the base and the delegate the custom
 * event reports to: the base calls requestAd(), and the custom event then answers through the
 * delegate methods. The class keeps no flag that a load was decided, since a later view may answer
 * again.
 */
#pragma once
// Renders a banner custom event ("CustomEventRendererBanner"): each view the custom event
// delivers answers the render with a new banner ad; its modal and click reports become the
// banner's notifications.

#include <memory>

#include "ads/mediation/protocols/GADCustomEventBanner.h"
#include "ads/mediation/render/GADCustomEventAdRenderer.h"

// The key under which registerClass() files the class, so a lookup of the renderer has to use the
// same text.
inline constexpr const char* kGADCustomEventBannerAdRendererClassName = "GADCustomEventBannerAdRenderer";

class GADCustomEventBannerAdRenderer : public GADCustomEventAdRenderer, public GADCustomEventBannerDelegate {
public:
    static void registerClass();

    void customEventBannerDidReceiveAd(GADCustomEventBanner& customEvent, std::shared_ptr<platform::UIView> view) override;
    void customEventBannerDidFailAd(GADCustomEventBanner& customEvent, const std::optional<platform::Error>& error) override;
    void customEventBannerWasClicked(GADCustomEventBanner& customEvent) override;
    void customEventBannerWillPresentModal(GADCustomEventBanner& customEvent) override;
    void customEventBannerWillDismissModal(GADCustomEventBanner& customEvent) override;
    void customEventBannerDidDismissModal(GADCustomEventBanner& customEvent) override;
    void customEventBannerClickDidOccurInAd(GADCustomEventBanner& customEvent, std::shared_ptr<platform::UIView> view) override;
    void customEventBannerWillLeaveApplication(GADCustomEventBanner& customEvent) override;
    std::shared_ptr<platform::UIViewController> viewControllerForPresentingModalView() override;

protected:
    const char* protocolName() const override { return kGADCustomEventBannerProtocol; }
    const char* deprecationFormat() const override;
    bool requestAd(const std::string& className, const std::optional<std::string>& parameter,
                   const std::optional<std::string>& label, std::shared_ptr<const GADCustomEventRequest> request) override;

private:
    // Made in requestAd() and null until then; holding it keeps the custom event alive while it
    // loads and after it has answered.
    std::shared_ptr<GADCustomEventBanner> customEvent_;
};
