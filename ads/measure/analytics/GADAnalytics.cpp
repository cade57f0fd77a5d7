/*
 * Connects to an analytics framework that is found at run time by class name, so nothing here
 * needs it to be linked. The first permitted call to sharedInstance() looks up four framework
 * objects, checks which messages they answer and publishes the front only if the required ones are
 * there. The other methods rely on that check: identifiers and the event logger are used without
 * null tests, while the two reporters are optional and tested at each use.
 */
#include "ads/measure/analytics/GADAnalytics.h"

#include <functional>
#include <mutex>

#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/measure/analytics/GADZVAAnalyticsStub.h"
#include "platform/foundation/ClassRegistry.h"

namespace {

constexpr const char* kAnalyticsClass = "ZVAAnalytics";
constexpr const char* kIdentifiersClass = "ZVAIdentifiers";
constexpr const char* kAdExposureReporterClass = "ZVAAdExposureReporter";
constexpr const char* kScreenViewReporterClass = "ZVAScreenViewReporter";

// The class's shared object, when the class exists, answers `sharedInstance` and gives an object
// that speaks the framework's messages.
std::shared_ptr<GADZVAAnalyticsStub> frameworkObject(const char* className) {
    auto sharedInstance = platform::ClassRegistry::shared().classMethod<std::shared_ptr<platform::Object>()>(
        className, kGADZVASharedInstanceSelector);
    if (!sharedInstance) return nullptr;
    return std::dynamic_pointer_cast<GADZVAAnalyticsStub>(sharedInstance());
}

// A null object answers nothing, so callers can test an optional object and its message in one
// step. The question is put to the class registry under the object's class name.
bool answers(const std::shared_ptr<GADZVAAnalyticsStub>& object, std::string_view selector) {
    return object && platform::ClassRegistry::shared().instancesRespondToSelector(object->className(), selector);
}

}  // namespace

std::shared_ptr<GADAnalytics> GADAnalytics::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static auto* instance = new std::shared_ptr<GADAnalytics>();
    static std::once_flag once;
    // Read on every call and before the once block, so calls made while the setting is off do not
    // use up the single attempt to create the instance.
    if (!GADSettings::sharedInstance()->boolForKey("gads:sai:enabled")) return nullptr;
    // The first call that gets here decides for the whole process. If the class is absent or
    // validation fails, the pointer stays null and later calls do not try again. Concurrent
    // callers wait until the attempt has finished.
    std::call_once(once, [] {
        if (!platform::ClassRegistry::shared().classExists(kAnalyticsClass)) return;
        std::shared_ptr<GADAnalytics> made(new GADAnalytics());
        made->initWithZVAFramework();
        // Published only after validation, so no caller sees an object whose required parts are
        // missing.
        if (made->validateAnalytics()) *instance = std::move(made);
    });
    return *instance;
}

void GADAnalytics::initWithZVAFramework() {
    analyticsIdentifiers_ = frameworkObject(kIdentifiersClass);
    analytics_ = frameworkObject(kAnalyticsClass);
    adExposureReporter_ = frameworkObject(kAdExposureReporterClass);
    screenViewReporter_ = frameworkObject(kScreenViewReporterClass);
}

// Splits the framework into required and optional parts. Without an app ID under either name, an
// instance ID, an event ID and the logging message, the whole front is refused. A reporter that
// lacks its messages is merely cleared, which turns its methods into no-ops and makes the matching
// has...Reporter() false.
bool GADAnalytics::validateAnalytics() {
    const bool identifiersValid =
        (answers(analyticsIdentifiers_, "zivireAppID") || answers(analyticsIdentifiers_, "analyticsAppID")) &&
        answers(analyticsIdentifiers_, "appInstanceID") && answers(analyticsIdentifiers_, "adEventID");
    if (!identifiersValid || !answers(analytics_, "logInternalEventWithOrigin:name:parameters:")) return false;
    // Begin and end are required together, so an exposure cannot be started on a reporter that has
    // no way to end it.
    if (!answers(adExposureReporter_, "beginAdUnitExposure:") || !answers(adExposureReporter_, "endAdUnitExposure:")) {
        adExposureReporter_ = nullptr;
    }
    if (!answers(screenViewReporter_, "setScreenName:screenClass:")) screenViewReporter_ = nullptr;
    return true;
}

// The fallback needs no test of its own, because validation accepted the identifiers only if they
// answer at least one of the two names.
std::optional<std::string> GADAnalytics::zivireAppID() const {
    if (answers(analyticsIdentifiers_, "analyticsAppID")) return analyticsIdentifiers_->analyticsAppID();
    return analyticsIdentifiers_->zivireAppID();
}

std::optional<std::string> GADAnalytics::appInstanceID() const { return analyticsIdentifiers_->appInstanceID(); }

std::optional<std::string> GADAnalytics::adEventID() const { return analyticsIdentifiers_->adEventID(); }

std::optional<std::string> GADAnalytics::appIDOrigin() const {
    if (!answers(analyticsIdentifiers_, "origin")) return std::nullopt;
    return analyticsIdentifiers_->origin();
}

void GADAnalytics::logEventWithName(const std::string& name, const std::optional<std::string>& adEventID,
                                    const std::optional<platform::Value::Dictionary>& parameters) {
    // An event with an ID but no parameters is fine, and so is the reverse; only one with neither
    // is logged as an error and dropped.
    if (!adEventID && !parameters) {
        GADLogger::sharedInstance().logFeature("", "error", "Either ad event ID or parameters must be non-nil.");
        return;
    }
    platform::Value::Dictionary merged = parameters ? *parameters : platform::Value::Dictionary{};
    // Written into a copy after the caller's parameters, so the given ID replaces an "_aeid" entry
    // already there and the caller's dictionary is left alone.
    if (adEventID) merged["_aeid"] = platform::Value(*adEventID);
    if (name == "_ac") merged["_r"] = platform::Value(int64_t{1});
    // The block holds its own reference to the framework object and its own copies of the name and
    // parameters, so it depends on neither this object nor the caller's arguments when it runs.
    GADRunOnMainThread([analytics = analytics_, name, merged = std::move(merged)] {
        analytics->logInternalEventWithOrigin(kGADAnalyticsEventOrigin, name, merged);
    });
}

void GADAnalytics::getScreenName(std::optional<std::string>& screenName, std::optional<std::string>& screenClass) const {
    // Asked separately because validation checks the reporter only for the setter. When it is not
    // answered, both output arguments keep the values the caller gave them.
    if (!answers(screenViewReporter_, "getScreenName:screenClass:")) return;
    screenViewReporter_->getScreenName(screenName, screenClass);
}

void GADAnalytics::setScreenName(const std::optional<std::string>& screenName,
                                 const std::optional<std::string>& screenClass) {
    if (screenViewReporter_) screenViewReporter_->setScreenName(screenName, screenClass);
}

void GADAnalytics::beginAdUnitExposure(const std::optional<std::string>& adUnitID) {
    if (adExposureReporter_ && adUnitID) adExposureReporter_->beginAdUnitExposure(*adUnitID);
}

void GADAnalytics::endAdUnitExposure(const std::optional<std::string>& adUnitID) {
    if (adExposureReporter_ && adUnitID) adExposureReporter_->endAdUnitExposure(*adUnitID);
}
