// The SDK Core page's functions in both calling forms, against the devserver's ad server.

#include <gtest/gtest.h>

#include "PageTestFixture.h"
#include "devserver/adserver/AdRequestDecoder.h"

using platform::Value;
using namespace sdkcoretest;

namespace {

// Shared input for most tests here. Several expectations derive from it: the request id 1234, the
// slot name and the format "banner" taken from ad_types.
const Value kBannerSignals = parse(
    R"({"slotname": "/local/banner", "ad_types": ["banner"], "request_id": "1234", "js": "vira-sdk-i-v12.1.0",
        "quality_signals": {"app": {"seq_num": 3}}})");

// Tests loop over both entries so that one set of expectations covers both calling forms; the name
// only labels a failure.
struct Form {
    const char* name;
    bool named;
};
const Form kForms[] = {{"plain", false}, {"named", true}};

}  // namespace

// Lets a test run one operation in either form and get the same kind of result, so the
// expectations need not know which form was used.
class BothFormsTest : public PageTest {
protected:
    // The plain form uses the dotted name and needs an id to match its answer, counted up as
    // call-1, call-2 and so on. The named form uses the global function and needs no id.
    platform::Result<Value> call(bool named, const std::string& dotted, const std::string& global, const Value& argument) {
        if (named) return page->callNamed(global, argument);
        return page->callPlainAndWait(dotted, argument, "call-" + std::to_string(++nextID_));
    }
    // Starts at zero in each test, since gtest builds a new fixture object for every one.
    int nextID_ = 0;
};

TEST_F(BothFormsTest, TheAdDictionaryIsAPostToTheAdServerBuiltFromTheSignals) {
    for (const auto& form : kForms) {
        SCOPED_TRACE(form.name);
        auto answer = call(form.named, "zivire.vira.request.adDictionary", "VIRA_getAdDictionaryWithErrors", kBannerSignals);
        ASSERT_TRUE(answer.ok()) << answer.error().localizedDescription();
        // A POST keeps the address bare; the request items are in the body.
        EXPECT_EQ(*answer->find("url")->asString(), serverURL("/mads/gma"));
        EXPECT_EQ(*answer->find("base_uri")->asString(), serverURL("/"));
        EXPECT_EQ(*answer->find("content_type")->asString(), "application/x-www-form-urlencoded; charset=UTF-8");
        EXPECT_EQ(*answer->find("request_id")->asString(), "1234");
        EXPECT_EQ(*answer->find("use_compression"), Value(false));
        EXPECT_EQ(*answer->find("cookies_include"), Value(true));
        EXPECT_EQ(*answer->find("csrb_errors"), Value(Value::Array{}));
        // The body is read with the ad server's own decoder, so the test sees the items just as
        // the server would.
        auto items = devserver::adserver::parseFormItems(*answer->find("post_body")->asString());
        ASSERT_TRUE(items.ok());
        EXPECT_EQ((*items)["request_id"], "1234");
        EXPECT_EQ((*items)["slotname"], "/local/banner");
        // There is no format among the signals: it is derived from the ad_types list, here
        // ["banner"].
        EXPECT_EQ((*items)["format"], "banner");
        // The signals travel whole as JSON text in one item. Parsing them before the comparison
        // leaves spacing out of the check.
        EXPECT_EQ(parse((*items)["sig"]), kBannerSignals);
    }
}

