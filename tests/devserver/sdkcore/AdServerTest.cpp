// The ad server over HTTP: request forms, answers by ad unit and format, and its log; and the
// decoder's refusals.

#include <gtest/gtest.h>

#include <span>
#include <tuple>

#include "PageTestFixture.h"
#include "devserver/adserver/AdRequestDecoder.h"
#include "devserver/sdkcore/ParamsCipher.h"
#include "platform/net/PercentEncoding.h"
#include "platform/util/Brotli.h"

using platform::Value;
using namespace sdkcoretest;

namespace {

// The charset parameter is deliberate: the decoder has to accept the form type with parameters
// after it.
const std::string kForm = "application/x-www-form-urlencoded; charset=UTF-8";

// The signals are a JSON object already percent-encoded,
// `{"slotname":"...","ad_types":["banner"]}`. The ad unit is pasted in as it is, so callers must
// encode it themselves: "%2Flocal%2Fbanner" arrives as "/local/banner".
std::string bannerBody(const std::string& adUnit, const std::string& requestID) {
    return "request_id=" + requestID + "&sig=" + "%7B%22slotname%22%3A%22" + adUnit + "%22%2C%22ad_types%22%3A%5B%22banner%22%5D%7D";
}

// Answers by ad unit and the request log are held by the server, not by the fixture, so they are
// reset before each test. The tests talk to the server over HTTP and then read its log to see how
// a request was understood.
class AdServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Bundle::setMainBundlePath(SONVALE_DEVELOPMENT_BUNDLE_DIR);
        resetControls();
    }
    // The last logged request; an empty dictionary when there is none.
    static Value lastRequest() {
        const Value log = getJSON(serverURL("/adserver/control/requests"));
        // The newest entry is at the end of the log. Falling back to an empty dictionary turns a
        // missing entry into a failed lookup in `field`, with the key in its message, and not a
        // crash on an empty array.
        return log.asArray() && !log.asArray()->empty() ? log.asArray()->back() : Value(Value::Dictionary{});
    }
    // Records a failure when the key is missing but returns a null value, so the calling test goes
    // on to its other checks.
    static Value field(const Value& entry, const char* key) {
        const Value* value = entry.find(key);
        EXPECT_NE(value, nullptr) << key;
        return value ? *value : Value();
    }
};

}  // namespace

