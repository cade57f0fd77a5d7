/*
 * Builds nested dictionaries that describe a native ad's view tree at the moment of the call. The
 * usual path starts from an ad: its registered view, asset views and AdChoices view are looked up
 * through the trackers, then each asset view yields one entry, and the entries are merged under
 * the asset names. Rectangles carry a "relative_to" tag because the numbers use different
 * coordinate spaces. The click and touch dictionaries are built separately, from values the caller
 * passes in. Nothing is cached here, so each call measures the views again.
 */
#include "ads/native/views/GADNativeViewSignals.h"

#include <cmath>

#include "ads/core/app/GADApplication.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/ui/GADVisibleRect.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/core/util/GADGeometryHelpers.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/native/media/GADMediaView.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADNativeAdAssetsDataSource.h"
#include "ads/native/media/GADMediaContentDisplaying.h"
#include "ads/native/tracking/GADNativeAdViewTracker.h"
#include "ads/native/views/GADNativeAdAttributionView.h"
#include "ads/native/views/GADNativeAssetNames.h"
#include "ads/native/views/GADNativeTemplateView.h"
#include "ads/native/views/GADTouchGestureRecognizer.h"
#include "ads/render/views/GADColors.h"
#include "ads/render/web/GADWebAdView.h"
#include "platform/core/Clock.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIScrollView.h"

using namespace platform;
using Dictionary = Value::Dictionary;

namespace {

// Tags the rectangle with its coordinate space; the tag is only a label, so the caller must
// already have converted the rectangle to that space.
Dictionary rectRelativeTo(const CGRect& rect, const char* relativeTo) {
    Dictionary out = GADDictionaryFromRect(rect);
    out["relative_to"] = Value(relativeTo);
    return out;
}

// Starts at the superview, so a view that is itself a scroll view does not count as its own
// container. With nested scroll views the nearest one wins.
std::shared_ptr<UIScrollView> enclosingScrollView(const UIView& view) {
    for (auto ancestor = view.superview(); ancestor; ancestor = ancestor->superview()) {
        if (auto scroll = std::dynamic_pointer_cast<UIScrollView>(ancestor)) return scroll;
    }
    return nullptr;
}

// Some registered asset view in front of the view (later among the ad view's own subviews)
// lies wholly inside it.
bool isObstructed(const std::shared_ptr<UIView>& view, const std::shared_ptr<UIView>& adView,
                  const GADNativeAssetViewTracker::NamedViews& assetViews) {
    // Both rectangles are converted to the same space, with a null target view, so that they can
    // be compared although the views have different bounds.
    const CGRect rect = view->convertRectToView(view->bounds(), nullptr);
    // Subviews are listed back to front, so only those after the view can cover it. If the view is
    // not a direct subview of the ad view, it is never met and the answer is false.
    bool met = false;
    for (const auto& subview : adView->subviews()) {
        if (subview == view) {
            met = true;
            continue;
        }
        if (!met) continue;
        const bool registered = std::any_of(assetViews.begin(), assetViews.end(),
                                            [&](const auto& entry) { return entry.second == subview; });
        // Partial overlap does not count. For a view at (0, 0) sized 100 by 50, a sibling at (10,
        // 10) sized 20 by 20 obstructs it, while one of that size at (90, 10) reaches x = 110 and
        // does not.
        if (registered && CGRectContainsRect(rect, subview->convertRectToView(subview->bounds(), nullptr))) return true;
    }
    return false;
}

std::string matrixNumber(double value) { return GADStringWithFormat("%@", Value(value)); }

std::shared_ptr<GADMediaContentDisplaying> mediaContentOf(const GADInternalNativeAd& ad) {
    auto assets = ad.assets();
    return assets ? assets->mediaContent() : nullptr;
}

}  // namespace

