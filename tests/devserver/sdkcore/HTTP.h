#pragma once
// Plain HTTP exchanges with the devserver for the tests, waited for on the main run loop.

#include <string>
#include <utility>
#include <vector>

#include "platform/foundation/Value.h"
#include "platform/net/HTTPHeaderFields.h"

namespace sdkcoretest {

struct HTTPAnswer {
    int status = 0;
    std::string body;
    platform::HTTPHeaderFields headers;
};

HTTPAnswer send(const std::string& url, const std::string& method = "GET", const std::string& body = "",
                const std::vector<std::pair<std::string, std::string>>& headers = {});
// POSTs `value` as JSON and expects a 200.
void postControl(const std::string& url, const platform::Value& value);
platform::Value getJSON(const std::string& url);
// A JSON literal of a test, which must parse.
platform::Value parse(const std::string& json);

}  // namespace sdkcoretest
