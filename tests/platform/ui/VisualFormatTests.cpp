// Visual format strings: the attribution badge's formats, a table of formats against frames
// worked out by hand, and malformed formats that make no constraints.
#include <string>
#include <vector>

#include "platform/foundation/Log.h"
#include "platform/ui/kit/layout/NSLayoutConstraint.h"
#include "UITestSupport.h"

namespace platform::testing {
namespace {

// Turns visual format strings into constraints, activates them, lays the views out and compares
// their frames with hand-worked numbers. The fixture keeps two views in a 300 by 100 container,
// and make offers the parser their names and one metric; the badge test builds its own views and
// names. A format that fails gives an empty array and a logged reason, which the malformed cases
// look for.
class VisualFormat : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window_ = makeWindow();
        container_ = UIView::make(CGRectMake(0, 0, 300, 100));
        window_->rootViewController()->view()->addSubview(container_);
        // With the mask translated, each view's own frame would turn into constraints that compete
        // with those the format makes.
        for (auto* v : {&a_, &b_}) {
            *v = UIView::make();
            (*v)->setTranslatesAutoresizingMaskIntoConstraints(false);
            container_->addSubview(*v);
        }
    }
    NSLayoutConstraint::Array make(const std::string& format, NSLayoutFormatOptions options = 0) {
        return NSLayoutConstraint::constraintsWithVisualFormat(format, options, {{"margin", 15}},
                                                               {{"a", a_}, {"b", b_}});
    }
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIView> container_, a_, b_;
};

TEST_F(VisualFormat, AttributionBadge) {
    auto root = window_->rootViewController()->view();
    auto badge = UIView::make();
    badge->setTranslatesAutoresizingMaskIntoConstraints(false);
    root->addSubview(badge);
    auto icon = UIView::make();
    auto text = std::make_shared<SizedView>(CGSizeMake(60, 15));
    auto left = UIView::make(), right = UIView::make();
    // The views join the badge before the formats are read, because | stands for the superview of
    // the view beside it.
    for (const auto& v : std::vector<std::shared_ptr<UIView>>{icon, text, left, right}) {
        v->setTranslatesAutoresizingMaskIntoConstraints(false);
        badge->addSubview(v);
    }
    const std::map<std::string, NSLayoutItem> views = {
        {"_iconView", icon}, {"_textView", text}, {"_textPaddingLeft", left}, {"_textPaddingRight", right}};
    NSLayoutConstraint::Array all;
    // The left spacer sets the height: pinned to the badge's top and bottom, it must be at least
    // as tall as the text and the icon.
    for (auto [format, options] : std::vector<std::pair<const char*, NSLayoutFormatOptions>>{
             {"H:|[_textPaddingLeft][_textView][_textPaddingRight][_iconView]|", NSLayoutFormatAlignAllCenterY},
             {"V:|[_textPaddingLeft]|", 0},
             {"V:[_textPaddingLeft(>=_textView,>=_iconView)]", 0}}) {
        auto made = NSLayoutConstraint::constraintsWithVisualFormat(format, options, {}, views);
        ASSERT_FALSE(made.empty()) << format;
        all.insert(all.end(), made.begin(), made.end());
    }
    // Five horizontal edges, three centre alignments, two vertical edges, two minimum heights.
    EXPECT_EQ(all.size(), 12u);
    NSLayoutConstraint::activateConstraints(all);
    NSLayoutConstraint::activateConstraints({
        left->widthAnchor().constraintEqualToAnchorMultiplier(text->heightAnchor(), 0.37),
        right->widthAnchor().constraintEqualToAnchorMultiplier(text->heightAnchor(), 0.37),
        icon->widthAnchor().constraintEqualToConstant(20),
        icon->heightAnchor().constraintEqualToConstant(20),
        badge->leadingAnchor().constraintEqualToAnchor(root->leadingAnchor(), 20),
        badge->topAnchor().constraintEqualToAnchor(root->topAnchor(), 100),
    });
    // The spacer's minimums of 15 and 20 bound the badge only from below. This weakest pull
    // towards zero picks the smallest height that fits, 20; without it a taller badge would
    // satisfy the constraints too.
    auto shortest = badge->heightAnchor().constraintEqualToConstant(0);
    shortest->setPriority(1);
    shortest->setActive(true);
    pump();
    // Spacers 0.37 x 15 = 5.55 wide; the badge is as tall as the icon, the text centred in it.
    expectRectNear(badge->frame(), CGRectMake(20, 100, 91.1, 20), 1e-6);
    expectRectNear(left->frame(), CGRectMake(0, 0, 5.55, 20), 1e-6);
    expectRectNear(text->frame(), CGRectMake(5.55, 2.5, 60, 15), 1e-6);
    expectRectNear(icon->frame(), CGRectMake(71.1, 0, 20, 20), 1e-6);
}

