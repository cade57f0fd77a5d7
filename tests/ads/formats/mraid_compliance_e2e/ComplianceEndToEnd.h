#pragma once
// The devserver's standard MRAID 3.0 test creative in the SDK's real banner and interstitial:
// loaded from the ad server, rendered by the first-party renderers, in a window. Every check it
// records (window.mraidCompliance, also posted to the sink) must pass in both placements, and
// each rests on something only the SDK tells the creative.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "MRAIDWindowTest.h"

namespace compliance {

using platform::Value;
using namespace pageroad;

// Every check the creative makes, in its order.
inline const Value::Array kCheckNames = {
    Value("the mraid object exists"),
    Value("getVersion is 3.0"),
    Value("getState is loading until the host is ready"),
    Value("ready fires once, after the state has left loading"),
    Value("nothing but stateChange comes before ready"),
    Value("getState is default or expanded at ready"),
    Value("getPlacementType is inline or interstitial"),
    Value("isViewable is true on screen"),
    Value("getMaxSize is a size"),
    Value("getScreenSize is a size"),
    Value("getMaxSize fits in getScreenSize"),
    Value("getCurrentPosition is a rectangle"),
    Value("getDefaultPosition is a rectangle"),
    Value("the current size is the default size at ready"),
    Value("getCurrentAppOrientation is the screen's, with a lock"),
    Value("getLocation is -1, as the host offers no location"),
    Value("supports answers the host's features, a boolean for each"),
    Value("getExpandProperties is the screen size, without custom close, modal"),
    Value("a resize as large as getMaxSize is refused and getResizeProperties keeps its own"),
    Value("getOrientationProperties is unchanged by a refused change"),
    Value("an unknown event gives an error for addEventListener"),
    Value("a resize smaller than 50 x 50 gives an error for setResizeProperties"),
    Value("an unknown forceOrientation gives an error for setOrientationProperties"),
    Value("a removed listener hears nothing more"),
    Value("exposureChange tells what the host measured"),
};

class MRAIDComplianceEndToEnd : public mraide2e::MRAIDWindowTest {
protected:
    // The creative's results once it has run every check; time moves on meanwhile, as the
    // position poll that tells the creative its place runs on the clock.
    Value resultsOf(const std::shared_ptr<GADWebAdView>& creative) {
        EXPECT_TRUE(waitFor(
            [&] {
                clock_->advance(0.05);
                return inCreative(creative, "!!(window.mraidCompliance && window.mraidCompliance.done)") == Value(true);
            },
            30));
        auto parsed = Value::fromJSON(inCreative(creative, "JSON.stringify(window.mraidCompliance)").stringValue());
        return parsed ? parsed.value() : Value();
    }
    static void expectEveryCheckPassed(const Value& results) {
        ASSERT_TRUE(results.isDictionary());
        const Value* checks = results.find("checks");
        ASSERT_TRUE(checks && checks->isArray());
        Value::Array names;
        for (const Value& check : *checks->asArray()) {
            names.push_back(*check.find("name"));
            EXPECT_EQ(*check.find("passed"), Value(true))
                << check.find("name")->stringValue() << ": " << check.find("detail")->stringValue();
        }
        EXPECT_EQ(Value(names), Value(kCheckNames));
    }
    static std::string detailOf(const Value& results, const std::string& name) {
        for (const Value& check : *results.find("checks")->asArray()) {
            if (*check.find("name") == Value(name)) return check.find("detail")->stringValue();
        }
        return "(no such check)";
    }
    // Whether the creative posted these results to the sink (its post may come after the page
    // has them; posts of earlier pages stay there).
    static bool posted(const Value& results) {
        return waitFor([&] {
            const Value pings = control("GET", "/sink/pings");
            for (const Value& ping : pings.isArray() ? *pings.asArray() : Value::Array{}) {
                if (ping.find("path")->stringValue() != "/sink/ping/mraid-compliance") continue;
                auto body = Value::fromJSON(ping.find("body")->stringValue());
                if (body && body.value() == results) return true;
            }
            return false;
        });
    }
};

}  // namespace compliance
