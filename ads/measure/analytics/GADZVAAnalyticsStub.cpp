/*
 * Default bodies that ignore their arguments and share one helper, so a message that reaches them
 * leaves an error in the log.
 */
#include "ads/measure/analytics/GADZVAAnalyticsStub.h"

#include "ads/core/logging/GADLogger.h"

namespace {
void logStubOnly() { GADLogger::sharedInstance().logFeature("", "error", "Stub only. Do not use."); }
}  // namespace

void GADZVAAnalyticsStub::logInternalEventWithOrigin(const std::string&, const std::string&,
                                                     const platform::Value::Dictionary&) {
    logStubOnly();
}
void GADZVAAnalyticsStub::beginAdUnitExposure(const std::string&) { logStubOnly(); }
void GADZVAAnalyticsStub::endAdUnitExposure(const std::string&) { logStubOnly(); }
// Both outputs keep what the caller passed in, so clear them beforehand to tell that nothing was
// written.
void GADZVAAnalyticsStub::getScreenName(std::optional<std::string>&, std::optional<std::string>&) { logStubOnly(); }
void GADZVAAnalyticsStub::setScreenName(const std::optional<std::string>&, const std::optional<std::string>&) {
    logStubOnly();
}
