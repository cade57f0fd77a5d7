#pragma once
// The devserver's ping sink as the render tests read it: cleared before a test, and settled
// by a marker ping queued on the main queue behind every ping sent so far, so that a test can
// also check that a ping was not sent without waiting on time.

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/net/GADPinger.h"
#include "net/NetTestSupport.h"
#include "platform/net/URLSession.h"
#include "platform/ui/kit/UIApplication.h"

namespace rendertest {

inline std::string sinkURL(const std::string& pathAndQuery) { return adstest::server().baseURL() + pathAndQuery; }

class PingSink {
public:
    PingSink() {
        adstest::allowNetworking();
        post("/sink/pings/clear");
    }

    // "path?query" of every ping the sink recorded, sorted (pings sent together may arrive in
    // any order), once every ping sent before this call has been answered. Markers are left out.
    std::vector<std::string> settledPings() {
        const std::string marker = "/sink/ping/marker-" + std::to_string(++markers_);
        auto markerDone = std::make_shared<std::atomic<bool>>(false);
        platform::DispatchQueue::main()->async([url = adstest::serverURL(marker), markerDone] {
            GADBackgroundTaskPinger::make(url, GADEventContext::rootContext())
                ->pingWithCompletionHandler([markerDone](auto, auto) { *markerDone = true; });
        });
        EXPECT_TRUE(adstest::waitUntil([&] {
            return markerDone->load() && platform::UIApplication::sharedApplication()->runningBackgroundTaskCount() == 0;
        }));
        std::vector<std::string> pings;
        for (const platform::Value& record : records()) {
            std::string ping = record.find("path")->stringValue();
            const std::string query = record.find("query")->stringValue();
            if (!query.empty()) ping += "?" + query;
            if (ping.rfind("/sink/ping/marker-", 0) != 0) pings.push_back(ping);
        }
        std::sort(pings.begin(), pings.end());
        return pings;
    }

private:
    static void post(const std::string& path) {
        std::atomic<bool> done = false;
        platform::URLRequest request(adstest::serverURL(path));
        request.setHTTPMethod("POST");
        auto task = platform::URLSession::shared()->dataTask(request, [&](auto, auto, auto) { done = true; });
        task->resume();
        EXPECT_TRUE(adstest::waitUntil([&] { return done.load(); }));
    }

    static platform::Value::Array records() {
        std::atomic<bool> done = false;
        platform::Value::Array list;
        auto task = platform::URLSession::shared()->dataTask(adstest::serverURL("/sink/pings"), [&](auto data, auto, auto) {
            if (data) {
                platform::Result<platform::Value> parsed = platform::Value::fromJSON(std::string(data->begin(), data->end()));
                if (parsed && parsed.value().isArray()) list = *parsed.value().asArray();
            }
            done = true;
        });
        task->resume();
        EXPECT_TRUE(adstest::waitUntil([&] { return done.load(); }));
        return list;
    }

    int markers_ = 0;
};

}  // namespace rendertest
