/*
 * Sets up a complete local station for a test and takes it down again. The constructor starts a
 * devserver, copies the development bundle into a temporary folder, points the hosts in the copy's
 * Info.plist at that server or at a closed port, and then makes the copy the main bundle. The main
 * bundle path and the audio objects are shared by the whole process, so they are reset here and
 * the path is put back by the destructor; two environments must not overlap. The free functions at
 * the end drive the main run loop while a test waits.
 */
#include "StationEnvironment.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "platform/audio/AVAudioSession.h"
#include "platform/audio/MPNowPlayingInfoCenter.h"
#include "platform/audio/MPRemoteCommandCenter.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Value.h"

namespace apptest {
namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

namespace {

// Truncating matters when a file is replaced: a shorter text must not leave the end of the old one
// behind.
void writeFile(const fs::path& path, const std::string& contents) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << contents;
}

}  // namespace

std::string closedHost() {
    // Bind a port and close it again: nothing listens there afterwards.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, which asks the kernel for any free port;
    // getsockname then fills in the one it chose.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    // The port is stored in network byte order and has to be turned round before it is printed.
    return "127.0.0.1:" + std::to_string(ntohs(address.sin_port));
}

StationEnvironment::StationEnvironment(EnvironmentOptions options) {
    setenv("SONVALE_AUDIO_OUTPUT", "silent", 1);
    server_ = std::make_unique<devserver::DevServer>();
    if (!server_->start()) ADD_FAILURE() << "the devserver did not start";
    station_ = devserver::RadioStation::of(*server_);
    if (!station_) ADD_FAILURE() << "the devserver has no radio station";

    char pattern[] = "/tmp/sonvale-station-XXXXXX";
    // The bundle is a subfolder of the temporary folder, which is why the destructor removes the
    // parent path.
    bundle_ = fs::path(mkdtemp(pattern)) / "bundle";
    fs::copy(SONVALE_DEVELOPMENT_BUNDLE_DIR, bundle_, fs::copy_options::recursive);
    fs::remove(bundle_ / "config.json");

    auto info = platform::Value::fromJSON(readFile(bundle_ / "Info.plist"));
    // If the plist cannot be read, an empty dictionary takes its place, so the keys below are
    // still written.
    platform::Value plist = info.ok() ? *info : platform::Value::dictionary();
    const std::string self = "127.0.0.1:" + std::to_string(server_->tlsPort());
    // Every other host (consent service, ad servers) is this server too, so that a request to any
    // of them is seen.
    if (info.ok() && info->asDictionary())
        for (const auto& [key, value] : *info->asDictionary())
            if (key.ends_with("Host")) plist.set(key, self);
    // These keys also end in "Host", so they must be set after the loop, which would otherwise
    // overwrite a closed port with the server.
    plist.set("StationConfigurationHost", options.configurationHostOnline ? self : closedHost());
    plist.set("StreamingHost", self);
    plist.set("ArtworkSearchHost", options.searchHostOnline ? self : closedHost());
    plist.set("AdsEnabled", options.adsEnabled);
    writeFile(bundle_ / "Info.plist", plist.toJSON());

    // The copy becomes the main bundle only once its Info.plist is complete.
    platform::Bundle::setMainBundlePath(bundle_.string());
    platform::AVAudioSession::sharedInstance()->resetForTesting();
    platform::MPNowPlayingInfoCenter::defaultCenter()->resetForTesting();
    platform::MPRemoteCommandCenter::shared().resetForTesting();
}

StationEnvironment::~StationEnvironment() {
    server_->stop();
    platform::MPRemoteCommandCenter::shared().resetForTesting();
    platform::Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
    // With an error code, a failed removal does not throw out of the destructor.
    std::error_code ignored;
    fs::remove_all(bundle_.parent_path(), ignored);
}

app::RadioConfiguration StationEnvironment::localConfig(const std::string& stationName) const {
    app::RadioConfiguration config;
    config.appTitle = "Bundle Title";
    config.stationName = stationName;
    // The query marks this address as the bundle's, so a test can tell it from the one in the
    // server's own configuration.
    config.streamURL = url("/live?source=bundle");
    config.logoURL = url("/radio/logo.png");
    config.accentColor = "#a7e2e5";
    config.menuItems = {{"Home", std::nullopt, std::nullopt, std::nullopt}};
    return config;
}

void StationEnvironment::writeBundleConfig(const app::RadioConfiguration& config) {
    writeFile(bundle_ / "config.json", config.toValue().toJSON());
}

void StationEnvironment::writeBundleFile(const std::string& name, const std::string& contents) {
    writeFile(bundle_ / name, contents);
}

// Removing a file that is not there is no error.
void StationEnvironment::removeBundleFile(const std::string& name) { fs::remove(bundle_ / name); }

bool pumpUntil(const std::function<bool()>& condition, double seconds) {
    return platform::RunLoop::main().runUntil(condition, seconds);
}

// Blocks run in the order they were queued, so once this one has run the earlier ones have too.
// Blocks that those queue in turn may still be waiting.
void drainMainQueue() {
    bool reached = false;
    platform::DispatchQueue::main()->async([&reached] { reached = true; });
    pumpUntil([&] { return reached; }, 10);
}

}  // namespace apptest
