// Hosts come from Info.plist and only well-formed host[:port] values become URLs.
#include <gtest/gtest.h>

#include "StationEnvironment.h"
#include "app/config/StationHosts.h"
#include "platform/foundation/Bundle.h"

namespace {

// The values are raw JSON, so that a number can stand where text is expected.
TEST(StationHosts, OnlyWellFormedHostsMakeURLs) {
    apptest::StationEnvironment env;
    struct Case {
        const char* plistValue;  // JSON
        std::optional<std::string> url;
    };
    // The refused values carry a path, a user name, a port above 65535, a colon without a port, no
    // text at all, or a number.
    const Case cases[] = {
        {R"("config.sonvale.example")", "https://config.sonvale.example/lumo-app-ios/config.json"},
        {R"("127.0.0.1:8443")", "https://127.0.0.1:8443/lumo-app-ios/config.json"},
        {R"("evil.example/path")", std::nullopt},
        {R"("user@evil.example")", std::nullopt},
        {R"("host.example:99999")", std::nullopt},
        {R"("host.example:")", std::nullopt},
        {R"("")", std::nullopt},
        {R"(42)", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plistValue);
        // This replaces the whole Info.plist with a single key. The check after the loop relies on
        // it: StreamingHost is gone by then, and a missing key gives nullopt.
        env.writeBundleFile("Info.plist", std::string(R"({"StationConfigurationHost": )") + c.plistValue + "}");
        platform::Bundle::setMainBundlePath(env.bundlePath().string());
        EXPECT_EQ(app::stationHTTPSURL(app::kStationConfigurationHostKey, "/lumo-app-ios/config.json"), c.url);
    }
    EXPECT_EQ(app::stationHost(app::kStreamingHostKey), std::nullopt);  // key missing
}

}  // namespace