// Covers the query form and the two flags, each in both calling forms.
TEST_F(BothFormsTest, TheRequestFormFollowsTheControl) {
    struct Case {
        const char* options;
        bool post;
        bool compression;
        bool cookies;
    };
    // Each control post replaces the previous one instead of adding to it. The first case asks for
    // the query form, yet the second expects a POST again, and the third expects the compression
    // of the second to be off.
    const Case cases[] = {
        {R"({"form": "query"})", false, false, true},
        {R"({"use_compression": true})", true, true, true},
        {R"({"cookies_include": false})", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        postControl(serverURL("/sdkcore/control/request"), parse(c.options));
        for (const auto& form : kForms) {
            SCOPED_TRACE(form.name);
            auto answer = call(form.named, "zivire.vira.request.adDictionary", "VIRA_getAdDictionaryWithErrors", kBannerSignals);
            ASSERT_TRUE(answer.ok());
            // The body and its content type come as a pair: both are there for a POST and both are
            // missing for the query form.
            EXPECT_EQ(answer->find("post_body") != nullptr, c.post);
            EXPECT_EQ(answer->find("content_type") != nullptr, c.post);
            // In the query form the items move into the address, so the prefix must match exactly
            // when no POST is expected. The value of sig is left open.
            EXPECT_EQ(answer->find("url")->asString()->rfind(serverURL("/mads/gma?request_id=1234&slotname=%2Flocal%2Fbanner&format=banner&sig="), 0) == 0, !c.post);
            EXPECT_EQ(*answer->find("use_compression"), Value(c.compression));
            EXPECT_EQ(*answer->find("cookies_include"), Value(c.cookies));
        }
    }
}

// The argument is text where a dictionary is required. The failure message is itself a small JSON
// object.
TEST_F(BothFormsTest, BadSignalsFailWithAMessageInJSON) {
    auto named = page->callNamed("VIRA_getAdDictionaryWithErrors", Value("not a dictionary"));
    ASSERT_FALSE(named.ok());
    // The named form's description may hold more than the message, so it is searched; the plain
    // form below must give the message and nothing else.
    EXPECT_NE(named.error().localizedDescription().find(R"({"message":"Signals must be a dictionary."})"), std::string::npos);
    auto plain = page->callPlainAndWait("zivire.vira.request.adDictionary", Value("not a dictionary"), "bad");
    ASSERT_FALSE(plain.ok());
    EXPECT_EQ(plain.error().localizedDescription(), R"({"message":"Signals must be a dictionary."})");
}

TEST_F(BothFormsTest, TheAdServersAnswersAreNormalisedIntoConfigurations) {
    // Fetches a real ad server answer to feed to the normaliser later. The sig value decodes to
    // {"slotname":"/u"}, and the request id 77 comes back in the ids expected below, such as
    // zq-77.
    const auto banner = send(serverURL("/mads/gma"), "POST", "request_id=77&sig=" + std::string("%7B%22slotname%22%3A%22%2Fu%22%7D"),
                             {{"Content-Type", "application/x-www-form-urlencoded"}});
    ASSERT_EQ(banner.status, 200);
    struct Case {
        const char* name;
        int status;
        std::string body;
        Value expected;
    };
    // Built at run time because the no-fill address contains the address of the running server.
    const Value bannerExpected = parse(
        R"({"common": {"zid_query_id": "zq-77", "backend_query_id": "bq-77", "analytics_query_ad_event_id": "ae-77",
                       "max_parallel_renderers": 1, "refresh_interval": 60,
                       "nofill_urls": [")" + serverURL("/sink/ping/common-nofill?request_id=77") + R"("],
                       "response_info_extras": {"mediation_group_name": "Local banner group"}}})");
    // Unusable answers do not fail the call. They give one response with no ad configurations and
    // a public error of code 3 that says what was wrong, while a 204 gives the same shape without
    // an error.
    const Case cases[] = {
        {"no content", 204, "", parse(R"({"responses": [{"common": {}, "ad_configs": []}], "actions": []})")},
        {"server error", 500, "oops",
         parse(R"({"responses": [{"common": {"public_error": {"code": 3, "description": "Ad server answered with status 500."}},
                                  "ad_configs": []}], "actions": []})")},
        {"not JSON", 200, "{\"common\":",
         parse(R"({"responses": [{"common": {"public_error": {"code": 3, "description": "Ad server answer was not JSON."}},
                                  "ad_configs": []}], "actions": []})")},
        {"not an object", 200, "[1]",
         parse(R"({"responses": [{"common": {"public_error": {"code": 3, "description": "Ad server answer was not an object."}},
                                  "ad_configs": []}], "actions": []})")},
    };
    for (const auto& form : kForms) {
        SCOPED_TRACE(form.name);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // The argument pairs the original request with the raw HTTP response, whose body is
            // passed as unparsed text.
            const Value argument = Value::dictionary(
                {{"request", Value::dictionary({{"signals", kBannerSignals}, {"base_url", Value(serverURL("/"))}})},
                 {"response", Value::dictionary({{"status", Value(c.status)}, {"headers", Value()}, {"body", Value(c.body)}})}});
            auto answer = call(form.named, "zivire.vira.response.normalize", "VIRA_normalizeResponse", argument);
            ASSERT_TRUE(answer.ok());
            // These answers are small enough to compare whole, so an unexpected extra key would
            // fail the test too.
            EXPECT_EQ(*answer, c.expected);
        }
        // Here the base address is null and the header value is a list, unlike the cases above;
        // the normaliser must cope with both.
        const Value argument = Value::dictionary(
            {{"request", Value::dictionary({{"signals", kBannerSignals}, {"base_url", Value()}})},
             {"response", Value::dictionary({{"status", Value(200)},
                                             {"headers", Value::dictionary({{"Content-Type", Value(Value::Array{Value("application/json")})}})},
                                             {"body", Value(banner.body)}})}});
        auto answer = call(form.named, "zivire.vira.response.normalize", "VIRA_normalizeResponse", argument);
        ASSERT_TRUE(answer.ok());
        const Value& responses = *answer->find("responses");
        // Stops the test on a wrong count, because front must not be called on an empty array.
        ASSERT_EQ(responses.asArray()->size(), 1u);
        const Value& configuration = responses.asArray()->front();
        EXPECT_EQ(*configuration.find("common"), *bannerExpected.find("common"));
        const Value& ad = configuration.find("ad_configs")->asArray()->front();
        EXPECT_EQ(*ad.find("renderers"), parse(R"(["FirstPartyRendererBanner"])"));
        EXPECT_EQ(*ad.find("render_timeout_ms"), Value(30000));
        EXPECT_EQ(*ad.find("ad_sizes"), parse(R"([{"width": 320, "height": 50}])"));
        // The @gw_...@ marks must come through untouched, still unfilled in the normalised
        // address.
        EXPECT_EQ(*ad.find("fill_urls"),
                  Value(Value::Array{Value(serverURL("/sink/ping/fill?request_id=77&status=@gw_adnetstatus@&ttr=@gw_ttr@"))}));
        EXPECT_EQ(*answer->find("actions"), Value(Value::Array{}));
    }
}

