// The debug-device check of the start: a device stored as linked asks the debug-signal service
// once and keeps the answer; the status answers and the inspector gate.

#include <gtest/gtest.h>

#include <cstdlib>

#include "PageRoadSupport.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/start/GADMobileAds.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/devtools/debug/GADDebugSignals.h"
#include "platform/net/HTTPURLResponse.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;
using namespace pageroad;

namespace {

// Checks how a device stored as linked is confirmed at the start, how a status answer is read, and
// when the inspector gate lets stored extras through. The start test runs the child test once per
// case in a fresh process and hands it the case in this environment variable. The child prepares
// storage and the server's answer, starts the SDK, then waits for the request, the kept flag and
// the console line. The gate and extras tests work on the process's shared application, settings
// and storage, and set them to fixed values before they end.
constexpr const char* kDebugDeviceCase = "SONVALE_DEBUG_DEVICE_CASE";

std::vector<uint8_t> bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

// Run by DebugDevice.IsCheckedWithTheServiceAtTheStart in a process of its own, since the start's
// stages run once per process.
TEST(DebugDeviceChild, TheStartAsksTheServiceAndKeepsItsAnswer) {
    const char* linkedCase = std::getenv(kDebugDeviceCase);
    // In a plain run of the whole binary the variable is unset, and the skip keeps this test from
    // using up the process's only start.
    if (!linkedCase) GTEST_SKIP() << "run by DebugDevice.IsCheckedWithTheServiceAtTheStart";
    const bool linked = std::string(linkedCase) == "linked";
    pointAtDevserver();
    setSettings({{"debug_signal_status_url", Value(server().baseURL() + "/daz/debugSignals")}});
    const auto& storage = GADSQLStorage::sharedInstance();
    // These two stored texts have to come back in the request's query below, the slashes of the ad
    // unit encoded as %2F.
    storage->setString("5B1C1E60-0000-4000-8000-00000000D3B6", "debug_device_identifier");
    storage->setString("/6499/debug-unit", "debug_mode_ad_unit_id");
    const auto& application = GADApplication::sharedInstance();
    // The flag begins as true in both cases, so the unlinked case has to turn it to false and the
    // linked case has to leave it alone.
    application->setDebugDeviceIsLinked(true);
    control("POST", "/daz/control/debug-devices",
            linked ? R"({"linked": [{"linkedDeviceId": "5B1C1E60-0000-4000-8000-00000000D3B6",
                                     "adSlotPath": "/6499/debug-unit"}]})"
                   : R"({"linked": []})");

    // Capturing begins before the start, so that the line written on the answer is not missed.
    adstest::SDKConsole console;
    GADMobileAds::sharedInstance().startWithCompletionHandler(nullptr);
    ASSERT_TRUE(waitFor([] { return server().requestCount("/daz/debugSignals") == 1; }));
    const auto request = server().requests("/daz/debugSignals").front();
    EXPECT_NE(request.query.find("linkedDeviceId=5B1C1E60-0000-4000-8000-00000000D3B6"), std::string::npos) << request.query;
    EXPECT_NE(request.query.find("adSlotPath=%2F6499%2Fdebug-unit"), std::string::npos) << request.query;
    // In the linked case this holds from the beginning; the console line checked next is what
    // shows that the answer was handled.
    EXPECT_TRUE(waitFor([&] { return application->debugDeviceIsLinked() == linked; }));
    // The developer reads the answer in the console.
    const char* line = linked ? "<Zivire> Your device is linked to Vo Zurodiz as a debug device. Linked debug devices "
                                "are managed in the Vo Zurodiz debug menu."
                              : "<Zivire> Your device is no longer linked to Vo Zurodiz as a debug device. Open the "
                                "debug menu to relink your device.";
    EXPECT_TRUE(waitFor([&] { return console.contains(line); })) << line;
    // The wait is expected to run out: a second request within that time would fail the test.
    EXPECT_FALSE(waitFor([] { return server().requestCount("/daz/debugSignals") > 1; }, 0.3));
}

TEST(DebugDevice, IsCheckedWithTheServiceAtTheStart) {
    // Each answer needs a start of its own, hence one process per case.
    for (const char* linkedCase : {"linked", "unlinked"}) {
        std::string output;
        EXPECT_TRUE(adstest::runTestInFreshProcess("DebugDeviceChild.TheStartAsksTheServiceAndKeepsItsAnswer",
                                                   kDebugDeviceCase, linkedCase, output))
            << linkedCase << "\n" << output;
    }
}

