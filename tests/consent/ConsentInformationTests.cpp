// The consent information against the devserver's consent service: answers, actions, failures,
// the canRequestAds rule, reset, telemetry and the state across a restart.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

#include "ConsentTestSupport.h"
#include "consent/UMPError.h"
#include "devserver/consent/ConsentService.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/NotificationCenter.h"

using platform::Value;

namespace consenttest {
namespace {

// Adds two ways of looking at the stored defaults to the shared fixture. Both read through
// defaults() on every call, so they show what is stored at that moment, not what the information
// object holds in memory.
class ConsentInformationTest : public ConsentTest {
protected:
    // Everything stored except the request history, which failures may record.
    static Value::Dictionary storedState() {
        // auto takes a copy, so the erase below removes the history from this snapshot only; the
        // stored value stays as it is.
        auto all = defaults()->dictionaryRepresentation();
        all.erase("ump_rq_st");
        return all;
    }
    // Walks the stored array and compares each item with the key. A missing list, or one that is
    // not an array, also gives false, so a false result alone does not prove that the list exists.
    static bool keysListHas(const std::string& key) {
        const Value list = defaults()->objectForKey("ump_keys");
        if (!list.isArray()) return false;
        for (const Value& item : *list.asArray())
            if (item == Value(key)) return true;
        return false;
    }
};

TEST_F(ConsentInformationTest, AnswersSetStatusFormAndPrivacyOptions) {
    struct Case {
        std::string name;
        BundleOptions bundle;
        UMPDebugGeography geography;
        // nullopt means that the update has to succeed; errorText is then not compared at all.
        std::optional<int64_t> errorCode;
        std::string errorText;
        UMPConsentStatus status;
        UMPFormStatus formStatus;
        UMPPrivacyOptionsRequirementStatus privacy;
        bool canRequestAds;
    };
    // The last two rows both end with an Unknown status, yet only the misconfigured account may
    // request ads. The form status differs as well: Unavailable after a misconfiguration, Unknown
    // after a service error.
    const Case cases[] = {
        {"EEA", {}, UMPDebugGeographyEEA, std::nullopt, "", UMPConsentStatus::Required, UMPFormStatus::Available,
         UMPPrivacyOptionsRequirementStatus::Required, false},
        {"outside the EEA", {}, UMPDebugGeographyNotEEA, std::nullopt, "", UMPConsentStatus::NotRequired,
         UMPFormStatus::Unavailable, UMPPrivacyOptionsRequirementStatus::NotRequired, true},
        {"misconfigured", {.appID = std::string("sonvale/misconfigured")}, UMPDebugGeographyEEA, 4,
         devserver::consent::kMisconfigurationMessage, UMPConsentStatus::Unknown, UMPFormStatus::Unavailable,
         UMPPrivacyOptionsRequirementStatus::Unknown, true},
        {"service error", {.appID = std::string("sonvale/error")}, UMPDebugGeographyEEA, 1,
         devserver::consent::kErrorMessage, UMPConsentStatus::Unknown, UMPFormStatus::Unknown,
         UMPPrivacyOptionsRequirementStatus::Unknown, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row has to start from nothing: the reset wipes what the previous row stored, and
        // dropping the shared instance afterwards discards what it kept in memory.
        info()->reset();
        UMPConsentInformation::resetSharedInstanceForTesting();
        installBundle(c.bundle);
        const auto outcome = update(debugParameters(c.geography));
        EXPECT_EQ(outcome.calls, 1);
        EXPECT_TRUE(outcome.onMainThread);
        // Both optionals must agree before going on, because the block below dereferences
        // errorCode whenever an error came back.
        ASSERT_EQ(outcome.error.has_value(), c.errorCode.has_value());
        if (outcome.error) {
            EXPECT_EQ(outcome.error->domain(), UMPErrorDomain);
            EXPECT_EQ(outcome.error->code(), *c.errorCode);
            EXPECT_EQ(outcome.error->localizedDescription(), c.errorText);
        }
        EXPECT_EQ(info()->consentStatus(), c.status);
        EXPECT_EQ(info()->formStatus(), c.formStatus);
        EXPECT_EQ(info()->privacyOptionsRequirementStatus(), c.privacy);
        EXPECT_EQ(info()->canRequestAds(), c.canRequestAds);
        // The stored integer is the enumerator's own value, so renumbering UMPConsentStatus would
        // change the meaning of states that are already stored.
        EXPECT_EQ(defaults()->integerForKey("ump_status"), static_cast<int64_t>(c.status));
        // An Unknown privacy status is kept as a missing key. The first two rows must therefore
        // leave ump_pors set, and the last two must leave it absent.
        EXPECT_EQ(defaults()->objectForKey("ump_pors").isNull(), c.privacy == UMPPrivacyOptionsRequirementStatus::Unknown);
    }
}

// The flag of a misconfigured account lasts only until the next valid answer.
TEST_F(ConsentInformationTest, AValidAnswerAfterAMisconfigurationNoLongerAllowsAds) {
    installBundle({.appID = std::string("sonvale/misconfigured")});
    const auto misconfigured = update(debugParameters(UMPDebugGeographyEEA));
    ASSERT_TRUE(misconfigured.error);
    EXPECT_EQ(misconfigured.error->code(), 4);
    EXPECT_TRUE(info()->canRequestAds());

    // Only the bundle changes here; the shared instance is kept. The flag must therefore be
    // cleared by the valid answer itself, not by starting with a fresh object.
    installBundle();
    EXPECT_FALSE(update(debugParameters(UMPDebugGeographyEEA)).error);
    EXPECT_EQ(info()->consentStatus(), UMPConsentStatus::Required);
    EXPECT_FALSE(info()->canRequestAds());
}

TEST_F(ConsentInformationTest, ConsentSignalsSetTheStoredStatus) {
    // Both ad signals and the sufficient one map to 3. The last row is a known signal in lower
    // case and gives 0, so matching is case-sensitive and an unrecognised string ends as Unknown.
    const std::pair<const char*, int64_t> cases[] = {
        {"CONSENT_SIGNAL_UNKNOWN", 0},
        {"CONSENT_SIGNAL_NON_PERSONALIZED_ADS", 3},
        {"CONSENT_SIGNAL_PERSONALIZED_ADS", 3},
        {"CONSENT_SIGNAL_NOT_REQUIRED", 2},
        {"CONSENT_SIGNAL_COLLECT_CONSENT", 1},
        {"CONSENT_SIGNAL_SUFFICIENT", 3},
        {"CONSENT_SIGNAL_PUBLISHER_MISCONFIGURATION", 0},
        {"CONSENT_SIGNAL_ERROR", 0},
        {"consent_signal_sufficient", 0},
    };
    // The status reads as Unknown until a first request has been made, whatever is stored. Without
    // this update the nonzero rows below would fail.
    update(debugParameters(UMPDebugGeographyNotEEA));
    for (const auto& [signal, status] : cases) {
        SCOPED_TRACE(signal);
        // Puts the status at 1 before every case, so a signal that maps to 0 has to remove a
        // stored value actively and cannot pass merely because nothing was there.
        info()->setConsentStatusFromString("CONSENT_SIGNAL_COLLECT_CONSENT");
        info()->setConsentStatusFromString(signal);
        EXPECT_EQ(static_cast<int64_t>(info()->consentStatus()), status);
        // Status 0 is stored as no key at all, never as a zero, so the check asks for a null
        // object instead of comparing numbers.
        if (status == 0) {
            EXPECT_TRUE(defaults()->objectForKey("ump_status").isNull());
        } else {
            EXPECT_EQ(defaults()->objectForKey("ump_status"), Value(status));
        }
    }
}

TEST_F(ConsentInformationTest, RequestsInFlightTogetherEachCompleteOnce) {
    // The callbacks share ownership of the counters. If the wait below fails and the test returns
    // early, a late completion still writes to live memory.
    auto calls = std::make_shared<std::vector<int>>(3, 0);
    const UMPDebugGeography geographies[] = {UMPDebugGeographyEEA, UMPDebugGeographyNotEEA, UMPDebugGeographyEEA};
    for (size_t i = 0; i < 3; ++i) {
        info()->requestConsentInfoUpdateWithParameters(debugParameters(geographies[i]),
                                                       [calls, i](std::optional<platform::Error> error) {
                                                           EXPECT_FALSE(error);
                                                           ++(*calls)[i];
                                                       });
    }
    // The wait ends as soon as every counter is nonzero, which a second completion would also
    // satisfy. The pump afterwards gives a duplicate the chance to arrive, and the exact
    // comparison with {1, 1, 1} would then catch it.
    ASSERT_TRUE(waitFor([&] { return (*calls)[0] && (*calls)[1] && (*calls)[2]; }));
    pump();
    EXPECT_EQ(*calls, (std::vector<int>{1, 1, 1}));
    EXPECT_TRUE(info()->receivedValidResponse());
}

TEST_F(ConsentInformationTest, TheGuardedAnswerIsUnderstood) {
    // The service prefixes every answer that carries a form.
    update(debugParameters(UMPDebugGeographyEEA));
    EXPECT_TRUE(info()->receivedValidResponse());
    // The HTML of the form is taken from inside the answer, so finding this text shows that the
    // content behind the prefix was really decoded.
    EXPECT_NE(info()->wallHTML().find("UMP_messagePresented"), std::string::npos);
    EXPECT_EQ(info()->baseURLString(), server().tlsBaseURL() + "/consent/form/");
}

TEST_F(ConsentInformationTest, WriteAndClearActionsUpdateDefaultsAndTheKeyList) {
    update(debugParameters(UMPDebugGeographyEEA));
    EXPECT_EQ(defaults()->objectForKey("IABTCF_gdprApplies"), Value(1));
    EXPECT_TRUE(keysListHas("IABTCF_gdprApplies"));
    // The list names the SDK's own five keys next to the ones written by actions, including
    // ump_keys, the key under which the list itself is stored.
    for (const char* own : {"ump_status", "ump_pors", "ump_keys", "ump_info_keys", "ump_rq_st"}) EXPECT_TRUE(keysListHas(own)) << own;

    // Each entry is stored under its own name with its type kept, a string as a string and an
    // array as an array, and the name joins the key list.
    info()->handleWriteAction(Value::Dictionary{{"IABTCF_TCString", Value("CPabc.Ide")}, {"custom_key", Value::array({1, 2})}});
    EXPECT_EQ(defaults()->objectForKey("IABTCF_TCString"), Value("CPabc.Ide"));
    EXPECT_EQ(defaults()->objectForKey("custom_key"), Value::array({1, 2}));
    EXPECT_TRUE(keysListHas("IABTCF_TCString"));

    // Outside the EEA the service clears the TCF keys; the custom key stays.
    update(debugParameters(UMPDebugGeographyNotEEA));
    for (const char* cleared : {"IABTCF_TCString", "IABTCF_gdprApplies"}) {
        EXPECT_TRUE(defaults()->objectForKey(cleared).isNull()) << cleared;
        EXPECT_FALSE(keysListHas(cleared)) << cleared;
    }
    // This also backs the two negative checks above: keysListHas is false for a missing list too,
    // and finding custom_key shows that the list is still there.
    EXPECT_TRUE(keysListHas("custom_key"));

    // Unreadable arguments change nothing but the key list, which is written again.
    defaults()->removeObject("ump_keys");
    // The clear action gets a bare string under keys, and the write action gets no arguments at
    // all.
    info()->handleClearAction(Value::Dictionary{{"keys", Value("custom_key")}});
    info()->handleWriteAction(std::nullopt);
    EXPECT_EQ(defaults()->objectForKey("custom_key"), Value::array({1, 2}));
    // The stored list was removed just before, so custom_key can only be back because the list was
    // written again from what the information object still held in memory.
    EXPECT_TRUE(keysListHas("custom_key"));
}

TEST_F(ConsentInformationTest, FailuresReportTheirErrorAndLeaveTheStateAlone) {
    struct Case {
        std::string name;
        devserver::Fault fault;
        BundleOptions bundle;
        // nullopt marks a row that must succeed, which holds for the slow answer only.
        std::optional<int64_t> code;
        std::optional<std::string> text;  // nullopt: the network's own description
    };
    const std::string unable = "Unable to update publisher identifier info.";
    // The padded body is 5 << 20 = 5,242,880 bytes, above the limit of 4 MiB = 4,194,304 bytes.
    // The slow row shows that a delay alone is not treated as a failure.
    const Case cases[] = {
        {"status 500", {.status = 500}, {}, 3, unable},
        {"malformed body", {.malformedBody = true}, {}, 3, unable},
        {"dropped connection", {.dropAfterBytes = 12}, {}, 3, std::nullopt},
        {"answer over 4 MiB", {.padBodyTo = 5 << 20}, {}, 3, "resource exceeds maximum size"},
        {"error signal", {}, {.appID = std::string("sonvale/error")}, 1, devserver::consent::kErrorMessage},
        {"slow but in time", {.delay = 1.5}, {}, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        info()->reset();
        installBundle();
        // A good EEA answer comes first so that there is a state to lose: status Required, an
        // available form and a success in the history.
        ASSERT_FALSE(update(debugParameters(UMPDebugGeographyEEA)).error);
        const Value::Dictionary before = storedState();
        const UMPFormStatus formBefore = info()->formStatus();

        installBundle(c.bundle);
        // The fault is set only after the good answer and cleared straight after the failing one.
        // Otherwise the next row's first update would hit it and the baseline would be wrong.
        server().setFault("/a/consent", c.fault);
        const auto outcome = update(debugParameters(UMPDebugGeographyEEA));
        server().clearFaults();

        EXPECT_EQ(outcome.calls, 1);
        ASSERT_EQ(outcome.error.has_value(), c.code.has_value());
        if (outcome.error) {
            EXPECT_EQ(outcome.error->code(), *c.code);
            // Without a fixed text the row only checks that the description is neither of the
            // SDK's two generic ones, since the network's wording may vary.
            if (c.text) {
                EXPECT_EQ(outcome.error->localizedDescription(), *c.text);
            } else {
                EXPECT_NE(outcome.error->localizedDescription(), unable);
                EXPECT_NE(outcome.error->localizedDescription(), "Internal error.");
            }
        }
        // The slow row passes this too, because the same answer arrives again and stores the same
        // values.
        EXPECT_EQ(Value(storedState()), Value(before));
        EXPECT_EQ(info()->formStatus(), formBefore);
        // On an empty state the error signal leaves the status Unknown, as the first test shows.
        // Here a status is already stored, and the failure must not replace it.
        EXPECT_EQ(info()->consentStatus(), UMPConsentStatus::Required);
        EXPECT_EQ(info()->requestHistoryStatus(), 2) << "a success is never overwritten";
    }
}

TEST_F(ConsentInformationTest, AServiceThatNeverAnswersTimesOutAfterTenSeconds) {
    server().setFault("/a/consent", {.neverAnswer = true});
    const auto outcome = update(debugParameters(UMPDebugGeographyEEA), 30);
    ASSERT_TRUE(outcome.error);
    EXPECT_EQ(outcome.error->code(), 3);
    EXPECT_NE(outcome.error->localizedDescription(), "Unable to update publisher identifier info.");
    // No request has succeeded before, so the failure is recorded as 1. After an earlier success
    // the history would have stayed at 2.
    EXPECT_EQ(info()->requestHistoryStatus(), 1);
    EXPECT_EQ(defaults()->integerForKey("ump_rq_st"), 1);
    // Asks for the object, not the integer, so that a stored zero would not pass for a missing
    // key.
    EXPECT_TRUE(defaults()->objectForKey("ump_status").isNull());
}

// A retry runs one at a time; once it has ended, the next one goes out.
TEST_F(ConsentInformationTest, ARetryRunsAgainOnceTheLastOneEnded) {
    // The service's error answer ends each request on the main queue.
    installBundle({.appID = std::string("sonvale/error")});
    ASSERT_TRUE(update(debugParameters(UMPDebugGeographyEEA)).error);
    // Atomic because the observer may run on another thread than the one that waits for the count.
    std::atomic<int> ended{0};
    // Every request posts one fc_request notification when it finishes, so counting them tells how
    // many retries have ended. Other descriptions are ignored.
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        "com.ump.post.log", nullptr, nullptr, [&](const platform::Notification& n) {
            if (n.userInfo.count("description") && n.userInfo.at("description") == Value("fc_request")) ++ended;
        });
    // Taken after the first failed request, so only the retries count from here on.
    const size_t before = server().requestCount("/a/consent");
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        // The second call comes while the first retry is still running and must send nothing. Four
        // calls in two rounds thus give before + 1 and then before + 2 requests, not before + 4.
        info()->retryConsentInfoUpdateAsync();
        info()->retryConsentInfoUpdateAsync();
        ASSERT_TRUE(waitFor([&] { return ended.load() == round; }));
        // The notification may arrive before the request is fully ended on the main queue. Pumping
        // lets that finish; otherwise the next round's retry could still be taken for a second one
        // and dropped.
        pump();
        EXPECT_EQ(server().requestCount("/a/consent"), before + round);
    }
    // The observer refers to the local counter, so it has to be gone before this function returns.
    token.remove();
}

TEST_F(ConsentInformationTest, CanRequestAdsFollowsTheStoredStateAndTheRegion) {
    struct Case {
        int64_t storedStatus;
        int64_t storedHistory;
        std::string locale;
        bool expected;
    };
    // Status 2 or 3 allows ads in any of these regions, and status 1 never does. With status 0 the
    // answer is yes only for history 1 together with zh_CN: the same history in en_US, or history
    // 0 or 2 in zh_CN, gives no.
    const Case cases[] = {
        {0, 1, "zh_CN", true}, {0, 1, "en_US", false}, {0, 2, "zh_CN", false}, {0, 0, "zh_CN", false},
        {1, 1, "zh_CN", false}, {1, 2, "en_US", false}, {2, 0, "en_US", true}, {3, 2, "de_DE", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.storedStatus) + "/" + std::to_string(c.storedHistory) + "/" + c.locale);
        platform::Locale::setCurrentForTesting(c.locale);
        // A zero is set up as a missing key, since that is how an unknown status and an empty
        // history are stored.
        if (c.storedStatus) defaults()->setObject("ump_status", Value(c.storedStatus)); else defaults()->removeObject("ump_status");
        if (c.storedHistory) defaults()->setObject("ump_rq_st", Value(c.storedHistory)); else defaults()->removeObject("ump_rq_st");
        // The defaults were changed behind the object's back, so a new instance is needed that has
        // to take its state from them.
        UMPConsentInformation::resetSharedInstanceForTesting();
        EXPECT_FALSE(info()->canRequestAds()) << "nothing counts before the first request";
        EXPECT_EQ(info()->consentStatus(), UMPConsentStatus::Unknown);

        // A request that fails before anything is sent leaves the stored state as it was.
        installBundle({.appID = std::nullopt});
        ASSERT_TRUE(update().error);
        // For row {2, 0, "en_US"} the failed request turns the answer from false to true: the
        // request itself makes the stored status count, even though it brought no new one.
        EXPECT_EQ(info()->canRequestAds(), c.expected);
        EXPECT_EQ(static_cast<int64_t>(info()->consentStatus()), c.storedStatus);
    }
}

TEST_F(ConsentInformationTest, NoNetworkAtFirstLaunchCountsOnlyInChina) {
    for (const auto& [locale, expected] : {std::pair<std::string, bool>{"zh_CN", true}, {"fr_FR", false}}) {
        SCOPED_TRACE(locale);
        info()->reset();
        platform::Locale::setCurrentForTesting(locale);
        // Nothing is expected to listen on port 1 of the loopback address, so the connection is
        // refused at once and the test does not have to sit out a timeout.
        installBundle({.consentHost = std::string("127.0.0.1:1")});
        const auto outcome = update();
        ASSERT_TRUE(outcome.error);
        EXPECT_EQ(outcome.error->code(), 3);
        // The failed request writes the history of 1 itself here, where the test before puts it
        // into the defaults by hand. With an unknown status, only the region then decides.
        EXPECT_EQ(info()->requestHistoryStatus(), 1);
        EXPECT_EQ(info()->consentStatus(), UMPConsentStatus::Unknown);
        EXPECT_EQ(info()->canRequestAds(), expected);
    }
}

TEST_F(ConsentInformationTest, ResetForgetsEverythingItOwns) {
    update(debugParameters(UMPDebugGeographyEEA));
    info()->handleWriteAction(Value::Dictionary{{"IABTCF_TCString", Value("abc")}});
    // A key the SDK never wrote, to show that reset removes the keys it tracks and does not empty
    // the defaults as a whole.
    defaults()->setObject("unrelated", "stays");
    // Makes sure there is something to forget; without it the empty check after the reset would
    // prove nothing.
    ASSERT_FALSE(info()->wallHTML().empty());

    info()->reset();
    for (const char* key : {"ump_status", "ump_pors", "ump_rq_st", "ump_keys", "ump_info_keys", "IABTCF_TCString", "IABTCF_gdprApplies"}) {
        EXPECT_TRUE(defaults()->objectForKey(key).isNull()) << key;
    }
    EXPECT_EQ(defaults()->objectForKey("unrelated"), Value("stays"));
    // In memory the key set falls back to the five own names, even though none of them is stored
    // any more, and the keys added by actions are gone.
    EXPECT_EQ(info()->userDefaultsKeys(), (std::set<std::string>{"ump_status", "ump_pors", "ump_keys", "ump_info_keys", "ump_rq_st"}));
    EXPECT_TRUE(info()->wallHTML().empty());
    EXPECT_TRUE(info()->baseURLString().empty());
    EXPECT_FALSE(info()->receivedValidResponse());
    EXPECT_FALSE(info()->hasRequestedConsentInfoUpdate());
    EXPECT_EQ(info()->formStatus(), UMPFormStatus::Unknown);
    EXPECT_EQ(info()->requestHistoryStatus(), 0);
    EXPECT_EQ(info()->cachedForm(), nullptr);
    EXPECT_FALSE(info()->canRequestAds());
}

TEST_F(ConsentInformationTest, EachRequestPostsOneTelemetryNotification) {
    // Notifications may be posted from another thread, so the list is guarded both while it is
    // filled and while it is read.
    std::mutex mutex;
    std::vector<Value::Dictionary> posts;
    auto token = platform::NotificationCenter::defaultCenter()->addObserver(
        "com.ump.post.log", nullptr, nullptr, [&](const platform::Notification& n) {
            std::lock_guard lock(mutex);
            // A form that an earlier test left loading may still report its load here.
            const Value description = n.userInfo.count("description") ? n.userInfo.at("description") : Value();
            if (description.stringValue().rfind("load_form_", 0) == 0) return;
            posts.push_back(n.userInfo);
        });
    update(debugParameters(UMPDebugGeographyNotEEA));
    // Without an app ID the request fails before anything is sent. It must still post its one
    // notification, this time with an error of code 2.
    installBundle({.appID = std::nullopt});
    update();
    token.remove();

    std::lock_guard lock(mutex);
    // Stops the test here on a wrong count, because the checks below index both posts directly.
    ASSERT_EQ(posts.size(), 2u);
    for (const auto& post : posts) {
        EXPECT_EQ(post.at("description"), Value("fc_request"));
        EXPECT_EQ(post.at("adapter_version"), Value("2.7.0"));
        EXPECT_TRUE(post.at("latency").isInteger());
    }
    // A successful request leaves the error key out entirely; it is not present with a null value.
    EXPECT_EQ(posts[0].count("error"), 0u);
    ASSERT_EQ(posts[1].count("error"), 1u);
    EXPECT_EQ(*posts[1].at("error").find("code"), Value(2));
    EXPECT_EQ(*posts[1].at("error").find("domain"), Value(UMPErrorDomain));
}

TEST_F(ConsentInformationTest, DebugHintIsLoggedOncePerProcess) {
    struct Case {
        // nullopt stands for a device that currently has no vendor identifier.
        std::optional<std::string> vendorID;
        std::vector<std::string> testDevices;
        std::vector<std::string> lines;
    };
    // The third row lists the device's own identifier as a test device, so there is nothing left
    // to hint at and no line is expected.
    const Case cases[] = {
        {std::string(kVendorID), {},
         {std::string("<UMP SDK> To enable debug mode for this device, set: UMPDebugSettings.testDeviceIdentifiers = @[ @\"") +
              kVendorID + "\" ];",
          "<UMP SDK> Note that test device identifiers may be reset when uninstalling and reinstalling the application."}},
        {std::nullopt, {}, {"<UMP SDK> Test device identifier unavailable. Please restart the application and try again."}},
        {std::string(kVendorID), {kVendorID}, {}},
    };
    for (const Case& c : cases) {
        // A new instance may log the hint again. Without this, the line logged in the first row
        // would keep the second row silent.
        UMPConsentInformation::resetSharedInstanceForTesting();
        platform::IdentifierForVendor::setForTesting(c.vendorID);
        auto parameters = debugParameters(UMPDebugGeographyNotEEA);
        parameters->debugSettings()->setTestDeviceIdentifiers(c.testDevices);
        platform::LogCapture capture;
        update(parameters);
        // The repeated update must add nothing: in the first row the two updates together give
        // exactly 2 lines, not 4.
        update(parameters);
        size_t hints = 0;
        // rfind with position 0 tests for a prefix, and each match adds 1. Counting all such lines
        // also catches a hint that the row does not list.
        for (const auto& entry : capture.entries()) hints += entry.message.rfind("<UMP SDK>", 0) == 0;
        EXPECT_EQ(hints, c.lines.size());
        for (const auto& line : c.lines) EXPECT_TRUE(capture.contains(line)) << line;
    }
}

// Runs in a child process started by StateSurvivesARestart; skipped in a normal run.
TEST(ConsentRestartChild, ReadsTheStateBack) {
    const char* root = std::getenv("CONSENT_RESTART_ROOT");
    // The variable is set only in the command that StateSurvivesARestart builds, so an ordinary
    // run of the whole suite ends here.
    if (!root) GTEST_SKIP() << "runs only as the restarted process";
    platform::RunLoop::main();
    // The root has to be set before the defaults are reset, so that they are read from the
    // directory the parent process wrote to.
    platform::FileLocations::setDataRoot(root);
    platform::UserDefaults::resetForTesting();
    platform::Locale::setCurrentForTesting("en_US", {"en-US"});
    // An unreachable consent host guarantees that no fresh answer arrives, so every value checked
    // at the end must come from the stored state.
    installBundle({.consentHost = std::string("127.0.0.1:1")});
    auto info = UMPConsentInformation::sharedInstance();
    // Stored values do not show before the first request, not even after a restart with consent
    // already obtained.
    EXPECT_EQ(info->consentStatus(), UMPConsentStatus::Unknown);
    EXPECT_FALSE(info->canRequestAds());

    std::optional<platform::Error> error;
    bool done = false;
    // The callback writes to locals by reference, which works because the test stays in waitFor
    // until done is set.
    info->requestConsentInfoUpdateWithParameters(nullptr, [&](std::optional<platform::Error> e) {
        error = e;
        done = true;
    });
    ASSERT_TRUE(waitFor([&] { return done; }));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 3);
    // The request failed, yet it brings the stored state into view: Obtained comes from the signal
    // the parent set last, not from the service's Required.
    EXPECT_EQ(info->consentStatus(), UMPConsentStatus::Obtained);
    EXPECT_EQ(info->privacyOptionsRequirementStatus(), UMPPrivacyOptionsRequirementStatus::Required);
    // The parent's success is kept as 2, although the child's own request has just failed.
    EXPECT_EQ(info->requestHistoryStatus(), 2);
    EXPECT_TRUE(info->canRequestAds());
    EXPECT_EQ(info->userDefaultsKeys().count("IABTCF_gdprApplies"), 1u);
    EXPECT_EQ(platform::UserDefaults::standard()->objectForKey("IABTCF_gdprApplies"), Value(1));
}

