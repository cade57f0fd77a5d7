// The console loggers as a developer reads them: each event of an exchange framed by BEGIN and
// FINISH lines, its JSON record cut into CONTENT lines, cookies left out, the gate following the
// settings; the event console logger's lines.
#include <gtest/gtest.h>

#include <regex>

#include "PageRoadSupport.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADURLSession.h"
#include "ads/devtools/console/GADEventConsoleLogger.h"
#include "ads/devtools/network/GADNetworkLogger.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "tests/ads/SDKConsole.h"

namespace {

using platform::Value;

class ConsoleLoggersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The settings object is shared by the tests of the process, so each test starts from the
        // defaults and TearDown puts them back; a switch left on would reach the next test.
        GADSettings::sharedInstance()->resetToDefaults();
        pageroad::setSettings({{"allow_early_networking_before_init", Value(true)}});
        capture_ = std::make_unique<adstest::SDKConsole>();
    }
    void TearDown() override {
        capture_.reset();
        GADSettings::sharedInstance()->resetToDefaults();
    }
    // The messages the SDK's console received, once its queue has written them.
    std::vector<std::string> lines() const {
        std::vector<std::string> out;
        for (const auto& entry : capture_->entries()) out.push_back(entry.message);
        return out;
    }
    // The events the network logger wrote: each one's JSON record, joined from its CONTENT lines.
    std::vector<Value> records() const {
        // Works as a small state machine: BEGIN opens an event and empties the text, CONTENT lines
        // append to it, FINISH parses it. Other lines are passed over. The frame texts are matched
        // literally, so a test that gives the logger another frame would get no records from here.
        std::vector<Value> out;
        std::string text;
        bool inside = false;
        for (const std::string& line : lines()) {
            if (line == "<Zivire> RUZ Debug BEGIN") {
                inside = true;
                text.clear();
            } else if (line == "<Zivire> RUZ Debug FINISH" && inside) {
                inside = false;
                out.push_back(Value::fromJSON(text).value());
            } else if (inside && line.rfind("<Zivire> RUZ Debug CONTENT: ", 0) == 0) {
                // 28 is the length of the prefix just matched, its trailing space included; the
                // two have to change together.
                text += line.substr(28);
            }
        }
        return out;
    }
    // One exchange with the devserver through the SDK's session; waits for its completion.
    void exchange(const std::string& path, platform::HTTPHeaderFields headers = {}, int64_t policy = 3) {
        auto url = platform::URL::fromString(pageroad::server().baseURL() + path);
        // Despite the call's name no body is given, and what goes out is a GET: the routes here
        // are registered for GET and the logged verb is "GET".
        auto request = GADPOSTURLRequest(url, std::nullopt, headers, std::nullopt);
        ASSERT_TRUE(request);
        // Shared with the callback instead of captured by reference: if the wait gives up, the
        // function returns, and a late completion still has a live flag to set.
        auto done = std::make_shared<std::atomic<bool>>(false);
        // The policy decides how much of the body the network logger writes: 3 gives the whole
        // text, 2 just digest and length. The completion has to come for failed exchanges too, as
        // the dropped one below also waits here.
        GADURLSession::make()->sendRequest(*request, GADEventContext::make(GADEventContext::rootContext(), "logger_test"), policy,
                                           [done](auto&&...) { done->store(true); });
        ASSERT_TRUE(pageroad::waitFor([&] { return done->load(); }));
    }
    // The settings announce their updates from another thread, later; the announcement is made
    // here at once, and the logger's observers have run when the post returns.
    static void announceSettingsUpdate() {
        GADNotificationCenter::sharedInstance()->postNotificationName(kGADSettingsUpdateDidNotification,
                                                                      GADApplication::sharedInstance());
    }
    // The event console logger's lines of the first event of that name, from its first line until
    // its dictionary closes (other notifications of the SDK's own may be written around it).
    std::vector<std::string> eventLines(const std::string& name) const {
        // Gathers one event that may be cut over several lines. It starts at the line where the
        // name is followed by a space, so a longer name with the same beginning does not match.
        // From there braces are counted, +1 for '{' and -1 for '}', and the event ends on the line
        // that brings the count back to 0. A line that closes one of two open braces leaves 1, and
        // reading goes on. The first line therefore has to hold an opening brace.
        std::vector<std::string> pieces;
        int depth = 0;
        for (const std::string& line : lines()) {
            if (line.rfind("<Zivire> ", 0) != 0) continue;
            if (pieces.empty() && line.rfind("<Zivire> " + name + " ", 0) != 0) continue;
            pieces.push_back(line);
            for (char c : line) depth += c == '{' ? 1 : c == '}' ? -1 : 0;
            if (depth == 0) break;
        }
        return pieces;
    }
    // Each named event was written, and its record's contexts match `contexts`.
    void expectWrittenWithContexts(std::initializer_list<const char*> names, const char* contexts) const {
        const std::regex path(contexts);
        for (const char* name : names) {
            std::string joined;
            // 9 is the length of "<Zivire> ". Taking it off and joining the pieces restores the
            // record, so a context name split between two lines is still found.
            for (const std::string& piece : eventLines(name)) joined += piece.substr(9);
            // A missing event gives an empty string. ASSERT leaves this helper at once, so names
            // after the first missing one go unchecked, though the test is still marked as failed.
            ASSERT_FALSE(joined.empty()) << name;
            EXPECT_TRUE(std::regex_search(joined, path)) << joined;
        }
    }
    static std::vector<std::string> eventNames(const std::vector<Value>& records) {
        std::vector<std::string> names;
        for (const auto& record : records) names.push_back(record.find("event")->stringValue());
        return names;
    }

    std::unique_ptr<adstest::SDKConsole> capture_;
};

