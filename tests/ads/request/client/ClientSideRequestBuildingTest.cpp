// Client-side request building against rules of the test's own, applied through the rule actions.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>

#include "BlobCheck.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLogger.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/client/GADAdRequest.h"
#include "ads/request/client/GADApplyPatternMatchingRequest.h"
#include "ads/request/client/GADClientSideRequestBuilding.h"
#include "ads/request/client/GADClientSideRequestServices.h"
#include "ads/request/client/GADQueryThrottler.h"
#include "net/NetTestSupport.h"
#include "platform/core/Clock.h"

using platform::Value;
using Dictionary = Value::Dictionary;

namespace {

// The JSON must be an object. The dictionary is returned by value because the parsed Value it
// belongs to is a temporary that ends with this statement.
Dictionary parse(const std::string& json) { return *Value::fromJSON(json).value().asDictionary(); }

// What a build's completion delivered. The completion can run on a worker thread, so it writes the
// fields under the lock, and tests read output and error once waitFor has returned.
struct Outcome {
    std::mutex lock;
    // A count and not a flag, so that a completion called twice is noticed.
    int calls = 0;
    std::optional<Dictionary> output;
    std::optional<platform::Error> error;
};

class ClientSideRequestBuilding : public ::testing::Test {
protected:
    void SetUp() override { useRules(R"([{"u": "https://ads.example/mads/gma", "i": {"sz": "320x50", "gdpr": "1"}}])"); }
    void TearDown() override {
        // The installed services hold lambdas that capture the fixture, so they must be replaced
        // before it is destroyed.
        GADSetClientSideRequestServices({});
        GADSettings::sharedInstance()->resetToDefaults();
        GADSettings::sharedInstance()->flush();
    }

    // Rules the test's rule engine applies in order, every one of them (conditions are the
    // engine's business); the signals each build saw are kept.
    void useRules(const std::string& rules, bool present = true) {
        rules_ = *Value::fromJSON(rules).value().asArray();
        GADClientSideRequestServices services;
        // Captured by value, because the lambda is still called after useRules has returned.
        services.hasPatternMatchingRules = [present] { return present; };
        // Echoes the slot name it was given, so a test can tell from the p_signals entry which
        // signals preprocessing received.
        services.applyPreprocessingRules = [](const Dictionary& signals) {
            return Dictionary{{"seen_slot", signals.contains("slotname") ? signals.at("slotname") : Value("")}};
        };
        // This can run on a worker thread, so the signals are stored under the lock. Each build
        // overwrites those of the one before. The inner block releases the lock before the rules
        // are applied.
        services.applyPatternMatchingRules = [this](GADAdRequest& request, const Dictionary& signals) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                seenSignals_ = signals;
            }
            for (const Value& rule : rules_) GADApplyPatternMatchingRequest(request, signals, *rule.asDictionary());
        };
        // Runs after the defaults are filled in and before the services are installed, so a
        // derived fixture can add to them or replace them.
        extend(services);
        GADSetClientSideRequestServices(services);
    }
    virtual void extend(GADClientSideRequestServices&) {}

    // Starts a build and, unless told otherwise, waits for its end. The completion shares
    // ownership of the outcome, so a late call still writes to live memory. With wait set to false
    // the caller must go through calls or waitFor before it reads output or error.
    std::shared_ptr<Outcome> run(const std::string& signals, bool wait = true) {
        auto outcome = std::make_shared<Outcome>();
        GADRunClientSideRequestBuilding(parse(signals), true, [outcome](auto output, auto error) {
            std::lock_guard<std::mutex> guard(outcome->lock);
            ++outcome->calls;
            outcome->output = std::move(output);
            outcome->error = std::move(error);
        });
        if (wait) waitFor(outcome);
        return outcome;
    }
    // Takes the outcome's lock, which isn't recursive, so it must not be called while that lock is
    // held.
    static int calls(const std::shared_ptr<Outcome>& outcome) {
        std::lock_guard<std::mutex> guard(outcome->lock);
        return outcome->calls;
    }
    // Waits for the first completion, then lets the workers run dry so that a second one would
    // have time to show up, and only then checks for exactly one call. It returns void because the
    // ASSERT macros need that. A failed ASSERT leaves this function but not the test, so the tests
    // check the output or error again.
    static void waitFor(const std::shared_ptr<Outcome>& outcome) {
        ASSERT_TRUE(adstest::waitUntil([&] { return calls(outcome) > 0; }));
        ASSERT_TRUE(platform::DispatchQueue::waitForWorkersIdle(10));
        EXPECT_EQ(calls(outcome), 1);
    }
    Dictionary seenSignals() {
        std::lock_guard<std::mutex> guard(lock_);
        return seenSignals_;
    }