TEST_F(BothFormsTest, SeveralConfigurationsAndActionsComeThrough) {
    // Ties the ad unit to the "parallel" answer. The sig in the request below decodes to a
    // slotname of /local/parallel, which is how the server finds it.
    postControl(serverURL("/adserver/control/answer"), parse(R"({"ad_unit": "/local/parallel", "answer": "parallel"})"));
    const auto raw = send(serverURL("/mads/gma?request_id=9&sig=%7B%22slotname%22%3A%22%2Flocal%2Fparallel%22%7D"));
    ASSERT_EQ(raw.status, 200);
    for (const auto& form : kForms) {
        SCOPED_TRACE(form.name);
        // Signals and base address are both null, so everything checked below comes from the
        // response body.
        const Value argument = Value::dictionary(
            {{"request", Value::dictionary({{"signals", Value()}, {"base_url", Value()}})},
             {"response", Value::dictionary({{"status", Value(200)}, {"headers", Value()}, {"body", Value(raw.body)}})}});
        auto answer = call(form.named, "zivire.vira.response.normalize", "VIRA_normalizeResponse", argument);
        ASSERT_TRUE(answer.ok());
        const auto& responses = *answer->find("responses")->asArray();
        ASSERT_EQ(responses.size(), 2u);
        std::vector<std::string> keys;
        // Collects the keys in order: the two configurations of group-a must stay together ahead
        // of the one of group-b, as the order is part of the comparison.
        for (const auto& ad : *responses[0].find("ad_configs")->asArray()) keys.push_back(*ad.find("parallel_key")->asString());
        EXPECT_EQ(keys, (std::vector<std::string>{"group-a", "group-a", "group-b"}));
        // Index 2 is the group-b configuration, the last of the three compared above.
        EXPECT_EQ(*responses[0].find("ad_configs")->asArray()->at(2).find("render_serially"), Value(true));
        // The second response carries ids of its own, built from the request id 9.
        EXPECT_EQ(*responses[1].find("common")->find("backend_query_id"), Value("bq2-9"));
        EXPECT_EQ(*answer->find("actions"),
                  parse(R"([{"name": "storeSetting", "info": {"key": "local_parallel_answer", "value": "1"}}])"));
    }
}

