/*
 * Helpers through which a test drives the service script and reads back what it did. A test
 * empties the ping sink, evaluates the statements built here in its script context, then polls the
 * sink until enough events have arrived. Statements do nothing where no bridge is defined. The
 * sink belongs to the devserver process, so it has to be cleared before the pings that are to be
 * counted.
 */
#include "OmidTestSupport.h"

#include <gtest/gtest.h>

#include <map>

#include "HTTP.h"
#include "ProcessServer.h"
#include "WebTestSupport.h"
#include "platform/net/PercentEncoding.h"

namespace omidtest {

using platform::Value;

std::string serverURL(const std::string& path) { return devservertest::processServer().baseURL() + path; }

std::string command(const std::string& name, const std::string& arguments) {
    return "(function(){if(this.omidBridge!==undefined){this.omidBridge." + name + "(" + arguments + ")}})()";
}

void clearSink() { sdkcoretest::send(serverURL("/sink/pings/clear"), "POST"); }

namespace {

std::map<std::string, std::string> queryItems(const std::string& query) {
    std::map<std::string, std::string> items;
    size_t start = 0;
    // With "a=1&b" the passes start at 0 and 4, then 6 ends the loop; "b" has no "=" and is left
    // out.
    while (start <= query.size()) {
        size_t end = query.find('&', start);
        if (end == std::string::npos) end = query.size();
        const std::string item = query.substr(start, end - start);
        const size_t equals = item.find('=');
        if (equals != std::string::npos) {
            items[item.substr(0, equals)] = platform::removingPercentEncoding(item.substr(equals + 1)).value_or("");
        }
        start = end + 1;
    }
    return items;
}

}  // namespace

std::vector<Value> recordedEvents(size_t count, const std::string& face) {
    // Keyed by the script's own number, so events come out in sending order even when pings arrive
    // in another.
    std::map<long, Value> byNumber;
    webtest::waitFor([&] {
        // Every poll reads the whole sink again, so the last poll's events are dropped first.
        byNumber.clear();
        const Value records = sdkcoretest::getJSON(serverURL("/sink/pings"));
        for (const Value& record : *records.asArray()) {
            if (*record.find("path")->asString() != "/sink/ping/omid-verification") continue;
            auto items = queryItems(*record.find("query")->asString());
            if (items["face"] != face) continue;
            byNumber[std::stol(items["n"])] = sdkcoretest::parse(items["event"]);
        }
        return byNumber.size() >= count;
    });
    std::vector<Value> events;
    for (auto& [number, event] : byNumber) events.push_back(event);
    return events;
}

Value withoutTimestamp(Value event) {
    const Value* timestamp = event.find("timestamp");
    EXPECT_TRUE(timestamp && timestamp->isNumber()) << event.toJSON();
    event.asDictionary()->erase("timestamp");
    return event;
}

std::vector<std::string> typesOf(const std::vector<Value>& events) {
    std::vector<std::string> types;
    for (const Value& event : events) {
        const Value* type = event.find("type");
        types.push_back(type && type->isString() ? *type->asString() : "?");
    }
    return types;
}

}  // namespace omidtest
