#pragma once
// What the application's station tests run against: a devserver with the radio routes, a copy
// of the development bundle (which trusts the devserver's authority) whose hosts all name that
// server, fresh audio and Now Playing state, silent audio output and a virtual clock.

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "app/config/RadioConfiguration.h"
#include "devserver/DevServer.h"
#include "devserver/radio/RadioStation.h"
#include "platform/core/Clock.h"

namespace apptest {

struct EnvironmentOptions {
    // Whether Info.plist names the devserver as the configuration host (else a closed port).
    bool configurationHostOnline = true;
    bool searchHostOnline = true;
    // The bundle's AdsEnabled; the station's own tests run without ads.
    bool adsEnabled = false;
};

class StationEnvironment {
public:
    explicit StationEnvironment(EnvironmentOptions options = {});
    ~StationEnvironment();

    devserver::DevServer& server() { return *server_; }
    devserver::RadioStation& station() { return *station_; }
    platform::VirtualClock& clock() { return clock_.clock(); }
    const std::filesystem::path& bundlePath() const { return bundle_; }

    std::string url(const std::string& path) const { return server_->tlsBaseURL() + path; }
    // A configuration whose stream and logo are this server's ("?source=bundle" marks the stream).
    app::RadioConfiguration localConfig(const std::string& stationName = "Bundle Station") const;

    // The bundle's config.json (the copied bundle starts without one).
    void writeBundleConfig(const app::RadioConfiguration& config);
    void writeBundleFile(const std::string& name, const std::string& contents);
    void removeBundleFile(const std::string& name);

private:
    platform::VirtualClock::Scope clock_;
    std::unique_ptr<devserver::DevServer> server_;
    std::shared_ptr<devserver::RadioStation> station_;
    std::filesystem::path bundle_;
};

// The whole file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Pumps the main run loop until `condition` holds or `seconds` of real time pass.
bool pumpUntil(const std::function<bool()>& condition, double seconds = 20);
// Runs the main queue up to every block queued before this call.
void drainMainQueue();

// A closed local port: connections to it are refused at once.
std::string closedHost();

}  // namespace apptest
