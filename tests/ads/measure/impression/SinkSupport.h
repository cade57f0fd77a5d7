#pragma once
// The devserver's records of what the SDK sent, read over HTTP, and a wait for every ping under
// way to have been answered (each runs inside a background task until its completion has run).

#include <atomic>
#include <string>
#include <vector>

#include "NetTestSupport.h"
#include "platform/net/URLSession.h"
#include "platform/ui/kit/UIApplication.h"

namespace sinktest {

using platform::Value;

inline Value fetchJSON(const std::string& path, const std::string& method = "GET") {
    std::atomic<bool> done = false;
    Value answer;
    platform::URLRequest request(adstest::serverURL(path));
    request.setHTTPMethod(method);
    auto task = platform::URLSession::shared()->dataTask(request, [&](auto data, auto, auto) {
        if (data) {
            platform::Result<Value> parsed = Value::fromJSON(std::string(data->begin(), data->end()));
            if (parsed) answer = parsed.value();
        }
        done = true;
    });
    task->resume();
    EXPECT_TRUE(adstest::waitUntil([&] { return done.load(); }));
    return answer;
}

inline void clearPings() { fetchJSON("/sink/pings/clear", "POST"); }

// "path?query" of every ping the sink recorded, in arrival order.
inline std::vector<std::string> pings() {
    std::vector<std::string> lines;
    Value records = fetchJSON("/sink/pings");
    for (const Value& record : records.isArray() ? *records.asArray() : Value::Array{}) {
        const std::string query = record.find("query")->stringValue();
        lines.push_back(record.find("path")->stringValue() + (query.empty() ? "" : "?" + query));
    }
    return lines;
}

inline size_t runningPings() { return platform::UIApplication::sharedApplication()->runningBackgroundTaskCount(); }

}  // namespace sinktest
