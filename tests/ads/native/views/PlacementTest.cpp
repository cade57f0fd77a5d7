// Where the SDK places its views around a native ad view: the AdChoices corner, the validator
// overlay and the watermark.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "AdsUITest.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/native/render/GADNativeWatermarkView.h"
#include "ads/native/views/GADNativeAdViewPlacement.h"
#include "platform/ui/animation/CGImage.h"
#include "platform/ui/kit/UIImage.h"
#include "platform/ui/kit/UIPatternView.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/util/Base64.h"

namespace {

using namespace platform;

// Fixture for the placement tests, adding one step to the UI test base: the shared ad settings go
// back to their defaults after each test.
class PlacementTest : public adstest::AdsUITest {
protected:
    void TearDown() override {
        // The settings object is a process-wide singleton, so a value changed in one test would
        // otherwise carry over into the next.
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }
};

TEST_F(PlacementTest, CornerConstraintsTieTwoEdgesToTheContainer) {
    auto container = UIView::make(CGRectMake(0, 0, 300, 200));
    auto badge = UIView::make(CGRectMake(0, 0, 20, 10));
    container->addSubview(badge);
    using A = NSLayoutAttribute;
    struct Case {
        long position;
        std::vector<A> attributes;
    };
    // Expected edges in the order the function must return them, vertical edge first. Positions
    // outside 0 to 3 expect an empty list, so the inner loop is skipped and the badge stays
    // untied.
    const Case cases[] = {{0, {A::Top, A::Right}},    {1, {A::Top, A::Left}}, {2, {A::Bottom, A::Right}},
                          {3, {A::Bottom, A::Left}},  {4, {}},                {-1, {}}};
    for (const auto& c : cases) {
        auto constraints = GADCornerConstraintsForPosition(container, badge, c.position);
        std::vector<A> attributes;
        for (const auto& constraint : constraints) {
            EXPECT_EQ(constraint->firstItem().view(), badge);
            EXPECT_EQ(constraint->secondItem().view(), container);
            // Same attribute on both sides, multiplier 1 and constant 0 put the badge flush in the
            // corner with no inset. For position 2, a 20x10 badge in the 300x200 container would
            // have its origin at (280, 190).
            EXPECT_EQ(constraint->firstAttribute(), constraint->secondAttribute());
            EXPECT_EQ(constraint->relation(), NSLayoutRelation::Equal);
            EXPECT_EQ(constraint->multiplier(), 1);
            EXPECT_EQ(constraint->constant(), 0);
            attributes.push_back(constraint->firstAttribute());
        }
        EXPECT_EQ(attributes, c.attributes) << c.position;
    }
}

TEST_F(PlacementTest, TheValidatorLiesBesideTheAdAndStaysOnScreen) {
    auto window = makeWindow(makeScene());
    const double screenWidth = window->bounds().size.width;  // the phone profile's
    ASSERT_EQ(screenWidth, 390);
    auto adView = UIView::make(CGRectMake(20, 100, 80, 250));  // right edge at x = 100
    window->addSubview(adView);
    struct Case {
        const char* what;
        Value::Dictionary parameters;
        CGRect frame;  // in the window, after layout; zero size when only the height is tied
        size_t constraints;
    };
    // The ad spans x 20 to 100 and y 100 to 350. Above, the overlay ends at the ad's top: -55 +
    // 155 = 100. From the right edge, x would be 100 - 335 = -235, so it is moved to 0. Centred,
    // the width is 100 + 2 * 10 = 120 and the height 40 + 10 = 50, around the ad's centre (60,
    // 225). Orientation may arrive as a number or as a string.
    const Case cases[] = {
        {"below, defaults", {}, CGRectMake(20, 335, 335, 155), 4},
        {"below, from the right edge, shifted right to stay on screen", {{"orientation", Value(int64_t(2))}},
         CGRectMake(0, 335, 335, 155), 4},
        {"above", {{"orientation", Value("3")}}, CGRectMake(20, -55, 335, 155), 4},
        {"centred, smaller", {{"orientation", Value(int64_t(5))}, {"overlay_width", Value(100)}, {"overlay_height", Value(40)},
                              {"buffer", Value(10)}},
         CGRectMake(0, 200, 120, 50), 4},
        {"unknown orientation 7", {{"orientation", Value(int64_t(7))}}, CGRectMake(0, 0, 0, 155), 1},
        {"unknown orientation -1", {{"orientation", Value(int64_t(-1))}}, CGRectMake(0, 0, 0, 155), 1},
    };
    for (const auto& c : cases) {
        auto validator = UIView::make();
        validator->setHidden(true);
        // Both views need a common ancestor before constraints between them can be activated.
        window->addSubview(validator);
        auto constraints = GADNativeAdPolicyValidatorConstraints(c.parameters, validator, adView, screenWidth);
        EXPECT_EQ(constraints.size(), c.constraints) << c.what;
        EXPECT_FALSE(validator->isHidden()) << c.what;
        EXPECT_FALSE(validator->translatesAutoresizingMaskIntoConstraints()) << c.what;
        NSLayoutConstraint::activateConstraints(constraints);
        window->layoutIfNeeded();
        EXPECT_EQ(validator->frame().size.height, c.frame.size.height) << c.what;
        // With only the height tied, origin and width are not determined by the constraints, so
        // the whole frame is compared only when all four exist.
        if (c.constraints == 4) EXPECT_EQ(validator->frame(), c.frame) << c.what;
        // The window and ad view are shared by the cases, so each overlay is removed before the
        // next is laid out.
        NSLayoutConstraint::deactivateConstraints(constraints);
        validator->removeFromSuperview();
    }
}

}  // namespace

namespace {

using namespace platform;

TEST_F(PlacementTest, TheWatermarkRepeatsItsImageAndLetsTouchesThrough) {
    // 4 * 2 pixels at 4 bytes each make the 32 bytes.
    auto picture = UIImage::imageWithCGImage(CGImage::make(4, 2, std::vector<uint8_t>(32, 200)));
    ASSERT_TRUE(picture);
    std::string text = base64Encode(*picture->pngData());
    text.insert(8, "\n\t*");  // characters outside the alphabet are skipped
    // The cast also yields null when make returns null, so the assertion below covers both a
    // failed decode and a wrong view type.
    auto watermark = std::dynamic_pointer_cast<UIPatternView>(GADNativeWatermarkView::make(text));
    ASSERT_TRUE(watermark) << "a pattern, not one stretched picture";
    const double scale = UIScreen::mainScreen()->scale();
    ASSERT_TRUE(watermark->patternImage());
    // Size is in points, one image pixel per screen pixel: at scale 2 the tile would be 2x1.
    EXPECT_EQ(watermark->patternImage()->size(), CGSizeMake(4 / scale, 2 / scale));
    EXPECT_FALSE(watermark->isUserInteractionEnabled());

    EXPECT_EQ(GADNativeWatermarkView::make(""), nullptr);
    // Valid base64 is not enough: the decoded bytes must also form an image, or no view is made.
    EXPECT_EQ(GADNativeWatermarkView::make(base64Encode(std::string_view("not a picture"))), nullptr);
}

}  // namespace
