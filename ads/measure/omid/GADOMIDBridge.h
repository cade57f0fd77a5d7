#pragma once
// A session's line to its verification scripts: every command becomes one statement run in the
// session's executor. An executor that takes any thread gets each statement at once; a web view
// gets it on the main thread. Either way statements made on one thread arrive in that order.

#include <memory>
#include <optional>
#include <string>

#include "ads/measure/omid/GADOMIDJSExecutor.h"
#include "ads/measure/omid/GADOMIDPublishers.h"

class GADOMIDBridge : public GADOMIDCommandPublisher,
                      public GADOMIDSessionEventsPublisher,
                      public GADOMIDAdEventsPublisher,
                      public GADOMIDMediaEventsPublisher,
                      public std::enable_shared_from_this<GADOMIDBridge> {
public:
    GADOMIDBridge(std::shared_ptr<GADOMIDJSExecutor> jsExecutor, std::string adSessionId);

    void publishCommand(const std::string& statement) override;

    // "init": the configuration in its current form (five keys) or, when a type is unset, the
    // older form with "videoEventsOwner".
    void publishInitWithConfiguration(const GADOMIDAdSessionConfiguration& configuration) override;
    void publishStartEvent(const std::optional<platform::Value>& context,
                           const std::optional<platform::Value>& verificationParameters,
                           const std::optional<platform::Value>& injectedResources) override;
    void publishError(GADOMIDErrorType type, const std::string& message) override;
    void publishFinishEvent() override;

    void publishImpressionEvent() override;
    void publishLoadedEvent() override;
    void publishLoadedEvent(const GADOMIDVASTProperties& vastProperties) override;

    void publishMediaEvent(const std::string& name, const std::optional<platform::Value>& parameters) override;

    const std::shared_ptr<GADOMIDJSExecutor>& jsExecutor() const { return jsExecutor_; }
    const std::string& adSessionId() const { return adSessionId_; }
    std::string quotedAdSessionId() const;

    // The configuration object "init" carries.
    static platform::Value configurationJSON(const GADOMIDAdSessionConfiguration& configuration);

private:
    void internalPublishCommand(const std::string& statement);

    std::shared_ptr<GADOMIDJSExecutor> jsExecutor_;
    std::string adSessionId_;
};
