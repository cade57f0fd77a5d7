/*
 * Drives one ad measurement from creation to finish, turning calls into messages on a bridge to
 * the verification scripts. Creation is in two steps, a plain constructor and then setUp, which
 * builds the bridge, the event filter and the state publisher that the other methods dereference
 * without checks. The event filter is the shared gate: start and finish go ahead when it accepts
 * their event, and view or obstruction changes stop once the final event is in. Registry and
 * delegate notices are posted asynchronously with weak references, so a session released in the
 * meantime is skipped.
 */
#include "ads/measure/omid/GADOMIDAdSession.h"

#include "ads/measure/omid/GADOMIDActivityMonitor.h"
#include "ads/measure/omid/GADOMIDAdSessionRegistry.h"
#include "ads/measure/omid/GADOMIDError.h"
#include "ads/measure/omid/GADOMIDJSExecutorFactory.h"
#include "ads/measure/omid/GADOMIDLightJSExecutor.h"
#include "ads/measure/omid/GADOMIDMethodInvoker.h"
#include "ads/measure/omid/GADOMIDSDK.h"
#include "platform/audio/AVAudioSession.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/util/UUID.h"

platform::Result<std::shared_ptr<GADOMIDAdSession>> GADOMIDAdSession::make(
    std::shared_ptr<GADOMIDAdSessionConfiguration> configuration, std::shared_ptr<GADOMIDAdSessionContext> context) {
    // Context is mandatory on this path, whereas a null configuration passes through and is
    // replaced by a default one in the constructor.
    if (!context) return GADOMIDError::make(GADOMIDErrorCode::NilContext);
    return makeWithID(platform::UUID().UUIDString(), std::move(configuration), std::move(context));
}

// Unlike make, this accepts a null context; start then sends its event without the three context
// objects.
std::shared_ptr<GADOMIDAdSession> GADOMIDAdSession::makeWithID(std::string identifier,
                                                               std::shared_ptr<GADOMIDAdSessionConfiguration> configuration,
                                                               std::shared_ptr<GADOMIDAdSessionContext> context) {
    std::shared_ptr<GADOMIDAdSession> session(
        new GADOMIDAdSession(std::move(identifier), std::move(configuration), std::move(context)));
    // Has to run after the shared_ptr exists: setUp calls weak_from_this, which would give an
    // empty pointer inside the constructor, and the session would not be registered.
    session->setUp();
    return session;
}

// configuration_ is non-null from here on, which lets setUp and the ad events dereference it
// unchecked. The default replacement has impression owner 0, so impressionOccurred and loaded
// refuse such a session until the owner is set to Native.
GADOMIDAdSession::GADOMIDAdSession(std::string identifier, std::shared_ptr<GADOMIDAdSessionConfiguration> configuration,
                                   std::shared_ptr<GADOMIDAdSessionContext> context)
    : context_(std::move(context)),
      configuration_(configuration ? std::move(configuration) : std::make_shared<GADOMIDAdSessionConfiguration>()),
      identifier_(std::move(identifier)) {}

void GADOMIDAdSession::setUp() {
    bridge_ = std::make_shared<GADOMIDBridge>(GADOMIDJSExecutorFactory::JSExecutorForContext(context_), identifier_);
    // The first thing every verification script hears.
    bridge_->publishInitWithConfiguration(*configuration_);
    // Finish is handed over as the final event; isFinalEventAccepted, tested by the view and
    // obstruction methods below, reports on it.
    eventFilter_ = std::make_unique<GADOMIDEventFilter>(kGADOMIDEventSessionFinish);
    statePublisher_ = std::make_shared<GADOMIDAdSessionStatePublisher>(bridge_, identifier_);
    GADOMIDMethodInvoker::performAsync([weakSelf = weak_from_this()] {
        if (auto self = weakSelf.lock()) GADOMIDSDK::sharedInstance()->adSessionRegistry()->addAdSession(self);
    });
    lastPublishedViewStateWasPopulated_ = true;
}

void GADOMIDAdSession::start() {
    // A repeated start ends here, before anything is published, so the scripts do not see a second
    // start event.
    if (!eventFilter_->acceptEvent(kGADOMIDEventSessionStart)) return;
    // The last activity, when one is known, and the device volume go out ahead of the start event.
    if (auto date = GADOMIDSDK::sharedInstance()->activityMonitor()->lastActivityDate())
        statePublisher_->publishLastActivity(*date);
    setDeviceVolume();
    if (context_) {
        bridge_->publishStartEvent(context_->toJSON(), context_->resourcesJSON(), context_->injectedResourcesJSON());
    } else {
        bridge_->publishStartEvent(std::nullopt, std::nullopt, std::nullopt);
    }
    GADOMIDMethodInvoker::performAsync([weakSelf = weak_from_this()] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto delegate = self->delegate()) delegate->adSessionDidStart(self);
    });
}

