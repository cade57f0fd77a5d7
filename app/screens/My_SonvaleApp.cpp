/*
 * Builds the running application and chooses its root content. launch() prepares what the SDKs and
 * views look up, constructs the app, then hangs a hosting controller for it in a window and
 * updates it once. The constructor may start the ad SDK, so whatever its completion needs has to
 * be in place earlier. After that the launch flag alone decides which screen body() returns.
 */
#include "app/screens/My_SonvaleApp.h"

#include "ads/core/start/GADMobileAds.h"
#include "app/ads/AdConfig.h"
#include "app/ads/TrackingPrompt.h"
#include "app/ads/UMPManager.h"
#include "app/player/ArtworkImage.h"
#include "app/screens/LaunchScreenConfig.h"
#include "app/screens/LaunchScreenView.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/ClassRegistry.h"
#include "platform/net/URL.h"
#include "platform/net/URLSession.h"
#include "platform/net/URLSessionTask.h"
#include "platform/sheets/SheetClasses.h"
#include "platform/ui/declarative/Animation.h"
#include "platform/ui/kit/UIApplication.h"

namespace app {

namespace ui = platform::declarative;

namespace {

// Asynchronous images (the background) come through the shared session.
void loadImage(const std::string& text, std::function<void(std::shared_ptr<platform::UIImage>)> completion) {
    // A text that makes no URL is answered through the main queue too, so the completion runs
    // there on either path and not inside this call.
    const auto url = platform::URL::fromString(text);
    if (!url) {
        platform::DispatchQueue::main()->async([completion] { completion(nullptr); });
        return;
    }
    auto task = platform::URLSession::shared()->dataTask(
        *url, [completion](std::optional<std::vector<uint8_t>> data, std::shared_ptr<const platform::HTTPURLResponse>,
                           std::optional<platform::Error> error) {
            auto image = !error && data ? platform::UIImage::imageWithData(*data) : nullptr;
            platform::DispatchQueue::main()->async([completion, image] { completion(image); });
        });
    // Set before the task starts, so the whole transfer runs under the limit.
    task->setMaximumBodyLength(kMaxImageBytes);
    task->resume();
}

}  // namespace

My_SonvaleApp::My_SonvaleApp() : isLaunchViewPresented_(this, true) {
    LaunchScreenConfig::shared();
    if (!AdConfig::adsEnabled()) return;
    // Must come before the SDK start, whose completion leads to requestConsentIfNeeded() on this
    // same manager.
    UMPManager::shared().isUMPEnabled = AdConfig::umpEnabled();
    GADMobileAds::sharedInstance().startWithCompletionHandler(requestTrackingAuthorization);
}

ui::View My_SonvaleApp::body() {
    // Read once, so the chosen screen and the animation's value agree within one evaluation.
    const bool launching = isLaunchViewPresented_.get();
    // The launch screen gets a binding rather than a copy: what it writes there is the flag that
    // the next body() reads.
    ui::View content = launching ? ui::ComponentView<LaunchScreenView>([flag = isLaunchViewPresented_.binding()](LaunchScreenView& view) {
                                       view.setIsPresented(flag);
                                   })
                                 : ui::ComponentView<ContentView>([this](ContentView& view) {
                                       // Held weakly, so the app object does not keep the main
                                       // screen alive; contentView() gives nullptr once it is
                                       // gone.
                                       contentView_ = view.weak_from_this();
                                   })
                                       .ignoresSafeArea()
                                       .frame(ui::FrameSpec{.maxWidth = ui::kInfinity, .maxHeight = ui::kInfinity});
    return ui::ZStack({content}).animation(ui::Animation::easeOut(kRootTransitionSeconds), platform::Value(launching));
}

// The caller should keep the result, which holds the shared pointers to the app, scene, window and
// host.
My_SonvaleApp::Running My_SonvaleApp::launch() {
    Running running;
    // The SDKs find the system's sheets (the in-app browser, the composers, the store) by name.
    platform::registerSheetClasses(platform::ClassRegistry::shared());
    // Comes before the app is made, because the constructor can start the SDK whose completion
    // asks for tracking permission.
    installTrackingPrompt();
    running.app = std::make_shared<My_SonvaleApp>();
    // Set before the host exists, so the first evaluation of the content already finds a loader.
    ui::HostingController::setImageLoader(loadImage);
    auto application = platform::UIApplication::sharedApplication();
    running.scene = platform::UIWindowScene::make();
    running.scene->setActivationState(platform::UISceneActivationState::ForegroundActive);
    running.window = platform::UIWindow::makeWithWindowScene(running.scene);
    running.host = std::make_shared<ui::HostingController>(ui::ComponentView(running.app));
    running.window->setRootViewController(running.host);
    running.window->makeKeyAndVisible();
    application->didFinishLaunching();
    running.host->update();
    return running;
}

}  // namespace app
