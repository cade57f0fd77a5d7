/*
 * Turns the ad server's key-value configuration into setter calls on one full-screen controller,
 * in a single pass that keeps no state. Apart from the close button animation, each setting is
 * written even when its key is missing, so a second call overwrites the first. It belongs before
 * the presentation, because the controller consults the frame-based content size only until its
 * view is first configured.
 */
#include "ads/formats/fullscreen/GADFullScreenAdConfiguration.h"

#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADCollectionHelpers.h"
#include "ads/formats/fullscreen/GADCloseButton.h"
#include "ads/formats/fullscreen/GADFullScreenAdViewController.h"
#include "ads/formats/fullscreen/GADOrientationMasks.h"

void GADApplyFullScreenAdConfiguration(GADFullScreenAdViewController& controller,
                                       const platform::Value::Dictionary& configuration) {
    const platform::Value::Dictionary* c = &configuration;
    if (configuration.count("close_button_animation_style")) {
        const int64_t style = GADIntegerForKey(c, "close_button_animation_style", 0);
        // A negative style would wrap to a huge unsigned number, so -1 becomes 0. The controller
        // fades the button in only for a nonzero style with a positive duration.
        controller.setCloseButtonAnimation(style < 0 ? 0 : static_cast<unsigned long>(style),
                                           GADDoubleForKey(c, "close_button_animation_duration", 0));
    }
    controller.setPreferHomeIndicatorHidden(GADBoolForKey(c, "prefer_home_indicator_hidden"));
    // With 0 the controller has no time limit to test and answers that it should be dismissed on a
    // return to the foreground, unless an alert is up.
    controller.setMaxBackgroundTimeIntervalWithoutDismissing(GADDoubleForKey(c, "max_background_time_without_dismissing", 0));
    const platform::Value* orientation = GADObjectForKeyOfClass(c, "orientation", platform::Value::Type::String);
    const platform::UIInterfaceOrientationMask mask =
        orientation ? GADInterfaceOrientationMaskFromString(*orientation->asString()) : 0;
    // An unknown text allows what a missing one does: an ad locked to no orientation could not show.
    controller.setAdOrientations(mask ? mask : kGADAllOrientationsMask);
    // -1 switches the limit off for that side, while 0 tolerates no cropping at all.
    controller.setMaxCroppedSize(GADDoubleForKey(c, "max_cropped_width", -1), GADDoubleForKey(c, "max_cropped_height", -1));
    controller.setShouldAdAutoRotate(configuration.count("should_auto_rotate") ? GADBoolForKey(c, "should_auto_rotate") : true);
    controller.setUseAdViewFrameForContentSizePriorToPresentation(GADBoolForKey(c, "cropped_size_use_frame"));
    controller.closeButton()->setPreferredPosition(
        GADIntegerForKey(c, "close_button_position", GADSettings::sharedInstance()->integerForKey("close_button_position")));
    const int64_t transition = GADIntegerForKey(c, "full_screen_transition_style", 0);
    // Only 0 to 3 are cast; 7, for example, becomes CoverVertical.
    controller.setModalTransitionStyle(transition >= 0 && transition <= 3
                                           ? static_cast<platform::UIModalTransitionStyle>(transition)
                                           : platform::UIModalTransitionStyle::CoverVertical);
}
