#include "ads/measure/omid/GADOMIDSDK.h"

#include "platform/foundation/Bundle.h"

const std::shared_ptr<GADOMIDSDK>& GADOMIDSDK::sharedInstance() {
    static const auto* instance = new std::shared_ptr<GADOMIDSDK>(new GADOMIDSDK());
    return *instance;
}

std::string GADOMIDSDK::versionString() { return std::string(kGADOMIDLibraryVersion) + "-" + kGADOMIDBuildTag; }

bool GADOMIDSDK::activate() {
    active_ = true;
    return true;
}

platform::Value GADOMIDSDK::appInfo() const {
    return platform::Value::dictionary(
        {{"appId", platform::Bundle::main()->bundleIdentifier()}, {"libraryVersion", versionString()}});
}