// Measures one asset view and wraps the result under its asset ID, so that the caller can merge
// several results into one dictionary. Keys whose source is missing, such as a colour, font or
// text, are left out instead of being filled with a default. The ad affects only the clickability
// and media view keys; assetViews serves only the obstruction test.
Dictionary GADNativeAssetSignalEntry(const std::shared_ptr<UIView>& view, const std::optional<std::string>& assetID,
                                     const std::shared_ptr<UIView>& adView, const std::shared_ptr<GADInternalNativeAd>& ad,
                                     const GADNativeAssetViewTracker::NamedViews& assetViews) {
    if (!view || !assetID) return {};
    Dictionary entry;
    // A frame is expressed in the superview's coordinates, so the conversion must start from the
    // superview, not from the view itself. A view without a superview keeps its frame unconverted.
    const CGRect frame = view->superview() ? view->superview()->convertRectToView(view->frame(), adView.get())
                                           : view->frame();
    entry["frame"] = Value(rectRelativeTo(frame, "ad_view"));
    // Image and media views report no background colour, even when one is set.
    const bool isImageOrMedia = dynamic_cast<UIImageView*>(view.get()) || dynamic_cast<GADMediaView*>(view.get());
    if (!isImageOrMedia && view->backgroundColor()) {
        entry["background_color"] = Value(static_cast<uint64_t>(GADRGBAHexFromColor(*view->backgroundColor())));
    }
    const CGRect visible = GADVisibleRectInWindow(view);
    // A width or height of zero is enough to count as not visible. The entry then has zero size at
    // the asset's own position in the ad view, so a reader must check "relative_to" before
    // comparing it with the bounds from the other branch, which are tagged "self".
    if (visible.size.width == 0 || visible.size.height == 0) {
        entry["visible_bounds"] = Value(Dictionary{{"x", Value(frame.origin.x)},
                                                   {"y", Value(frame.origin.y)},
                                                   {"width", Value(int64_t(0))},
                                                   {"height", Value(int64_t(0))},
                                                   {"relative_to", Value("ad_view")}});
    } else {
        entry["visible_bounds"] = Value(rectRelativeTo(visible, "self"));
    }
    // Without an ad view there are no siblings to test, and the asset is reported as not
    // obstructed.
    entry["is_obstructed"] = Value(adView && isObstructed(view, adView, assetViews));
    if (auto label = std::dynamic_pointer_cast<UILabel>(view)) {
        if (auto font = label->font()) entry["font_size"] = Value(font->pointSize());
        if (auto color = label->textColor()) entry["text_color"] = Value(static_cast<uint64_t>(GADRGBAHexFromColor(*color)));
        if (auto text = label->text()) entry["text"] = Value(*text);
    }
    if (ad) {
        // Clickability has two sources. For the media asset it follows the ad's media content: no
        // media view gives false, a web ad view gives true, and another kind of media view leaves
        // the key out. For other assets it follows the tracker's list of nonclickable names; with
        // no tracker the key is left out too.
        if (GADIsVideoMediaViewAssetName(*assetID)) {
            auto content = mediaContentOf(*ad);
            auto mediaView = content ? content->mediaView() : nullptr;
            if (!mediaView) {
                entry["is_clickable"] = Value(false);
            } else {
                entry["media_view_content_mode"] = Value(static_cast<int64_t>(mediaView->contentMode()));
                const auto t = mediaView->transform();
                // The affine transform is written row by row as a 3 by 3 matrix, which is why c
                // comes before b. A pure translation by (10, 20) gives the values 1, 0, 10, then
                // 0, 1, 20, then the fixed last row 0, 0, 1.
                entry["mediaview_graphics_matrix"] =
                    Value(matrixNumber(t.a) + ", " + matrixNumber(t.c) + ", " + matrixNumber(t.tx) + ", " +
                          matrixNumber(t.b) + ", " + matrixNumber(t.d) + ", " + matrixNumber(t.ty) + ", 0, 0, 1");
                if (dynamic_cast<GADWebAdView*>(mediaView.get())) entry["is_clickable"] = Value(true);
            }
        } else if (auto tracker = ad->assetViewTracker()) {
            entry["is_clickable"] = Value(!tracker->nonclickableAssetNames().contains(*assetID));
        }
    }
    return {{*assetID, Value(std::move(entry))}};
}

