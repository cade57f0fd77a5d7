// What an update request sends: the body for given parameters, its parts one by one, and the
// requests that must not be sent at all.
#include <sys/utsname.h>

#include <fstream>

#include "ConsentTestSupport.h"
#include "consent/UMPRequestSignals.h"

using platform::Value;

namespace consenttest {
namespace {

// Sends real update requests to the program's devserver and examines what arrived there. A test
// sets up the bundle, device state or defaults first, calls update(), then reads the newest body
// through lastBody(). The server outlives the single test, so request counts are compared with a
// count taken just before. Within a test the consent information and user defaults carry over from
// one update to the next, unless it resets them, and the last test depends on this.
class RequestSignalsTest : public ConsentTest {
protected:
    // The body of the latest request the service received, parsed.
    static Value lastBody() {
        // Gives an empty Value when no request has arrived or the body does not parse. It does not
        // know which update sent the request: if the latest update sent nothing, this still
        // returns the body of an earlier one.
        auto requests = server().requests("/a/consent");
        if (requests.empty()) return Value();
        auto parsed = Value::fromJSON(requests.back().body);
        return parsed.ok() ? *parsed : Value();
    }
};

// A file that can't be opened gives an empty string and no error of its own.
std::string fixtureText(const std::string& name) {
    std::ifstream in(std::string(CONSENT_TEST_FIXTURES) + "/" + name);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST_F(RequestSignalsTest, BodyForGivenParametersMatchesTheFixture) {
    auto parameters = debugParameters(UMPDebugGeographyEEA);
    parameters->setTagForUnderAgeOfConsent(true);
    // Taken before the update, so the check below proves that exactly one request went out for it.
    const size_t before = server().requestCount("/a/consent");
    update(parameters);
    ASSERT_EQ(server().requestCount("/a/consent"), before + 1);

    const auto request = server().requests("/a/consent").back();
    EXPECT_EQ(request.method, "POST");
    EXPECT_TRUE(request.tls);
    ASSERT_NE(platform::headerValue(request.headers, "Content-Type"), nullptr);
    EXPECT_EQ(*platform::headerValue(request.headers, "Content-Type"), "application/json");

    struct utsname name {};
    ASSERT_EQ(uname(&name), 0);
    std::string expected = fixtureText("request_signals.json");
    // The model is that of the machine running the test, so the fixture can't hold it. The 9 is
    // the length of "{{MODEL}}".
    expected.replace(expected.find("{{MODEL}}"), 9, name.machine);
    auto expectedValue = Value::fromJSON(expected);
    ASSERT_TRUE(expectedValue.ok());
    // Comparing parsed values leaves the fixture free in its layout. The line after it pins the
    // text itself, by writing the parsed body out again in compact form.
    EXPECT_EQ(lastBody(), *expectedValue) << lastBody().toJSON(Value::JSONStyle::Pretty);
    EXPECT_EQ(request.body, lastBody().toJSON(Value::JSONStyle::Compact)) << "compact JSON";
}

// The under-age tag goes out only when the caller set it, also in the retry that reuses the
// remembered parameters.
TEST_F(RequestSignalsTest, TheUnderAgeTagIsSentOnlyWhenItWasSet) {
    auto tagged = [](bool tag) {
        auto parameters = UMPRequestParameters::make();
        parameters->setTagForUnderAgeOfConsent(tag);
        return parameters;
    };
    struct Case {
        const char* name;
        std::shared_ptr<UMPRequestParameters> parameters;
        // Keeps "not set" apart from "set to false": a false tag must be sent as false, while an
        // unset one must leave the member out.
        std::optional<Value> expected;  // nullopt: no tag_for_under_age_of_consent member
    };
    const Case cases[] = {
        {"no parameters", nullptr, std::nullopt},
        {"parameters with nothing set", UMPRequestParameters::make(), std::nullopt},
        {"debug settings only", debugParameters(UMPDebugGeographyNotEEA), std::nullopt},
        {"tagged true", tagged(true), Value(true)},
        {"tagged false", tagged(false), Value(false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UMPConsentInformation::resetSharedInstanceForTesting();  // no retry of an earlier case in progress
        update(c.parameters);
        const Value sent = lastBody();
        // Without this check an empty body would pass the rows that expect no tag, since a missing
        // request has no tag either.
        ASSERT_TRUE(sent.find("app_info")) << "a request was sent";
        const Value* tag = sent.find("tag_for_under_age_of_consent");
        ASSERT_EQ(tag != nullptr, c.expected.has_value());
        if (tag) EXPECT_EQ(*tag, *c.expected);

        const size_t before = server().requestCount("/a/consent");
        // The retry takes no parameters, so the tag can only come from what the update remembered.
        // It offers no completion handler either, which is why the test waits for the server's
        // count to rise.
        info()->retryConsentInfoUpdateAsync();
        ASSERT_TRUE(waitFor([&] { return server().requestCount("/a/consent") == before + 1; }));
        const Value retried = lastBody();
        const Value* retriedTag = retried.find("tag_for_under_age_of_consent");
        ASSERT_EQ(retriedTag != nullptr, c.expected.has_value()) << "retry";
        if (retriedTag) EXPECT_EQ(*retriedTag, *c.expected) << "retry";
    }
}

TEST_F(RequestSignalsTest, TheRequestIsAnUncachedPostWithATenSecondTimeOut) {
    // Builds the signals and the request directly, so nothing is sent and the properties can be
    // read from the request object.
    auto signals = UMPRequestSignals(nullptr, {});
    ASSERT_TRUE(signals.ok());
    auto request = UMPInfoUpdateRequest(*signals);
    ASSERT_TRUE(request.ok());
    EXPECT_EQ(request->httpMethod(), "POST");
    EXPECT_EQ(request->timeoutInterval(), 10);
    EXPECT_EQ(request->cachePolicy(), platform::URLRequestCachePolicy::ReloadIgnoringLocalAndRemoteCacheData);
    // Pins the number as well as the name; 4 is also the value of this policy in Apple's
    // Foundation.
    EXPECT_EQ(static_cast<int>(request->cachePolicy()), 4);
}

TEST_F(RequestSignalsTest, VersionsAreNormalisedToThreeNumbers) {
    const std::pair<std::string, std::string> cases[] = {
        {"1", "1.0.0"},     {"4.2", "4.2.0"},       {"3.4.5.6", "3.4.5"}, {"1.x.3", "1.0.3"},
        {"-1.2", "0.2.0"},  {"", "0.0.0"},          {"10.0b2.7", "10.0.7"}, {"2..9", "2.0.9"},
    };
    for (const auto& [version, expected] : cases) EXPECT_EQ(UMPNormalizedVersion(version), expected) << version;

    // The table calls the function alone; this part shows that the bundle's version passes through
    // it on the way into the body.
    installBundle({.shortVersion = "7"});
    update();
    EXPECT_EQ(*lastBody().find("app_info")->find("version"), Value("7.0.0"));
}

TEST_F(RequestSignalsTest, DisplayNameFallsBackToTheBundleName) {
    struct Case {
        std::optional<std::string> displayName;
        std::optional<std::string> bundleName;
        const char* expected;
    };
    // With neither name in the bundle the member is still sent, as an empty string.
    const Case cases[] = {
        {"Radio Display", "Radio Name", "Radio Display"},
        {std::nullopt, "Radio Name", "Radio Name"},
        {std::nullopt, std::nullopt, ""},
    };
    for (const Case& c : cases) {
        installBundle({.displayName = c.displayName, .bundleName = c.bundleName});
        update();
        EXPECT_EQ(*lastBody().find("app_info")->find("publisher_display_name"), Value(c.expected)) << c.expected;
    }
}

TEST_F(RequestSignalsTest, DebugParametersNeedAMatchingTestDevice) {
    struct Case {
        UMPDebugGeography geography;
        bool matchingDevice;
        std::optional<Value> expected;  // nullopt: no debug_params member
    };
    // A matching device always adds 4, after the number for its geography if there is one: EEA
    // gives [2, 4]. The disabled geography and the unknown value 9 add no number of their own,
    // which leaves [4]. Without a match the whole member is missing, whatever the geography.
    const Case cases[] = {
        {UMPDebugGeographyEEA, true, Value::array({2, 4})},
        {UMPDebugGeographyNotEEA, true, Value::array({3, 4})},
        {UMPDebugGeographyRegulatedUSState, true, Value::array({5, 4})},
        {UMPDebugGeographyOther, true, Value::array({6, 4})},
        {UMPDebugGeographyDisabled, true, Value::array({4})},
        {9, true, Value::array({4})},
        {UMPDebugGeographyNotEEA, false, std::nullopt},
    };
    for (const Case& c : cases) {
        auto parameters = debugParameters(c.geography);
        // debugParameters lists the vendor identifier that SetUp gave the device, so replacing the
        // list is enough to end the match.
        if (!c.matchingDevice) parameters->debugSettings()->setTestDeviceIdentifiers({"00000000-0000-0000-0000-000000000000"});
        update(parameters);
        const Value body = lastBody();
        const Value* params = body.find("debug_params");
        ASSERT_EQ(params != nullptr, c.expected.has_value()) << c.geography;
        if (params) EXPECT_EQ(*params, *c.expected) << c.geography;
    }
}

TEST_F(RequestSignalsTest, TrackingCodeFollowsThePermissionState) {
    using platform::ATTrackingManager;
    using Status = platform::ATTrackingManagerAuthorizationStatus;
    struct Case {
        std::string systemVersion;
        bool usageDescription;
        bool managerAvailable;
        Status status;
        std::optional<int64_t> attmas;  // nullopt: no att member at all
    };
    // The four permission states map to 1 to 4. An authorized status still gives 100 when the
    // usage text or the tracking manager is missing, and on system 13.7 the att member is left out
    // altogether.
    const Case cases[] = {
        {"17.0", true, true, Status::NotDetermined, 1}, {"17.0", true, true, Status::Restricted, 2},
        {"17.0", true, true, Status::Denied, 3},        {"17.0", true, true, Status::Authorized, 4},
        {"17.0", false, true, Status::Authorized, 100}, {"17.0", true, false, Status::Authorized, 100},
        {"13.7", true, true, Status::Authorized, std::nullopt},
    };
    for (const Case& c : cases) {
        platform::UIDevice::currentDevice().setSystemVersion(c.systemVersion);
        ATTrackingManager::setAvailable(c.managerAvailable);
        ATTrackingManager::setTrackingAuthorizationStatus(c.status);
        BundleOptions options;
        // BundleOptions has a usage text by default, so it must be cleared for installBundle to
        // leave the key out.
        if (!c.usageDescription) options.trackingUsage.reset();
        installBundle(options);
        update();
        const Value body = lastBody();
        const Value* att = body.find("att");
        ASSERT_EQ(att != nullptr, c.attmas.has_value()) << c.systemVersion;
        if (!att) continue;
        EXPECT_EQ(*att->find("attmas"), Value(*c.attmas));
        // The usage text is sent whenever the bundle has one, even in the row where the manager is
        // unavailable and the code is 100.
        EXPECT_EQ(att->find("attud") != nullptr, c.usageDescription);
        // Versions are compared as text, which works for the two-digit major versions in this
        // table; a row with "9.0" would sort after "14".
        if (c.systemVersion >= "14") EXPECT_EQ(UMPTrackingCode(), *c.attmas);
    }
}

TEST_F(RequestSignalsTest, ApplicationIdentifierFallsBackAndIsRequired) {
    installBundle({.appID = std::nullopt, .gadAppID = std::string("gad-fallback-id")});
    update();
    EXPECT_EQ(*lastBody().find("vorov_app_id"), Value("gad-fallback-id"));

    for (std::optional<std::string> id : {std::optional<std::string>(), std::optional<std::string>("")}) {
        // No fallback identifier is given here, so an absent and an empty identifier both leave
        // the SDK without one.
        installBundle({.appID = id});
        const size_t before = server().requestCount("/a/consent");
        const auto outcome = update();
        EXPECT_EQ(server().requestCount("/a/consent"), before) << "nothing is sent";
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), 2);
        EXPECT_EQ(outcome.error->domain(), "com.zivire.user_messaging_platform");
        EXPECT_EQ(outcome.error->localizedDescription().rfind("Could not find application ID. ", 0), 0u);
        // The failure comes before any network traffic, yet it must reach the caller like a
        // network answer does: once, and on the main thread.
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_TRUE(outcome.onMainThread);
    }
}

TEST_F(RequestSignalsTest, StoredValuesThatAreNoJSONStopTheRequest) {
    // Raw bytes have no JSON form. The key is one the SDK forwards by default, so the value gets
    // into the signals and makes them fail, with code 1 and nothing sent.
    defaults()->setObject("IABTCF_TCString", Value::data({1, 2, 3}));
    const size_t before = server().requestCount("/a/consent");
    const auto outcome = update();
    EXPECT_EQ(server().requestCount("/a/consent"), before);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), 1);
    EXPECT_EQ(outcome.error->localizedDescription(), "Invalid JSON request signals.");
}

TEST_F(RequestSignalsTest, ForwardedKeysFollowTheServiceList) {
    defaults()->setObject("IABTCF_TCString", "tc-value");
    defaults()->setObject("IABUSPrivacy_String", "1YNN");
    defaults()->setObject("IABGPP_GppSID", "2");
    update(debugParameters(UMPDebugGeographyEEA));  // default list: the four IAB keys that have values
    // Four keys are asked for but only three have values; the fourth is left out and not sent as
    // null or empty text.
    EXPECT_EQ(*lastBody().find("stored_infos_map"),
              Value::dictionary({{"IABTCF_TCString", "tc-value"}, {"IABUSPrivacy_String", "1YNN"}, {"IABGPP_GppSID", "2"}}));

    // The EEA answer asks for three keys back; IABUSPrivacy_String is no longer among them.
    update(debugParameters(UMPDebugGeographyEEA));
    EXPECT_EQ(*lastBody().find("stored_infos_map"),
              Value::dictionary({{"IABTCF_TCString", "tc-value"}, {"IABGPP_GppSID", "2"}}));

    // An answer without request_info_keys brings the default list back (the CLEAR removed the
    // TCF keys, so only the US-privacy string is left to send).
    update(debugParameters(UMPDebugGeographyNotEEA));
    // A list in an answer takes effect with the next request. The update just above was still sent
    // under the EEA list, so only the body of the following one can show the default list again.
    EXPECT_TRUE(defaults()->objectForKey("ump_info_keys").isNull());
    update(debugParameters(UMPDebugGeographyNotEEA));
    EXPECT_EQ(*lastBody().find("stored_infos_map"), Value::dictionary({{"IABUSPrivacy_String", "1YNN"}}));
}

}  // namespace
}  // namespace consenttest
