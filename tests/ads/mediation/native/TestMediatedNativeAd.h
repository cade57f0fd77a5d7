/*
 * Lets a test set up a mediated native ad through public fields and afterwards read what was
 * reported to it. The getters hand out those fields or fixed values and leave no trace, while the
 * render, impression, click and untrack methods append a line of text to one shared log, so their
 * order among each other can be compared. A single flag decides whether the object claims to
 * implement those four methods; the methods themselves record regardless of it. Nothing here
 * locks, so the log relies on being used from one thread.
 */
#pragma once
// An adapter's native ad for the tests: fixed assets, optional methods switched on one by one,
// and a record of every call the SDK makes on it.

#include <atomic>
#include <string>
#include <vector>

#include "ads/mediation/native/GADMediatedUnifiedNativeAd.h"
#include "ads/mediation/protocols/GADMediationAds.h"
#include "platform/ui/kit/UIView.h"

namespace nativetest {

struct TestMediatedNativeAd : GADMediatedUnifiedNativeAd, GADMediationNativeAd {
    std::optional<std::string> headlineText = "Tide tables";
    GADNativeAdImages imageList;
    // An unset optional is passed on as unset, which keeps "the adapter does not say" apart from
    // an explicit false or 0.
    std::optional<bool> video;
    std::optional<double> videoDuration;
    std::optional<double> videoTime;
    std::optional<double> videoAspectRatio;
    std::shared_ptr<platform::UIView> ownMediaView;
    std::optional<bool> clicksHandled;
    std::optional<bool> impressionsHandled;
    std::shared_ptr<GADNativeAdImage> iconImage;
    std::optional<GADDecimalNumber> rating;
    std::shared_ptr<platform::UIView> choicesView;
    // Answers all four implements... queries at once. With false, a line in calls means that the
    // caller did not ask first.
    bool optionalMethods = false;
    std::vector<std::string> calls;  // main thread only
    // The controller each render and click was handed, in call order.
    std::vector<std::shared_ptr<platform::UIViewController>> viewControllers;

    std::optional<std::string> headline() const override { return headlineText; }
    // An empty list is reported as no value and not as an empty list, so a test without images
    // needs no extra switch.
    std::optional<GADNativeAdImages> images() const override {
        return imageList.empty() ? std::nullopt : std::optional<GADNativeAdImages>(imageList);
    }
    std::optional<std::string> body() const override { return "High water at noon"; }
    std::shared_ptr<GADNativeAdImage> icon() const override { return iconImage; }
    std::optional<std::string> callToAction() const override { return "Open"; }
    std::optional<GADDecimalNumber> starRating() const override { return rating; }
    std::optional<std::string> store() const override { return std::nullopt; }
    std::optional<std::string> price() const override { return "Free"; }
    std::optional<std::string> advertiser() const override { return "Harbour Office"; }
    std::optional<platform::Value::Dictionary> extraAssets() const override {
        return platform::Value::Dictionary{{"tide", platform::Value("high")}};
    }

    bool implementsDidRenderInView() const override { return optionalMethods; }
    // Clickable names are joined without a separator, the others follow a slash, and a null view
    // is marked. With clickable a (view) and b (null) and nonclickable c (view), the line is
    // "render view ab(none) / c". With both maps empty it ends in a space.
    void didRenderInView(const std::shared_ptr<platform::UIView>& view, const AssetViews& clickable,
                         const AssetViews& nonclickable,
                         const std::shared_ptr<platform::UIViewController>& viewController) override {
        std::string names;
        for (const auto& [name, assetView] : clickable) names += name + (assetView ? "" : "(none)");
        if (!nonclickable.empty()) names += " /";
        for (const auto& [name, assetView] : nonclickable) names += " " + name + (assetView ? "" : "(none)");
        calls.push_back("render " + std::string(view ? "view" : "none") + " " + names);
        // Renders and clicks share this list, while impressions and untracks add nothing to it, so
        // its indexes do not match those of calls.
        viewControllers.push_back(viewController);
    }
    bool implementsDidRecordImpression() const override { return optionalMethods; }
    void didRecordImpression() override { calls.push_back("impression"); }
    bool implementsDidRecordClick() const override { return optionalMethods; }
    void didRecordClickOnAssetWithName(const std::string& assetName, const std::shared_ptr<platform::UIView>& view,
                                       const std::shared_ptr<platform::UIViewController>& viewController) override {
        // Asset "x" with a view is logged as "click x view", without one as "click x none".
        calls.push_back("click " + assetName + (view ? " view" : " none"));
        viewControllers.push_back(viewController);
    }
    bool implementsDidUntrackView() const override { return optionalMethods; }
    void didUntrackView(const std::shared_ptr<platform::UIView>& view) override {
        calls.push_back(std::string("untrack ") + (view ? "view" : "none"));
    }
    std::shared_ptr<platform::UIView> adChoicesView() const override { return choicesView; }
    std::shared_ptr<platform::UIView> mediaView() const override { return ownMediaView; }
    std::optional<bool> hasVideoContent() const override { return video; }
    std::optional<double> mediaContentAspectRatio() const override { return videoAspectRatio; }
    std::optional<double> duration() const override { return videoDuration; }
    std::optional<double> currentTime() const override { return videoTime; }

    std::optional<bool> handlesUserClicks() const override { return clicksHandled; }
    std::optional<bool> handlesUserImpressions() const override { return impressionsHandled; }
};

}  // namespace nativetest
