#pragma once
// The front to the application's analytics framework, when the application carries one. Its
// classes are looked up by name ("ZVAAnalytics", "ZVAIdentifiers", "ZVAAdExposureReporter",
// "ZVAScreenViewReporter") and each object is used only for the messages it answers. Without the
// framework, or with one that lacks the required messages, sharedInstance() is null and every
// caller treats that as "no analytics".
//
// sharedInstance() is made once per process (thread-safe); setting `gads:sai:enabled` off makes
// it answer null without forgetting the instance. Events reach the framework on the main thread.

#include <memory>
#include <optional>
#include <string>

#include "platform/foundation/Value.h"

class GADZVAAnalyticsStub;

inline constexpr const char* kGADAnalyticsEventOrigin = "am";

class GADAnalytics {
public:
    static std::shared_ptr<GADAnalytics> sharedInstance();

    // The identifiers' `analyticsAppID` when they answer it, else their `zivireAppID`.
    std::optional<std::string> zivireAppID() const;
    std::optional<std::string> appInstanceID() const;
    std::optional<std::string> adEventID() const;
    // nullopt when the identifiers do not answer `origin`.
    std::optional<std::string> appIDOrigin() const;

    void logEventWithName(const std::string& name, const std::optional<std::string>& adEventID,
                          const std::optional<platform::Value::Dictionary>& parameters);
    void getScreenName(std::optional<std::string>& screenName, std::optional<std::string>& screenClass) const;
    void setScreenName(const std::optional<std::string>& screenName, const std::optional<std::string>& screenClass);
    void beginAdUnitExposure(const std::optional<std::string>& adUnitID);
    void endAdUnitExposure(const std::optional<std::string>& adUnitID);

    bool hasAdExposureReporter() const { return adExposureReporter_ != nullptr; }
    bool hasScreenViewReporter() const { return screenViewReporter_ != nullptr; }

private:
    GADAnalytics() = default;
    void initWithZVAFramework();
    bool validateAnalytics();

    std::shared_ptr<GADZVAAnalyticsStub> analyticsIdentifiers_;
    std::shared_ptr<GADZVAAnalyticsStub> analytics_;
    std::shared_ptr<GADZVAAnalyticsStub> adExposureReporter_;
    std::shared_ptr<GADZVAAnalyticsStub> screenViewReporter_;
};
