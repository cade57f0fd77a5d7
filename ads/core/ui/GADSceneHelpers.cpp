/*
 * Reduces a scene's activation state to a foreground test and to a number that can be compared,
 * where higher means more active.
 */
#include "ads/core/ui/GADSceneHelpers.h"

#include "platform/ui/kit/UIScene.h"

using platform::UISceneActivationState;

bool GADIsSceneInForeground(const platform::UIScene& scene) {
    return scene.activationState() == UISceneActivationState::ForegroundActive ||
           scene.activationState() == UISceneActivationState::ForegroundInactive;
}

int GADSceneActivationRank(const platform::UIScene& scene) {
    switch (scene.activationState()) {
        case UISceneActivationState::ForegroundActive: return 2;
        case UISceneActivationState::ForegroundInactive: return 1;
        case UISceneActivationState::Background: return 0;
        // Includes a scene that is not attached, which therefore ranks below one in the
        // background.
        default: return -1;
    }
}