TEST_F(ConsoleLoggersTest, AnExchangeIsLoggedAsItsEventsWithoutCookies) {
    pageroad::setSettings({{"verbose_logging", Value(true)}});
    auto logger = GADNetworkLogger::make();
    ASSERT_TRUE(logger && logger->verboseLoggingEnabled());
    pageroad::server().addRoute("GET", "/logger-test/cookies", [](const devserver::Request&, devserver::Response& response) {
        response.addHeader("Set-Cookie", "session=secret");
        response.addHeader("SET-COOKIE", "other=secret");
        response.addHeader("X-Kept", "yes");
        response.body = "hello";
    });
    exchange("/logger-test/cookies", {{"Cookie", "id=secret"}, {"X-Asked", "1"}});
    const auto all = records();
    ASSERT_EQ(eventNames(all), (std::vector<std::string>{"onNetworkRequest", "onNetworkResponse", "onNetworkResponseBody"}));
    for (const auto& record : all) {
        // The transaction's context, under the one it was sent with.
        const Value* components = record.find("components");
        // Two components, outermost first: the caller's "logger_test" context and then the
        // transaction's own. The names carry a generated suffix, so just the beginning is
        // compared.
        ASSERT_TRUE(components && components->isArray() && components->asArray()->size() == 2);
        EXPECT_EQ(components->asArray()->front().stringValue().rfind("logger_test", 0), 0u);
        // Above 1e12 means milliseconds since 1970; the same moment in seconds is a thousand times
        // smaller and would fail.
        EXPECT_GT(record.find("timestamp")->doubleValue(), 1e12);
    }
    // Names and values are logged in Base64: "X-Asked" and "Cookie" here, "GET".
    const std::string request = all[0].find("params")->toJSON();
    // Names are encoded one by one, so an encoded name can be searched for in the JSON as it is.
    // Base64 depends on letter case: another spelling gives other characters and needs a search of
    // its own, as with the two cookie spellings below.
    EXPECT_NE(request.find("WC1Bc2tlZA=="), std::string::npos) << request;
    EXPECT_EQ(request.find("Q29va2ll"), std::string::npos) << request;
    EXPECT_EQ(all[0].find("params")->find("firstline")->find("verb")->stringValue(), "R0VU");
    // "X-Kept" stays; "Set-Cookie" and "SET-COOKIE" go.
    const std::string response = all[1].find("params")->toJSON();
    EXPECT_NE(response.find("WC1LZXB0"), std::string::npos) << response;
    EXPECT_EQ(response.find("U2V0LUNvb2tpZQ=="), std::string::npos) << response;
    EXPECT_EQ(response.find("U0VULUNPT0tJRQ=="), std::string::npos) << response;
    EXPECT_EQ(all[1].find("params")->find("firstline")->find("code")->integerValue(), 200);
    // The body whole, as the exchange's policy lets it be shown: "hello" and its MD5, in Base64.
    EXPECT_EQ(all[2].find("params")->find("bodylength")->integerValue(), 5);
    ASSERT_TRUE(all[2].find("params")->find("body"));
    EXPECT_EQ(all[2].find("params")->find("body")->stringValue(), "aGVsbG8=");
    // An MD5 digest is 16 bytes, which makes 24 characters in Base64. The same text is expected
    // when the body itself is held back.
    EXPECT_EQ(all[2].find("params")->find("bodydigest")->stringValue(), "XUFAKrxLKna5cZ2REBfFkg==");
}

