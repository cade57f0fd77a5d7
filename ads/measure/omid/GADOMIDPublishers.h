/*
 * Splits what a session can send into four abstract interfaces, so that code sending one kind of
 * event can depend on that kind alone. They hold no data and share no state. A concrete class has
 * to supply every pure virtual method of an interface it takes on, and may take on several.
 */
#pragma once
// The faces of a session's bridge: commands of the state publisher, the session's lifecycle, its
// ad events and its media events.

#include <optional>
#include <string>

#include "ads/measure/omid/GADOMIDCommand.h"
#include "ads/measure/omid/GADOMIDVASTProperties.h"
#include "platform/foundation/Value.h"

class GADOMIDAdSessionConfiguration;

class GADOMIDCommandPublisher {
public:
    // Virtual so that an implementation can be deleted through this interface.
    virtual ~GADOMIDCommandPublisher() = default;
    virtual void publishCommand(const std::string& statement) = 0;
};

class GADOMIDSessionEventsPublisher {
public:
    virtual ~GADOMIDSessionEventsPublisher() = default;
    virtual void publishInitWithConfiguration(const GADOMIDAdSessionConfiguration& configuration) = 0;
    // A missing object ends the command's arguments there.
    virtual void publishStartEvent(const std::optional<platform::Value>& context,
                                   const std::optional<platform::Value>& verificationParameters,
                                   const std::optional<platform::Value>& injectedResources) = 0;
    virtual void publishError(GADOMIDErrorType type, const std::string& message) = 0;
    virtual void publishFinishEvent() = 0;
};

class GADOMIDAdEventsPublisher {
public:
    virtual ~GADOMIDAdEventsPublisher() = default;
    virtual void publishImpressionEvent() = 0;
    virtual void publishLoadedEvent() = 0;
    // Overloads the plain loaded event; a class that overrides just one of the two stays abstract.
    virtual void publishLoadedEvent(const GADOMIDVASTProperties& vastProperties) = 0;
};

class GADOMIDMediaEventsPublisher {
public:
    virtual ~GADOMIDMediaEventsPublisher() = default;
    virtual void publishMediaEvent(const std::string& name, const std::optional<platform::Value>& parameters) = 0;
};