    Value::Array rules_;
    // Guards the signals stored by the rule engine and, in PatchedBuilding, the input of the
    // patch. rules_ is read without it, so rules may be changed only while no build is running.
    std::mutex lock_;
    Dictionary seenSignals_;
};

TEST_F(ClientSideRequestBuilding, AGetRequestWithItsParameters) {
    const auto outcome = run(R"({"slotname": "/6499/example", "request_id": "r-1"})");
    ASSERT_TRUE(outcome->output) << outcome->error->localizedDescription();
    // The whole dictionary is compared, so an unexpected extra entry fails too. The rule lists sz
    // before gdpr, while the query has them in key order, and c_params repeats that query without
    // the URL.
    EXPECT_EQ(Value(*outcome->output), Value::fromJSON(R"({"url": "https://ads.example/mads/gma?gdpr=1&sz=320x50",
        "cookies_include": false, "request_id": "r-1", "c_params": "gdpr=1&sz=320x50"})").value());
}

TEST_F(ClientSideRequestBuilding, TheWorkingSignalsCarryPreprocessedLocalAndMergedEntries) {
    // Entries with the same name in several places show who wins. The request's own slotname beats
    // the parent's, while from_parent is taken over as nothing competes with it. For the extra
    // "both" the inspector's slot entry beats its global entry, which leaves "slot" and not "mine"
    // or "global".
    run(R"({"slotname": "/6499/example", "parent_signals": {"slotname": "/parent", "from_parent": 1},
        "extras": {"kept": "e", "both": "mine"},
        "inspector_extras": "{\"global_extras\": {\"g\": \"1\", \"both\": \"global\"}, \"/6499/example\": {\"both\": \"slot\"}}",
        "net": "wi", "u_w": 390, "u_h": 844, "u_so": "p"})");
    const Dictionary signals = seenSignals();
    EXPECT_EQ(signals.at("from_parent"), Value(1));
    EXPECT_EQ(signals.at("slotname"), Value("/6499/example"));
    EXPECT_EQ(signals.at("extras"), Value::fromJSON(R"({"kept": "e", "both": "slot", "g": "1"})").value());
    EXPECT_EQ(signals.at("p_signals"), Value::fromJSON(R"({"seen_slot": "/6499/example"})").value());
    const Dictionary& local = *signals.at("l_signals").asDictionary();
    EXPECT_EQ(local.at("net"), Value("wi"));
    // Derived from net: on "wi" the generation is "wi" as well, with no radio signal needed.
    EXPECT_EQ(local.at("gsb"), Value("wi"));
    EXPECT_EQ(local.at("u_so"), Value("p"));
    EXPECT_EQ(local.at("guci"), Value("0.0.0.0.0.0.0.0"));
}

// The limit is the greatest length still sent as a GET: 45 characters exceed 44 and go to a POST,
// but do not exceed 45. A limit of -1 turns the move off. The body is the query without its
// question mark, and the URL loses both.
TEST_F(ClientSideRequestBuilding, LongURLsMoveTheirQueryToAPostBody) {
    // "https://ads.example/mads/gma?gdpr=1&sz=320x50" is 45 characters.
    const struct {
        const char* limit;
        bool post;
    } cases[] = {{"44", true}, {"45", false}, {"-1", false}};
    for (const auto& c : cases) {
        adstest::setSettings({{"get_m_l", Value(c.limit)}, {"post_c_t", Value("text/plain")}});
        const auto outcome = run(R"({"slotname": "/6499/example"})");
        ASSERT_TRUE(outcome->output) << c.limit;
        const Dictionary& output = *outcome->output;
        if (c.post) {
            EXPECT_EQ(output.at("url"), Value("https://ads.example/mads/gma")) << c.limit;
            EXPECT_EQ(output.at("post_body"), Value("gdpr=1&sz=320x50")) << c.limit;
            EXPECT_EQ(output.at("content_type"), Value("text/plain")) << c.limit;
        } else {
            EXPECT_EQ(output.at("url"), Value("https://ads.example/mads/gma?gdpr=1&sz=320x50")) << c.limit;
            EXPECT_FALSE(output.contains("post_body")) << c.limit;
        }
    }
}

