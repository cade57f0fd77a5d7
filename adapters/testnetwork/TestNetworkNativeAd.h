#pragma once
// The test network's native ad: texts from its server, the icon and the main image downloaded
// and decoded before the load answers. By default the network counts its own events: the
// impression when the ad is first rendered in a view, a click for each tap on a clickable asset
// of that view; each is pinged at its server and reported to the SDK. With the credential
// "sdk_counts_events" true it leaves both to the SDK and pings when the SDK tells it.
// Main thread only.

#include <functional>
#include <memory>

#include "adapters/testnetwork/TestNetworkNativeCreative.h"
#include "ads/mediation/native/GADMediatedUnifiedNativeAd.h"
#include "ads/mediation/protocols/GADMediationAdapter.h"

namespace platform {
class UIGestureRecognizer;
}

namespace testnetwork {

class NativeAd : public GADMediatedUnifiedNativeAd, public GADMediationNativeAd {
public:
    using Completion = std::function<void(std::shared_ptr<NativeAd> ad, std::optional<platform::Error> error)>;

    // What the adapter's loadNativeAdForAdConfiguration does.
    static void load(std::shared_ptr<GADMediationNativeAdConfiguration> configuration,
                     GADMediationNativeLoadCompletionHandler completionHandler);
    // For the legacy adapter and the custom event, which have no event delegate: the ad reports
    // its events through the mediated native ad notifications.
    static void loadReportingThroughNotifications(const platform::Value::Dictionary& credentials, Completion completion);
    // Whether the credentials leave impressions and clicks to the SDK ("sdk_counts_events").
    static bool sdkCountsEvents(const platform::Value::Dictionary& credentials);
    ~NativeAd() override;

    std::optional<std::string> headline() const override { return creative_.headline; }
    std::optional<GADNativeAdImages> images() const override { return GADNativeAdImages{image_}; }
    std::optional<std::string> body() const override { return creative_.body; }
    std::shared_ptr<GADNativeAdImage> icon() const override { return icon_; }
    std::optional<std::string> callToAction() const override { return creative_.callToAction; }
    std::optional<GADDecimalNumber> starRating() const override { return std::nullopt; }
    std::optional<std::string> store() const override { return std::nullopt; }
    std::optional<std::string> price() const override { return std::nullopt; }
    std::optional<std::string> advertiser() const override { return creative_.advertiser; }
    std::optional<platform::Value::Dictionary> extraAssets() const override { return std::nullopt; }

    std::optional<bool> handlesUserClicks() const override { return !sdkCountsEvents_; }
    std::optional<bool> handlesUserImpressions() const override { return !sdkCountsEvents_; }

    bool implementsDidRenderInView() const override { return true; }
    void didRenderInView(const std::shared_ptr<platform::UIView>& view, const AssetViews& clickable,
                         const AssetViews& nonclickable,
                         const std::shared_ptr<platform::UIViewController>& viewController) override;
    bool implementsDidUntrackView() const override { return true; }
    void didUntrackView(const std::shared_ptr<platform::UIView>& view) override;
    bool implementsDidRecordImpression() const override { return sdkCountsEvents_; }
    void didRecordImpression() override;
    bool implementsDidRecordClick() const override { return sdkCountsEvents_; }
    void didRecordClickOnAssetWithName(const std::string& assetName, const std::shared_ptr<platform::UIView>& view,
                                       const std::shared_ptr<platform::UIViewController>& viewController) override;

private:
    static void fetch(const platform::Value::Dictionary& credentials, Completion completion);
    void reportImpression();
    void reportClick();
    void recordImpression();
    void tapped(platform::UIGestureRecognizer& recognizer);
    void stopWatchingTaps();

    NativeCreative creative_;
    std::shared_ptr<GADNativeAdImage> icon_;
    std::shared_ptr<GADNativeAdImage> image_;
    bool sdkCountsEvents_ = false;
    bool impressionRecorded_ = false;
    bool reportsThroughNotifications_ = false;
    std::weak_ptr<GADMediationNativeAdEventDelegate> delegate_;
    std::weak_ptr<platform::UIView> adView_;
    std::vector<std::pair<std::string, std::weak_ptr<platform::UIView>>> clickableViews_;
    std::shared_ptr<platform::UIGestureRecognizer> tapRecognizer_;
};

}  // namespace testnetwork