// A body kept only for its caller is summarised: its digest and length, never its bytes.
TEST_F(ConsoleLoggersTest, ABodyNotMeantToBeShownIsLoggedAsItsDigestAndLength) {
    pageroad::setSettings({{"verbose_logging", Value(true)}});
    auto logger = GADNetworkLogger::make();
    pageroad::server().addRoute("GET", "/logger-test/private", [](const devserver::Request&, devserver::Response& response) {
        response.body = "hello";
    });
    // Policy 2 in place of the default 3 holds the body back. The answer is "hello" again, so the
    // digest must equal the one logged beside the full body.
    exchange("/logger-test/private", {}, 2);
    const auto all = records();
    ASSERT_EQ(eventNames(all), (std::vector<std::string>{"onNetworkRequest", "onNetworkResponse", "onNetworkResponseBody"}));
    const Value& summary = *all[2].find("params");
    EXPECT_EQ(summary.find("bodylength")->integerValue(), 5);
    EXPECT_EQ(summary.find("bodydigest")->stringValue(), "XUFAKrxLKna5cZ2REBfFkg==");
    EXPECT_FALSE(summary.find("body")) << summary.toJSON();
}

TEST_F(ConsoleLoggersTest, ExcludedHeaderNamesOfTheSettingsMatchInAnyLetterCase) {
    // One setting, names parted by colons. Neither name is written the way the headers are sent,
    // "X-Secret" against "X-SECRET" and "x-secret", "COOKIE" against "cookie", so an exact
    // comparison would let these three through.
    pageroad::setSettings({{"verbose_logging", Value(true)}, {"gad:network_logger:excluded_headers", Value("X-Secret:COOKIE")}});
    auto logger = GADNetworkLogger::make();
    ASSERT_TRUE(logger);
    pageroad::server().addRoute("GET", "/logger-test/secret", [](const devserver::Request&, devserver::Response& response) {
        response.addHeader("x-secret", "hidden");
        response.addHeader("X-Kept", "yes");
    });
    exchange("/logger-test/secret", {{"X-SECRET", "hidden"}, {"cookie", "id=secret"}, {"X-Asked", "1"}});
    const auto all = records();
    ASSERT_GE(all.size(), 2u);
    // Base64 of the names: "X-Asked" and "X-Kept" stay; "X-SECRET", "cookie" and "x-secret" go.
    const std::string request = all[0].find("params")->toJSON();
    EXPECT_NE(request.find("WC1Bc2tlZA=="), std::string::npos) << request;
    EXPECT_EQ(request.find("WC1TRUNSRVQ="), std::string::npos) << request;
    EXPECT_EQ(request.find("Y29va2ll"), std::string::npos) << request;
    const std::string response = all[1].find("params")->toJSON();
    EXPECT_NE(response.find("WC1LZXB0"), std::string::npos) << response;
    EXPECT_EQ(response.find("eC1zZWNyZXQ="), std::string::npos) << response;
}

TEST_F(ConsoleLoggersTest, ATransportFailureAddsTheErrorEvent) {
    pageroad::setSettings({{"verbose_logging", Value(true)}});
    auto logger = GADNetworkLogger::make();
    // The route would answer with 1000 bytes, but the server drops the connection after 0 of them,
    // so the client sees a transport error and not an HTTP status.
    pageroad::server().setFault("/logger-test/dropped", devserver::Fault{.dropAfterBytes = 0});
    pageroad::server().addRoute("GET", "/logger-test/dropped", [](const devserver::Request&, devserver::Response& response) {
        response.body = std::string(1000, 'x');
    });
    exchange("/logger-test/dropped");
    const auto all = records();
    ASSERT_FALSE(all.empty());
    // The first and last events are fixed, what lies between is not: whether a response event gets
    // out before the drop is left open.
    EXPECT_EQ(all.front().find("event")->stringValue(), "onNetworkRequest");
    EXPECT_EQ(all.back().find("event")->stringValue(), "onNetworkRequestError");
    EXPECT_FALSE(all.back().find("params")->find("error_description")->stringValue().empty());
    pageroad::server().clearFault("/logger-test/dropped");
}