TEST_F(ConsentInformationTest, StateSurvivesARestart) {
    update(debugParameters(UMPDebugGeographyEEA));
    // Moves the status from Required, as the service answered, to Obtained, so the child can tell
    // the latest value from the earlier one.
    info()->setConsentStatusFromString("CONSENT_SIGNAL_PERSONALIZED_ADS");
    // The child reads the defaults from disk, so they must be written out before it starts.
    ASSERT_TRUE(defaults()->synchronize());

    // The process ID is spelled out because /proc/self would mean the shell that popen starts, not
    // this test program. The quotes keep a path with spaces together, and 2>&1 brings the child's
    // error output into the failure message.
    const std::string command = "CONSENT_RESTART_ROOT='" + platform::FileLocations::dataRoot() +
                                "' /proc/" + std::to_string(::getpid()) +
                                "/exe --gtest_filter=ConsentRestartChild.ReadsTheStateBack 2>&1";
    FILE* child = ::popen(command.c_str(), "r");
    ASSERT_NE(child, nullptr);
    std::string output;
    char buffer[4096];
    while (size_t n = std::fread(buffer, 1, sizeof buffer, child)) output.append(buffer, n);
    // pclose waits for the child and returns its wait status, which is 0 only after a normal exit
    // with code 0. The output is read to its end first, so the child cannot stall on a full pipe.
    const int status = ::pclose(child);
    EXPECT_EQ(status, 0) << output;
    // An exit code of 0 is not enough, since a filter that matches nothing or a skipped test gives
    // it too. The output must therefore report one passed test and no skipped one.
    EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
    EXPECT_EQ(output.find("SKIPPED"), std::string::npos) << output;
}

}  // namespace
}  // namespace consenttest
