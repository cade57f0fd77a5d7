// The debug-signal ping each rendered ad sends while troubleshooting is on.
#include "DebugMenuTest.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/devtools/debug/GADDebugSignals.h"

namespace debugmenutest {
namespace {

using platform::Value;

// Runs a table of configurations through GADSendDebugSignals with the application's
// troubleshooting switch on or off, and reads the result from the devserver's request log. The log
// is emptied before each case, so a count belongs to that case alone. A ping is expected only when
// the switch is on and debug_signals holds a dictionary.
TEST_F(DebugMenuTest, DebugSignalsArePingedOnlyWhileTroubleshooting) {
    const Value::Dictionary configuration{{"initial_ad_unit_id", Value(kAdUnit)},
                                          {"debug_signals", Value(Value::Dictionary{{"creative", Value("42")}})}};
    struct Case {
        const char* name;
        bool troubleshooting;
        Value::Dictionary configuration;
        bool pinged;
    };
    const Case cases[] = {
        {"troubleshooting off", false, configuration, false},
        {"no signals", true, {{"initial_ad_unit_id", Value(kAdUnit)}}, false},
        {"signals of another type", true, {{"debug_signals", Value("creative=42")}}, false},
        {"troubleshooting on", true, configuration, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        pageroad::server().clearLog();
        GADApplication::sharedInstance()->setTroubleShootingEnabled(c.troubleshooting);
        GADSendDebugSignals(c.configuration, nullptr);
        if (c.pinged) {
            ASSERT_TRUE(waitFor([] { return pageroad::server().requestCount("/daz/sendDebugData") == 1; }));
            // The log gives the query without a host, so a placeholder address goes in front to
            // make a URL the query helper can read.
            const auto url = platform::URL::fromString("http://127.0.0.1/?" + pageroad::server().requests("/daz/sendDebugData").front().query);
            EXPECT_EQ(GADFirstQueryValueForKey(url, "adSlotPath"), kAdUnit);
            EXPECT_EQ(GADFirstQueryValueForKey(url, "linkedDeviceId"), kDevice);
            EXPECT_EQ(GADFirstQueryValueForKey(url, "debugData"), R"({"creative":"42"})");
        } else {
            // The condition never holds, so the wait runs to its limit and gives a late ping time
            // to reach the log before the count is read as zero.
            waitFor([] { return false; }, 0.3);
            EXPECT_EQ(pageroad::server().requestCount("/daz/sendDebugData"), 0u);
        }
    }
}

}  // namespace
}  // namespace debugmenutest
