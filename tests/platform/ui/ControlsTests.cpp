/*
 * Drives bars, progress views, spinners, switches and the pasteboard through their public calls
 * and compares frames, events and animations with exact numbers. Tests that need touches put the
 * control in a window and tap at window coordinates, and the callbacks write into local counters
 * or vectors that are compared afterwards. Bar buttons get their places during layout, so their
 * frames are read after layoutIfNeeded. Animation checks step time with advance.
 */
#include <cmath>
#include <string>
#include <vector>

#include "UITestSupport.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/kit/UIActivityIndicatorView.h"
#include "platform/ui/kit/UINavigationBar.h"
#include "platform/ui/kit/UIPasteboard.h"
#include "platform/ui/kit/UIProgressView.h"
#include "platform/ui/kit/UISwitch.h"
#include "platform/ui/kit/UIToolbar.h"

namespace platform::testing {
namespace {

using ControlsTest = UITest;

// Makes a square image with four bytes per pixel, all set to 200. The scale turns pixels into
// points: 54 pixels at scale 2 give 27 points.
std::shared_ptr<UIImage> pixelImage(size_t side, double scale) {
    return UIImage::imageWithCGImage(CGImage::make(side, side, std::vector<uint8_t>(side * side * 4, 200)), scale);
}

TEST_F(ControlsTest, ToolbarSharesItsRoomBetweenFlexibleSpaces) {
    auto window = makeWindow();
    std::vector<std::string> pressed;
    auto flex = [] { return UIBarButtonItem::makeWithSystemItem(UIBarButtonSystemItem::FlexibleSpace); };
    auto back = UIBarButtonItem::makeWithImage(pixelImage(54, 2), UIBarButtonItemStyle::Plain,
                                               [&](UIBarButtonItem&) { pressed.push_back("back"); });
    auto forward = UIBarButtonItem::makeWithImage(pixelImage(54, 2), UIBarButtonItemStyle::Plain,
                                                  [&](UIBarButtonItem&) { pressed.push_back("forward"); });
    // The set width wins over the image's own 27 points, so the layout sums below count 22 for
    // each of these two buttons.
    back->setWidth(22);
    forward->setWidth(22);
    back->setEnabled(false);
    back->setAccessibilityLabel("Back");
    auto share = UIBarButtonItem::makeWithSystemItem(UIBarButtonSystemItem::Action,
                                                     [&](UIBarButtonItem&) { pressed.push_back("share"); });
    ASSERT_NE(share->image(), nullptr);
    EXPECT_EQ(share->image()->symbolName(), "square.and.arrow.up");

    auto toolbar = std::make_shared<UIToolbar>(CGRect{{0, 700}, {390, 44}});
    toolbar->setItems({flex(), back, flex(), forward, flex(), share, flex()});
    window->addSubview(toolbar);
    toolbar->layoutIfNeeded();

    // 374 points between the margins, 80 of them buttons (22 + 22 + a 20-point symbol with 2 x 8
    // of insets): 73.5 for each flexible space.
    EXPECT_EQ(back->view()->frame().origin.x, 81.5);
    EXPECT_EQ(back->view()->frame().size.width, 22);
    // Each button starts one space after the last one ends: 8 + 73.5 = 81.5, then 81.5 + 22 + 73.5
    // = 177, then 177 + 22 + 73.5 = 272.5.
    EXPECT_EQ(forward->view()->frame().origin.x, 177);
    EXPECT_EQ(share->view()->frame().origin.x, 272.5);
    EXPECT_EQ(share->view()->frame().size.width, 36);
    EXPECT_EQ(back->view()->accessibilityLabel(), "Back");

    // Taps reach the items through their buttons; a disabled item does nothing.
    window->tap({190, 722});
    // x = 92 falls in the back button, which spans 81.5 to 103.5 and is still disabled, so this
    // tap must leave no entry.
    window->tap({92, 722});
    window->tap({290, 722});
    EXPECT_EQ(pressed, (std::vector<std::string>{"forward", "share"}));
    back->setEnabled(true);
    window->tap({92, 722});
    EXPECT_EQ(pressed.back(), "back");
}

class TopAttached : public UINavigationBarDelegate {
public:
    UIBarPosition positionForBar(UINavigationBar&) override { return UIBarPosition::TopAttached; }
};

TEST_F(ControlsTest, NavigationBarShowsItsTopItem) {
    auto window = makeWindow();
    int done = 0, refreshed = 0, stopped = 0;
    auto item = std::make_shared<UINavigationItem>();
    item->setLeftBarButtonItem(
        UIBarButtonItem::makeWithTitle("Done", UIBarButtonItemStyle::Done, [&](UIBarButtonItem&) { ++done; }));
    auto refresh = UIBarButtonItem::makeWithSystemItem(UIBarButtonSystemItem::Refresh, [&](UIBarButtonItem&) { ++refreshed; });
    auto stop = UIBarButtonItem::makeWithSystemItem(UIBarButtonSystemItem::Stop, [&](UIBarButtonItem&) { ++stopped; });
    item->setRightBarButtonItem(refresh);

    auto bar = std::make_shared<UINavigationBar>(CGRect{{0, 47}, {390, 44}});
    bar->setBarTintColor(UIColor::white());
    EXPECT_EQ(bar->backgroundColor(), UIColor::white());
    EXPECT_EQ(bar->barPosition(), UIBarPosition::Any);
    auto delegate = std::make_shared<TopAttached>();
    bar->setDelegate(delegate);
    // Compared as a number, which also pins the enumerator's raw value.
    EXPECT_EQ(int(bar->barPosition()), 3);
    bar->pushNavigationItem(item);
    window->addSubview(bar);
    // The title is set after the push, so the bar has to pick up a change to an item it already
    // holds.
    item->setTitle("example.com");
    bar->layoutIfNeeded();

    const CGRect left = item->leftBarButtonItem()->view()->frame();
    const CGRect right = refresh->view()->frame();
    EXPECT_EQ(left.origin.x, 8);
    EXPECT_EQ(right.origin.x + right.size.width, 382);
    EXPECT_EQ(bar->titleLabel()->text(), "example.com");
    const CGRect title = bar->titleLabel()->frame();
    // The title is centred on the whole bar, 390 / 2 = 195, and not on the gap left between the
    // two buttons.
    EXPECT_EQ(title.origin.x + title.size.width / 2, 195);

    // The bar starts at x = 0, so x values from its own coordinates also serve as window
    // coordinates; y = 69 is the bar's middle, 47 + 22.
    window->tap({left.origin.x + 5, 69});
    window->tap({right.origin.x + 5, 69});
    EXPECT_EQ(done, 1);
    EXPECT_EQ(refreshed, 1);

    // Swapping the right item takes the old button out of the bar.
    item->setRightBarButtonItem(stop);
    bar->layoutIfNeeded();
    EXPECT_EQ(refresh->view()->superview(), nullptr);
    EXPECT_EQ(stop->view()->superview(), bar);
    window->tap({stop->view()->frame().origin.x + 5, 69});
    EXPECT_EQ(stopped, 1);
    EXPECT_EQ(refreshed, 1);

    // Popping hands back the item and empties the bar: the button loses its superview and the
    // label its text.
    EXPECT_EQ(bar->popNavigationItem(), item);
    EXPECT_EQ(stop->view()->superview(), nullptr);
    EXPECT_FALSE(bar->titleLabel()->text().has_value());
}

TEST_F(ControlsTest, ProgressIsPinnedAndAnimatesInsideTheTransaction) {
    auto window = makeWindow();
    auto progress = std::make_shared<UIProgressView>(UIProgressViewStyle::Bar);
    progress->setFrame({{0, 0}, {200, 2.5}});
    window->addSubview(progress);
    EXPECT_EQ(progress->intrinsicContentSize().height, 2.5);

    struct Case {
        float set, expected;
    };
    // Values outside 0 to 1 are clamped, and NAN counts as 0. NAN comes last, so the bar is empty
    // when the animated change below begins.
    for (const Case c : {Case{0.5f, 0.5f}, Case{-1, 0}, Case{2, 1}, Case{NAN, 0}}) {
        progress->setProgress(c.set);
        EXPECT_EQ(progress->progress(), c.expected) << c.set;
    }

    bool completed = false;
    CATransaction::begin();
    // The block is set before the change, so that it waits for the animation that is started
    // inside this transaction.
    CATransaction::setCompletionBlock([&] { completed = true; });
    progress->setProgress(1, true);
    CATransaction::commit();
    // The model frame is final once the transaction commits; the visible movement lives in the
    // "bounds" animation.
    EXPECT_EQ(progress->fillView()->frame().size.width, 200);
    ASSERT_NE(progress->fillView()->layer()->animationForKey("bounds"), nullptr);
    advance(0.1);
    EXPECT_FALSE(completed);
    // This makes 0.3 seconds in total, so the animation has to last longer than 0.1 and no longer
    // than 0.3.
    advance(0.2);
    EXPECT_TRUE(completed);
}

TEST_F(ControlsTest, ActivityIndicatorSpinsOnlyWhileAnimating) {
    auto spinner = std::make_shared<UIActivityIndicatorView>(UIActivityIndicatorViewStyle::Large);
    EXPECT_EQ(spinner->frame().size.width, 37);
    EXPECT_TRUE(spinner->isHidden());
    spinner->startAnimating();
    EXPECT_TRUE(spinner->isAnimating());
    EXPECT_FALSE(spinner->isHidden());
    auto spin = std::dynamic_pointer_cast<CABasicAnimation>(spinner->layer()->animationForKey("rotation"));
    ASSERT_NE(spin, nullptr);
    EXPECT_EQ(spin->keyPath(), "transform.rotation.z");
    // An endless repeat count keeps it turning until stopAnimating removes the animation.
    EXPECT_TRUE(std::isinf(spin->repeatCount()));
    spinner->stopAnimating();
    EXPECT_EQ(spinner->layer()->animationForKey("rotation"), nullptr);
    EXPECT_TRUE(spinner->isHidden());

    // Takes effect at once, even on a spinner that has already stopped.
    spinner->setHidesWhenStopped(false);
    EXPECT_FALSE(spinner->isHidden());
    EXPECT_EQ(UIActivityIndicatorView().intrinsicContentSize().width, 20);
}

TEST_F(ControlsTest, SwitchFlipsOnTapAndSendsValueChanged) {
    auto window = makeWindow();
    // The zero size is replaced by the switch's own 51 x 31, so it covers x 100 to 151 and y 100
    // to 131.
    auto toggle = std::make_shared<UISwitch>(CGRect{{100, 100}, {0, 0}});
    EXPECT_EQ(toggle->frame().size.width, 51);
    EXPECT_EQ(toggle->frame().size.height, 31);
    window->addSubview(toggle);
    std::vector<bool> seen;
    // The cast holds because the action is added to a UISwitch. isOn is read inside the callback,
    // so the switch must have flipped before the event is sent.
    toggle->addAction(UIControlEventValueChanged, [&](UIControl& c) { seen.push_back(static_cast<UISwitch&>(c).isOn()); });

    window->tap({120, 110});
    window->tap({120, 110});
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));

