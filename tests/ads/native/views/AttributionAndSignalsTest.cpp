// The attribution badge and the view signals of a native ad view.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADNativeAdAssets.h"
#include "ads/native/ad/GADNativeAdAttribution.h"
#include "ads/native/ad/GADNativeAdImage.h"
#include "ads/native/tracking/GADNativeAssetViewTracker.h"
#include "ads/native/views/GADNativeAdAttributionView.h"
#include "ads/native/views/GADNativeTemplateView.h"
#include "ads/native/views/GADNativeViewSignals.h"
#include "ads/native/views/GADTouchGestureRecognizer.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/animation/CGImage.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScrollView.h"
#include "platform/ui/window/WindowCanvas.h"
#include "tests/ads/native/StubMediaContent.h"

namespace {

using namespace platform;
using Dictionary = Value::Dictionary;

// The buffer takes four bytes for each pixel. No scale is given, so a 20 x 30 image also measures
// 20 x 30 points, which the layout test counts on.
std::shared_ptr<GADNativeAdImage> iconImage(size_t width, size_t height) {
    return std::make_shared<GADNativeAdImage>(
        UIImage::imageWithCGImage(CGImage::make(width, height, std::vector<uint8_t>(width * height * 4, 90))));
}

// Looks up a nested dictionary without throwing: a missing key or a value of another type gives a
// shared empty dictionary, so calls can be nested and a gap shows up as a failed comparison. The
// result refers into d, so d has to outlive it; where d is a temporary, the caller must copy the
// result within the same statement.
const Dictionary& dict(const Dictionary& d, const std::string& key) {
    static const Dictionary empty;
    auto it = d.find(key);
    return it != d.end() && it->second.asDictionary() ? *it->second.asDictionary() : empty;
}

// Covers the badge from three sides: its properties, its layout by constraints and the pixels it
// leaves in a window.
class AttributionViewTest : public adstest::AdsUITest {};

TEST_F(AttributionViewTest, TheBadgeShowsPaddedTextThenTheIconAndHidesWhenEmpty) {
    struct Case {
        const char* what;
        std::string text;
        bool icon;
        bool hidden;
        bool iconIsImage;
    };
    // An empty string counts as no text, and the badge hides when there is no icon either.
    const Case cases[] = {
        {"text, no icon", "Ad", false, false, false},
        {"icon, no text", "", true, false, true},
        {"neither", "", false, true, false},
    };
    for (const auto& c : cases) {
        GADNativeAdImages icons;
        if (c.icon) icons.push_back(iconImage(24, 12));
        // The colour channels r, g and b run from 0 to 255, while a is already a fraction: 255
        // becomes 1 and 0.5 stays 0.5. Without a, as in text_color, the colour is opaque.
        GADNativeAdAttribution attribution(
            {{"text", Value(c.text)},
             {"text_size", Value(10.0)},
             {"text_color", Value(Dictionary{{"r", Value(255)}, {"g", Value(0)}, {"b", Value(0)}})},
             {"bg_color", Value(Dictionary{{"r", Value(0)}, {"g", Value(0)}, {"b", Value(255)}, {"a", Value(0.5)}})}},
            icons);
        auto badge = GADNativeAdAttributionView::make(attribution);
        EXPECT_EQ(badge->isHidden(), c.hidden) << c.what;
        EXPECT_EQ(badge->textView()->text(), c.text) << c.what;
        EXPECT_EQ(badge->textView()->font()->pointSize(), 10) << c.what;
        EXPECT_EQ(badge->textView()->textColor(), UIColor::colorWithRGBA(1, 0, 0, 1)) << c.what;
        EXPECT_EQ(badge->backgroundColor(), UIColor::colorWithRGBA(0, 0, 1, 0.5)) << c.what;
        // There is an icon view even without an icon, just not an image view, so the number and
        // order of the subviews stay the same in all cases.
        EXPECT_EQ(dynamic_cast<UIImageView*>(badge->iconView().get()) != nullptr, c.iconIsImage) << c.what;
        EXPECT_TRUE(badge->clipsToBounds()) << c.what;
        EXPECT_TRUE(badge->iconView()->clipsToBounds()) << c.what;
        // The order of the subviews: icon, text, left spacer, right spacer.
        ASSERT_EQ(badge->subviews().size(), 4u) << c.what;
        EXPECT_EQ(badge->subviews()[0], badge->iconView()) << c.what;
        EXPECT_EQ(badge->subviews()[1], badge->textView()) << c.what;
    }
}

TEST_F(AttributionViewTest, TheBadgeIsAsTallAsItsTallerPartAndPadsTheTextInProportion) {
    // No text size is given, so the paddings are checked against the height the label ends up with
    // rather than fixed numbers.
    GADNativeAdAttribution attribution({{"text", Value("Ad")}}, {iconImage(20, 30)});
    auto badge = GADNativeAdAttributionView::make(attribution);
    auto holder = UIView::make(CGRectMake(0, 0, 300, 300));
    holder->addSubview(badge);
    badge->setTranslatesAutoresizingMaskIntoConstraints(false);
    // Only the left and top edges are pinned. The badge has to find its width and height from its
    // own constraints, which is what the test measures.
    NSLayoutConstraint::activateConstraints({badge->leftAnchor().constraintEqualToAnchor(holder->leftAnchor()),
                                             badge->topAnchor().constraintEqualToAnchor(holder->topAnchor())});
    holder->layoutIfNeeded();
    const CGRect icon = badge->iconView()->frame();
    const CGRect text = badge->textView()->frame();
    EXPECT_EQ(icon.size, CGSizeMake(20, 30));
    EXPECT_EQ(badge->frame().size.height, 30);
    EXPECT_EQ(CGRectGetMaxX(icon), badge->frame().size.width);
    // The padding is the same on both sides of the text, 0.37 of its height; a label 12 points
    // high would get 4.44.
    EXPECT_DOUBLE_EQ(text.origin.x, 0.37 * text.size.height);
    EXPECT_DOUBLE_EQ(icon.origin.x - CGRectGetMaxX(text), 0.37 * text.size.height);
    EXPECT_DOUBLE_EQ(CGRectGetMidY(text), 15);
    EXPECT_EQ(badge->layer()->cornerRadius(), 3.0);
}

// As drawn in a window: the badge's colour behind the padded text, the icon at its right end, and
// its corners rounded by 3 points, the icon's outer corners cut with them.
TEST_F(AttributionViewTest, ThePersonSeesTheRoundedBadgeWithTheIconAtItsRight) {
    std::vector<uint8_t> green;
    for (int i = 0; i < 40 * 60; ++i) green.insert(green.end(), {0, 255, 0, 255});
    // 40 x 60 pixels at scale 2 make an icon of 20 x 30 points.
    auto icon = std::make_shared<GADNativeAdImage>(UIImage::imageWithCGImage(CGImage::make(40, 60, green), 2));
    GADNativeAdAttribution attribution(
        {{"text", Value("Ad")},
         {"text_size", Value(10.0)},
         {"text_color", Value(Dictionary{{"r", Value(255)}, {"g", Value(0)}, {"b", Value(0)}})},
         {"bg_color", Value(Dictionary{{"r", Value(0)}, {"g", Value(0)}, {"b", Value(255)}})}},
        {icon});
    auto badge = GADNativeAdAttributionView::make(attribution);
    auto window = makeWindow(makeScene());
    auto root = window->rootViewController()->view();
    root->setBackgroundColor(UIColor::white());
    root->addSubview(badge);
    badge->setTranslatesAutoresizingMaskIntoConstraints(false);
    NSLayoutConstraint::activateConstraints({badge->leftAnchor().constraintEqualToAnchor(root->leftAnchor(), 100),
                                             badge->topAnchor().constraintEqualToAnchor(root->topAnchor(), 200)});
    root->layoutIfNeeded();
    pump();
    const CGRect frame = badge->frame();
    // The samples below are taken relative to this origin and height, so the test stops if either
    // is off.
    ASSERT_EQ(frame.origin, CGPointMake(100, 200));
    ASSERT_EQ(frame.size.height, 30) << "as tall as its 20 x 30 icon";

    WindowCanvas canvas;
    ASSERT_TRUE(canvas.paint(*window, 2));
    auto at = [&](double x, double y) {
        // Turns a point within the badge into a pixel of the window drawn at scale 2: x = 0.25
        // gives (100 + 0.25) * 2 = 200.5, cut to pixel 200, the first one of the badge.
        const CGPixel seen = canvas.snapshot()->pixel(size_t((100 + x) * 2), size_t((200 + y) * 2));
        return std::vector<int>{seen.red, seen.green, seen.blue};
    };
    const std::vector<int> white{255, 255, 255}, blue{0, 0, 255}, greenSeen{0, 255, 0};
    const double w = frame.size.width;
    EXPECT_EQ(at(1.5, 15), blue) << "the left padding";
    EXPECT_EQ(at(w - 10, 15), greenSeen) << "the icon at the right end";
    EXPECT_EQ(at(w - 10, 0.5), greenSeen) << "the icon's top edge";
    bool textSeen = false;
    // Walks the middle row pixel by pixel, half a point at a time, and stops where the 20 point
    // icon begins.
    for (double x = 2; x < w - 20; x += 0.5) {
        const std::vector<int> seen = at(x, 15);
        // Glyph edges blend with the blue behind them, so mostly red is enough and an exact match
        // is not asked for.
        if (seen[0] > 128 && seen[2] < 128) textSeen = true;
    }
    EXPECT_TRUE(textSeen) << "no red text on the badge";
    // With a radius of 3 the top left arc has its centre at (3, 3). The point (0.25, 0.25) is 2.75
    // * sqrt(2), about 3.9, away from it, so it falls outside the rounding and shows the white
    // root. On the right this also proves that the icon is clipped.
    for (auto [x, y] : {std::pair{0.25, 0.25}, {w - 0.25, 0.25}, {0.25, 29.75}, {w - 0.25, 29.75}}) {
        EXPECT_EQ(at(x, y), white) << "a square corner at " << x << ", " << y;
    }
}

// Compares the dictionaries built for a native ad view with hand-worked ones. Wrapping both sides
// in Value compares a whole dictionary at once, so an unexpected extra entry fails as well as a
// missing one.
class ViewSignalsTest : public adstest::AdsUITest {};

TEST_F(ViewSignalsTest, AnAdViewOutsideAScrollViewWithLabelImageAndClippedAssets) {
    auto window = makeWindow(makeScene());
    auto adView = std::make_shared<GADNativeTemplateView>(CGRectMake(10, 100, 300, 200));
    adView->setTemplateTypeName("medium");
    // Clipping is what leaves the view at x = 400 without visible bounds; the ad view is 300 wide.
    adView->setClipsToBounds(true);
    window->addSubview(adView);
    auto label = std::make_shared<UILabel>(CGRectMake(10, 10, 100, 20));
    label->setText("Headline");
    label->setFont(UIFont::systemFontOfSize(14));
    label->setTextColor(UIColor::colorWithRGBA(1, 0, 0, 1));
    label->setBackgroundColor(UIColor::colorWithRGBA(0, 0, 1, 1));
    auto image = std::make_shared<UIImageView>();
    image->setFrame(CGRectMake(10, 40, 50, 50));
    image->setBackgroundColor(UIColor::white());
    auto clipped = UIView::make(CGRectMake(400, 40, 20, 20));  // outside the clipping ad view
    auto cover = UIView::make(CGRectMake(20, 45, 10, 10));       // in front of the image
    // Views added later lie in front. The cover spans (20, 45) to (30, 55), inside the image's
    // (10, 40) to (60, 90), and being an asset itself it makes the image obstructed.
    for (const auto& v : std::vector<std::shared_ptr<UIView>>{label, image, clipped, cover}) adView->addSubview(v);
    window->layoutIfNeeded();

    const GADNativeAssetViewTracker::NamedViews assets{
        {"3001", label}, {"3008", image}, {"3004", clipped}, {"3005", cover}, {"3013", UIView::make(CGRectMake(0, 0, 15, 15))}};
    // Without a badge and without an ad: the entries then carry no clickability and the policy
    // validator is reported as off.
    const Dictionary signal = GADNativeAdViewSignalDictionary(adView, assets, nullptr, nullptr);

    EXPECT_EQ(Value(dict(signal, "ad_view_signal")),
              Value(Dictionary{{"frame", Value(Dictionary{{"x", Value(10.0)}, {"y", Value(100.0)}, {"width", Value(300.0)},
                                                          {"height", Value(200.0)}, {"relative_to", Value("window")}})},
                               {"native_template_type", Value("medium")}}));
    EXPECT_EQ(Value(dict(signal, "scroll_view_signal")),
              Value(Dictionary{{"contained_in_scroll_view", Value(int64_t(0))}}));
    EXPECT_EQ(signal.at("policy_validator_enabled"), Value(false));
    EXPECT_EQ(Value(dict(signal, "screen")), Value(Dictionary{{"width", Value(390.0)}, {"height", Value(844.0)}}));

    const Dictionary& entries = dict(signal, "asset_view_signal");
    // Colours are packed as 0xRRGGBBAA, so opaque blue is 0x0000FFFF and opaque red 0xFF0000FF.
    // The label lies fully inside the ad view, so its visible bounds are its own bounds, relative
    // to itself.
    EXPECT_EQ(Value(dict(entries, "3001")),
              Value(Dictionary{{"frame", Value(Dictionary{{"x", Value(10.0)}, {"y", Value(10.0)}, {"width", Value(100.0)},
                                                          {"height", Value(20.0)}, {"relative_to", Value("ad_view")}})},
                               {"background_color", Value(uint64_t(0x0000FFFF))},
                               {"visible_bounds", Value(Dictionary{{"x", Value(0.0)}, {"y", Value(0.0)},
                                                                   {"width", Value(100.0)}, {"height", Value(20.0)},
                                                                   {"relative_to", Value("self")}})},
                               {"is_obstructed", Value(false)},
                               {"font_size", Value(14.0)},
                               {"text_color", Value(uint64_t(0xFF0000FF))},
                               {"text", Value("Headline")}}));
    // The image view's background is white, and no colour is reported for it.
    EXPECT_FALSE(dict(entries, "3008").contains("background_color"));
    EXPECT_EQ(dict(entries, "3008").at("is_obstructed"), Value(true));
    // An asset that is clipped away altogether keeps its origin in the ad view, with a width and
    // height of integer zero, and the bounds are then relative to the ad view instead of the
    // asset.
    EXPECT_EQ(Value(dict(dict(entries, "3004"), "visible_bounds")),
              Value(Dictionary{{"x", Value(400.0)}, {"y", Value(40.0)}, {"width", Value(int64_t(0))},
                               {"height", Value(int64_t(0))}, {"relative_to", Value("ad_view")}}));
    EXPECT_FALSE(entries.contains("3013")) << "the AdChoices view speaks through its badge's entries only";
    // With no ad given, nothing says whether an asset is clickable.
    for (const auto& [name, entry] : entries) EXPECT_FALSE(entry.asDictionary()->contains("is_clickable")) << name;
}

// Frames are converted, not copied: the ad view's to the window through its container, an asset's
// to the ad view through the group that holds it.
TEST_F(ViewSignalsTest, NestedViewsReportTheirFramesInTheWindowAndTheAdView) {
    auto window = makeWindow(makeScene());
    auto container = UIView::make(CGRectMake(15, 120, 360, 400));
    window->addSubview(container);
    auto adView = UIView::make(CGRectMake(10, 30, 300, 250));
    container->addSubview(adView);
    auto group = UIView::make(CGRectMake(20, 40, 200, 100));
    adView->addSubview(group);
    auto headline = UIView::make(CGRectMake(5, 7, 80, 20));
    group->addSubview(headline);
    window->layoutIfNeeded();

    const Dictionary signal = GADNativeAdViewSignalDictionary(adView, {{"3001", headline}}, nullptr, nullptr);
    // The container at (15, 120) plus the ad view at (10, 30) inside it gives (25, 150).
    EXPECT_EQ(Value(dict(dict(signal, "ad_view_signal"), "frame")),
              Value(Dictionary{{"x", Value(25.0)}, {"y", Value(150.0)}, {"width", Value(300.0)}, {"height", Value(250.0)},
                               {"relative_to", Value("window")}}));
    // The group at (20, 40) plus the headline at (5, 7) gives (25, 47); the container plays no
    // part, as the ad view is the reference.
    EXPECT_EQ(Value(dict(dict(dict(signal, "asset_view_signal"), "3001"), "frame")),
              Value(Dictionary{{"x", Value(25.0)}, {"y", Value(47.0)}, {"width", Value(80.0)}, {"height", Value(20.0)},
                               {"relative_to", Value("ad_view")}}));
}

TEST_F(ViewSignalsTest, AScrollViewAroundTheAdAndAHiddenBadge) {
    auto window = makeWindow(makeScene());
    auto scroll = std::make_shared<UIScrollView>(CGRectMake(0, 50, 390, 600));
    scroll->setContentSize(CGSizeMake(390, 2000));
    window->addSubview(scroll);
    auto middle = UIView::make(CGRectMake(0, 300, 390, 400));
    scroll->addSubview(middle);
    // Two levels below the scroll view, so the search has to go up past the direct superview.
    auto adView = UIView::make(CGRectMake(20, 30, 300, 200));
    middle->addSubview(adView);
    GADNativeAdAttribution attribution({{"text", Value("Ad")}}, {});
    auto badge = GADNativeAdAttributionView::make(attribution);
    adView->addSubview(badge);

    auto signal = GADNativeAdViewSignalDictionary(adView, {}, badge, nullptr);
    EXPECT_TRUE(dict(dict(signal, "asset_view_signal"), "3012").contains("text"));
    EXPECT_TRUE(dict(dict(signal, "asset_view_signal"), "3011").contains("frame")) << "the badge's icon place, empty or not";
    // A hidden badge drops out of the signal with both its entries, text and icon.
    badge->setHidden(true);
    signal = GADNativeAdViewSignalDictionary(adView, {}, badge, nullptr);
    EXPECT_TRUE(dict(signal, "asset_view_signal").empty());
    const Dictionary& scrolling = dict(signal, "scroll_view_signal");
    EXPECT_EQ(scrolling.at("contained_in_scroll_view"), Value(int64_t(1)));
    EXPECT_EQ(Value(dict(scrolling, "scroll_view_size")), Value(Dictionary{{"width", Value(390.0)}, {"height", Value(600.0)}}));
    EXPECT_EQ(Value(dict(scrolling, "content_size")), Value(Dictionary{{"width", Value(390.0)}, {"height", Value(2000.0)}}));
    // The ad view's origin (20, 30) taken as a point of its own space: (40, 60) in the middle
    // view, at (0, 300) in the scroll view's content.
    EXPECT_EQ(Value(dict(scrolling, "relative_ad_view_origin")), Value(Dictionary{{"x", Value(40.0)}, {"y", Value(360.0)}}));
}

TEST_F(ViewSignalsTest, WithAnAdTheEntriesSayWhatIsClickableAndDescribeTheMediaView) {
    auto window = makeWindow(makeScene());
    auto adView = UIView::make(CGRectMake(0, 100, 300, 250));
    window->addSubview(adView);
    auto headline = UIView::make(CGRectMake(10, 10, 200, 20));
    auto body = UIView::make(CGRectMake(10, 40, 200, 40));
    auto media = UIView::make(CGRectMake(10, 90, 280, 150));
    auto decoration = UIView::make(CGRectMake(20, 50, 10, 10));  // in front of the body, but no asset
    for (const auto& v : std::vector<std::shared_ptr<UIView>>{headline, body, media, decoration}) adView->addSubview(v);
    window->layoutIfNeeded();

    auto ad = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), "6", GADNativeAdFeatures());
    auto content = std::make_shared<StubMediaContent>();
    content->view = UIView::make(CGRectMake(0, 0, 280, 150));
    content->view->setContentMode(UIViewContentMode::ScaleAspectFill);
    // Six different numbers, so that a swapped pair would show. The transform is listed as (a, b,
    // c, d, tx, ty), while the signal writes the matrix row by row as a, c, tx, b, d, ty, 0, 0, 1;
    // hence 2, 0.25, 10, 0.5, 3, 20.
    content->view->setTransform(CGAffineTransform{2, 0.5, 0.25, 3, 10, 20});
    ad->setAssets(std::make_shared<GADNativeAdAssets>(
        GADNativeAdAssetDictionary{{"media_content", std::shared_ptr<GADMediaContentDisplaying>(content)}}));
    auto tracker = std::make_shared<GADNativeAssetViewTracker>();
    tracker->registerClickableAssetViews({{"3001", headline}, {"3010", media}}, {{"3004", body}});
    // Set on the ad directly, without the registry, since the ad's tracker is where the clickable
    // flags come from.
    ad->setAssetViewTracker(tracker);

    // dict returns a reference into a temporary here; copying it into entries in the same
    // statement keeps the data valid afterwards.
    const Dictionary entries =
        dict(GADNativeAdViewSignalDictionary(adView, tracker->assetViews(), nullptr, ad), "asset_view_signal");
    EXPECT_EQ(dict(entries, "3001").at("is_clickable"), Value(true));
    EXPECT_EQ(dict(entries, "3004").at("is_clickable"), Value(false));
    EXPECT_EQ(dict(entries, "3004").at("is_obstructed"), Value(false)) << "only registered asset views obstruct";
    const Dictionary& mediaEntry = dict(entries, "3010");
    EXPECT_EQ(mediaEntry.at("media_view_content_mode"), Value(int64_t(2)));
    EXPECT_EQ(mediaEntry.at("mediaview_graphics_matrix"), Value("2, 0.25, 10, 0.5, 3, 20, 0, 0, 1"));
    EXPECT_FALSE(mediaEntry.contains("is_clickable")) << "a media view that is no web ad view";

    // With no content view the media entry changes form: no matrix, and is_clickable is present
    // with false even though 3010 is registered as clickable.
    content->view = nullptr;
    const Dictionary withoutMedia =
        dict(GADNativeAdViewSignalDictionary(adView, tracker->assetViews(), nullptr, ad), "asset_view_signal");
    EXPECT_EQ(dict(withoutMedia, "3010").at("is_clickable"), Value(false));
    EXPECT_FALSE(dict(withoutMedia, "3010").contains("mediaview_graphics_matrix"));
}