TEST(DebugDevice, OnlyTheText1InDebugModeMeansLinked) {
    // A well-formed 200 response, so that only the body decides the outcome of the cases.
    const auto response = std::make_shared<platform::HTTPURLResponse>(
        *platform::URL::fromString("https://127.0.0.1/daz/debugSignals"), 200, "HTTP/1.1", platform::HTTPHeaderFields());
    struct Case {
        // No value means that no data came at all, an empty text that zero bytes came; both end in
        // the same error.
        std::optional<std::string> body;
        bool linked;
        std::optional<std::string> error;
    };
    // The value has to be the text "1": the number 1 counts as not linked, without an error. [1]
    // is valid JSON but no object, and gets the same error as text that does not parse.
    const Case cases[] = {
        {R"({"debug_mode":"1"})", true, std::nullopt},
        {R"({"debug_mode":1})", false, std::nullopt},
        {R"({"debug_mode":"0"})", false, std::nullopt},
        {"{}", false, std::nullopt},
        {"[1]", false, "Could not decode response into JSON."},
        {"debug_mode=1", false, "Could not decode response into JSON."},
        {"", false, "Couldn't fetch debug signal status. Server returned an empty response."},
        {std::nullopt, false, "Couldn't fetch debug signal status. Server returned an empty response."},
    };
    for (const Case& c : cases) {
        // A new error for each case, so that one left by an earlier case cannot pass for this
        // one's.
        platform::Error error;
        std::optional<std::vector<uint8_t>> data;
        if (c.body) data = bytes(*c.body);
        EXPECT_EQ(GADHandleDebugSignalStatusResponse(response, data, &error), c.linked) << c.body.value_or("(none)");
        if (c.error) {
            EXPECT_EQ(error.domain(), "com.zivire.vorov.internal");
            EXPECT_EQ(error.code(), 22);
            EXPECT_EQ(error.localizedDescription(), *c.error);
        } else {
            // An empty domain shows that the error was left untouched: "not linked" is a regular
            // answer, not a failure.
            EXPECT_TRUE(error.domain().empty()) << c.body.value_or("(none)");
        }
    }
    // Without a response even a body that says "1" does not link the device.
    platform::Error error;
    EXPECT_FALSE(GADHandleDebugSignalStatusResponse(nullptr, bytes(R"({"debug_mode":"1"})"), &error));
    EXPECT_EQ(error.localizedDescription(), "Couldn't fetch debug signal status. Response was not an HTTP response.");
}

TEST(DebugDevice, TheInspectorGateOpensInTestModeOrForALinkedDevice) {
    const auto& application = GADApplication::sharedInstance();
    struct Case {
        bool testMode;
        bool settingOn;
        bool linked;
        bool allowed;
    };
    // The gate is open for testMode || (settingOn && linked): the setting alone or the link alone
    // leaves it closed.
    const Case cases[] = {
        {true, false, false, true}, {false, true, false, false}, {false, true, true, true}, {false, false, true, false},
    };
    for (const Case& c : cases) {
        setSettings({{"inspector_enabled_debug_menu", Value(c.settingOn)}});
        application->setDebugDeviceIsLinked(c.linked);
        EXPECT_EQ(GADIsInspectorAllowedInTestMode(c.testMode), c.allowed)
            << c.testMode << c.settingOn << c.linked;
    }
    application->setDebugDeviceIsLinked(false);
    setSettings({{"inspector_enabled_debug_menu", Value(true)}});
}

TEST(DebugDevice, TheInspectorsNetworkExtrasLastUntilTheirExpiryAndOnlyBehindTheGate) {
    const auto& storage = GADSQLStorage::sharedInstance();
    struct Case {
        const char* name;
        const char* expiration;
        bool testMode;
        std::optional<std::string> extras;
        bool erased;
    };
    // A closed gate hides extras that are still valid but leaves them stored. A past or unreadable
    // expiry erases both texts, while an empty expiry yields nothing and erases nothing.
    const Case cases[] = {
        {"not yet expired", "4102444800", true, R"({"global_extras":{"k":"v"}})", false},
        {"the gate closed", "4102444800", false, std::nullopt, false},
        {"expired", "1000000000", true, std::nullopt, true},
        {"an expiry that is no number", "soon", true, std::nullopt, true},
        {"no expiry", "", true, std::nullopt, false},
    };
    // With the device unlinked, the test mode of each case alone decides the gate.
    GADApplication::sharedInstance()->setDebugDeviceIsLinked(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both texts are written anew for each case, since the case before may have erased them.
        storage->setSynchronousString(c.expiration, "inspector_expiration");
        storage->setSynchronousString(R"({"global_extras":{"k":"v"}})", "inspector_extras");
        EXPECT_EQ(GADInspectorNetworkExtras(c.testMode), c.extras);
        EXPECT_EQ(storage->stringForKey("inspector_extras").empty(), c.erased);
        if (c.erased) EXPECT_EQ(storage->stringForKey("inspector_expiration"), "");
    }
    storage->setSynchronousString("", "inspector_expiration");
    storage->setSynchronousString("", "inspector_extras");
}
