/*
 * Sends an encrypted blob to the devserver and blocks the calling test until the answer's status
 * and parsed JSON body are in. A test encrypts a text, hands the blob to openOnServer and reads
 * single answer entries through field. blobBytes gives the decoded bytes to tests that compare or
 * alter a blob.
 */
#pragma once
// The devserver's blob check as the tests call it: POST /blob/open with the blob text.

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "net/NetTestSupport.h"
#include "platform/net/URLSession.h"
#include "platform/util/Base64.h"

namespace clienttest {

using platform::Value;

struct CheckAnswer {
    int status = 0;
    Value body;
};

inline CheckAnswer openOnServer(const std::string& blob) {
    adstest::allowNetworking();
    platform::URLRequest request(adstest::serverURL("/blob/open"));
    request.setHTTPMethod("POST");
    request.setHTTPBody(std::vector<uint8_t>(blob.begin(), blob.end()));
    std::atomic<bool> done = false;
    CheckAnswer answer;
    auto task = platform::URLSession::shared()->dataTask(request, [&](auto data, auto response, auto) {
        // Without a response status stays 0, and a body that isn't JSON leaves the default Value.
        if (response) answer.status = static_cast<int>(response->statusCode());
        if (data) {
            auto parsed = Value::fromJSON(std::string(data->begin(), data->end()));
            if (parsed) answer.body = *parsed;
        }
        // Set last, so a waiter that sees true also sees the finished answer.
        done = true;
    });
    task->resume();
    EXPECT_TRUE(adstest::waitUntil([&] { return done.load(); }));
    return answer;
}

inline std::optional<std::vector<uint8_t>> blobBytes(const std::string& text) {
    return platform::base64Decode(text, {.alphabet = platform::Base64Alphabet::WebSafe});
}

inline std::string field(const Value& body, const char* key) {
    const Value* value = body.find(key);
    return value && value->isString() ? value->stringValue() : std::string();
}

}  // namespace clienttest