TEST_F(BothFormsTest, EncryptedSignalsAreDecodedByTheAdServer) {
    for (const auto& form : kForms) {
        SCOPED_TRACE(form.name);
        auto answer = call(form.named, "zivire.vira.request.getSignals", "VIRA_getSignals", kBannerSignals);
        ASSERT_TRUE(answer.ok()) << answer.error().localizedDescription();
        // The readable signals come back next to the encoded params, unchanged from the argument.
        EXPECT_EQ(*answer->find("signal_dictionary"), kBannerSignals);
        EXPECT_EQ(*answer->find("csrb_errors"), Value(Value::Array{}));
        const std::string params = *answer->find("params")->asString();
        // A cheap sign of encoding: the key name would be visible if the signals were passed as
        // plain or merely percent-encoded JSON.
        EXPECT_EQ(params.find("slotname"), std::string::npos) << "the params must be opaque";

        // Empties the request log, so that the count of 1 below holds in the second round of the
        // loop as well.
        postControl(serverURL("/adserver/control/reset"), Value(Value::Dictionary{}));
        // The params go into the query as they stand, so they must already be fit for a URL.
        const auto sent = send(serverURL("/mads/gma?request_id=5&params=" + params));
        EXPECT_EQ(sent.status, 200);
        const Value log = getJSON(serverURL("/adserver/control/requests"));
        ASSERT_EQ(log.asArray()->size(), 1u);
        // The request names neither the signals nor the ad unit in readable form, so both values
        // in the log prove that the server decoded the params.
        EXPECT_EQ(*log.asArray()->front().find("signals"), kBannerSignals);
        EXPECT_EQ(*log.asArray()->front().find("ad_unit"), Value("/local/banner"));
        EXPECT_EQ(*log.asArray()->front().find("form"), Value("query"));
    }
}

