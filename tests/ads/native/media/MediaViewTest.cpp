// The media view and the public media content over an internal one.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AdsUITest.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/native/ad/GADDisplayAdMeasurement.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADNativeAdImage.h"
#include "ads/native/media/GADMediaContent.h"
#include "ads/native/media/GADImageMediaContent.h"
#include "ads/native/media/GADMediaContentDisplaying.h"
#include "ads/native/media/GADMediaView.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "ads/video/controller/GADVideoController.h"
#include "platform/ui/animation/CGImage.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIImageView.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/ui/window/WindowCanvas.h"
#include "tests/ads/PublicAPICalls.h"

namespace {

using namespace platform;

// An internal content whose answers are plain fields, so a test can change its size, image or
// controller between two steps without any notification going out. The defaults agree with each
// other: 160 / 90 is the 16 : 9 that aspectRatio() gives.
struct FakeContent : GADMediaContentDisplaying {
    std::shared_ptr<UIView> view = UIView::make(CGRectMake(0, 0, 10, 10));
    // Null by default, which the public content reports as having no video. A test that wants
    // video has to supply a controller and also set its video flag.
    std::shared_ptr<GADAdVideoController> controller;
    std::shared_ptr<GADNativeAdImage> image;
    CGSize size = CGSizeMake(160, 90);
    std::shared_ptr<UIView> mediaView() override { return view; }
    std::shared_ptr<GADAdVideoController> videoController() override { return controller; }
    CGSize intrinsicContentSize() const override { return size; }
    double aspectRatio() const override { return 16.0 / 9.0; }
    double duration() const override { return 30; }
    double currentTime() const override { return 12; }
    std::shared_ptr<GADNativeAdImage> mainImage() const override { return image; }
    void setMainImage(std::shared_ptr<GADNativeAdImage> newImage) override { image = std::move(newImage); }
};

class MediaViewTest : public adstest::AdsUITest {};

TEST_F(MediaViewTest, TheContentViewFillsTheMediaViewAndFollowsItsSize) {
    adstest::PublicAPICalls calls;
    // The test ends by looking for its calls in the API log, so logging has to be on before the
    // first public call is made.
    ASSERT_TRUE(adstest::waitUntil([&] { return calls.loggerEnabled(); }));
    auto mediaView = std::make_shared<GADMediaView>(CGRectMake(0, 0, 300, 150));
    EXPECT_EQ(mediaView->intrinsicContentSize(), CGSizeMake(0, 0));
    auto content = std::make_shared<FakeContent>();
    mediaView->setInternalMediaContent(content);
    // The content's view starts at 10 by 10, so the 300 by 150 frame below can come only from the
    // media view resizing it when it is added.
    EXPECT_EQ(content->view->superview(), mediaView);
    EXPECT_EQ(content->view->frame(), CGRectMake(0, 0, 300, 150));
    EXPECT_EQ(mediaView->intrinsicContentSize(), CGSizeMake(160, 90));
    mediaView->setFrame(CGRectMake(0, 0, 200, 100));
    EXPECT_EQ(content->view->frame(), CGRectMake(0, 0, 200, 100));
    mediaView->setContentMode(UIViewContentMode::ScaleAspectFit);
    EXPECT_EQ(content->view->contentMode(), UIViewContentMode::ScaleAspectFit);

    // The public content made on first read reads through to the internal one.
    auto facade = mediaView->mediaContent();
    ASSERT_TRUE(facade);
    // The second read has to return the same object, or an application holding the first one would
    // be left with a separate public content.
    EXPECT_EQ(mediaView->mediaContent(), facade);
    EXPECT_DOUBLE_EQ(facade->aspectRatio(), 16.0 / 9.0);
    EXPECT_EQ(facade->duration(), 30);
    EXPECT_EQ(facade->currentTime(), 12);
    // The fake's controller is still null here, and the public content must answer false instead
    // of reaching through it.
    EXPECT_FALSE(facade->hasVideoContent());
    EXPECT_EQ(facade->mainImage(), nullptr);
    // Four columns by two rows at four bytes a pixel make the 32 bytes of the buffer.
    auto picture = UIImage::imageWithCGImage(CGImage::make(4, 2, std::vector<uint8_t>(32, 255)));
    facade->setMainImage(picture);
    EXPECT_EQ(facade->mainImage(), picture);
    // The public setter takes a UIImage while the internal content stores a GADNativeAdImage, so
    // the picture is wrapped on the way in. The wrapper's ratio is 4 / 2 = 2.
    EXPECT_DOUBLE_EQ(content->image->aspectRatio(), 2);
    // Null has to clear the internal image, not leave a wrapper around nothing.
    facade->setMainImage(nullptr);
    EXPECT_EQ(content->image, nullptr);
    // The result is dropped because the call is made just to leave its entry in the log, which the
    // loop below looks for.
    facade->videoController();
    for (const char* text : {"-[GADMediaContent aspectRatio]", "-[GADMediaContent duration]", "-[GADMediaContent currentTime]",
                             "-[GADMediaContent hasVideoContent]", "-[GADMediaContent mainImage]",
                             "-[GADMediaContent setMainImage:]", "-[GADMediaContent videoController]"}) {
        EXPECT_TRUE(calls.waitFor(text)) << text;
    }

    mediaView->setInternalMediaContent(nullptr);
    EXPECT_EQ(content->view->superview(), nullptr);
    EXPECT_EQ(mediaView->intrinsicContentSize(), CGSizeMake(0, 0));
}

// A media view placed by constraints takes the size its video has once that video has loaded, and
// the content view shown in it follows; another content's load leaves it as it was.
TEST_F(MediaViewTest, WhenTheVideoLoadsTheMediaViewIsLaidOutAgainAtItsNewSize) {
    auto holder = UIView::make(CGRectMake(0, 0, 400, 400));
    auto mediaView = UIView::make<GADMediaView>();
    holder->addSubview(mediaView);
    // With the autoresizing constraints off, just the left and top edges are fixed. Width and
    // height are then left to the intrinsic size, which is what makes this test sensitive to the
    // content's size.
    mediaView->setTranslatesAutoresizingMaskIntoConstraints(false);
    NSLayoutConstraint::activateConstraints({mediaView->leftAnchor().constraintEqualToAnchor(holder->leftAnchor(), 10),
                                             mediaView->topAnchor().constraintEqualToAnchor(holder->topAnchor(), 20)});
    auto content = std::make_shared<FakeContent>();
    mediaView->setInternalMediaContent(content);
    holder->layoutIfNeeded();
    ASSERT_EQ(mediaView->frame(), CGRectMake(10, 20, 160, 90));

    // Changing the field tells nobody, so the media view keeps its 160 by 90 until a notification
    // makes it ask for the size again.
    content->size = CGSizeMake(320, 180);
    // The sender is a different content object. The media view has to compare the sender with its
    // own content, or a page with several ads would lay out views whose video did not load.
    GADPostNotification("com.zivire.media-content.video-load.did", std::make_shared<FakeContent>());
    pump();
    holder->layoutIfNeeded();
    EXPECT_EQ(mediaView->frame(), CGRectMake(10, 20, 160, 90)) << "laid out again on another content's load";

    // Same name, but now sent by the content on show. After the pump the media view takes 320 by
    // 180 at the unchanged origin 10, 20, and the content view fills it.
    GADPostNotification("com.zivire.media-content.video-load.did", std::static_pointer_cast<Object>(content));
    pump();
    holder->layoutIfNeeded();
    EXPECT_EQ(mediaView->frame(), CGRectMake(10, 20, 320, 180));
    EXPECT_EQ(content->view->frame(), CGRectMake(0, 0, 320, 180));
}

TEST_F(MediaViewTest, ACustomNativeVideoIsMeasuredOnTheMediaViewOnce) {
    auto ad = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), "3", GADNativeAdFeatures());
    std::vector<std::shared_ptr<Object>> views;
    // The observer is limited to this ad and collects the view named in each notification. No
    // queue is given, and the count is read below without pumping, so delivery has to happen
    // during the post.
    auto token = GADNotificationCenter::sharedInstance()->addObserverForName(
        "com.zivire.mt.native-ad.set-measurement-view.did", ad, nullptr,
        [&](const GADNotification& n) { views.push_back(n.userInfoObject<Object>("view")); });
    auto content = std::make_shared<FakeContent>();
    content->controller = GADAdVideoController::make(content->view);
    // The controller alone is not enough: hasVideoContent() follows this flag, as the second half
    // of the test shows by switching it off.
    content->controller->setHasVideoContent(true);
    auto facade = std::make_shared<GADMediaContent>();
    facade->setInternalMediaContent(content);
    facade->setInternalCustomNativeAd(ad);
    EXPECT_TRUE(facade->hasVideoContent());
    EXPECT_TRUE(facade->videoController());

    auto mediaView = std::make_shared<GADMediaView>(CGRectMake(0, 0, 300, 150));
    mediaView->setMediaContent(facade);
    // Setting the same public content again must not announce the measurement view a second time,
    // hence exactly one entry in the list.
    mediaView->setMediaContent(facade);
    ASSERT_EQ(views.size(), 1u);
    EXPECT_EQ(views[0], mediaView);

    // Without video, nothing to measure.
    content->controller->setHasVideoContent(false);
    // A new public content is used so that the silence comes from the missing video, not from the
    // first one having been measured already.
    auto other = std::make_shared<GADMediaContent>();
    other->setInternalMediaContent(content);
    other->setInternalCustomNativeAd(ad);
    EXPECT_FALSE(other->hasVideoContent()) << "a controller without video";
    mediaView->setMediaContent(other);
    EXPECT_EQ(views.size(), 1u);
}

}  // namespace