    // From code: no event.
    toggle->setOn(true, true);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(seen.size(), 2u);

    // Disabled, or released outside: nothing changes.
    toggle->setEnabled(false);
    window->tap({120, 110});
    toggle->setEnabled(true);
    // The touch starts inside the switch and ends at (300, 300), far outside, so the release must
    // not count as a tap.
    auto touch = window->beginTouch({120, 110});
    window->moveTouch(touch, {300, 300});
    window->endTouch(touch);
    EXPECT_TRUE(toggle->isOn());
    EXPECT_EQ(seen.size(), 2u);
}

TEST_F(ControlsTest, PasteboardHoldsOneSetOfItemsAndAnnouncesChanges) {
    auto& pasteboard = UIPasteboard::generalPasteboard();
    int announced = 0;
    auto token = NotificationCenter::defaultCenter()->addObserver(UIPasteboardChangedNotification, nullptr, nullptr,
                                                                  [&](const Notification&) { ++announced; });
    // The general pasteboard is shared, so its count is compared with the value found here and not
    // with zero.
    const long before = pasteboard->changeCount();
    pasteboard->setString("Creative information");
    EXPECT_EQ(pasteboard->string(), "Creative information");
    EXPECT_TRUE(pasteboard->hasStrings());
    EXPECT_EQ(pasteboard->numberOfItems(), 1);

    pasteboard->setURL("https://example.com/a");
    EXPECT_FALSE(pasteboard->hasStrings());
    EXPECT_EQ(pasteboard->URL(), "https://example.com/a");

    // Two strings make two items but one change, and string() then gives the first.
    pasteboard->setStrings({"a", "b"});
    EXPECT_EQ(pasteboard->strings(), (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(pasteboard->string(), "a");

    pasteboard->setString(std::nullopt);
    EXPECT_EQ(pasteboard->numberOfItems(), 0);
    // Four setter calls, the clearing one included, make four changes and four announcements.
    EXPECT_EQ(pasteboard->changeCount(), before + 4);
    EXPECT_EQ(announced, 4);
}

}  // namespace
}  // namespace platform::testing
