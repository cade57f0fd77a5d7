/*
 * Plays the analytics framework for the tests. Four classes answer or record the bridge's calls,
 * and a static initializer registers one shared object of each under the framework's class names,
 * with method names that depend on the variant in the environment. They all work on the variables
 * at the top of the file, guarded by one lock, which the functions at the end read, clear and set
 * for the tests.
 */
#include "TestAnalyticsProvider.h"

#include <cstdlib>
#include <functional>
#include <string_view>

#include "ads/measure/analytics/GADZVAAnalyticsStub.h"
#include "platform/foundation/ClassRegistry.h"

namespace measuretest {
namespace {

// Guards the three variables below. The bridge may deliver an event while a test is reading the
// record, so every access takes this lock.
std::mutex recordLock;
AnalyticsRecord record;
CurrentScreen currentScreen;
ChangingIdentifiers changingIdentifiers;

// The app and instance IDs are fixed, while the ad event ID and the origin are read from the
// shared state on each call, so a test can change them after the bridge has been made. The two app
// IDs differ to show which one the bridge prefers.
class Identifiers : public GADZVAAnalyticsStub {
public:
    std::optional<std::string> zivireAppID() const override { return "1:zivire-app"; }
    std::optional<std::string> analyticsAppID() const override { return "1:analytics-app"; }
    std::optional<std::string> appInstanceID() const override { return "instance-7"; }
    std::optional<std::string> adEventID() const override {
        std::lock_guard guard(recordLock);
        return changingIdentifiers.adEventID;
    }
    std::optional<std::string> origin() const override {
        std::lock_guard guard(recordLock);
        return changingIdentifiers.origin;
    }
};

class Analytics : public GADZVAAnalyticsStub {
public:
    void logInternalEventWithOrigin(const std::string& origin, const std::string& name,
                                    const platform::Value::Dictionary& parameters) override {
        std::lock_guard guard(recordLock);
        record.events.push_back({origin, name, parameters});
    }
};

class ExposureReporter : public GADZVAAnalyticsStub {
public:
    void beginAdUnitExposure(const std::string& adUnitID) override {
        std::lock_guard guard(recordLock);
        // Begins and ends go into one list with a prefix, which keeps their order visible to the
        // tests.
        record.exposureCalls.push_back("begin:" + adUnitID);
    }
    void endAdUnitExposure(const std::string& adUnitID) override {
        std::lock_guard guard(recordLock);
        record.exposureCalls.push_back("end:" + adUnitID);
    }
};

class ScreenViewReporter : public GADZVAAnalyticsStub {
public:
    void getScreenName(std::optional<std::string>& screenName, std::optional<std::string>& screenClass) override {
        std::lock_guard guard(recordLock);
        screenName = currentScreen.name;
        screenClass = currentScreen.screenClass;
    }
    // The class is not recorded. A missing name is written as "(nil)", so such a call still leaves
    // an entry.
    void setScreenName(const std::optional<std::string>& screenName, const std::optional<std::string>&) override {
        std::lock_guard guard(recordLock);
        record.screenNames.push_back(screenName.value_or("(nil)"));
    }
};

// Registers one object of T, kept alive by the function that returns it. `methods` is what the
// registry reports, whatever T really implements; leaving a name out is how a flawed framework is
// made, although the C++ override is still there.
template <typename T>
void registerFrameworkClass(const std::string& name, platform::ClassRegistry::Names methods) {
    auto shared = std::make_shared<T>();
    platform::ClassRegistry::ClassDescription description;
    description.name = name;
    description.instanceMethods = std::move(methods);
    description.classMethods[kGADZVASharedInstanceSelector] =
        std::function<std::shared_ptr<platform::Object>()>([shared] { return shared; });
    description.type = std::type_index(typeid(T));
    platform::ClassRegistry::shared().registerClass(std::move(description));
}

// Runs during static initialization, so the classes are in the registry before any test starts.
// The variable is read this one time, and setting it later in the same process has no effect. When
// it is not set, or has an unknown value, the complete framework is registered.
const bool registered = [] {
    const char* found = std::getenv(kAnalyticsVariantVariable);
    const std::string_view variant = found ? found : "";
    if (variant == "absent") return false;
    platform::ClassRegistry::Names identifiers{"zivireAppID", "analyticsAppID", "appInstanceID"};
    if (variant != "no-ad-event-id") identifiers.insert("adEventID");
    const bool partial = variant == "partial-reporters";
    if (!partial) identifiers.insert("origin");
    registerFrameworkClass<Identifiers>("ZVAIdentifiers", identifiers);
    registerFrameworkClass<Analytics>("ZVAAnalytics", {"logInternalEventWithOrigin:name:parameters:"});
    // The partial variant leaves each reporter its first method and takes away the second.
    registerFrameworkClass<ExposureReporter>(
        "ZVAAdExposureReporter",
        partial ? platform::ClassRegistry::Names{"beginAdUnitExposure:"}
                : platform::ClassRegistry::Names{"beginAdUnitExposure:", "endAdUnitExposure:"});
    registerFrameworkClass<ScreenViewReporter>(
        "ZVAScreenViewReporter",
        partial ? platform::ClassRegistry::Names{"getScreenName:screenClass:"}
                : platform::ClassRegistry::Names{"getScreenName:screenClass:", "setScreenName:screenClass:"});
    return true;
}();

}  // namespace

AnalyticsRecord analyticsRecord() {
    std::lock_guard guard(recordLock);
    return record;
}

// One lock covers all three resets, so an event that arrives meanwhile falls wholly before or
// after them. A test that sets a screen or identifiers has to do so after this call.
void clearAnalyticsRecord() {
    std::lock_guard guard(recordLock);
    record = {};
    currentScreen = {};
    changingIdentifiers = {};
}

void setChangingIdentifiers(ChangingIdentifiers identifiers) {
    std::lock_guard guard(recordLock);
    changingIdentifiers = std::move(identifiers);
}

void setCurrentScreen(CurrentScreen screen) {
    std::lock_guard guard(recordLock);
    currentScreen = std::move(screen);
}

}  // namespace measuretest
