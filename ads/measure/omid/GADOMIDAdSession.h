#pragma once
// One measured ad: created with a configuration and a context, then started and finished once.
// The "init" command goes out at creation, "startSession" at start, "finishSession" at finish;
// the registry learns each step on the main thread. Public operations are main-thread ones.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ads/measure/omid/GADOMIDAdSessionConfiguration.h"
#include "ads/measure/omid/GADOMIDAdSessionContext.h"
#include "ads/measure/omid/GADOMIDAdSessionObservers.h"
#include "ads/measure/omid/GADOMIDAdSessionStatePublisher.h"
#include "ads/measure/omid/GADOMIDBridge.h"
#include "ads/measure/omid/GADOMIDEventFilter.h"
#include "ads/measure/omid/GADOMIDFriendlyObstructions.h"
#include "platform/foundation/Error.h"

namespace platform {
class Object;
class UIView;
}  // namespace platform

class GADOMIDAdSession : public std::enable_shared_from_this<GADOMIDAdSession> {
public:
    // A fresh UUID as identifier; a missing context gives 1506. The configuration is taken as is.
    static platform::Result<std::shared_ptr<GADOMIDAdSession>> make(
        std::shared_ptr<GADOMIDAdSessionConfiguration> configuration, std::shared_ptr<GADOMIDAdSessionContext> context);
    // With the identifier the creator chose.
    static std::shared_ptr<GADOMIDAdSession> makeWithID(std::string identifier,
                                                        std::shared_ptr<GADOMIDAdSessionConfiguration> configuration,
                                                        std::shared_ptr<GADOMIDAdSessionContext> context);

    void start();
    void finish();

    void setMainAdView(const std::shared_ptr<platform::UIView>& view);
    std::shared_ptr<platform::UIView> mainAdView() const { return mainAdView_.lock(); }

    bool addFriendlyObstruction(const std::shared_ptr<platform::UIView>& view, GADOMIDFriendlyObstructionPurpose purpose,
                                const std::optional<std::string>& detailedReason, platform::Error* error);
    void removeFriendlyObstruction(const std::shared_ptr<platform::UIView>& view);
    void removeAllFriendlyObstructions();
    std::vector<std::shared_ptr<GADOMIDFriendlyObstruction>> friendlyObstructions() const;

    // "error" to the scripts, for a non-empty message while the session is not finished.
    void logError(GADOMIDErrorType type, const std::string& message);

    std::shared_ptr<GADOMIDAdEventsPublisher> adEventsPublisher() const { return bridge_; }
    std::shared_ptr<GADOMIDMediaEventsPublisher> mediaEventsPublisher() const { return bridge_; }

    // The shared audio session's output volume, 0 to 1.
    static double deviceVolume();
    // Sends the current output volume.
    void setDeviceVolume();

    // The application (single-scene) or the window scene whose windows the walk reads for this
    // session; nullptr when a multi-scene application's scene cannot be told.
    std::shared_ptr<platform::Object> windowContainer() const;

    const std::string& identifier() const { return identifier_; }
    const std::shared_ptr<GADOMIDAdSessionConfiguration>& configuration() const { return configuration_; }
    const std::shared_ptr<GADOMIDAdSessionContext>& context() const { return context_; }
    GADOMIDEventFilter& eventFilter() { return *eventFilter_; }
    const std::shared_ptr<GADOMIDBridge>& bridge() const { return bridge_; }
    const std::shared_ptr<GADOMIDAdSessionStatePublisher>& statePublisher() const { return statePublisher_; }
    std::shared_ptr<GADOMIDAdSessionDelegate> delegate() const { return delegate_.lock(); }
    void setDelegate(std::weak_ptr<GADOMIDAdSessionDelegate> delegate) { delegate_ = std::move(delegate); }
    bool lastPublishedViewStateWasPopulated() const { return lastPublishedViewStateWasPopulated_; }
    void setLastPublishedViewStateWasPopulated(bool populated) { lastPublishedViewStateWasPopulated_ = populated; }

private:
    GADOMIDAdSession(std::string identifier, std::shared_ptr<GADOMIDAdSessionConfiguration> configuration,
                     std::shared_ptr<GADOMIDAdSessionContext> context);
    void setUp();

    GADOMIDFriendlyObstructions friendlyObstructions_;
    std::weak_ptr<platform::UIView> mainAdView_;
    std::shared_ptr<GADOMIDAdSessionContext> context_;
    bool lastPublishedViewStateWasPopulated_ = true;
    std::shared_ptr<GADOMIDAdSessionConfiguration> configuration_;
    std::string identifier_;
    std::unique_ptr<GADOMIDEventFilter> eventFilter_;
    std::shared_ptr<GADOMIDBridge> bridge_;
    std::shared_ptr<GADOMIDAdSessionStatePublisher> statePublisher_;
    std::weak_ptr<GADOMIDAdSessionDelegate> delegate_;
};