void GADOMIDAdSession::finish() {
    if (!eventFilter_->acceptEvent(kGADOMIDEventSessionFinish)) return;
    bridge_->publishFinishEvent();
    // Timers exist on the light executor alone as far as this code is concerned; with another
    // executor type the cast yields null and the step is skipped. Cancelling comes after the
    // finish event has been handed to the bridge.
    if (auto light = std::dynamic_pointer_cast<GADOMIDLightJSExecutor>(bridge_->jsExecutor()))
        light->timer()->cancelAllTimers();
    GADOMIDMethodInvoker::performAsync([weakSelf = weak_from_this()] {
        auto self = weakSelf.lock();
        if (!self) return;
        if (auto delegate = self->delegate()) delegate->adSessionDidFinish(self);
    });
}

void GADOMIDAdSession::setMainAdView(const std::shared_ptr<platform::UIView>& view) {
    if (eventFilter_->isFinalEventAccepted()) return;
    // The lambda captures the view parameter by reference, so it depends on running before this
    // method returns; an asynchronous call here would leave it dangling.
    GADOMIDMethodInvoker::performOnMain([&] {
        // Registering the same view again neither resets the ad state nor notifies the delegate. A
        // view that has been destroyed locks to null, so passing null after that also counts as no
        // change.
        if (mainAdView_.lock() == view) return;
        mainAdView_ = view;
        statePublisher_->cleanupAdState();
        // Clearing the view still resets the published state above, but there is no new view to
        // announce.
        if (!view) return;
        if (auto delegate = this->delegate()) delegate->adSessionDidRegisterAdView(shared_from_this(), view);
    });
}

bool GADOMIDAdSession::addFriendlyObstruction(const std::shared_ptr<platform::UIView>& view,
                                              GADOMIDFriendlyObstructionPurpose purpose,
                                              const std::optional<std::string>& detailedReason, platform::Error* error) {
    if (eventFilter_->isFinalEventAccepted()) return false;
    return friendlyObstructions_.add(view, purpose, detailedReason, error);
}

void GADOMIDAdSession::removeFriendlyObstruction(const std::shared_ptr<platform::UIView>& view) {
    if (eventFilter_->isFinalEventAccepted()) return;
    // Only the address is captured, as the key for the lookup, so a pending removal does not keep
    // the view alive.
    GADOMIDMethodInvoker::performAsync([weakSelf = weak_from_this(), identity = view.get()] {
        if (auto self = weakSelf.lock()) self->friendlyObstructions_.remove(identity);
    });
}

void GADOMIDAdSession::removeAllFriendlyObstructions() {
    if (eventFilter_->isFinalEventAccepted()) return;
    GADOMIDMethodInvoker::performAsync([weakSelf = weak_from_this()] {
        if (auto self = weakSelf.lock()) self->friendlyObstructions_.removeAll();
    });
}

std::vector<std::shared_ptr<GADOMIDFriendlyObstruction>> GADOMIDAdSession::friendlyObstructions() const {
    return friendlyObstructions_.obstructions();
}

void GADOMIDAdSession::logError(GADOMIDErrorType type, const std::string& message) {
    if (message.empty() || !eventFilter_->acceptAnyEvent(0)) return;
    bridge_->publishError(type, message);
}

double GADOMIDAdSession::deviceVolume() { return platform::AVAudioSession::sharedInstance()->outputVolume(); }

void GADOMIDAdSession::setDeviceVolume() { statePublisher_->publishDeviceVolume(deviceVolume()); }

// Goes from certain to inferred: the application itself without multi-scene support, then the
// scene showing the ad view, then the sole connected scene. With two connected scenes and no ad
// view in a window, the answer is nullptr rather than a guess.
std::shared_ptr<platform::Object> GADOMIDAdSession::windowContainer() const {
    auto application = platform::UIApplication::sharedApplication();
    if (!application->supportsMultipleScenes()) return application;
    if (auto view = mainAdView())
        if (auto window = view->window())
            if (auto scene = window->windowScene()) return scene;
    const auto scenes = application->connectedScenes();
    // The cast also gives nullptr when the single connected scene is not a window scene.
    if (scenes.size() == 1) return std::dynamic_pointer_cast<platform::UIWindowScene>(scenes.front());
    return nullptr;
}