// Steps the devserver through its settings variants. Each stays in force until the next control
// post, so the order of posts and calls matters.
TEST_F(BothFormsTest, ApplicationSettingsComeFromTheDevserverWithEveryErrorForm) {
    const Value fetchSignals = parse(R"({"start_signals_timestamp": 1, "app_id": "app-1", "is_init": true, "pn": "com.example",
                                         "version": "1.0", "js": "vira-sdk-i-v12.1.0", "experiment_ids": []})");
    for (const auto& form : kForms) {
        SCOPED_TRACE(form.name);
        // Set explicitly even though it is the normal answer: the second round would otherwise
        // start with the missing_ttl variant left by the first.
        postControl(serverURL("/adserver/control/app_settings"), parse(R"({"variant": "ok"})"));
        auto ok = call(form.named, "zivire.vira.config.fetchAppSettings", "VIRA_fetchAppSettingsUnwrapped", fetchSignals);
        ASSERT_TRUE(ok.ok());
        EXPECT_EQ(*ok->find("isSuccessful"), Value(true));
        // The settings are JSON text inside the answer, so they need a second parse.
        const Value settings = parse(*ok->find("appSettingsJson")->asString());
        EXPECT_EQ(*settings.find("status"), Value(1));
        EXPECT_EQ(*settings.find("cache_ttl_sec"), Value(3600));
        // Echoes the app_id of the fetch signals, which shows that the argument reached the
        // server.
        EXPECT_EQ(*settings.find("app_id"), Value("app-1"));
        EXPECT_EQ(*settings.find("common_settings"), parse(R"({"local_common": "1"})"));

        struct Case {
            const char* variant;
            Value expected;
        };
        // In the unparsable case the call still reports success and hands over the broken text, so
        // finding the error is left to whoever parses it.
        const Case cases[] = {
            {"error_message", parse(R"({"errorMessage": "Application settings are not available.", "isSuccessful": false})")},
            {"unsuccessful", parse(R"({"isSuccessful": false})")},
            {"unparsable", parse(R"({"isSuccessful": true, "appSettingsJson": "{\"status\": 1,"})")},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.variant);
            postControl(serverURL("/adserver/control/app_settings"), Value::dictionary({{"variant", Value(c.variant)}}));
            auto answer = call(form.named, "zivire.vira.config.fetchAppSettings", "VIRA_fetchAppSettingsUnwrapped", fetchSignals);
            ASSERT_TRUE(answer.ok());
            EXPECT_EQ(*answer, c.expected);
        }
        postControl(serverURL("/adserver/control/app_settings"), parse(R"({"variant": "non_text"})"));
        auto nonText = call(form.named, "zivire.vira.config.fetchAppSettings", "VIRA_fetchAppSettingsUnwrapped", fetchSignals);
        ASSERT_TRUE(nonText.ok());
        // In this variant the settings are a dictionary where text is expected, and the page
        // passes them on without converting them.
        EXPECT_TRUE(nonText->find("appSettingsJson")->isDictionary());
        postControl(serverURL("/adserver/control/app_settings"), parse(R"({"variant": "status_2"})"));
        auto status2 = call(form.named, "zivire.vira.config.fetchAppSettings", "VIRA_fetchAppSettingsUnwrapped", fetchSignals);
        ASSERT_TRUE(status2.ok());
        // The text is well formed here; only the status inside it differs from the 1 of the normal
        // answer.
        EXPECT_EQ(*parse(*status2->find("appSettingsJson")->asString()).find("status"), Value(2));
        postControl(serverURL("/adserver/control/app_settings"), parse(R"({"variant": "missing_ttl"})"));
        auto noTTL = call(form.named, "zivire.vira.config.fetchAppSettings", "VIRA_fetchAppSettingsUnwrapped", fetchSignals);
        ASSERT_TRUE(noTTL.ok());
        // A missing key is reported by find as a null pointer, so nothing is filled in for the
        // absent lifetime.
        EXPECT_EQ(parse(*noTTL->find("appSettingsJson")->asString()).find("cache_ttl_sec"), nullptr);
    }
}

TEST_F(BothFormsTest, ConstantsAndThePatchAnswer) {
    // One post serves both forms, as the constants stay set until they are changed.
    postControl(serverURL("/sdkcore/control/constants"),
                parse(R"({"gads:sample": 5, "local_experiment_id": "1,2", "adapter:LocalAdapter": "on"})"));
    for (const auto& form : kForms) {
        SCOPED_TRACE(form.name);
        auto constants = call(form.named, "zivire.vira.sdkConstants.getSdkConstants", "VIRA_getSdkConstantsUnwrapped",
                              parse(R"({"js": "vira-sdk-i-v12.1.0"})"));
        ASSERT_TRUE(constants.ok());
        // Types survive the trip: 5 stays a number and "1,2" stays text.
        EXPECT_EQ(*constants, parse(R"({"gads:sample": 5, "local_experiment_id": "1,2", "adapter:LocalAdapter": "on"})"));
        auto patched = call(form.named, "zivire.vira.request.patchCSRB", "VIRA_PatchCSRB",
                            parse(R"({"u": "x", "signals": {"a": 1}, "error": "e"})"));
        ASSERT_TRUE(patched.ok());
        // The patch keeps u, drops signals and error, and adds the patched mark.
        EXPECT_EQ(*patched, parse(R"({"u": "x", "patched": true})"));
    }
}