TEST_F(ClientSideRequestBuilding, APostBodyIsPercentEncodedUnlessTheSettingSaysOtherwise) {
    useRules(R"([{"u": "https://ads.example/mads/gma", "i": {"sz": "320x50", "msid": "a b"}}])");
    const struct {
        const char* encoded;
        const char* body;
    } cases[] = {{"1", "msid=a%20b&sz=320x50"}, {"0", "msid=a b&sz=320x50"}};
    for (const auto& c : cases) {
        // A limit of 0 sends both rows down the POST path, so csrb_enc_post is the one thing that
        // differs. The blank in "a b" becomes %20 with 1 and stays a blank with 0. As post_c_t
        // isn't set here, the default content type shows.
        adstest::setSettings({{"get_m_l", Value("0")}, {"csrb_enc_post", Value(c.encoded)}});
        const auto outcome = run(R"({"slotname": "/6499/example"})");
        ASSERT_TRUE(outcome->output) << c.encoded;
        EXPECT_EQ(outcome->output->at("url"), Value("https://ads.example/mads/gma")) << c.encoded;
        EXPECT_EQ(outcome->output->at("post_body"), Value(c.body)) << c.encoded;
        EXPECT_EQ(outcome->output->at("content_type"), Value("text/html; charset=UTF-8")) << c.encoded;
    }
}

TEST_F(ClientSideRequestBuilding, CompressionKeepsOnlyThePrivacyParametersInTheURL) {
    // Of the four parameters in the first row gdpr and us_privacy stay in the URL, and msid and sz
    // go to the body, where the blank in "a b" is left unencoded.
    const struct {
        const char* rules;
        const char* url;
        const char* body;
    } cases[] = {
        {R"([{"u": "https://ads.example/mads/gma", "i": {"sz": "320x50", "gdpr": "1", "us_privacy": "1YNN", "msid": "a b"}}])",
         "https://ads.example/mads/gma?gdpr=1&us_privacy=1YNN", "msid=a b&sz=320x50"},
        // Nothing stays: no query at all.
        {R"([{"u": "https://ads.example/mads/gma", "i": {"sz": "320x50"}}])", "https://ads.example/mads/gma", "sz=320x50"},
    };
    // With a minimum of 0 even the nine characters of "sz=320x50" count as long enough to
    // compress.
    adstest::setSettings({{"request_compression_min_length", Value("0")}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rules);
        useRules(c.rules);
        const auto outcome = run(R"({"slotname": "/6499/example"})");
        ASSERT_TRUE(outcome->output);
        const Dictionary& output = *outcome->output;
        EXPECT_EQ(output.at("url"), Value(c.url));
        EXPECT_EQ(output.at("post_body"), Value(c.body));
        EXPECT_EQ(output.at("use_compression"), Value(true));
        EXPECT_EQ(output.at("content_type"), Value("application/x-www-form-urlencoded"));
    }
}

TEST_F(ClientSideRequestBuilding, ASignalCollectionRequestGivesEncryptedParameters) {
    const auto outcome = run(R"({"slotname": "/6499/example", "scar": true})");
    ASSERT_TRUE(outcome->output);
    const Dictionary& output = *outcome->output;
    EXPECT_FALSE(output.contains("url"));
    EXPECT_EQ(output.at("signal_dictionary"), Value(Dictionary{}));
    // The encrypted text is random per run and can't be compared directly, so the devserver opens
    // it. Inside is the same query that the plain GET carries in its URL.
    const auto opened = clienttest::openOnServer(output.at("params").stringValue());
    EXPECT_EQ(clienttest::field(opened.body, "text"), "gdpr=1&sz=320x50");
}

TEST_F(ClientSideRequestBuilding, RequestsWithoutAHostOrWithARuleErrorFail) {
    // A missing URL and one without a host end in the same error. In the last row the URL is
    // usable, but the rule's own error wins, with its code taken from "ec".
    const struct {
        const char* rules;
        platform::Error error;
    } cases[] = {
        {R"([{"i": {"sz": "320x50"}}])", GADErrorWithCode(0, "Cannot determine request type. Is your ad unit ID correct?")},
        {R"([{"u": "/relative/only"}])", GADErrorWithCode(0, "Cannot determine request type. Is your ad unit ID correct?")},
        {R"([{"u": "https://ads.example/q", "e": "Refused by rule.", "ec": 3}])", GADErrorWithCode(3, "Refused by rule.")},
    };
    for (const auto& c : cases) {
        useRules(c.rules);
        const auto outcome = run(R"({"slotname": "/6499/example"})");
        EXPECT_FALSE(outcome->output) << c.rules;
        ASSERT_TRUE(outcome->error) << c.rules;
        EXPECT_EQ(*outcome->error, c.error) << c.rules;
    }
}

// The extra replaces scheme, host and path together, while the parameters from the rule are still
// appended as the query.
TEST_F(ClientSideRequestBuilding, ATestRequestURIReplacesTheBaseURL) {
    const auto outcome = run(R"({"slotname": "/6499/example", "extras": {"_testRequestUri": "https://debug.example/q"}})");
    ASSERT_TRUE(outcome->output);
    EXPECT_EQ(outcome->output->at("url"), Value("https://debug.example/q?gdpr=1&sz=320x50"));
}

TEST_F(ClientSideRequestBuilding, WithoutRulesItWaitsForSettingsAtMostTheTimeOut) {
    platform::VirtualClock::Scope clock;
    useRules(R"([{"u": "https://ads.example/q"}])", false);
    auto waiting = run(R"({"slotname": "/6499/example"})", false);
    // The build must have reached its wait before the clock is moved, or the ten seconds would not
    // be counted from the start.
    ASSERT_TRUE(platform::DispatchQueue::waitForWorkersIdle(10));
    EXPECT_EQ(calls(waiting), 0);
    clock->advance(9.9);
    EXPECT_EQ(calls(waiting), 0);
    // 9.9 + 0.1 seconds reach the limit of 10.0 exactly, so the build may fail neither earlier nor
    // later than that.
    clock->advance(0.1);
    waitFor(waiting);
    ASSERT_TRUE(waiting->error);
    EXPECT_EQ(waiting->error->code(), 17);
    EXPECT_EQ(waiting->error->localizedDescription(), "Operation timed out. Name: csrb_build, timeout: 10.0 seconds.");

    auto updated = run(R"({"slotname": "/6499/example"})", false);
    ASSERT_TRUE(platform::DispatchQueue::waitForWorkersIdle(10));
    EXPECT_EQ(calls(updated), 0);
    // Posted once the workers are idle, so the build is already listening. The notification alone
    // lets it go on: hasPatternMatchingRules still answers false at this point.
    GADNotificationCenter::sharedInstance()->postNotificationName(kGADSettingsUpdateDidNotification,
                                                                  GADEventContext::rootContext());
    waitFor(updated);
    ASSERT_TRUE(updated->output);
    EXPECT_EQ(updated->output->at("url"), Value("https://ads.example/q"));
}

TEST_F(ClientSideRequestBuilding, AThrottledAdUnitFailsAfterTheDelay) {
    platform::VirtualClock::Scope clock;
    // One failure within the last 60 seconds is enough to throttle the ad unit, and the error is
    // then held back for 3000 ms.
    adstest::setSettings({{"unthrottled_query_count", Value("1")},
                          {"recent_failed_queries_timespan_ms", Value("60000")},
                          {"recent_failed_queries_timeout_ms", Value("3000")}});
    // The throttler is a shared instance, so the test uses an ad unit ID of its own and leaves
    // "/6499/example" unthrottled for the other tests.
    GADQueryThrottler::sharedInstance().registerFailureForAdUnitID("/6499/failing");
    auto outcome = run(R"({"slotname": "/6499/failing"})", false);
    ASSERT_TRUE(platform::DispatchQueue::waitForWorkersIdle(10));
    // At 2.9 seconds nothing may have been delivered. The next 0.1 completes the 3.0 seconds of
    // delay.
    clock->advance(2.9);
    EXPECT_EQ(calls(outcome), 0);
    clock->advance(0.1);
    waitFor(outcome);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(*outcome->error,
              GADErrorWithCode(0, "Too many recently failed requests for ad unit ID: '/6499/failing' You must wait a few "
                                  "seconds before making another ad request."));
}

class PatchedBuilding : public ClientSideRequestBuilding {
protected:
    // Called through useRules from SetUp, when the object is fully constructed, so the override is
    // the one that runs.
    void extend(GADClientSideRequestServices& services) override {
        // Read at the time of the call, so a test can change sdkCoreLoaded_ without installing the
        // services again. patching_ below is read here and now, so a change to it needs another
        // useRules.
        services.hasSDKCoreContext = [this] { return sdkCoreLoaded_; };
        if (!patching_) return;
        // Stands in for the SDK core: keeps the input for the test, then answers at once with a
        // copy that lacks the signals and carries a mark. An "error" entry is left in the answer,
        // and the build still completes with an output.
        services.patchOutput = [this](const Dictionary& output, GADClientSideRequestServices::Patched patched) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                patchedInput_ = output;
            }
            Dictionary answer = output;
            answer.erase("signals");
            answer["patched"] = Value(true);
            patched(answer, std::nullopt);
        };
    }
    bool sdkCoreLoaded_ = false;
    bool patching_ = true;
    Dictionary patchedInput_;
};

TEST_F(PatchedBuilding, TheSDKCorePatchesTheOutputWhenAsked) {
    // With "2" the output is patched whether the SDK core is loaded or not, with "1" only when it
    // is, and with "0" not even then.
    const struct {
        const char* background;
        bool loaded;
        bool patched;
    } cases[] = {{"2", false, true}, {"1", true, true}, {"1", false, false}, {"0", true, false}};
    for (const auto& c : cases) {
        sdkCoreLoaded_ = c.loaded;
        // The rule gives both a URL and an error, which separates the two paths: unpatched, the
        // error ends the build without an output, whereas the patch receives error, URL and
        // signals together and its answer becomes the output.
        useRules(R"([{"u": "https://ads.example/q", "e": "Refused."}])");
        adstest::setSettings({{"csrb_bg", Value(c.background)}});
        const auto outcome = run(R"({"slotname": "/6499/example"})");
        if (!c.patched) {
            EXPECT_FALSE(outcome->output) << c.background << c.loaded;
            continue;
        }
        ASSERT_TRUE(outcome->output) << c.background << c.loaded;
        EXPECT_EQ(outcome->output->at("patched"), Value(true));
        std::lock_guard<std::mutex> guard(lock_);
        EXPECT_EQ(patchedInput_.at("error"), Value("Refused."));
        EXPECT_EQ(patchedInput_.at("signals").find("slotname")->stringValue(), "/6499/example");
        EXPECT_EQ(patchedInput_.at("url"), Value("https://ads.example/q"));
    }
}

TEST_F(PatchedBuilding, NoSDKCoreForPatchingIsANetworkError) {
    // Must come before useRules, which calls extend and there decides whether patchOutput is set.
    patching_ = false;
    useRules(R"([{"u": "https://ads.example/q"}])");
    adstest::setSettings({{"csrb_bg", Value("2")}});
    const auto outcome = run(R"({"slotname": "/6499/example"})");
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(*outcome->error, GADErrorWithCode(2));
}

// The arguments the server request goes on with.
Dictionary attach(const char* signals) {
    std::atomic<bool> done = false;
    Dictionary arguments;
    // The completion writes to locals by reference, so the function waits for done, which is set
    // after the arguments are in place.
    GADAttachClientSideRequestBuildingOutput(parse(signals), [&](Dictionary out) {
        arguments = std::move(out);
        done = true;
    });
    EXPECT_TRUE(adstest::waitUntil([&] { return done.load(); }));
    return arguments;
}

TEST_F(ClientSideRequestBuilding, TheServerRequestGetsTheRebuildWhenSampled) {
    // A value above 1 makes sure that logging is sampled in. The logger takes up the new setting
    // when updateLoggingState is called, and the ASSERT confirms it before the rows rely on it.
    adstest::setSettings({{"logger_reporting_probability", Value("2")}});
    GADEventLogger::sharedInstance()->updateLoggingState();
    ASSERT_TRUE(GADEventLogger::sharedInstance()->synchronousEnabled());
    // The ratios 0 and 1 are the two ends, so neither row depends on chance. The request's own
    // arguments go on in both.
    const struct {
        const char* ratio;
        bool attached;
    } cases[] = {{"0", false}, {"1", true}};
    for (const auto& c : cases) {
        adstest::setSettings({{"csrb_l_r", Value(c.ratio)}});
        const Dictionary arguments = attach(R"({"slotname": "/6499/example", "request_id": "r-9"})");
        EXPECT_EQ(arguments.at("slotname"), Value("/6499/example"));
        if (!c.attached) {
            EXPECT_FALSE(arguments.contains("csrb_output"));
            continue;
        }
        EXPECT_EQ(arguments.at("csrb_output"), Value::fromJSON(R"({"url": "https://ads.example/mads/gma?gdpr=1&sz=320x50",
            "cookies_include": false, "request_id": "r-9", "c_params": "gdpr=1&sz=320x50"})").value());
    }
    // A failed rebuild doesn't stop the server request: its error is attached in place of the
    // output.
    useRules(R"([{"u": "https://ads.example/q", "e": "Refused."}])");
    EXPECT_EQ(attach(R"({"slotname": "/6499/example"})").at("csrb_output"), Value::fromJSON(R"({"error": "Refused."})").value());
    // The logger is shared and keeps its state when TearDown resets the settings, so logging is
    // switched off and the state updated here.
    adstest::setSettings({{"logger_reporting_probability", Value("-1")}});
    GADEventLogger::sharedInstance()->updateLoggingState();
}

}  // namespace