TEST_F(ViewSignalsTest, ThePolicyValidatorIsOnlyForAnAdAndFollowsItsSetting) {
    auto adView = UIView::make(CGRectMake(0, 0, 100, 100));
    auto ad = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), "6", GADNativeAdFeatures());
    EXPECT_EQ(GADNativeAdViewSignalDictionary(adView, {}, nullptr, ad).at("policy_validator_enabled"), Value(true));
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"native_validator_enabled", Value(false)}});
    EXPECT_EQ(GADNativeAdViewSignalDictionary(adView, {}, nullptr, ad).at("policy_validator_enabled"), Value(false));
    // Back to the default first, so that the Info.plist entry alone can account for the value
    // below.
    GADSettings::sharedInstance()->resetToDefaults();

    // An application that turns the validator off in its Info.plist has it off, whatever the setting.
    const std::string programBundle = Bundle::main()->bundlePath();
    // Starts from a copy of the real dictionary, so the replacement bundle's dictionary differs in
    // this single key.
    Value::Dictionary info = Bundle::main()->infoDictionary();
    info["GADNativeAdValidatorEnabled"] = Value(false);
    const std::filesystem::path folder = std::filesystem::path(adstest::dataRoot()) / "validator-off-bundle";
    std::filesystem::create_directories(folder);
    // The unnamed stream is closed at the end of this statement, so the file is complete before
    // the bundle is switched to it.
    std::ofstream(folder / "Info.plist") << Value(info).toJSON();
    Bundle::setMainBundlePath(folder.string());
    EXPECT_EQ(GADNativeAdViewSignalDictionary(adView, {}, nullptr, ad).at("policy_validator_enabled"), Value(false));
    // The main bundle is shared by the process. The check above is an EXPECT, which lets this line
    // run even when it fails.
    Bundle::setMainBundlePath(programBundle);
}