TEST_F(PageTest, TelemetryGoesToTheSinkWithoutAnAnswer) {
    // The sink is emptied first so that the count of 2 below stands for exactly one post from each
    // form.
    postControl(serverURL("/sink/pings/clear"), Value(Value::Dictionary{}));
    const Value logs = parse(R"({"events_array": [{"name": "e1"}], "shared_data": {"s": 1}})");
    // Sent without waiting, since the plain form gives no answer to this call; the named one below
    // still completes.
    page->callPlain("zivire.vira.logging.postEvents", logs, "logs-1");
    auto named = page->callNamed("VIRA_postLoggingEvents", logs);
    ASSERT_TRUE(named.ok());
    // The posts arrive at the sink on their own time, so the count is polled before the records
    // are read.
    ASSERT_TRUE(pollServer([] { return getJSON(serverURL("/sink/pings")).asArray()->size() == 2; }));
    const Value records = getJSON(serverURL("/sink/pings"));
    for (const auto& record : *records.asArray()) {
        EXPECT_EQ(*record.find("path"), Value("/sink/ping/telemetry"));
        EXPECT_EQ(parse(*record.find("body")->asString()), logs);
    }
    // With both posts delivered, a result action for the plain call would be a mistake.
    for (const auto& url : page->actions()) EXPECT_EQ(url.find("id=logs-1"), std::string::npos) << url;
}

// Records live as long as the page and the devserver: a creative of megabytes in an answer to
// normalise is recorded by its length, while the page still normalises the whole of it.
TEST_F(PageTest, LongTextsAreRecordedByTheirLength) {
    const std::string creative(70000, 'x');
    // The wrapping adds 34 characters to the 70000 of the creative, 29 before it and 5 after,
    // which gives the 70034 in the expected record.
    const std::string body = R"({"ads": [{"ad": {"ad_html": ")" + creative + R"("}}]})";
    const Value argument = Value::dictionary(
        {{"request", Value::dictionary({{"signals", Value()}, {"base_url", Value()}})},
         {"response", Value::dictionary({{"status", Value(200)}, {"headers", Value()}, {"body", Value(body)}})}});
    // Only the long text is replaced by its length; the short and null values beside it are
    // recorded as they are.
    const Value recordedArgument = parse(
        R"({"request": {"signals": null, "base_url": null},
            "response": {"status": 200, "headers": null, "body": "<70034 characters>"}})");
    auto answer = page->callPlainAndWait("zivire.vira.response.normalize", argument, "long-1");
    ASSERT_TRUE(answer.ok());
    const Value& ad = answer->find("responses")->asArray()->front().find("ad_configs")->asArray()->front();
    // The answer holds the full creative, so the shortening touches the record and not the
    // argument the page works on.
    EXPECT_EQ(*ad.find("ad")->find("ad_html"), Value(creative));

    EXPECT_EQ(getJSON(serverURL("/sdkcore/control/calls")),
              Value(Value::Array{Value::dictionary({{"function", Value("zivire.vira.response.normalize")},
                                                    {"form", Value("plain")},
                                                    {"argument", recordedArgument}})}));
    auto received = page->evaluate("JSON.stringify(sdkcoreTest.received)");
    ASSERT_TRUE(received.ok());
    // The page's own list shortens the text in the same way as the devserver's.
    EXPECT_EQ(*parse(*received->asString()).asArray()->front().find("argument")->find("response")->find("body"),
              Value("<70034 characters>"));
}

TEST_F(PageTest, EveryCallIsRecordedWithItsFormAndArgument) {
    // The answers are ignored here, but waiting for them ensures that both calls are recorded, in
    // this order, before the lists are read.
    page->callPlainAndWait("zivire.vira.request.patchCSRB", parse(R"({"a": 1})"), "r1");
    page->callNamed("VIRA_PatchCSRB", parse(R"({"b": 2})"));
    EXPECT_EQ(getJSON(serverURL("/sdkcore/control/calls")),
              parse(R"([{"function": "zivire.vira.request.patchCSRB", "form": "plain", "argument": {"a": 1}},
                        {"function": "VIRA_PatchCSRB", "form": "named", "argument": {"b": 2}}])"));
    // The page keeps the same record itself. It is compared as text, so the key order function,
    // form, argument matters here, unlike in the parsed comparison above.
    EXPECT_EQ(*page->evaluate("JSON.stringify(sdkcoreTest.received)"),
              Value(R"([{"function":"zivire.vira.request.patchCSRB","form":"plain","argument":{"a":1}},)"
                    R"({"function":"VIRA_PatchCSRB","form":"named","argument":{"b":2}}])"));
}