TEST_F(AdServerTest, AnswersByFormatAndByAdUnit) {
    // A registered answer takes precedence over the format: "nofill-unit" asks for a banner below
    // and still gets no ad.
    postControl(serverURL("/adserver/control/answer"), parse(R"({"ad_unit": "nofill-unit", "answer": "nofill"})"));
    postControl(serverURL("/adserver/control/answer"), parse(R"({"ad_unit": "error-unit", "answer": "public_error"})"));
    postControl(serverURL("/adserver/control/answer"), parse(R"({"ad_unit": "empty-unit", "answer": "no_content"})"));
    postControl(serverURL("/adserver/control/answer"), parse(R"({"ad_unit": "broken-unit", "answer": "server_error"})"));
    struct Case {
        const char* signals;
        int status;
        const char* renderer;  // of the first ad, or null for none
        const char* answer;
    };
    // Five formats map to three answers: both rewarded formats are logged as "rewarded", and app
    // open ads as "interstitial" with the interstitial renderer. The ad units with a registered
    // error need no `ad_types`. A public error is a 200 with no ads, unlike the 204 and 500 of the
    // last two.
    const Case cases[] = {
        {R"({"slotname": "b", "ad_types": ["banner"]})", 200, "FirstPartyRendererBanner", "banner"},
        {R"({"slotname": "i", "ad_types": ["interstitial"]})", 200, "FirstPartyRendererInterstitial", "interstitial"},
        {R"({"slotname": "r", "ad_types": ["rewarded"]})", 200, "FirstPartyRendererInterstitial", "rewarded"},
        {R"({"slotname": "ri", "ad_types": ["rewarded_interstitial"]})", 200, "FirstPartyRendererInterstitial", "rewarded"},
        {R"({"slotname": "o", "ad_types": ["app_open_ad"]})", 200, "FirstPartyRendererInterstitial", "interstitial"},
        {R"({"slotname": "nofill-unit", "ad_types": ["banner"]})", 200, nullptr, "nofill"},
        {R"({"slotname": "error-unit"})", 200, nullptr, "public_error"},
        {R"({"slotname": "empty-unit"})", 204, nullptr, "no_content"},
        {R"({"slotname": "broken-unit"})", 500, nullptr, "server_error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.signals);
        // Encodes everything outside the unreserved characters, so that the quotes, braces and
        // spaces of the JSON cannot disturb the form syntax.
        auto sig = platform::addingPercentEncoding(c.signals, platform::PercentEncodingSet::fromCharacters("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~"));
        const auto answer = send(serverURL("/mads/gma"), "POST", "request_id=42&sig=" + *sig, {{"Content-Type", kForm}});
        EXPECT_EQ(answer.status, c.status);
        // Checked before the early `continue`, so that the 204 and 500 answers are covered by the
        // log check as well.
        EXPECT_EQ(field(lastRequest(), "answer"), Value(c.answer));
        if (c.status != 200) continue;
        const Value body = parse(answer.body);
        // Refers into `body`, which has to outlive it.
        const auto& ads = *body.find("ads")->asArray();
        if (c.renderer) {
            ASSERT_EQ(ads.size(), 1u);
            EXPECT_EQ(*ads[0].find("renderers"), Value(Value::Array{Value(c.renderer)}));
            // The request identifier is filled in by the server, while the `@gw_...@` placeholders
            // must come through unreplaced.
            EXPECT_EQ(*ads[0].find("fill_urls")->asArray()->front().asString(),
                      serverURL("/sink/ping/fill?request_id=42&status=@gw_adnetstatus@&ttr=@gw_ttr@"));
        } else {
            EXPECT_TRUE(ads.empty());
        }
    }
    // The refresh interval and the ad size are looked at for a banner alone, outside the table.
    const Value banner = parse(send(serverURL("/mads/gma"), "POST", bannerBody("b", "43"), {{"Content-Type", kForm}}).body);
    EXPECT_EQ(*banner.find("common")->find("refresh_interval"), Value(60));
    EXPECT_EQ(*banner.find("ads")->asArray()->front().find("ad_sizes"), parse(R"([{"width": 320, "height": 50}])"));
    // The error travels in `common` of a normal JSON answer, which is why the table above expects
    // status 200 for it.
    const Value error = parse(send(serverURL("/mads/gma"), "POST", bannerBody("error-unit", "44"), {{"Content-Type", kForm}}).body);
    EXPECT_EQ(*error.find("common")->find("public_error"), parse(R"({"code": 1, "description": "Publisher data not found."})"));
}

TEST_F(AdServerTest, BidsForTheTestNetworkNameItsAdapterAndServer) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"testnetwork_banner", "RtbRendererBanner", "/testnetwork/ad"},
        {"testnetwork_interstitial", "RtbRendererInterstitial", "/testnetwork/ad"},
        {"testnetwork_rewarded", "ThirdPartyRendererRewarded", "/testnetwork/ad"},
        {"testnetwork_rewarded_interstitial", "ThirdPartyRendererRewarded", "/testnetwork/ad"},
        {"testnetwork_app_open", "ThirdPartyRendererAppOpen", "/testnetwork/ad"},
        {"testnetwork_native", "RtbRendererNative", "/testnetwork/native"},
    };
    for (const auto& [answer, renderer, adPath] : cases) {
        SCOPED_TRACE(answer);
        // The same ad unit is registered again in each pass, so a later answer has to replace the
        // earlier one.
        postControl(serverURL("/adserver/control/answer"),
                    parse(std::string(R"({"ad_unit": "tn-unit", "answer": ")") + answer + "\"}"));
        // The request always asks for a banner. The renderer, adapter and address must therefore
        // follow the registered answer and not the format in the signals.
        const Value body = parse(send(serverURL("/mads/gma"), "POST", bannerBody("tn-unit", "45"), {{"Content-Type", kForm}}).body);
        const Value& ad = body.find("ads")->asArray()->front();
        EXPECT_EQ(*ad.find("renderers"), Value(Value::Array{Value(renderer)}));
        EXPECT_EQ(*ad.find("adapters"), parse(R"(["GADMediationAdapterTestNetwork"])"));
        // The bid is built from the request identifier: 45 gives "tn-bid-45".
        EXPECT_EQ(*ad.find("bid_response"), Value("tn-bid-45"));
        EXPECT_EQ(*ad.find("data")->find("ad_url"), Value(serverURL(adPath)));
    }
}