TEST_F(ConsoleLoggersTest, TheGateFollowsTheSettings) {
    struct Case {
        bool allowed, verbose, logged;
    };
    // Both settings must be on, so of the four pairs just the first is logged. One logger lives
    // through the four, so its gate has to open and then close again.
    const Case cases[] = {{true, true, true}, {true, false, false}, {false, true, false}, {false, false, false}};
    auto logger = GADNetworkLogger::make();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.allowed) + std::to_string(c.verbose));
        // An update announces itself; the logger reads the gate again.
        pageroad::setSettings({{"gad:network_logger:allowed", Value(c.allowed)}, {"verbose_logging", Value(c.verbose)}});
        // The update arrives later and from another thread, hence the wait. Its result is not
        // tested; a gate that did not move shows in the check of the records.
        pageroad::waitFor([&] { return logger->verboseLoggingEnabled() == c.logged; }, 5);
        capture_ = std::make_unique<adstest::SDKConsole>();
        exchange("/daz/sendDebugData");
        EXPECT_EQ(records().empty(), !c.logged);
    }
}

TEST_F(ConsoleLoggersTest, ARecordIsCutIntoLinesOfTheConfiguredLength) {
    struct Case {
        size_t length;
        long maximum;
        std::vector<size_t> pieces;
    };
    // 2000 = 985 + 985 + 30 and 10 = 3 + 3 + 3 + 1. A record exactly as long as the limit gives
    // one line and no empty second one. The limit counts the record's own characters, not the
    // prefix before them.
    const Case cases[] = {{2000, 985, {985, 985, 30}}, {985, 985, {985}}, {10, 3, {3, 3, 3, 1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        pageroad::setSettings({{"gad:network_logger:max_line_length", Value(static_cast<int64_t>(c.maximum))}});
        auto logger = GADNetworkLogger::make();
        capture_ = std::make_unique<adstest::SDKConsole>();
        logger->logMessage(std::string(c.length, 'r'));
        std::vector<std::string> expected{"<Zivire> RUZ Debug BEGIN"};
        for (size_t piece : c.pieces) expected.push_back("<Zivire> RUZ Debug CONTENT: " + std::string(piece, 'r'));
        expected.push_back("<Zivire> RUZ Debug FINISH");
        EXPECT_EQ(lines(), expected);
    }
}

TEST_F(ConsoleLoggersTest, TheFrameAndLineLengthStayAsReadAtCreation) {
    auto logger = GADNetworkLogger::make();
    ASSERT_TRUE(logger);
    pageroad::setSettings({{"gad:network_logger:max_line_length", Value(int64_t{3})},
                           {"gad:network_logger:initial_message", Value("LATER BEGIN")},
                           {"gad:network_logger:prefix", Value("LATER: ")},
                           {"gad:network_logger:final_message", Value("LATER FINISH")}});
    // Announced here at once, so the logger has had its chance to read the new values. Without
    // this the test could pass merely because the update had not arrived yet. A length of 3 taken
    // over would cut the ten characters into 3, 3, 3 and 1.
    announceSettingsUpdate();
    capture_ = std::make_unique<adstest::SDKConsole>();
    logger->logMessage("0123456789");
    EXPECT_EQ(lines(), (std::vector<std::string>{"<Zivire> RUZ Debug BEGIN", "<Zivire> RUZ Debug CONTENT: 0123456789",
                                                 "<Zivire> RUZ Debug FINISH"}));
}

TEST_F(ConsoleLoggersTest, ALineLengthBelowOneMakesNoLogger) {
    std::vector<std::string> errors;
    GADSetErrorEventObserverForTesting([&errors](const std::string& message) { errors.push_back(message); });
    pageroad::setSettings({{"gad:network_logger:max_line_length", Value(static_cast<int64_t>(0))}});
    // make() answers with null for a length of 0, which could not cut a record into pieces, and
    // reports the error once.
    EXPECT_FALSE(GADNetworkLogger::make());
    GADSetErrorEventObserverForTesting(nullptr);
    EXPECT_EQ(errors, std::vector<std::string>{"Received invalid debug line length 0."});
}

TEST_F(ConsoleLoggersTest, TheEventConsoleLoggerWritesEveryNotificationWhileOn) {
    auto logger = GADEventConsoleLogger::make();
    auto source = std::make_shared<platform::Object>();
    const Value::Dictionary info{{"key", Value("value")}, {kGADTimestampKey, Value(5.0)}};
    GADNotificationCenter::sharedInstance()->postNotificationName("com.zivire.test.off", source, &info);
    // Writing is queued, so the wait must come before the capture is read or replaced.
    logger->waitUntilAllOperationsAreFinished();

    // The network logger's line length applies to this logger as well. The logger already exists
    // when the length changes, and the new one still has to hold, unlike in the network logger,
    // which keeps the length read at creation.
    pageroad::setSettings({{"gad:console_event_logging:enabled", Value(true)},
                           {"gad:network_logger:max_line_length", Value(static_cast<int64_t>(40))}});
    announceSettingsUpdate();
    capture_ = std::make_unique<adstest::SDKConsole>();
    GADNotificationCenter::sharedInstance()->postNotificationName("com.zivire.test.on", source, &info);
    logger->waitUntilAllOperationsAreFinished();
    std::string joined;
    for (const std::string& piece : eventLines("com.zivire.test.on")) {
        EXPECT_LE(piece.size(), 9u + 40u) << piece;
        joined += piece.substr(9);
    }
    ASSERT_FALSE(joined.empty());
    EXPECT_NE(joined.find("\"key\""), std::string::npos) << joined;
    EXPECT_NE(joined.find("\"contexts\""), std::string::npos) << joined;
    EXPECT_NE(joined.find("\"context_info\""), std::string::npos) << joined;

    pageroad::setSettings({{"gad:console_event_logging:enabled", Value(false)}});
    announceSettingsUpdate();
    capture_ = std::make_unique<adstest::SDKConsole>();
    GADNotificationCenter::sharedInstance()->postNotificationName("com.zivire.test.off-again", source, &info);
    logger->waitUntilAllOperationsAreFinished();
    // Each captured line is searched for the name at any position, so a form that eventLines would
    // pass over is caught as well.
    for (const std::string& line : lines()) EXPECT_EQ(line.find("com.zivire.test.off-again"), std::string::npos) << line;
}

// Each stage of an exchange is written with the path of the transaction's own context: a
// "network_request" child of the context the caller sent it with.
TEST_F(ConsoleLoggersTest, TheEventConsoleLoggerWritesATransactionsEventsWithItsContext) {
    auto logger = GADEventConsoleLogger::make();
    pageroad::setSettings({{"gad:console_event_logging:enabled", Value(true)}});
    announceSettingsUpdate();
    capture_ = std::make_unique<adstest::SDKConsole>();
    exchange("/echo");
    logger->waitUntilAllOperationsAreFinished();
    // The closing bracket right after the second name makes the path exactly two contexts long.
    // The 36 characters after each name are the generated id, upper-case hex digits and hyphens.
    expectWrittenWithContexts({"com.zivire.url-transaction.request.will", "com.zivire.url-transaction.response-header.did",
                               "com.zivire.url-transaction.response-data.did", "com.zivire.url-transaction.request.did"},
                              R"("contexts":\["logger_test_[0-9A-F-]{36}","network_request_[0-9A-F-]{36}"\])");
    pageroad::setSettings({{"gad:console_event_logging:enabled", Value(false)}});
    announceSettingsUpdate();
}

// The creative's page as the video controller sees it: the object its reports come with and the
// holder of the ad's context.
class CreativePage : public platform::Object, public GADEventContextSource {
public:
    std::shared_ptr<GADEventContext> context() const override { return context_; }

private:
    // Made once per page, so the generated id is the same for everything reported through this
    // page; context() hands out this one object.
    std::shared_ptr<GADEventContext> context_ = GADEventContext::make(GADEventContext::rootContext(), "video_test");
};

// What the video controller announces is written with the path of its creative's context.
TEST_F(ConsoleLoggersTest, TheEventConsoleLoggerWritesAVideoControllersEventsWithItsCreativesContext) {
    auto logger = GADEventConsoleLogger::make();
    pageroad::setSettings({{"gad:console_event_logging:enabled", Value(true)}});
    announceSettingsUpdate();
    auto page = std::make_shared<CreativePage>();
    auto controller = GADAdVideoController::make(page);
    capture_ = std::make_unique<adstest::SDKConsole>();
    // Five calls, five expected names. The check looks each name up by itself, so it proves that
    // the event was written with the right path, but not in which order or which state number
    // caused it.
    controller->setVideoPlaybackState(1);
    controller->setVideoPlaybackState(3);
    controller->setVideoPlaybackState(4);
    controller->setVideoMuted(true);
    controller->setVideoMuted(false);
    logger->waitUntilAllOperationsAreFinished();
    expectWrittenWithContexts({"com.zivire.ad.action.video.play.did", "com.zivire.ad.action.video.pause.did",
                               "com.zivire.ad.action.video.ended.did", "com.zivire.ad.action.video.muted.did",
                               "com.zivire.ad.action.video.unmuted.did"},
                              R"("contexts":\["video_test_[0-9A-F-]{36}"\])");
    pageroad::setSettings({{"gad:console_event_logging:enabled", Value(false)}});
    announceSettingsUpdate();
}

}  // namespace
