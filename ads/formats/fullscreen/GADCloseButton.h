#pragma once
// The SDK's close button of full-screen ads: a tap area of the configured size plus padding, an
// image chosen by setting, a preferred position in its container (0-6), and the creative's
// custom-close state, under which the SDK image is hidden and the button stays enabled only when
// the creative and the settings allow an invisible close control. A button that always closes
// (an MRAID ad that covers the screen) keeps its image and stays enabled whatever the creative
// asks, so that nobody is left in a full-screen ad without a way out.
// Main thread only.

#include <memory>

#include "ads/core/events/GADEventContext.h"
#include "platform/ui/kit/UIControl.h"

inline constexpr const char* kGADCloseButtonPressDidNotification = "com.zivire.mt.close-button.press.did";
inline constexpr const char* kGADCloseButtonConfigurationUpdateDidNotification =
    "com.zivire.mt.close-button-configuration.update.did";

class GADCloseButton : public platform::UIButton {
public:
    // The frame is the tap size plus the padding, both from settings.
    static std::shared_ptr<GADCloseButton> make(std::shared_ptr<GADEventContext> context);
    static std::shared_ptr<GADCloseButton> make(platform::CGRect frame, std::shared_ptr<GADEventContext> context);

    const std::shared_ptr<GADEventContext>& context() const { return context_; }
    platform::CGSize intrinsicContentSize() const override;
    platform::CGSize preferredTapSize() const { return preferredTapSize_; }
    void setPreferredTapSize(platform::CGSize size);
    long preferredPosition() const { return preferredPosition_; }
    // Announces the change, so that the button is placed again.
    void setPreferredPosition(long position);
    bool useCustomCloseImage() const { return useCustomCloseImage_; }
    void setUseCustomCloseImage(bool use);
    bool enabledOnCustomClose() const { return enabledOnCustomClose_; }
    void setEnabledOnCustomClose(bool enabled);
    bool alwaysCloses() const { return alwaysCloses_; }
    void setAlwaysCloses(bool always);
    const std::shared_ptr<platform::UIImage>& closeButtonImage() const { return closeButtonImage_; }

    GADCloseButton(platform::CGRect frame, std::shared_ptr<GADEventContext> context);

private:
    void updateImageAndEnabled();

    std::shared_ptr<GADEventContext> context_;
    double paddingWidth_ = 0;
    double paddingHeight_ = 0;
    std::shared_ptr<platform::UIImage> closeButtonImage_;
    bool useCustomCloseImage_ = false;
    bool enabledOnCustomClose_ = false;
    bool alwaysCloses_ = false;
    long preferredPosition_ = 0;
    platform::CGSize preferredTapSize_{};
};

// The close image of a colour setting: colours 1-3 are 48 x 48 pixels, any other 50 x 50, all at
// scale 2.
std::shared_ptr<platform::UIImage> GADCloseButtonImageForColor(long color);
