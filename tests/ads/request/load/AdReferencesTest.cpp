#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ads/core/errors/GADErrors.h"
#include "ads/request/load/GADAdReferences.h"
#include "platform/util/Brotli.h"
#include "tests/ads/SDKConsole.h"

using platform::Value;

namespace {

// Keeps a missing body apart from an empty one, which would come out as an empty string.
std::string text(const std::optional<std::vector<uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

std::string header(const platform::URLRequest& request, const char* name) {
    return request.valueForHTTPHeaderField(name).value_or("<none>");
}

// Long and repetitive, so that Brotli shrinks it.
const std::string kLongBody = "{\"format\":\"320x50\",\"pad\":\"" + std::string(400, 'a') + "\"}";

// One row of the dictionary table: the input, then what the finished request must show. The body
// and header texts are plain pointers, so they have to point to literals or to a string that
// outlives the table, as kLongBody does.
struct DictionaryCase {
    const char* name;
    Value::Dictionary adDictionary;
    const char* method;
    const char* body;  // "<none>" for no body
    const char* contentType;
    const char* contentLength;
    const char* contentEncoding;
    bool handlesCookies;
};

}  // namespace

TEST(AdReferences, AdDictionaryTable) {
    const char* url = "https://ads.test/mads/gma";
    // A body is sent only when both post_body and content_type are there; either one alone gives a
    // GET without body or length. Compression is a separate matter: with no body the br header is
    // still set, but a three-byte body that Brotli would not make smaller goes out plain and
    // without it. The 428 is the 26 characters before the padding, the 400 letters and the 2
    // closing ones.
    const std::vector<DictionaryCase> cases = {
        {"body and content type: POST",
         {{"url", url}, {"post_body", "a=1&b=2"}, {"content_type", "text/plain"}},
         "POST", "a=1&b=2", "text/plain", "7", "<none>", true},
        {"body without content type: GET without body",
         {{"url", url}, {"post_body", "a=1"}},
         "GET", "<none>", "<none>", "<none>", "<none>", true},
        {"content type without body: GET",
         {{"url", url}, {"content_type", "text/plain"}},
         "GET", "<none>", "<none>", "<none>", "<none>", true},
        {"compression without body still says br",
         {{"url", url}, {"use_compression", true}},
         "GET", "<none>", "<none>", "<none>", "br", true},
        {"short body Brotli cannot shrink goes plain, without br",
         {{"url", url}, {"post_body", "a=1"}, {"content_type", "text/plain"}, {"use_compression", true}},
         "POST", "a=1", "text/plain", "3", "<none>", true},
        {"compression off keeps the plain body",
         {{"url", url}, {"post_body", kLongBody}, {"content_type", "application/json"}, {"use_compression", false}},
         "POST", kLongBody.c_str(), "application/json", "428", "<none>", true},
        {"cookies_include false turns cookies off",
         {{"url", url}, {"cookies_include", false}},
         "GET", "<none>", "<none>", "<none>", "<none>", false},
        {"cookies_include true leaves them on",
         {{"url", url}, {"cookies_include", true}},
         "GET", "<none>", "<none>", "<none>", "<none>", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto references = GADAdReferencesFromAdDictionary(c.adDictionary);
        // The request is dereferenced next, so a missing one has to end the test here.
        ASSERT_TRUE(references.URLRequest);
        const auto& request = *references.URLRequest;
        EXPECT_EQ(request.url()->absoluteString(), url);
        EXPECT_EQ(request.httpMethod(), c.method);
        EXPECT_EQ(text(request.httpBody()), c.body);
        EXPECT_EQ(header(request, "Content-Type"), c.contentType);
        EXPECT_EQ(header(request, "Content-Length"), c.contentLength);
        EXPECT_EQ(header(request, "Content-Encoding"), c.contentEncoding);
        EXPECT_EQ(request.httpShouldHandleCookies(), c.handlesCookies);
    }
}

TEST(AdReferences, CompressedBodyIsBrotliOfTheText) {
    const auto references = GADAdReferencesFromAdDictionary(
        {{"url", "https://ads.test/mads/gma"}, {"post_body", kLongBody}, {"content_type", "application/json"},
         {"use_compression", true}});
    ASSERT_TRUE(references.URLRequest);
    const auto& request = *references.URLRequest;
    EXPECT_EQ(request.httpMethod(), "POST");
    EXPECT_EQ(header(request, "Content-Encoding"), "br");
    ASSERT_TRUE(request.httpBody());
    // The body must really be smaller, since one that Brotli can't shrink is sent plain. That is
    // why the long, repetitive text is used.
    EXPECT_LT(request.httpBody()->size(), kLongBody.size());
    // The length counts the compressed bytes that are sent, not the 428 of the original text.
    EXPECT_EQ(header(request, "Content-Length"), std::to_string(request.httpBody()->size()));
    EXPECT_EQ(text(platform::brotliDecompress(*request.httpBody(), 1 << 20)), kLongBody);
}

TEST(AdReferences, KeptTexts) {
    const auto full = GADAdReferencesFromAdDictionary({{"url", "https://ads.test/a"},
                                                       {"base_uri", "https://ads.test/"},
                                                       {"post_body", "x=1"},
                                                       {"request_id", "req-7"}});
    EXPECT_EQ(full.requestID, "req-7");
    // The body text is kept even though this dictionary has no content_type, in which case the
    // request itself would carry no body.
    EXPECT_EQ(full.postBodyString, std::optional<std::string>("x=1"));
    ASSERT_TRUE(full.baseURL);
    EXPECT_EQ(full.baseURL->absoluteString(), "https://ads.test/");

    const auto empty = GADAdReferencesFromAdDictionary({});
    // Without a url there is no request at all. The base URL and body text are absent too, while
    // the request ID falls back to an empty string.
    EXPECT_FALSE(empty.URLRequest);
    EXPECT_EQ(empty.requestID, "");
    EXPECT_FALSE(empty.baseURL);
    EXPECT_FALSE(empty.postBodyString);
}

// The URL is split at its question mark: the part before it is the address and the query becomes
// the POST body. With no question mark the whole URL serves as both. Two question marks or an
// empty text are refused with internal error 8.
TEST(AdReferences, FetchURLTable) {
    struct Case {
        const char* fetchURL;
        const char* url;   // nullptr: fails
        const char* body;
    };
    const std::vector<Case> cases = {
        {"https://ads.test/fetch?q=1&r=2", "https://ads.test/fetch", "q=1&r=2"},
        {"https://ads.test/fetch", "https://ads.test/fetch", "https://ads.test/fetch"},
        {"https://ads.test/fetch?a?b", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fetchURL);
        const auto result = GADFetchURLRequest(c.fetchURL);
        // A null url marks a row that must fail. It skips the checks below, as there is no request
        // to read.
        if (!c.url) {
            ASSERT_FALSE(result.ok());
            EXPECT_EQ(result.error().domain(), kGADInternalErrorDomain);
            EXPECT_EQ(result.error().code(), 8);
            EXPECT_EQ(result.error().localizedDescription(), "Invalid fetch URL.");
            continue;
        }
        ASSERT_TRUE(result.ok());
        const auto& request = result.value();
        EXPECT_EQ(request.url()->absoluteString(), c.url);
        EXPECT_EQ(request.httpMethod(), "POST");
        EXPECT_EQ(text(request.httpBody()), c.body);
        EXPECT_EQ(header(request, "Content-Type"), "text/html; charset=UTF-8");
    }
}

// Code 2 is reported as an internal time-out with a fixed text, whichever of the two domains it
// came from. An error already in the public domain passes through unchanged. Others become public
// errors with code 0, so the page's code 3 is lost; their text is the "message" of a JSON
// description or, failing that, a general one.
TEST(AdReferences, PageCallErrorTable) {
    struct Case {
        const char* name;
        platform::Error error;
        const char* domain;
        int64_t code;
        const char* description;
        // Rows that leave this out expect an empty console. Only the row with a JSON message
        // writes a line for the developer.
        std::vector<std::string> console = {};  // the developer's console lines
    };
    const std::vector<Case> cases = {
        {"time-out in any domain", platform::Error::withDescription("com.zivire.vorov.internal", 2, "late"),
         kGADInternalErrorDomain, 2, "Building an ad URL timed out."},
        {"time-out of another domain", platform::Error::withDescription("other", 2, "late"), kGADInternalErrorDomain,
         2, "Building an ad URL timed out."},
        {"public error passes", platform::Error::withDescription("com.zivire.vorov", 9, "as is"), kGADErrorDomain, 9,
         "as is"},
        {"JSON message", platform::Error::withDescription("page", 3, R"({"message":"Bad ad unit"})"),
         kGADErrorDomain, 0, "Bad ad unit", {"error <Zivire> Invalid Request. Bad ad unit"}},
        {"no message", platform::Error::withDescription("page", 3, "not json"), kGADErrorDomain, 0,
         "Request Error: Invalid request."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew for each row and before the call, so that it catches that call's lines and
        // none from the row before.
        adstest::SDKConsole console;
        const auto error = GADAdDictionaryCallError(c.error);
        EXPECT_EQ(error.domain(), c.domain);
        EXPECT_EQ(error.code(), c.code);
        EXPECT_EQ(error.localizedDescription(), c.description);
        EXPECT_EQ(console.lines(), c.console);
    }
}
