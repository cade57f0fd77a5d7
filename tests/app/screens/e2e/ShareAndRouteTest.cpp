// Sharing and the audio route button of the main screen.
#include "AppFixture.h"
#include "app/screens/RootViewController.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/AVRoutePickerView.h"
#include "platform/ui/kit/UIActivityViewController.h"
#include "platform/ui/kit/UIAlertController.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIScreen.h"

namespace apptest {
namespace {

// Drives the main screen's share and audio route controls by touch and checks what the root view
// controller then presents. Shared items are read from the presented activity sheet, while the
// route picker is found by its type in the window's view tree and checked for tint and scale.
// Bundle configuration, language and device idiom are set before the launch, so they are in place
// when the screen is built; the later accent changes go through the running screen's configuration
// publisher instead.
class ShareAndRouteTest : public AppFixture {
protected:
    // Taps share; the items of the sheet it presents (none when nothing is presented).
    std::vector<std::string> share() {
        // A failed tap and a presented controller of another type both give an empty list, so the
        // caller's comparison fails without a null being dereferenced.
        if (!tap(app::kShareButton)) return {};
        auto presented = std::dynamic_pointer_cast<platform::UIActivityViewController>(
            app::rootViewController()->presentedViewController());
        return presented ? presented->itemTexts() : std::vector<std::string>{};
    }
};

// Searches depth first in subview order and returns the first picker met, or null when there is
// none. The view passed in is not itself tested, only its descendants.
std::shared_ptr<platform::AVRoutePickerView> findPicker(const platform::UIView& view) {
    for (const auto& child : view.subviews()) {
        if (auto picker = std::dynamic_pointer_cast<platform::AVRoutePickerView>(child)) return picker;
        if (auto found = findPicker(*child)) return found;
    }
    return nullptr;
}

TEST_F(ShareAndRouteTest, ShareSheetCarriesTheMessageAndTheStoreLink) {
    launchToMainScreen();
    // The log belongs to the class, not to one sheet, so it is emptied here for the count of 1
    // below to cover this share alone.
    platform::UIActivityViewController::clearSharedItemsLog();
    EXPECT_EQ(share(),
              (std::vector<std::string>{"Listen to Sonvale Test Radio with me", "https://apps.sonvale.example/lumo-live"}));
    ASSERT_EQ(platform::UIActivityViewController::sharedItemsLog().size(), 1u);
    advance(1);
    ASSERT_TRUE(tap("Close"));
    advance(1);
    EXPECT_FALSE(app::rootViewController()->presentedViewController());
}

TEST_F(ShareAndRouteTest, ShareMessageInSpanishKeepsThePercentSignsOfTheStationName) {
    auto configuration = config();
    // Both "% " and "%@" would be open to being read as format specifiers if the name were itself
    // used as a format; the expected message has them unchanged.
    configuration.stationName = "Radio 100% %@";
    env_->writeBundleConfig(configuration);
    platform::Bundle::setPreferredLanguages({"es"});
    launchToMainScreen();
    EXPECT_EQ(share(),
              (std::vector<std::string>{"Escucha Radio 100% %@ conmigo", "https://apps.sonvale.example/lumo-live"}));
}

TEST_F(ShareAndRouteTest, ShareOnATabletIsACentredPopoverWithoutArrow) {
    platform::UIDevice::currentDevice().setUserInterfaceIdiom(platform::UIUserInterfaceIdiom::Pad);
    platform::UIScreen::mainScreen()->resetToProfile();
    launchToMainScreen();
    ASSERT_TRUE(tap(app::kShareButton));
    auto presented = app::rootViewController()->presentedViewController();
    ASSERT_TRUE(presented);
    auto popover = presented->popoverPresentationController();
    ASSERT_TRUE(popover);
    const auto bounds = platform::UIScreen::mainScreen()->bounds();
    EXPECT_DOUBLE_EQ(popover->sourceRect().origin.x, bounds.size.width / 2);
    EXPECT_DOUBLE_EQ(popover->sourceRect().origin.y, bounds.size.height / 2);
    EXPECT_EQ(popover->permittedArrowDirections(), 0u);
}

TEST_F(ShareAndRouteTest, RouteButtonIsTintedAndListsTheOutputs) {
    // Set on the class before the launch; its two names come back as the sheet's first actions,
    // followed by Cancel.
    platform::AVRoutePickerView::setRouteSource([] { return std::vector<std::string>{"Speaker", "Headphones"}; });
    launchToMainScreen();
    auto picker = findPicker(*app_.window);
    ASSERT_TRUE(picker);
    // Components are fractions of 255: 0xa7 is 167, so red is about 0.655.
    const auto accent = platform::UIColor::colorWithRGBA(0xa7 / 255.0, 0xe2 / 255.0, 0xe5 / 255.0);
    EXPECT_EQ(picker->tintColor(), accent);
    EXPECT_EQ(picker->activeTintColor(), accent);
    EXPECT_DOUBLE_EQ(picker->transform().a, 1.3);

    ASSERT_TRUE(tap("Audio output"));
    auto sheet = std::dynamic_pointer_cast<platform::UIAlertController>(app::rootViewController()->presentedViewController());
    ASSERT_TRUE(sheet);
    std::vector<std::string> titles;
    for (const auto& action : sheet->actions()) titles.push_back(action.title);
    EXPECT_EQ(titles, (std::vector<std::string>{"Speaker", "Headphones", "Cancel"}));
    platform::AVRoutePickerView::setRouteSource(nullptr);
}

TEST_F(ShareAndRouteTest, ANewAccentColourRetintsTheSamePickerAtItsScale) {
    launchToMainScreen();
    auto picker = findPicker(*app_.window);
    ASSERT_TRUE(picker);

    struct Case {
        const char* name;
        std::optional<std::string> accent;
        platform::UIColor expected;
    };
    const Case cases[] = {
        {"another colour", "#102030", platform::UIColor::colorWithRGBA(0x10 / 255.0, 0x20 / 255.0, 0x30 / 255.0)},
        {"no colour", std::nullopt, platform::UIColor::systemBlue()},
    };
    // The cases share one running screen, so "no colour" starts from #102030 and shows that a
    // colour already applied gives way to system blue.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto configuration = screen()->configManager()->currentConfig();
        configuration.accentColor = c.accent;
        screen()->configManager()->currentConfigPublisher().set(configuration);
        advance(0.5);
        // Compares pointers: a picker made anew for the changed configuration would fail here even
        // with the right tint.
        EXPECT_EQ(findPicker(*app_.window), picker);
        EXPECT_EQ(picker->tintColor(), c.expected);
        EXPECT_EQ(picker->activeTintColor(), c.expected);
        EXPECT_DOUBLE_EQ(picker->transform().a, 1.3);
        EXPECT_DOUBLE_EQ(picker->transform().d, 1.3);
    }
}

}  // namespace
}  // namespace apptest