TEST_F(AdServerTest, LogsTheDecodedRequestInEachForm) {
    // One text is sent in all three forms: as a plain body, compressed, and as a query string. The
    // entries in the log must agree apart from the fields that describe the transport.
    const std::string body = bannerBody("%2Flocal%2Fbanner", "7");
    const auto compressed = platform::brotliCompress(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
    ASSERT_TRUE(compressed.has_value());
    struct Case {
        const char* name;
        std::string method;
        std::string path;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        const char* form;
        bool compressed;
    };
    const Case cases[] = {
        {"post", "POST", "/mads/gma", body, {{"Content-Type", kForm}}, "post", false},
        {"brotli", "POST", "/mads/gma", std::string(compressed->begin(), compressed->end()),
         {{"Content-Type", kForm}, {"Content-Encoding", "br"}}, "post", true},
        {"query", "GET", "/mads/gma?" + body, "", {}, "query", false},
    };
    // The GET case has neither headers nor a body; its items come from the address.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(send(serverURL(c.path), c.method, c.body, c.headers).status, 200);
        const Value entry = lastRequest();
        EXPECT_EQ(field(entry, "method"), Value(c.method));
        // The query string is not part of the logged path, even for the GET.
        EXPECT_EQ(field(entry, "path"), Value("/mads/gma"));
        // The log keeps the text after decompression but before percent-decoding, and for a GET it
        // holds the query in the same field.
        EXPECT_EQ(field(entry, "body"), Value(body));
        EXPECT_EQ(field(entry, "form"), Value(c.form));
        EXPECT_EQ(field(entry, "compressed"), Value(c.compressed));
        // Here the escapes are resolved, so "%2Flocal%2Fbanner" has become "/local/banner", and
        // the signals are logged as an object and not as text.
        EXPECT_EQ(field(entry, "signals"), parse(R"({"slotname": "/local/banner", "ad_types": ["banner"]})"));
        // The identifier stays a string; a number 7 would not compare equal.
        EXPECT_EQ(field(entry, "request_id"), Value("7"));
        EXPECT_EQ(field(entry, "ad_unit"), Value("/local/banner"));
        EXPECT_EQ(field(entry, "format"), Value("banner"));
    }
}

TEST_F(AdServerTest, RefusesRequestsItCannotDecodeAndLogsWhy) {
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        const char* error;
    };
    // "%5B1%5D" decodes to `[1]`, which is valid JSON but not an object, so it gets a different
    // message from missing signals. "%zz" fails earlier, while the form items are split and
    // decoded. The last text was not written by the server's cipher.
    const Case cases[] = {
        {"json body", "{}", {{"Content-Type", "application/json"}}, "a POST body must be application/x-www-form-urlencoded"},
        {"no signals", "request_id=1", {{"Content-Type", kForm}}, "the request carries neither \"sig\" nor \"params\""},
        {"signals not an object", "sig=%5B1%5D", {{"Content-Type", kForm}}, "the signals are not a JSON object"},
        {"bad escape", "sig=%zz", {{"Content-Type", kForm}}, "bad percent-escape in the form items"},
        {"foreign params", "params=AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA",
         {{"Content-Type", kForm}}, "\"params\" does not decrypt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto answer = send(serverURL("/mads/gma"), "POST", c.body, c.headers);
        EXPECT_EQ(answer.status, 400);
        // The answer must hold the error and nothing else.
        EXPECT_EQ(parse(answer.body), Value::dictionary({{"error", Value(c.error)}}));
        // A refused request is logged too, with the same text as in the answer.
        EXPECT_EQ(field(lastRequest(), "error"), Value(c.error));
    }
}

// Checks the status alone, because over HTTP the server library may refuse the body before the
// decoder sees it. The decoder's own message is checked in the next test.
TEST_F(AdServerTest, ABodyThatIsNotBrotliIsRefused) {
    EXPECT_EQ(send(serverURL("/mads/gma"), "POST", "request_id=1", {{"Content-Type", kForm}, {"Content-Encoding", "br"}}).status,
              400);
}

