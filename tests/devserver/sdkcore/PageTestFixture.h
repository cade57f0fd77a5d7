#pragma once
// One devserver for the program and a fresh page per test, with the page's and the ad server's
// controls reset.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "HTTP.h"
#include "ProcessServer.h"
#include "SdkCorePage.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Bundle.h"

namespace sdkcoretest {

inline constexpr const char* kPagePath = "/mads/static/sdk/native/sdk-core-v40.html?sdk=vira-sdk-i-v12.1.0&stfv=prod";

inline std::string serverURL(const std::string& path) { return devservertest::processServer().baseURL() + path; }

// Asks the devserver again and again (pumping the main loop between) until `condition` holds.
inline bool pollServer(const std::function<bool()>& condition) {
    for (int i = 0; i < 300; ++i) {
        if (condition()) return true;
        platform::RunLoop::main().runFor(0.05);
    }
    return false;
}

inline void resetControls() {
    postControl(serverURL("/sdkcore/control/reset"), platform::Value(platform::Value::Dictionary{}));
    postControl(serverURL("/adserver/control/reset"), platform::Value(platform::Value::Dictionary{}));
}

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
        resetControls();
        page = std::make_unique<SdkCorePage>(serverURL(kPagePath));
    }
    void TearDown() override { page.reset(); }

    static void setBehaviour(const std::string& function, const std::string& mode, int times = -1) {
        postControl(serverURL("/sdkcore/control/behaviour"),
                    platform::Value::dictionary(
                        {{"function", platform::Value(function)}, {"mode", platform::Value(mode)}, {"times", platform::Value(times)}}));
    }

    std::unique_ptr<SdkCorePage> page;
};

}  // namespace sdkcoretest
