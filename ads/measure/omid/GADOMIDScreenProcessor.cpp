/*
 * Supplies a root state for the main screen and the list of windows to descend into. make reads
 * the audio route once and then subscribes to route changes; the status from the latest reading
 * goes into the root state. Choosing windows uses no stored state, so it is static.
 */
#include "ads/measure/omid/GADOMIDScreenProcessor.h"

#include "ads/measure/omid/GADOMIDDictionaryUtil.h"
#include "ads/measure/omid/GADOMIDMethodInvoker.h"
#include "platform/audio/AVAudioSession.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIWindow.h"

std::shared_ptr<GADOMIDScreenProcessor> GADOMIDScreenProcessor::make() {
    std::shared_ptr<GADOMIDScreenProcessor> processor(new GADOMIDScreenProcessor());
    processor->updateOutputDeviceStatus();
    // The callback holds the processor weakly; a strong capture would let its own observer keep it
    // alive.
    processor->routeObserver_ = platform::NotificationCenter::defaultCenter()->addObserver(
        platform::AVAudioSessionRouteChangeNotification, platform::AVAudioSession::sharedInstance().get(), nullptr,
        [weakSelf = processor->weak_from_this()](const platform::Notification&) {
            // performOnMain returns after the block has run, so the references the block captures
            // are still valid.
            GADOMIDMethodInvoker::performOnMain([&] {
                if (auto self = weakSelf.lock()) self->updateOutputDeviceStatus();
            });
        });
    return processor;
}

void GADOMIDScreenProcessor::updateOutputDeviceStatus() {
    outputDeviceStatus_ = platform::AVAudioSession::sharedInstance()->currentRoute().outputs.empty() ? 1 : 0;
}

platform::Value GADOMIDScreenProcessor::stateForContainer() const {
    platform::Value state = GADOMIDDictionaryUtil::stateWithFrame(platform::UIScreen::mainScreen()->bounds(), true);
    GADOMIDDictionaryUtil::addOutputDeviceStatus(state, outputDeviceStatus_);
    return state;
}

// A container that is null, or neither an application nor a window scene, gives an empty list.
std::vector<std::shared_ptr<platform::UIWindow>> GADOMIDScreenProcessor::windowsForContainer(
    const std::shared_ptr<platform::Object>& container) {
    std::vector<std::shared_ptr<platform::UIWindow>> windows;
    if (auto application = std::dynamic_pointer_cast<platform::UIApplication>(container)) {
        windows = application->windows();
    } else if (auto scene = std::dynamic_pointer_cast<platform::UIWindowScene>(container)) {
        windows = scene->windows();
    }
    // A window without a scene is dropped as well, since its screen cannot be told.
    std::erase_if(windows, [](const std::shared_ptr<platform::UIWindow>& window) {
        auto scene = window->windowScene();
        const bool onMainScreen = scene && scene->screen() == platform::UIScreen::mainScreen();
        const std::string name = window->className();
        return !onMainScreen || name == "UITextEffectsWindow" || name == "UIRemoteKeyboardWindow";
    });
    return windows;
}
