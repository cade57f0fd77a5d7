// Start-up installs the web engine's default cookie store for cookie deletion: once the launch has
// run the main-thread stage, deleting a URL's cookies clears them from the store the SDK's web
// views use. A fresh process, since the stages run once per process.

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/net/GADCookies.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/web/WKWebsiteDataStore.h"

namespace {

constexpr const char* kCaseVariable = "ADS_WEB_TESTS_START_UP_CASE";

// Reads the store's cookie domains until they are `expected` (bounded).
bool waitForDomains(platform::WKHTTPCookieStore& store, const std::vector<std::string>& expected) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        // Shared, so that an answer arriving after a timed-out wait has somewhere to go.
        auto found = std::make_shared<std::optional<std::vector<std::string>>>();
        store.getAllCookies([found](std::vector<platform::HTTPCookie> cookies) {
            std::vector<std::string> domains;
            for (const auto& cookie : cookies) domains.push_back(cookie.domain);
            *found = domains;
        });
        if (!adstest::waitUntil([&] { return found->has_value(); })) return false;
        if (**found == expected) return true;
    }
    return false;
}

// Runs only as the process that StartUpCookieStore.DeletionReachesTheDefaultStore starts.
TEST(StartUpCookieStoreChild, LaunchThenDelete) {
    if (!std::getenv(kCaseVariable)) GTEST_SKIP() << "runs only as a fresh process";
    platform::WKHTTPCookieStore& cookies = platform::WKWebsiteDataStore::defaultDataStore()->httpCookieStore();
    bool set = false;
    platform::HTTPCookie cookie;
    cookie.name = "launch";
    cookie.value = "1";
    cookie.domain = "launch.example";
    cookie.path = "/";
    cookies.setCookie(cookie, [&] { set = true; });
    ASSERT_TRUE(adstest::waitUntil([&] { return set; }));
    ASSERT_TRUE(waitForDomains(cookies, {"launch.example"}));

    GADApplication::load();
    platform::UIApplication::sharedApplication()->didFinishLaunching();
    auto application = GADApplication::sharedInstance();
    ASSERT_TRUE(adstest::waitUntil([&] { return application->mainThreadEarlyActivitiesCalled(); }));
    GADDeleteCookiesForURL(platform::URL::fromString("https://launch.example/"));
    EXPECT_TRUE(waitForDomains(cookies, {}));
}

TEST(StartUpCookieStore, DeletionReachesTheDefaultStore) {
    std::string output;
    EXPECT_TRUE(adstest::runTestInFreshProcess("StartUpCookieStoreChild.LaunchThenDelete", kCaseVariable, "1", output))
        << output;
}

}  // namespace
