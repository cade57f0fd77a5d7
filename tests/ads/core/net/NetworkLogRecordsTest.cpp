/*
 * Checks the dictionaries built for the network log from a request, a response and a body summary.
 * Each is compared whole with parsed JSON, so an extra key fails a test as surely as an absent
 * one; text is expected in encoded form, while the status code and the lengths stay plain numbers.
 */
#include <gtest/gtest.h>

#include "ads/core/net/GADNetworkLogRecords.h"
#include "platform/foundation/Error.h"

namespace {

using platform::Value;

TEST(NetworkLogRecords, RequestWithBodyAndExcludedHeader) {
    platform::URLRequest request(*platform::URL::fromString("http://h.test/a?q=1"));
    request.setHTTPMethod("POST");
    request.setValueForHTTPHeaderField("1", "X-One");
    request.setValueForHTTPHeaderField("secret", "Cookie");
    request.setHTTPBody(std::string_view("hi"));

    const Value expected = *Value::fromJSON(R"({
        "firstline": {"uri": "aHR0cDovL2gudGVzdC9hP3E9MQ==", "verb": "UE9TVA=="},
        "headers": [{"name": "WC1PbmU=", "value": "MQ=="}],
        "body": "aGk=", "bodydigest": "SfaKXIST7CwL9ImCHCH8Ow==", "bodylength": 2})");
    // The exclusion is written "cookie" and the header "Cookie": names are matched without regard
    // to case, and the header's name and value both stay out.
    EXPECT_EQ(Value(GADNetworkLogRequestDictionary(request, {"cookie"})), expected);
}

TEST(NetworkLogRecords, RequestWithoutHeadersOrBody) {
    platform::URLRequest request(*platform::URL::fromString("http://h.test/a?q=1"));
    // Without a body its three keys are absent, not empty, whereas "headers" stays as an empty
    // array.
    const Value record(GADNetworkLogRequestDictionary(request, {}));
    EXPECT_EQ(record, *Value::fromJSON(R"({"firstline": {"uri": "aHR0cDovL2gudGVzdC9hP3E9MQ==", "verb": "R0VU"},
                                           "headers": []})"));
}

TEST(NetworkLogRecords, ResponseAndBodySummary) {
    platform::HTTPURLResponse response(*platform::URL::fromString("http://h.test/"), 404, "HTTP/1.1",
                                       {{"Content-Type", "text/plain"}, {"Set-Cookie", "a=1"}});
    EXPECT_EQ(Value(GADNetworkLogResponseDictionary(response, {"set-cookie"})),
              *Value::fromJSON(R"({"firstline": {"code": 404},
                                   "headers": [{"name": "Q29udGVudC1UeXBl", "value": "dGV4dC9wbGFpbg=="}]})"));
    // The summary takes the digest and the length as given; it never sees a body.
    const std::vector<uint8_t> digest(16, 0);
    EXPECT_EQ(Value(GADNetworkLogBodySummaryDictionary(digest, 7)),
              *Value::fromJSON(R"({"bodydigest": "AAAAAAAAAAAAAAAAAAAAAA==", "bodylength": 7})"));
}

}  // namespace
