// A native measurement session in the light script context, end to end against the in-process
// devserver: the service script runs, the devserver's verification script is downloaded and run
// under its injection identifier, and what it records travels through omidNative.setTimeout and
// omidNative.sendUrl to the ping sink.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "OMIDTestSupport.h"
#include "SinkSupport.h"
#include "ads/measure/omid/GADOMIDAdEvents.h"
#include "ads/measure/omid/GADOMIDAdSession.h"
#include "ads/measure/omid/GADOMIDAdSessionConfiguration.h"
#include "ads/measure/omid/GADOMIDAdSessionContext.h"
#include "platform/net/PercentEncoding.h"
#include "platform/ui/kit/UIView.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"

namespace {

using platform::Value;

// A fixture that cannot be opened gives an empty string here, not an error, so the failure would
// only show later in the test.
std::string serviceScript() {
    std::ifstream file(std::string(SONVALE_OMID_FIXTURES_DIR) + "/omid-service.js");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The verification script's events at the sink, by their number.
std::vector<Value> recordedEvents() {
    // The map sorts by the script's own number, so the result follows the order of recording even
    // when pings arrive out of order. Two pings with the same number leave one event, the one
    // later in the sink's list.
    std::map<long, Value> byNumber;
    const std::string prefix = "/sink/ping/omid-verification?";
    for (const std::string& ping : sinktest::pings()) {
        if (ping.rfind(prefix, 0) != 0) continue;
        long number = -1;
        std::string event;
        // Splitting comes before decoding, so an encoded ampersand inside the event's JSON does
        // not cut it. For example, n=2&event=%7B%22type%22%3A%22impression%22%7D is filed under 2
        // as {"type":"impression"}.
        std::stringstream items(ping.substr(prefix.size()));
        for (std::string item; std::getline(items, item, '&');) {
            const size_t equals = item.find('=');
            // An item without an equals sign is taken whole, since npos + 1 wraps to 0. It then
            // matches neither prefix below.
            const std::string value = platform::removingPercentEncoding(item.substr(equals + 1)).value_or("");
            if (item.rfind("n=", 0) == 0) number = std::stol(value);
            if (item.rfind("event=", 0) == 0) event = value;
        }
        // A ping whose event does not parse is dropped. One without a number is filed under -1,
        // ahead of those numbered from 0.
        if (auto parsed = Value::fromJSON(event)) byNumber[number] = *parsed;
    }
    std::vector<Value> events;
    for (auto& [number, event] : byNumber) events.push_back(event);
    return events;
}

// An event without a type still yields an entry, "?", so positions here match positions in the
// events.
std::vector<std::string> typesOf(const std::vector<Value>& events) {
    std::vector<std::string> types;
    for (const Value& event : events) types.push_back(event.find("type") ? event.find("type")->stringValue() : "?");
    return types;
}

class NativeVerification : public omidtest::ForegroundApplication {};

TEST_F(NativeVerification, TheDownloadedScriptsEventsReachTheSinkThroughTheHostFunctions) {
    // Pings left from an earlier session would otherwise mix with this one's under the same
    // numbers.
    sinktest::clearPings();
    auto window = platform::UIWindow::makeWithWindowScene(scene_);
    window->setRootViewController(platform::UIViewController::make());
    window->makeKeyAndVisible();
    // The geometry check below expects this frame back: x 20, y 300, width 300, height 250.
    auto adView = platform::UIView::make(platform::CGRect{{20, 300}, {300, 250}});
    window->addSubview(adView);

    auto resource = GADOMIDVerificationScriptResource::make(adstest::serverURL("/fixtures/omid/verification.js"),
                                                            "sonvale-verification", "{\"tag\":\"native\"}");
    auto context = GADOMIDAdSessionContext::makeNative(GADOMIDPartner::make("Sonvale Native", "vira-sdk-i-v12.1.0"),
                                                       serviceScript(), {resource}, std::nullopt, std::nullopt);
    ASSERT_TRUE(context.ok());
    auto configuration = GADOMIDAdSessionConfiguration::make(GADOMIDCreativeType::NativeDisplay,
                                                             GADOMIDImpressionType::BeginToRender, GADOMIDOwner::Native,
                                                             GADOMIDOwner::None, true);
    auto session = GADOMIDAdSession::make(configuration.value(), context.value()).value();
    session->setMainAdView(adView);
    clock_->advance(0.01);
    session->start();
    auto events = GADOMIDAdEvents::make(session).value();
    ASSERT_TRUE(events->impressionOccurred(nullptr));

    // The script arrives over the network; the service hands it the past on its next timer turn.
    std::vector<Value> recorded;
    // Each try moves the virtual clock by 0.05, because timers on it cannot come due otherwise,
    // and rereads the whole sink. The three types may arrive in any order; the order is checked
    // afterwards.
    ASSERT_TRUE(adstest::waitUntil([&] {
        clock_->advance(0.05);
        recorded = recordedEvents();
        const auto types = typesOf(recorded);
        return std::count(types.begin(), types.end(), "sessionStart") > 0 &&
               std::count(types.begin(), types.end(), "geometryChange") > 0 &&
               std::count(types.begin(), types.end(), "impression") > 0;
    }));
    EXPECT_EQ(typesOf(recorded).front(), "sessionStart");
    // This pointer looks into recorded, so it must not be used after the second wait reassigns
    // that vector.
    const Value* data = recorded.front().find("data");
    ASSERT_TRUE(data);
    EXPECT_EQ(data->find("context")->find("adSessionType")->stringValue(), "native");
    EXPECT_EQ(data->find("context")->find("omidNativeInfo")->toJSON(),
              R"({"partnerName":"Sonvale Native","partnerVersion":"vira-sdk-i-v12.1.0"})");
    EXPECT_EQ(data->find("verificationParameters")->stringValue(), "{\"tag\":\"native\"}");
    // The wait above guarantees at least one geometryChange, so this loop cannot pass without
    // checking anything.
    for (const Value& event : recorded) {
        if (event.find("type")->stringValue() != "geometryChange") continue;
        EXPECT_EQ(event.find("data")->find("adView")->find("geometry")->toJSON(),
                  R"({"height":250,"width":300,"x":20,"y":300})");
    }

    session->finish();
    // The last entry has the highest number, so sessionFinish must be the latest event recorded.
    // The emptiness test comes first because back() needs an element.
    ASSERT_TRUE(adstest::waitUntil([&] {
        clock_->advance(0.05);
        recorded = recordedEvents();
        return !recorded.empty() && typesOf(recorded).back() == "sessionFinish";
    }));
    window->setHidden(true);
}

}  // namespace
