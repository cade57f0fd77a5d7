// The out-of-context tester's native ad view as its layout settings make it: the card, the three
// titled sections with their fonts, line counts, priorities and empty text, and the media view's
// size bounds; settings a layout cannot use are held to usable values.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "AdsUITest.h"
#include "PageRoadSupport.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/devtools/ooct/GADOutOfContextNativeAdView.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/ad/GADNativeAdAssets.h"
#include "ads/native/media/GADMediaView.h"
#include "platform/ui/animation/CALayer.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIStackView.h"

using platform::Value;

namespace {

// Expected state of one titled section. minimumHeight is the constant of the text label's own
// height constraint: the line height at the smallest size the text may shrink to, rounded up. With
// 13-point text and a factor of 0.5 that is 6.5 points, 7.8 points tall, so 8.
struct TextSection {
    std::string title;
    std::string text;
    long lines;
    float resistance;
    double minimumHeight;
};

// One row of the settings table: the settings to apply, then what the view must show for them.
// Rows are filled in by position, and many neighbouring fields are plain numbers, so a field added
// or moved here has to be added or moved in each row too, or values slide into the wrong
// expectation without a compile error.
struct Case {
    const char* name;
    Value::Dictionary settings;
    double borderWidth, cornerRadius, mainSpacing, minorSpacing, margin;
    std::string titleFont;
    double titleSize;
    std::string textFont;
    double textSize, minimumScaleFactor;
    TextSection headline, body;
    std::string mediaTitle;
    float mediaResistance, mediaSizePriority;
    double mediaMinimum, mediaMaximum;
};

// Settings live in a shared instance that outlives a test, so the fixture puts the defaults back
// after each one; otherwise a font or size set here would leak into whichever test runs next.
class OutOfContextNativeAdViewLayout : public adstest::AdsUITest {
protected:
    void TearDown() override {
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }
};

// Picks a label out of a section by position: 0 is the title, 1 the text below it. The result is
// null when the section is not a stack view, has too few arranged subviews, or holds something
// other than a label at that place.
std::shared_ptr<platform::UILabel> labelAt(const std::shared_ptr<platform::UIView>& section, size_t index) {
    auto stack = std::dynamic_pointer_cast<platform::UIStackView>(section);
    if (!stack || stack->arrangedSubviews().size() <= index) return nullptr;
    return std::dynamic_pointer_cast<platform::UILabel>(stack->arrangedSubviews()[index]);
}

// The constant of the label's own "height >=" constraint, -1 without one.
double minimumHeight(const platform::UILabel& label) {
    // The first matching constraint decides. -1 cannot be mistaken for an expected value, since
    // the heights in the table are all positive.
    for (const auto& constraint : label.constraints()) {
        if (constraint->firstAttribute() == platform::NSLayoutAttribute::Height &&
            constraint->relation() == platform::NSLayoutRelation::GreaterThanOrEqual) {
            return constraint->constant();
        }
    }
    return -1;
}

// Checks one section against its row. The fonts and the spacing come from the row as a whole
// because headline and body share them; title, text, line count, resistance and minimum height
// differ per section.
void expectTextSection(const std::shared_ptr<platform::UIView>& section, const TextSection& expected, const Case& c) {
    SCOPED_TRACE(expected.title);
    auto stack = std::dynamic_pointer_cast<platform::UIStackView>(section);
    // A fatal assertion in a helper leaves just the helper: the calling test goes on with the next
    // section. The same holds for the label check below.
    ASSERT_TRUE(stack);
    EXPECT_EQ(stack->axis(), platform::UILayoutConstraintAxis::Vertical);
    EXPECT_EQ(stack->spacing(), c.minorSpacing);
    auto title = labelAt(section, 0);
    auto text = labelAt(section, 1);
    ASSERT_TRUE(title && text);
    EXPECT_EQ(title->text(), expected.title);
    EXPECT_EQ(title->effectiveFont().fontName(), c.titleFont);
    EXPECT_EQ(title->effectiveFont().pointSize(), c.titleSize);
    // Titles hold the highest priority, 1000, whatever the settings say, so when height runs short
    // a text with a lower priority is squeezed before its title.
    EXPECT_EQ(title->contentCompressionResistancePriority(platform::UILayoutConstraintAxis::Vertical), 1000);
    EXPECT_EQ(text->text(), expected.text);
    EXPECT_EQ(text->effectiveFont().fontName(), c.textFont);
    EXPECT_EQ(text->effectiveFont().pointSize(), c.textSize);
    EXPECT_EQ(text->textColor(), std::optional(platform::UIColor::black()));
    EXPECT_EQ(text->numberOfLines(), expected.lines);
    EXPECT_EQ(text->contentCompressionResistancePriority(platform::UILayoutConstraintAxis::Vertical), expected.resistance);
    EXPECT_TRUE(text->adjustsFontSizeToFitWidth());
    EXPECT_EQ(text->minimumScaleFactor(), c.minimumScaleFactor);
    // A text label without the constraint gives -1 here and fails, so this also proves that the
    // constraint exists.
    EXPECT_EQ(minimumHeight(*text), expected.minimumHeight);
}

TEST_F(OutOfContextNativeAdViewLayout, TheViewIsBuiltFromTheLayoutSettings) {
    // The third row shows how unusable values are held. A scale factor of 3 becomes 1, a line
    // count of -2 becomes 0, which for a label means no limit, and priorities of 5000 and -1
    // become 1000 and 1. A maximum size of 100 below a minimum of 200 is raised to 200, so the
    // minimum wins. A title size of -4 ends in the 17-point system font. Settings a row leaves out
    // keep their defaults, such as the body's 5 lines.
    const std::vector<Case> cases{
        // The default faces are not on this machine; faces it has stand in for them.
        {"defaults",
         {{"ooct_native_ad_view_title_font_name", Value("DejaVuSans")},
          {"ooct_native_ad_view_text_font_name", Value("DejaVuSans")}},
         1.5, 12, 10, 0, 15, "DejaVuSans", 12, "DejaVuSans", 13, 0.5,
         // "<Empty>" at 6.5 points is 7.8 points tall.
         {"Headline", "<Empty>", 3, 770, 8}, {"Body", "<Empty>", 5, 760, 8}, "Media View", 740, 751, 120, 400},
        {"every setting given",
         {{"ooct_native_ad_view_border_width", Value("3")},
          {"ooct_native_ad_view_corner_radius", Value("0")},
          {"ooct_native_ad_view_spacing_for_main_stack_view", Value("4")},
          {"ooct_native_ad_view_spacing_for_minor_stack_views", Value("2")},
          {"ooct_native_ad_view_to_main_stack_view_margin", Value("8")},
          {"ooct_native_ad_view_title_for_headline", Value("Title")},
          {"ooct_native_ad_view_title_for_body", Value("Text")},
          {"ooct_native_ad_view_title_for_media_view", Value("Picture")},
          {"ooct_native_ad_view_title_font_name", Value("DejaVuSans-Bold")},
          {"ooct_native_ad_view_title_font_size", Value("20")},
          {"ooct_native_ad_view_text_font_name", Value("DejaVuSerif")},
          {"ooct_native_ad_view_text_font_size", Value("16")},
          {"ooct_native_ad_view_text_minimum_scale_factor", Value("0")},
          {"ooct_native_ad_view_text_when_empty", Value("(none)")},
          {"ooct_native_ad_view_number_of_lines_for_headline_text", Value("1")},
          {"ooct_native_ad_view_number_of_lines_for_body_text", Value("2")},
          {"ooct_native_ad_view_compression_resistance_priority_for_headline_text", Value("800")},
          {"ooct_native_ad_view_compression_resistance_priority_for_body_text", Value("700")},
          {"ooct_native_ad_view_compression_resistance_priority_for_media_view", Value("900")},
          {"ooct_native_ad_view_media_view_minimum_size", Value("50")},
          {"ooct_native_ad_view_media_view_maximum_size", Value("60")}},
         3, 0, 4, 2, 8, "DejaVuSans-Bold", 20, "DejaVuSerif", 16, 0,
         // A factor of 0 keeps the full size: 16 points are 19.2 points tall.
         {"Title", "(none)", 1, 800, 20}, {"Text", "(none)", 2, 700, 20}, "Picture", 900, 901, 50, 60},
        {"values a layout cannot use",
         {{"ooct_native_ad_view_title_font_size", Value("-4")},
          {"ooct_native_ad_view_text_font_name", Value("")},
          {"ooct_native_ad_view_text_minimum_scale_factor", Value("3")},
          {"ooct_native_ad_view_number_of_lines_for_headline_text", Value("-2")},
          {"ooct_native_ad_view_compression_resistance_priority_for_headline_text", Value("5000")},
          {"ooct_native_ad_view_compression_resistance_priority_for_body_text", Value("-1")},
          {"ooct_native_ad_view_compression_resistance_priority_for_media_view", Value("1000")},
          {"ooct_native_ad_view_media_view_minimum_size", Value("200")},
          {"ooct_native_ad_view_media_view_maximum_size", Value("100")}},
         1.5, 12, 10, 0, 15, "System", 17, "System", 17, 1,
         // The label's default font, 17 points: 20.4 points tall.
         {"Headline", "<Empty>", 0, 1000, 21}, {"Body", "<Empty>", 5, 1, 21}, "Media View", 1000, 1000, 200, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Rows must not build on each other: without the reset the third row would still carry the
        // second row's titles, spacing and border.
        GADSettings::sharedInstance()->resetToDefaults();
        // The settings have to be in place before the view is made, as it is built from them.
        if (!c.settings.empty()) pageroad::setSettings(c.settings);
        // Without an ad both sections fall back to the empty text, which is what the rows expect
        // as their text.
        auto view = GADOutOfContextNativeAdView::make(nullptr);
        view->setFrame({{0, 0}, {300, 600}});
        view->layoutIfNeeded();

        EXPECT_TRUE(view->layer()->masksToBounds());
        EXPECT_EQ(view->layer()->borderWidth(), c.borderWidth);
        EXPECT_EQ(view->layer()->cornerRadius(), c.cornerRadius);
        auto stack = view->mainStackView();
        ASSERT_TRUE(stack);
        EXPECT_EQ(stack->axis(), platform::UILayoutConstraintAxis::Vertical);
        EXPECT_EQ(stack->spacing(), c.mainSpacing);
        // The margin applies on all four sides of the 300 by 600 card: the default 15 leaves a
        // stack of 270 by 570 at (15, 15), and a margin of 8 leaves 284 by 584.
        EXPECT_EQ(stack->frame(), (platform::CGRect{{c.margin, c.margin}, {300 - 2 * c.margin, 600 - 2 * c.margin}}));
        ASSERT_EQ(stack->arrangedSubviews().size(), 3u);
        // The headline and body views are the whole sections, title included, not the text labels;
        // the order in the stack is headline, body, media.
        EXPECT_EQ(view->headlineView(), stack->arrangedSubviews()[0]);
        EXPECT_EQ(view->bodyView(), stack->arrangedSubviews()[1]);
        expectTextSection(stack->arrangedSubviews()[0], c.headline, c);
        expectTextSection(stack->arrangedSubviews()[1], c.body, c);

        auto mediaSection = std::dynamic_pointer_cast<platform::UIStackView>(stack->arrangedSubviews()[2]);
        ASSERT_TRUE(mediaSection);
        ASSERT_EQ(mediaSection->arrangedSubviews().size(), 2u);
        EXPECT_EQ(labelAt(mediaSection, 0)->text(), c.mediaTitle);
        // The media view is not arranged by the section's stack directly but sits in a container,
        // which is what the stack sizes.
        auto container = mediaSection->arrangedSubviews()[1];
        auto mediaView = view->mediaView();
        ASSERT_TRUE(mediaView);
        EXPECT_EQ(mediaView->superview(), container);
        // View and container must resist compression equally. The setting moves the vertical
        // priority alone; the horizontal one stays at 750 in each row.
        for (const auto& sized : std::vector<std::shared_ptr<platform::UIView>>{mediaView, container}) {
            EXPECT_EQ(sized->contentCompressionResistancePriority(platform::UILayoutConstraintAxis::Vertical),
                      c.mediaResistance);
            EXPECT_EQ(sized->contentCompressionResistancePriority(platform::UILayoutConstraintAxis::Horizontal), 750);
        }
        // Collecting the bounds by name and comparing the whole map makes a missing bound fail as
        // well as a wrong one.
        std::map<std::string, double> bounds;
        for (const auto& constraint : mediaView->constraints()) {
            // Keeps the constraints that size the media view by a constant; those that tie it to a
            // second item or belong to another view are not size bounds.
            if (constraint->secondItem() || constraint->firstItem().view() != mediaView) continue;
            // The expected priorities sit one above the larger of the media view's two compression
            // resistances, capped at 1000: 740 and 750 give 751, 900 and 750 give 901, and 1000
            // stays 1000.
            EXPECT_EQ(constraint->priority(), c.mediaSizePriority);
            const bool width = constraint->firstAttribute() == platform::NSLayoutAttribute::Width;
            const bool atLeast = constraint->relation() == platform::NSLayoutRelation::GreaterThanOrEqual;
            bounds[std::string(width ? "width" : "height") + (atLeast ? " >=" : " <=")] = constraint->constant();
        }
        EXPECT_EQ(bounds, (std::map<std::string, double>{{"height <=", c.mediaMaximum},
                                                         {"height >=", c.mediaMinimum},
                                                         {"width <=", c.mediaMaximum},
                                                         {"width >=", c.mediaMinimum}}));
        // Without an ad the media view keeps to its minimum, and its container, once the stacks
        // have measured it again, is as tall.
        view->layoutIfNeeded();
        EXPECT_EQ(mediaView->frame().size, (platform::CGSize{c.mediaMinimum, c.mediaMinimum}));
        EXPECT_EQ(container->frame().size.height, c.mediaMinimum);
    }
}

// An asset that is present but empty counts as no text: the body shows the placeholder under its
// usual title, while the headline's text passes through unchanged.
TEST_F(OutOfContextNativeAdViewLayout, AnAdsEmptyTextShowsTheEmptyText) {
    auto internal = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), "6", GADNativeAdFeatures());
    internal->setAssets(std::make_shared<GADNativeAdAssets>(GADNativeAdAssetDictionary{
        {kGADNativeAssetHeadline, std::string("Valley news")}, {kGADNativeAssetBody, std::string()}}));
    auto ad = std::make_shared<GADNativeAd>();
    ad->initWithInternalNativeAd(internal, nullptr);
    auto view = GADOutOfContextNativeAdView::make(ad);
    EXPECT_EQ(labelAt(view->headlineView(), 1)->text(), std::optional<std::string>("Valley news"));
    EXPECT_EQ(labelAt(view->bodyView(), 0)->text(), std::optional<std::string>("Body"));
    EXPECT_EQ(labelAt(view->bodyView(), 1)->text(), std::optional<std::string>("<Empty>"));
}

