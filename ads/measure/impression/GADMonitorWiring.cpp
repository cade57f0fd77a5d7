/*
 * Decides which monitors a rendered ad gets and passes each the objects and configuration it
 * needs. In the standard and banner sets the ad is both the thing monitored and the owner of the
 * monitors; the click and MRAID sets take the owner separately. The sets also work together
 * through notifications, so dropping a monitor from one can silence a monitor from another.
 */
#include "ads/measure/impression/GADMonitorWiring.h"

#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/formats/banner/GADRefreshMonitor.h"
#include "ads/formats/fullscreen/GADIntermission.h"
#include "ads/measure/analytics/GADAnalyticsEventMonitor.h"
#include "ads/measure/impression/GADImpressionMonitor.h"
#include "ads/measure/impression/GADManualImpressionMonitor.h"
#include "ads/measure/impression/GADOnePixelImpressionMonitor.h"
#include "ads/measure/impression/GADPaidEventMonitor.h"
#include "ads/measure/lifecycle/GADAdLifecycleEventPingMonitor.h"
#include "ads/measure/performance/GADAdPerformanceMonitor.h"
#include "ads/measure/visibility/GADAdExposureMonitor.h"
#include "ads/measure/visibility/GADAdVisibilityMonitor.h"
#include "ads/measure/visibility/GADScrollMonitor.h"
#include "ads/measure/visibility/GADViewVisibilityChangeMonitor.h"
#include "ads/measure/visibility/GADViewVisibilityMonitor.h"
#include "ads/render/click/GADInAppStoreMonitor.h"
#include "ads/render/mraid/GADMRAIDActionMonitor.h"
#include "ads/render/click/GADOpenActionMonitor.h"
#include "ads/render/click/GADOpenDeeplinkMonitor.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/request/load/GADAdContent.h"
#include "ads/request/monitor/GADSignalsMonitor.h"
#include "ads/request/signals/GADTouchSignals.h"

namespace {

// The signals monitor's answers come from the process's touch and click signal module.
class GADTouchSignalsCollector : public GADClickSignalCollecting {
public:
    // No state is kept here: the call goes to the shared module, so separate collectors draw on
    // the same source.
    bool writeViewValue(std::string& output, const std::shared_ptr<platform::UIView>& adView) override {
        return GADTouchSignals::sharedInstance().writeViewValue(output, adView);
    }
    bool writeClickValue(std::string& output, const std::string& clickString,
                         const std::shared_ptr<platform::UIView>& adView) override {
        return GADTouchSignals::sharedInstance().writeClickValue(output, clickString, adView);
    }
};

}  // namespace

void GADAddStandardAdMonitors(const std::shared_ptr<GADAdContent>& ad, const std::shared_ptr<platform::UIView>& adView,
                              const std::string& adType, const platform::Value::Dictionary& adConfiguration,
                              const std::shared_ptr<platform::Object>& messageSource) {
    // The ad is dereferenced below as the owner, so a null one must leave here.
    if (!ad) return;
    ad->addMonitor(GADIntermission::make(ad));
    GADAdLifecycleEventPingMonitor::addMonitorToAd(ad, *ad, adView, adConfiguration);
    GADImpressionMonitor::addMonitorToAd(ad, *ad, adConfiguration);
    // The match is exact: "banner" and "native" follow visibility, while "Banner" or
    // "interstitial" take the intermission source.
    const bool followsVisibility = adType == "banner" || adType == "native";
    GADAdExposureMonitor::addMonitorToAd(
        ad, *ad, adConfiguration,
        followsVisibility ? GADExposureSource::VisibilityNotification : GADExposureSource::Intermission);
    // This may produce no monitor, for instance when "flow_control" is set or there is no valid
    // "ad_event_value".
    GADPaidEventMonitor::addMonitorToAd(ad, *ad, adConfiguration);
    ad->addMonitor(GADAdPerformanceMonitor::make());
    const platform::Value* map =
        GADObjectForKeyOfClass(&adConfiguration, "analytics_event_name_to_parameters_map", platform::Value::Type::Dictionary);
    // The map is copied out of the caller's configuration. A missing entry is passed as nullopt,
    // which can be told apart from an empty map.
    ad->addMonitor(GADAnalyticsEventMonitor::make(
        ad, messageSource, map ? std::optional<platform::Value::Dictionary>(*map->asDictionary()) : std::nullopt));
}