namespace {

using namespace platform;

class ImageMediaContentTest : public adstest::AdsUITest {};

// The replacement is checked on both sides of the pump: before it the old image is still reported,
// after it the content, its view and its ratio (10 / 20 = 0.5) have changed together.
TEST_F(ImageMediaContentTest, TheMainImageShowsAspectFitAndAReplacementArrivesOnTheMainQueue) {
    auto first = std::make_shared<GADNativeAdImage>(UIImage::imageWithCGImage(CGImage::make(30, 10, std::vector<uint8_t>(1200, 9))));
    auto content = std::make_shared<GADImageMediaContent>(first);
    EXPECT_EQ(content->intrinsicContentSize(), CGSizeMake(30, 10));
    EXPECT_DOUBLE_EQ(content->aspectRatio(), 3);
    EXPECT_EQ(content->videoController(), nullptr);
    // The view is kept in a local so that the later checks prove the replacement image goes into
    // this same view and not into a new one.
    auto view = std::dynamic_pointer_cast<UIImageView>(content->mediaView());
    ASSERT_TRUE(view);
    EXPECT_EQ(content->mediaView(), view);  // made once
    EXPECT_EQ(view->contentMode(), UIViewContentMode::ScaleAspectFit);
    EXPECT_EQ(view->image(), first->image());

    auto second = std::make_shared<GADNativeAdImage>(UIImage::imageWithCGImage(CGImage::make(10, 20, std::vector<uint8_t>(800, 9))));
    content->setMainImage(second);
    EXPECT_EQ(content->mainImage(), first);
    pump();
    EXPECT_EQ(content->mainImage(), second);
    EXPECT_EQ(view->image(), second->image());
    EXPECT_DOUBLE_EQ(content->aspectRatio(), 0.5);
}

// As drawn: a 3:1 main image in a square media view fills its width and sits in its middle, the
// application's white seen above and below it.
TEST_F(ImageMediaContentTest, TheMainImageIsDrawnFittedInTheMiddleOfTheMediaView) {
    // 300 pixels of opaque green, four bytes each, give the 1200 bytes a 30 by 10 image needs.
    std::vector<uint8_t> green;
    for (int i = 0; i < 30 * 10; ++i) green.insert(green.end(), {0, 255, 0, 255});
    auto content = std::make_shared<GADImageMediaContent>(
        std::make_shared<GADNativeAdImage>(UIImage::imageWithCGImage(CGImage::make(30, 10, green))));
    auto window = makeWindow(makeScene());
    auto root = window->rootViewController()->view();
    root->setBackgroundColor(UIColor::white());
    auto mediaView = UIView::make<GADMediaView>(CGRectMake(40, 200, 300, 300));
    root->addSubview(mediaView);
    auto facade = std::make_shared<GADMediaContent>();
    facade->setInternalMediaContent(content);
    mediaView->setMediaContent(facade);
    // Layout gives the content view its frame, and the pump lets queued main-thread work run
    // before anything is painted.
    window->layoutIfNeeded();
    pump();

    WindowCanvas canvas;
    ASSERT_TRUE(canvas.paint(*window, 2));
    // Turns a point inside the media view into a canvas pixel: add the view's origin (40, 200),
    // then multiply by the paint scale of 2. Point (1, 101) is read at pixel (82, 602).
    auto at = [&](double x, double y) {
        const CGPixel seen = canvas.snapshot()->pixel(size_t((40 + x) * 2), size_t((200 + y) * 2));
        return std::vector<int>{seen.red, seen.green, seen.blue};
    };
    const std::vector<int> white{255, 255, 255}, greenSeen{0, 255, 0};
    // 30 x 10 fitted in 300 x 300 is 300 x 100, from 100 down.
    for (auto [x, y] : {std::pair{1.0, 101.0}, {299.0, 101.0}, {1.0, 199.0}, {299.0, 199.0}, {150.0, 150.0}})
        EXPECT_EQ(at(x, y), greenSeen) << x << ", " << y;
    // The fit scale is the smaller of 300 / 30 and 300 / 10, so 10, and the spare 200 points split
    // evenly. Samples at 99 and 201 lie one point outside the band, the green ones one point
    // inside it.
    for (auto [x, y] : {std::pair{150.0, 99.0}, {150.0, 201.0}, {150.0, 2.0}, {150.0, 298.0}})
        EXPECT_EQ(at(x, y), white) << x << ", " << y;
}

}  // namespace