// The decoder on its own, as a program without the devserver's server library would use it:
// raw Brotli bodies, and the refusals the server library would otherwise answer first.
TEST(AdRequestDecoderTest, DecodesRawBrotliAndRefusesBadEncodings) {
    // The decoder takes a cipher with each call, including these requests, which carry no
    // "params".
    const devserver::sdkcore::ParamsCipher cipher;
    const std::string body = bannerBody("u", "3");
    const auto compressed = platform::brotliCompress(std::span(reinterpret_cast<const uint8_t*>(body.data()), body.size()));
    ASSERT_TRUE(compressed.has_value());
    // The fields are method, query, content type, content encoding and body. The bytes are handed
    // over still compressed, so decompression is the decoder's work here.
    auto decoded = devserver::adserver::decodeAdRequest(
        {"POST", "", kForm, "br", std::string(compressed->begin(), compressed->end())}, cipher);
    ASSERT_TRUE(decoded.ok());
    EXPECT_TRUE(decoded->compressed);
    // Equal to the text before compression, with its escapes left in place.
    EXPECT_EQ(decoded->text, body);
    EXPECT_EQ(decoded->adUnit, "u");
    struct Case {
        const char* name;
        devserver::adserver::AdRequestInput input;
        const char* error;
    };
    // The first body is readable form text that is merely labelled as Brotli; it must be refused,
    // not used as it stands. An unsupported encoding is named in the message. An empty query on a
    // GET ends in the same message as a POST without signals.
    const Case cases[] = {
        {"not brotli", {"POST", "", kForm, "br", "request_id=1"}, "the body is not a valid Brotli stream"},
        {"gzip", {"POST", "", kForm, "gzip", "x"}, "unsupported Content-Encoding: gzip"},
        {"empty query", {"GET", "", "", "", ""}, "the request carries neither \"sig\" nor \"params\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = devserver::adserver::decodeAdRequest(c.input, cipher);
        // Ends the test on an unexpected success, since `error()` is read next.
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().localizedDescription(), c.error);
    }
}

TEST_F(AdServerTest, ASlowAnswerStillArrives) {
    // The delay is set together with the answer and belongs to this ad unit.
    postControl(serverURL("/adserver/control/answer"), parse(R"({"ad_unit": "slow-unit", "answer": "banner", "delay": 0.2})"));
    const auto answer = send(serverURL("/mads/gma"), "POST", bannerBody("slow-unit", "8"), {{"Content-Type", kForm}});
    EXPECT_EQ(answer.status, 200);
    // The query identifier is derived from the request identifier, 8 giving "bq-8", so this shows
    // that the delayed answer belongs to this request.
    EXPECT_EQ(*parse(answer.body).find("common")->find("backend_query_id"), Value("bq-8"));
}

TEST_F(AdServerTest, RefusesBadAnswerControls) {
    // An unknown answer name, a missing ad unit and a negative delay; each must be refused and not
    // replaced by a default.
    for (const char* body : {R"({"ad_unit": "u", "answer": "jackpot"})", R"({"answer": "banner"})",
                             R"({"ad_unit": "u", "answer": "banner", "delay": -1})"}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(send(serverURL("/adserver/control/answer"), "POST", body).status, 400);
    }
    EXPECT_EQ(send(serverURL("/adserver/control/app_settings"), "POST", R"({"variant": "maybe"})").status, 400);
}

TEST(ParamsCipherTest, RoundTripsAndRefusesWhatItDidNotWrite) {
    devserver::sdkcore::ParamsCipher cipher;
    const std::string text = R"({"slotname":"/local/banner"})";
    const std::string params = cipher.encrypt(text);
    EXPECT_EQ(cipher.decrypt(params), text);
    // The same text encrypts differently each time, so encrypted params cannot be compared to find
    // out whether two requests are equal; decrypt them first.
    EXPECT_NE(cipher.encrypt(text), params) << "each encryption has its own IV";
    std::string flipped = params;
    // Swaps in a letter that is sure to differ: an 'A' becomes 'B' and anything else becomes 'A'.
    // Writing a fixed letter would now and then leave the text unchanged and the check below would
    // fail.
    flipped[20] = flipped[20] == 'A' ? 'B' : 'A';
    // One changed character must give no result at all, not a garbled text.
    EXPECT_EQ(cipher.decrypt(flipped), std::nullopt);
    // A cipher built without a key has one of its own, so params can be read only by a cipher
    // holding the key that wrote them. Use `withKey` where two instances must share one.
    EXPECT_EQ(devserver::sdkcore::ParamsCipher().decrypt(params), std::nullopt);
    // Input that is too short, or not in the expected alphabet, gives an empty result in the same
    // way as a failed decryption.
    EXPECT_EQ(cipher.decrypt("short"), std::nullopt);
    EXPECT_EQ(cipher.decrypt("!!!"), std::nullopt);
    // A key of 31 bytes is refused when the cipher is made, so the caller has to check the
    // optional before using it.
    EXPECT_EQ(devserver::sdkcore::ParamsCipher::withKey(std::vector<uint8_t>(31)), std::nullopt);
}