// Five words take 5 x 43.3 + 4 x 3.6 = 230.9 points and fit in 270, but a sixth would bring the
// line to 277.8. Twelve words therefore break into 5, 5 and 2: three lines, within the default
// limits of 3 for the headline and 5 for the body.
TEST_F(OutOfContextNativeAdViewLayout, ALongTextWrapsAtTheStacksWidthAndItsSectionGrows) {
    // Twelve words of 43.3 points at 13 points with 3.6-point spaces: five to a 270-point line.
    std::string text = "mmmm";
    // Starts at 1 because the first word is already there, without a leading space.
    for (int i = 1; i < 12; ++i) text += " mmmm";
    // The default face at its default size, 13 points: a face this machine has stands in for it.
    pageroad::setSettings({{"ooct_native_ad_view_text_when_empty", Value(text)},
                           {"ooct_native_ad_view_text_font_name", Value("DejaVuSans")},
                           {"ooct_native_ad_view_title_font_name", Value("DejaVuSans")}});
    auto view = GADOutOfContextNativeAdView::make(nullptr);
    view->setFrame({{0, 0}, {300, 600}});
    // The height of wrapped text depends on the width the stack gives the label, so the run loop
    // turns and layout is asked for again before the heights are read.
    pump();
    view->layoutIfNeeded();
    auto body = labelAt(view->bodyView(), 1);
    ASSERT_TRUE(body);
    // The card's 300 points less the default margin of 15 on either side.
    EXPECT_EQ(body->preferredMaxLayoutWidth(), 270);
    // Three lines of 15.6 points, rounded up.
    EXPECT_EQ(body->frame().size.height, 47);
    EXPECT_EQ(labelAt(view->headlineView(), 1)->frame().size.height, 47);
}

}  // namespace
