/*
 * Builds the close control of full-screen ads from settings and keeps its size, position and
 * custom-close state. The make() without a frame derives one from the tap size and padding
 * settings; the other uses the caller's frame and leaves the padding at zero. A change of position
 * is posted as a notification for whoever places the button. The three custom-close setters end in
 * updateImageAndEnabled(), so the result depends on the flags' values and not on the order in
 * which they are set.
 */
#include "ads/formats/fullscreen/GADCloseButton.h"

#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"

namespace {

platform::CGSize tapSizeFromSettings() {
    const auto& settings = GADSettings::sharedInstance();
    return {static_cast<double>(settings->integerForKey("close_button_tap_size_width")),
            static_cast<double>(settings->integerForKey("close_button_tap_size_height"))};
}

}  // namespace

GADCloseButton::GADCloseButton(platform::CGRect frame, std::shared_ptr<GADEventContext> context)
    : platform::UIButton(platform::UIButtonType::Custom, frame), context_(std::move(context)) {
    const auto& settings = GADSettings::sharedInstance();
    setAccessibilityLabel("Close Advertisement");
    closeButtonImage_ = GADCloseButtonImageForColor(settings->integerForKey("close_button_color"));
    setImage(closeButtonImage_, platform::UIControlStateNormal);
    preferredTapSize_ = tapSizeFromSettings();
    preferredPosition_ = settings->integerForKey("close_button_position");
    setIsAccessibilityElement(true);
}

std::shared_ptr<GADCloseButton> GADCloseButton::make(platform::CGRect frame, std::shared_ptr<GADEventContext> context) {
    return std::make_shared<GADCloseButton>(frame, std::move(context));
}

std::shared_ptr<GADCloseButton> GADCloseButton::make(std::shared_ptr<GADEventContext> context) {
    const auto& settings = GADSettings::sharedInstance();
    const double paddingWidth = static_cast<double>(settings->integerForKey("close_padding_w"));
    const double paddingHeight = static_cast<double>(settings->integerForKey("close_padding_h"));
    const platform::CGSize tap = tapSizeFromSettings();
    auto button = make(platform::CGRect{{0, 0}, {tap.width + paddingWidth, tap.height + paddingHeight}}, std::move(context));
    // Stored after construction because the constructor leaves both at zero;
    // intrinsicContentSize() then agrees with the frame. With a tap width of 30 and a padding of
    // 10, both are 40 wide.
    button->paddingWidth_ = paddingWidth;
    button->paddingHeight_ = paddingHeight;
    return button;
}

platform::CGSize GADCloseButton::intrinsicContentSize() const {
    return {preferredTapSize_.width + paddingWidth_, preferredTapSize_.height + paddingHeight_};
}

void GADCloseButton::setPreferredTapSize(platform::CGSize size) {
    preferredTapSize_ = size;
    invalidateIntrinsicContentSize();
}

void GADCloseButton::setPreferredPosition(long position) {
    preferredPosition_ = position;
    // Posted after the field is set, since observers read preferredPosition() while handling it.
    // shared_from_this() needs a button owned by a shared_ptr, as make() gives.
    GADPostNotification(kGADCloseButtonConfigurationUpdateDidNotification, shared_from_this());
}

void GADCloseButton::setUseCustomCloseImage(bool use) {
    useCustomCloseImage_ = use;
    updateImageAndEnabled();
}

void GADCloseButton::setEnabledOnCustomClose(bool enabled) {
    enabledOnCustomClose_ = enabled;
    updateImageAndEnabled();
}

void GADCloseButton::setAlwaysCloses(bool always) {
    alwaysCloses_ = always;
    updateImageAndEnabled();
}

void GADCloseButton::updateImageAndEnabled() {
    // With custom close and enabledOnCustomClose_ on but the setting off, the button has no image
    // and is disabled; turning alwaysCloses_ on then restores both. The setting is read at each
    // update, so a change to it shows at the next setter call.
    const bool customClose = useCustomCloseImage_ && !alwaysCloses_;
    setImage(customClose ? nullptr : closeButtonImage_, platform::UIControlStateNormal);
    const bool enabled =
        !customClose || (enabledOnCustomClose_ && GADSettings::sharedInstance()->boolForKey("close_button_invis"));
    setEnabled(enabled);
    setIsAccessibilityElement(enabled);
}