void GADAddBannerViewMonitors(const std::shared_ptr<GADAdContent>& ad,
                              const std::shared_ptr<platform::Object>& refreshMessageSource,
                              const std::shared_ptr<platform::UIView>& view,
                              const platform::Value::Dictionary& adConfiguration) {
    if (!ad) return;
    ad->addMonitor(GADViewVisibilityMonitor::make(view, ad));
    ad->addMonitor(GADAdVisibilityMonitor::make(ad, ad));
    // A link in a chain: a visibility change with "visible" true makes this monitor post the
    // one-pixel notice, which GADImpressionMonitor re-posts as the impression for type 1.
    ad->addMonitor(GADOnePixelImpressionMonitor::make(ad));
    // Goes through addMonitorToAd because the configuration decides whether there is a monitor at
    // all; without a tracking URL list none is added.
    GADManualImpressionMonitor::addMonitorToAd(ad, *ad, adConfiguration);
    ad->addMonitor(GADRefreshMonitor::make(ad, refreshMessageSource));
    if (GADBoolForKey(&adConfiguration, "is_scroll_aware")) ad->addMonitor(GADScrollMonitor::make(view, ad));
}

// The ad is not dereferenced here, unlike in the two sets above, so a null one is handed to the
// makers as it is. The owner is a reference and must exist.
void GADAddClickMonitors(GADMonitorOwner& owner, const std::shared_ptr<GADAdContent>& ad,
                         const std::shared_ptr<platform::UIView>& adView,
                         const std::shared_ptr<platform::Object>& messageSource,
                         const std::shared_ptr<GADJavascriptEvaluating>& evaluator,
                         const std::shared_ptr<GADClickProtection>& clickProtection,
                         const platform::Value::Dictionary& storeKitParameters, bool shouldCallNativeClickDelegate) {
    // The makers differ in argument order: this one takes the message source before the view, the
    // next two the view before the message source.
    owner.addMonitor(GADOpenActionMonitor::make(ad, messageSource, adView, clickProtection, storeKitParameters,
                                                shouldCallNativeClickDelegate));
    owner.addMonitor(GADInAppStoreMonitor::make(ad, adView, messageSource, evaluator, clickProtection,
                                                storeKitParameters, shouldCallNativeClickDelegate));
    owner.addMonitor(
        GADOpenDeeplinkMonitor::make(ad, adView, messageSource, evaluator, clickProtection, shouldCallNativeClickDelegate));
    owner.addMonitor(GADSignalsMonitor::make(messageSource, ad, adView, std::make_shared<GADTouchSignalsCollector>()));
}

void GADAddClickMonitors(GADMonitorOwner& owner, const std::shared_ptr<GADAdContent>& ad,
                         const std::shared_ptr<GADWebAdView>& webAdView,
                         const std::shared_ptr<GADClickProtection>& clickProtection,
                         const platform::Value::Dictionary& storeKitParameters, bool shouldCallNativeClickDelegate) {
    // The web view serves as view, message source and script evaluator at once. Eight arguments
    // select the overload above; with six this function would call itself.
    GADAddClickMonitors(owner, ad, webAdView, webAdView, webAdView, clickProtection, storeKitParameters,
                        shouldCallNativeClickDelegate);
}

void GADAddMRAIDMonitors(GADMonitorOwner& owner, const std::shared_ptr<GADAdContent>& ad,
                         const std::shared_ptr<platform::Object>& visibilityMessageSource,
                         const std::shared_ptr<GADWebAdView>& webAdView,
                         const std::shared_ptr<GADExpandActionMonitorConfiguration>& configuration) {
    // Both monitors get the same visibility source and web view, so replace either object in both
    // calls.
    owner.addMonitor(GADMRAIDActionMonitor::make(ad, visibilityMessageSource, webAdView, configuration));
    owner.addMonitor(GADViewVisibilityChangeMonitor::make(webAdView, visibilityMessageSource));
}
