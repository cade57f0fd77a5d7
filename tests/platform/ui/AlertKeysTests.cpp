// An alert's actions from the keyboard: digits for the enabled actions that no key of the map
// names, on the key line first; disabled actions cannot be chosen by key, tap or title.
#include "UITestSupport.h"
#include "platform/ui/kit/ControlLookup.h"
#include "platform/ui/kit/UIAlertController.h"
#include "platform/ui/kit/UIControl.h"
#include "platform/ui/terminal/AlertKeys.h"
#include "platform/ui/terminal/TerminalScreen.h"

namespace platform::testing {
namespace {

// Presents an alert with five actions, of which only "Off" is disabled. Each handler appends its
// title to chosen_, so a test can tell which action ran and that nothing else did.
class AlertKeysTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        window_ = makeWindow();
        alert_ = std::make_shared<UIAlertController>("Menu", "");
        for (const char* title : {"First", "Second", "Off", "OK", "Last"})
            alert_->addAction({title, UIAlertActionStyle::Default, [this, title] { chosen_.push_back(title); },
                               std::string(title) != "Off"});
        window_->rootViewController()->presentViewController(alert_, false);
        advance(0.1);
    }
    std::shared_ptr<UIWindow> window_;
    std::shared_ptr<UIAlertController> alert_;
    std::vector<std::string> chosen_;
};

TEST_F(AlertKeysTest, DigitsChooseTheActionsNoOtherKeyNames) {
    // "OK" already has the key o and "Off" is disabled, so neither uses up a digit: the fifth
    // action, "Last", gets 3 and not 5.
    const std::map<char, std::string> keyMap{{'o', "OK"}};
    std::vector<std::string> keys;
    for (const AlertKey& key : alertKeys(*window_, keyMap)) keys.push_back(std::string(1, key.key) + " " + key.title);
    EXPECT_EQ(keys, (std::vector<std::string>{"1 First", "2 Second", "3 Last"}));

    auto screen = TerminalScreen::make(window_, {.columns = 80, .rows = 20, .mode = TerminalScreen::OutputMode::Plain,
                                                 .write = [](const std::string&) {}});
    screen->setKeyMap(keyMap);
    const std::string frame = screen->renderFrame();
    // On the key line the digits come before the keys of the map.
    EXPECT_NE(frame.find("1 First  2 Second  3 Last  o OK"), std::string::npos) << frame;
    EXPECT_TRUE(screen->handleKey('3'));
    advance(0.1);
    EXPECT_EQ(chosen_, std::vector<std::string>{"Last"});
    EXPECT_FALSE(window_->rootViewController()->presentedViewController());
    // Choosing "Last" dismissed the alert, so the digit 1 has no action left to choose and the
    // call reports false.
    EXPECT_FALSE(chooseAlertAction(*window_, keyMap, '1'));
}

TEST_F(AlertKeysTest, ADisabledActionCannotBeChosen) {
    // The title, and further down a tap on the button, are tried in turn; both must leave chosen_
    // empty.
    EXPECT_FALSE(alert_->tapActionWithTitle("Off"));
    auto button = findControlNamed(*alert_->view(), "Off");
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isEnabled());
    tapControlNamed(*window_, "Off");
    advance(0.1);
    EXPECT_TRUE(chosen_.empty());
    // A refused choice must not dismiss the alert either.
    EXPECT_EQ(window_->rootViewController()->presentedViewController(), alert_);
}

}  // namespace
}  // namespace platform::testing