TEST_F(VisualFormat, FormatsGiveTheFramesWorkedOutByHand) {
    struct Case {
        std::vector<std::pair<const char*, NSLayoutFormatOptions>> formats;
        CGRect a, b;
    };
    // In the second case b starts at 20 + 50 + 8 = 78 and ends at 300 - 20 = 280, so it is 202
    // wide. In the third a's wish for 200 stops at the required limit of 80, and b, just as wide,
    // starts at 285 - 80 = 205. In the fourth a's centre is at 20 + 10 = 30, so b, 40 tall, starts
    // at 10.
    const std::vector<Case> cases = {
        {{{"H:|[a(100)][b]|", 0}, {"V:|[a]|", 0}, {"V:|[b]|", 0}},
         CGRectMake(0, 0, 100, 100), CGRectMake(100, 0, 200, 100)},
        // Standard spacing: 20 to the edges, 8 between views.
        {{{"H:|-[a(50)]-[b]-|", 0}, {"V:|-10-[a(20)]", 0}, {"V:|-10-[b(==a)]", 0}},
         CGRectMake(20, 10, 50, 20), CGRectMake(78, 10, 202, 20)},
        // Metrics, bounds, priorities; a view name as a size.
        {{{"H:|-margin-[a(>=50,<=80,==200@500)]-(>=5)-[b(==a@750)]-margin-|", 0},
          {"V:[a(30)]-0-|", 0},
          {"V:|[b(a)]", 0}},
         CGRectMake(15, 70, 80, 30), CGRectMake(205, 0, 80, 30)},
        // Alignment on the centres across the format.
        {{{"H:|-(10)-[a(40)]-(20@1000)-[b(60)]", NSLayoutFormatAlignAllCenterY},
          {"V:|-[a(20)]", 0},
          {"V:[b(40)]", 0}},
         CGRectMake(10, 20, 40, 20), CGRectMake(70, 10, 60, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.formats.front().first);
        // The cases share their views, so the last case's constraints go first: a width of 100
        // from the first would clash with 50 in the second. A view's own size constraint is held
        // by that view, so the container's list alone is not enough.
        NSLayoutConstraint::deactivateConstraints(container_->constraints());
        NSLayoutConstraint::deactivateConstraints(a_->constraints());
        NSLayoutConstraint::deactivateConstraints(b_->constraints());
        for (auto [format, options] : c.formats) {
            auto made = make(format, options);
            ASSERT_FALSE(made.empty()) << format;
            NSLayoutConstraint::activateConstraints(made);
        }
        container_->layoutIfNeeded();
        expectRectNear(a_->frame(), c.a, 1e-6);
        expectRectNear(b_->frame(), c.b, 1e-6);
    }
}

TEST_F(VisualFormat, MalformedFormatsMakeNoConstraints) {
    // Some strings break the grammar; others read well but use an unlisted name, a priority above
    // 1000, or an alignment on left edges, which runs along a horizontal format instead of across
    // it.
    const std::vector<std::pair<const char*, NSLayoutFormatOptions>> malformed = {
        {"", 0},
        {"H:|", 0},
        {"X:[a]", 0},
        {"H:|[a", 0},
        {"H:[a]]", 0},
        {"H:[a]|[b]", 0},
        {"H:[a]-|-[b]", 0},
        {"H:[a(>=)]", 0},
        {"H:[a]-unknown-[b]", 0},
        {"H:[a]-(8-[b]", 0},
        {"H:[a]-8[b]", 0},
        {"H:[a(==b@2000)]", 0},
        {"H:[1a]", 0},
        {"H:[zz]", 0},
        {"H:[a(==zz)]", 0},
        {"H:[a][b]", NSLayoutFormatAlignAllLeft},
    };
    for (auto [format, options] : malformed) {
        SCOPED_TRACE(format);
        LogCapture log;
        EXPECT_TRUE(make(format, options).empty());
        EXPECT_TRUE(log.contains("Unable to parse constraint format"));
    }
    // The edge needs a superview.
    auto orphan = UIView::make();
    LogCapture log;
    // This string is well formed, so the reason logged is the missing superview and not a parse
    // error.
    EXPECT_TRUE(NSLayoutConstraint::constraintsWithVisualFormat("H:|[o]|", 0, {}, {{"o", orphan}}).empty());
    EXPECT_TRUE(log.contains("no superview"));
}

}  // namespace
}  // namespace platform::testing