// Puts the whole signal together. The five top-level keys are present even without an ad view; in
// that case the asset signal is empty and the scroll signal says only that there is no scroll
// view.
Dictionary GADNativeAdViewSignalDictionary(const std::shared_ptr<UIView>& adView,
                                           const GADNativeAssetViewTracker::NamedViews& assetViews,
                                           const std::shared_ptr<UIView>& adChoicesContentView,
                                           const std::shared_ptr<GADInternalNativeAd>& ad) {
    Dictionary adViewSignal;
    Dictionary scrollSignal{{"contained_in_scroll_view", Value(int64_t(0))}};
    Dictionary assetSignal;
    // The server reads the frame in every signal: without an ad view it is the empty rectangle.
    CGRect frame{};
    if (adView) {
        // As with the assets, the frame belongs to the superview's space and is converted from
        // there, here with a null target.
        frame = adView->superview() ? adView->superview()->convertRectToView(adView->frame(), nullptr) : adView->frame();
    }
    adViewSignal["frame"] = Value(rectRelativeTo(frame, "window"));
    if (adView) {
        if (auto templateView = std::dynamic_pointer_cast<GADNativeTemplateView>(adView)) {
            adViewSignal["native_template_type"] = Value(templateView->getTemplateTypeName());
        }
        // Replaces the default scroll signal entirely, so the origin and size keys exist only when
        // the flag is 1.
        if (auto scroll = enclosingScrollView(*adView)) {
            const CGPoint origin = adView->convertPointToView(adView->frame().origin, scroll.get());
            scrollSignal = {{"contained_in_scroll_view", Value(int64_t(1))},
                            {"relative_ad_view_origin", Value(Dictionary{{"x", Value(origin.x)}, {"y", Value(origin.y)}})},
                            {"scroll_view_size", Value(GADDictionaryFromSize(scroll->bounds().size))},
                            {"content_size", Value(GADDictionaryFromSize(scroll->contentSize()))}};
        }
        for (const auto& [name, view] : assetViews) {
            // The AdChoices container gets no entry of its own; its icon and text are reported
            // below under separate names.
            if (name == kGADNativeAdChoicesViewAsset) continue;
            GADDictionaryDeepMerge(assetSignal, GADNativeAssetSignalEntry(view, name, adView, ad, assetViews));
        }
        auto attribution = std::dynamic_pointer_cast<GADNativeAdAttributionView>(adChoicesContentView);
        // Only the SDK's own attribution view has these two parts, and a hidden one is not
        // reported. If either part is null, its entry is empty and the merge adds nothing.
        if (attribution && !attribution->isHidden()) {
            GADDictionaryDeepMerge(assetSignal, GADNativeAssetSignalEntry(attribution->iconView(), kGADNativeAdChoicesIconAsset,
                                                                          adView, ad, assetViews));
            GADDictionaryDeepMerge(assetSignal, GADNativeAssetSignalEntry(attribution->textView(), kGADNativeAdChoicesTextAsset,
                                                                          adView, ad, assetViews));
        }
    }
    // Needs an ad, the publisher's permission and the setting together. Without an ad the two
    // singletons are not asked.
    const bool validator = ad && GADApplication::sharedInstance()->nativeAdValidatorAllowedByPublisher() &&
                           GADSettings::sharedInstance()->boolForKey("native_validator_enabled");
    const CGRect screen = UIScreen::mainScreen()->bounds();
    return {{"ad_view_signal", Value(std::move(adViewSignal))},
            {"asset_view_signal", Value(std::move(assetSignal))},
            {"policy_validator_enabled", Value(validator)},
            {"screen", Value(Dictionary{{"width", Value(screen.size.width)}, {"height", Value(screen.size.height)}})},
            {"scroll_view_signal", Value(std::move(scrollSignal))}};
}

Dictionary GADNativeAdViewSignalsForNativeAd(const std::shared_ptr<GADInternalNativeAd>& ad) {
    auto adView = GADNativeAdViewTracker::sharedInstance()->adViewForNativeAd(ad);
    GADNativeAssetViewTracker::NamedViews assetViews;
    std::shared_ptr<UIView> adChoices;
    // The asset views come from the ad's tracker but are used only while a view is registered for
    // the ad; otherwise both stay empty and the signal describes no view.
    if (adView && ad) {
        if (auto tracker = ad->assetViewTracker()) {
            assetViews = tracker->assetViews();
            adChoices = tracker->adChoicesContentView();
        }
    }
    return GADNativeAdViewSignalDictionary(adView, assetViews, adChoices, ad);
}

// The point is passed on as given, so the caller must convert it to the ad view's coordinates
// first. A missing asset ID is sent as an empty string, which keeps the key present.
Dictionary GADClickPointSignalDictionary(const std::optional<std::string>& assetID, CGPoint point) {
    return {{"click_signal",
             Value(Dictionary{{"asset_id", Value(assetID.value_or(""))},
                              {"click_point", Value(Dictionary{{"x", Value(point.x)},
                                                               {"y", Value(point.y)},
                                                               {"relative_to", Value("ad_view")}})}})}};
}

Dictionary GADTouchTimingSignalDictionary(const GADTouchGestureRecognizer* recognizer) {
    Dictionary timing;
    if (recognizer) {
        // One clock reading serves both intervals, so they stay consistent with each other.
        // Timestamps are in seconds: with now at 100.5 and the last touch at 100.25, the result is
        // 250 milliseconds. Without a recognizer or any touch yet, "touch_signal" holds an empty
        // dictionary.
        const double now = Clock::current().now();
        if (auto last = recognizer->lastTouchTimestamp()) timing["time_from_last_touch"] = Value((now - *last) * 1000);
        if (auto down = recognizer->lastTouchBeginTimestamp()) {
            timing["time_from_last_touch_down"] = Value((now - *down) * 1000);
        }
    }
    return {{"touch_signal", Value(std::move(timing))}};
}
