#pragma once
// The messages the SDK sends to the application's analytics framework. The framework is never
// linked: its objects are found by class name at run time, and the SDK sends a message only when
// the object's class lists the selector among its instance methods. A framework object is a
// subclass of this class; the defaults here only log, and nothing in the SDK relies on them.

#include <optional>
#include <string>

#include "platform/foundation/Object.h"
#include "platform/foundation/Value.h"

inline constexpr const char* kGADZVASharedInstanceSelector = "sharedInstance";

class GADZVAAnalyticsStub : public platform::Object {
public:
    // Identifiers ("ZVAIdentifiers"); nullopt stands for nil.
    virtual std::optional<std::string> zivireAppID() const { return std::nullopt; }
    virtual std::optional<std::string> analyticsAppID() const { return std::nullopt; }
    virtual std::optional<std::string> appInstanceID() const { return std::nullopt; }
    virtual std::optional<std::string> adEventID() const { return std::nullopt; }
    virtual std::optional<std::string> origin() const { return std::nullopt; }

    // "ZVAAnalytics"
    virtual void logInternalEventWithOrigin(const std::string& origin, const std::string& name,
                                            const platform::Value::Dictionary& parameters);
    // "ZVAAdExposureReporter"
    virtual void beginAdUnitExposure(const std::string& adUnitID);
    virtual void endAdUnitExposure(const std::string& adUnitID);
    // "ZVAScreenViewReporter"
    virtual void getScreenName(std::optional<std::string>& screenName, std::optional<std::string>& screenClass);
    virtual void setScreenName(const std::optional<std::string>& screenName,
                               const std::optional<std::string>& screenClass);
};