TEST_F(ViewSignalsTest, AnAdWithoutARegisteredViewStillReportsTheFrameOfNoView) {
    auto ad = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), "6", GADNativeAdFeatures());
    // Takes the ad alone. Nothing was registered for it, so there is no ad view to measure: the
    // frame is all zeros, still relative to the window, and no template type is given.
    const Dictionary signal = GADNativeAdViewSignalsForNativeAd(ad);
    EXPECT_EQ(Value(dict(signal, "ad_view_signal")),
              Value(Dictionary{{"frame", Value(Dictionary{{"x", Value(0.0)}, {"y", Value(0.0)}, {"width", Value(0.0)},
                                                          {"height", Value(0.0)}, {"relative_to", Value("window")}})}}));
    EXPECT_EQ(Value(dict(signal, "scroll_view_signal")), Value(Dictionary{{"contained_in_scroll_view", Value(int64_t(0))}}));
    EXPECT_TRUE(dict(signal, "asset_view_signal").empty());
}

TEST_F(ViewSignalsTest, ClickAndTouchSignals) {
    // A click without an asset name still yields a click_signal; its asset_id is then empty.
    EXPECT_EQ(Value(GADClickPointSignalDictionary(std::nullopt, CGPointMake(3, 4))),
              Value(Dictionary{{"click_signal",
                                Value(Dictionary{{"asset_id", Value("")},
                                                 {"click_point", Value(Dictionary{{"x", Value(3.0)}, {"y", Value(4.0)},
                                                                                  {"relative_to", Value("ad_view")}})}})}}));
    // No touch yet: the touch_signal is there but holds no times, rather than zeros.
    GADTouchGestureRecognizer untouched;
    EXPECT_EQ(Value(GADTouchTimingSignalDictionary(&untouched)), Value(Dictionary{{"touch_signal", Value(Dictionary{})}}));

    auto window = makeWindow(makeScene());
    auto view = UIView::make(CGRectMake(0, 0, 100, 100));
    window->addSubview(view);
    auto touch = std::make_shared<GADTouchGestureRecognizer>();
    view->addGestureRecognizer(touch);
    auto finger = window->beginTouch(CGPointMake(10, 10));
    clock_->advance(0.2);
    window->endTouch(finger);
    clock_->advance(0.3);
    // Down at 0 s, up at 0.2 s, read at 0.5 s: the lift was 300 ms ago and the touch-down 500 ms
    // ago.
    const Dictionary timing = GADTouchTimingSignalDictionary(touch.get());
    const Dictionary& times = dict(timing, "touch_signal");
    ASSERT_EQ(times.size(), 2u);
    // Milliseconds, from seconds since 1970: a rounding error of a microsecond is no fault.
    EXPECT_NEAR(times.at("time_from_last_touch").doubleValue(), 300, 0.001);
    EXPECT_NEAR(times.at("time_from_last_touch_down").doubleValue(), 500, 0.001);
}

}  // namespace
