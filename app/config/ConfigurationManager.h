#pragma once
// Holds the station configuration in use. It starts from the built-in default, takes the
// bundle's "config.json" at once when that file decodes, and fetches one document from the
// configuration host ("https://<StationConfigurationHost>/lumo-app-ios/config.json"), which
// replaces the configuration whole when it arrives and decodes. Nothing is merged or cached
// between launches; the fetch is made once and never retried.
//
// Contract: created and read on the main thread; currentConfig is written only there and
// announces each assignment before it takes effect. The fetch and its decoding run off the main
// thread and hold the manager strongly until they end. A transport failure prints
// "Failed to load remote configuration: <description>"; an HTTP error status is not looked at
// (a valid body is applied, any other body ignored silently, as is one larger than
// kMaxConfigurationBytes).

#include <memory>

#include "app/config/RadioConfiguration.h"
#include "platform/ui/declarative/State.h"

namespace app {

inline constexpr const char* kRemoteConfigurationPath = "/lumo-app-ios/config.json";
inline constexpr const char* kRemoteConfigurationFailurePrefix = "Failed to load remote configuration: ";

class ConfigurationManager : public platform::declarative::ObservableObject {
public:
    // Applies the default and the bundle file, then starts the fetch.
    static std::shared_ptr<ConfigurationManager> make();

    const RadioConfiguration& currentConfig() const { return currentConfig_.get(); }
    platform::declarative::Published<RadioConfiguration>& currentConfigPublisher() { return currentConfig_; }
    const RadioConfiguration& defaultConfig() const { return defaultConfig_; }
    // True once the start-up fetch has ended, whatever its outcome (or was never sent), for
    // those who wait on it: scripted runs and tests.
    bool hasFinishedRemoteFetch() const { return remoteFetchFinished_; }

private:
    ConfigurationManager();
    void applyBundleFile();
    void fetchRemoteConfiguration();

    const RadioConfiguration defaultConfig_;
    platform::declarative::Published<RadioConfiguration> currentConfig_;
    bool remoteFetchFinished_ = false;
};

}  // namespace app
