// The bridge: command statements and their escaping, every command with its arguments, the
// fallbacks to "error" for objects that are not JSON, and delivery to an executor that only
// takes the main thread.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "ads/measure/omid/GADOMIDAdSessionConfiguration.h"
#include "ads/measure/omid/GADOMIDBridge.h"
#include "ads/measure/omid/GADOMIDCommand.h"
#include "platform/core/DispatchQueue.h"

namespace {

using platform::Value;
using Statements = std::vector<std::string>;

class RecordingExecutor : public GADOMIDJSExecutor {
public:
    explicit RecordingExecutor(bool anyThread) : anyThread_(anyThread) {}
    void injectJavaScriptFromString(const std::string& script) override {
        std::lock_guard lock(mutex_);
        statements_.push_back(script);
        onMainThread_.push_back(platform::DispatchQueue::isMainThread());
    }
    bool supportBackgroundThread() const override { return anyThread_; }
    Statements statements() const {
        std::lock_guard lock(mutex_);
        return statements_;
    }
    std::vector<bool> onMainThread() const {
        std::lock_guard lock(mutex_);
        return onMainThread_;
    }

private:
    const bool anyThread_;
    mutable std::mutex mutex_;
    Statements statements_;
    std::vector<bool> onMainThread_;
};

std::string statement(const std::string& call) { return "(function(){if(this.omidBridge!==undefined){this.omidBridge." + call + "}})()"; }

TEST(Command, StatementsAndArguments) {
    EXPECT_EQ(GADOMIDCommand::commandWithName("init", {"{\"a\":1}", "'S1'"}),
              "(function(){if(this.omidBridge!==undefined){this.omidBridge.init({\"a\":1},'S1')}})()");
    EXPECT_EQ(GADOMIDCommand::commandWithName("finishSession", {}),
              "(function(){if(this.omidBridge!==undefined){this.omidBridge.finishSession()}})()");
    EXPECT_EQ(GADOMIDCommand::stringFromArguments({"a", "b", std::nullopt, "d"}), "a,b");
    EXPECT_EQ(GADOMIDCommand::stringFromArguments({std::nullopt, "b"}), "");
    EXPECT_EQ(GADOMIDCommand::stringWithQuotesFromString("abc"), "'abc'");
    EXPECT_EQ(GADOMIDCommand::stringWithQuotesFromString("it's"), "'it's'") << "quoted as it is";
    EXPECT_STREQ(GADOMIDCommand::getStringError(GADOMIDErrorType::Video), "video");
    EXPECT_STREQ(GADOMIDCommand::getStringError(GADOMIDErrorType::Generic), "generic");
    EXPECT_STREQ(GADOMIDCommand::getStringError(static_cast<GADOMIDErrorType>(7)), "generic");
}

TEST(Command, EscapedStrings) {
    struct Case {
        const char* input;
        const char* escaped;
    };
    const Case cases[] = {
        {"", "''"},
        {"abc", "'abc'"},
        {"a\nb", "'a\\nb'"},
        {"\\", "'\\\\'"},
        {"say \"hi\"", "'say \\\"hi\\\"'"},
        {"it's", "'it\\'s'"},
        {"a\rb", "'a\\rb'"},
        {"\\n", "'\\\\n'"},
        {"\\'", "'\\\\\\''"},
        {"tab\there \xC3\xA9", "'tab\there \xC3\xA9'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(GADOMIDCommand::escapedString(c.input), c.escaped);
    }
    EXPECT_EQ(GADOMIDCommand::errorCommand(GADOMIDErrorType::Video, "it's\n", "S1"),
              statement("error('video','it\\'s\\n','S1')"));
}

TEST(Bridge, EveryCommandWithItsArguments) {
    auto executor = std::make_shared<RecordingExecutor>(true);
    auto bridge = std::make_shared<GADOMIDBridge>(executor, "S1");
    auto configuration = GADOMIDAdSessionConfiguration::make(GADOMIDCreativeType::HTMLDisplay, GADOMIDImpressionType::BeginToRender,
                                                             GADOMIDOwner::Native, GADOMIDOwner::Native, false)
                             .value();
    GADOMIDAdSessionConfiguration older;
    older.setImpressionOwner(GADOMIDOwner::JavaScript);
    older.setMediaEventsOwner(static_cast<GADOMIDOwner>(9));
    older.setIsolateVerificationScripts(true);
    // Either type left at 0 is the older form too.
    GADOMIDAdSessionConfiguration creativeOnly;
    creativeOnly.setCreativeType(GADOMIDCreativeType::Video);
    creativeOnly.setImpressionOwner(GADOMIDOwner::Native);
    GADOMIDAdSessionConfiguration impressionOnly;
    impressionOnly.setImpressionType(GADOMIDImpressionType::Viewable);
    impressionOnly.setMediaEventsOwner(GADOMIDOwner::Native);

    bridge->publishInitWithConfiguration(*configuration);
    bridge->publishInitWithConfiguration(older);
    bridge->publishInitWithConfiguration(creativeOnly);
    bridge->publishInitWithConfiguration(impressionOnly);
    bridge->publishStartEvent(Value::dictionary({{"c", 1}}), Value::dictionary({{"v", "p"}}), Value::dictionary());
    bridge->publishStartEvent(Value::dictionary({{"c", 1}}), std::nullopt, Value::dictionary());
    bridge->publishStartEvent(Value::dictionary({{"c", 1}}), Value::dictionary(), Value::dictionary({{"d", Value::date(1)}}));
    bridge->publishStartEvent(Value::dictionary({{"c", Value::data({1})}}), Value::dictionary(), Value::dictionary());
    bridge->publishStartEvent(Value::dictionary(), Value::dictionary({{"n", std::nan("")}}), Value::dictionary());
    bridge->publishError(GADOMIDErrorType::Generic, "bad 'input'");
    bridge->publishFinishEvent();
    bridge->publishImpressionEvent();
    bridge->publishLoadedEvent();
    bridge->publishLoadedEvent(GADOMIDVASTProperties::skippableAfter(5, true, GADOMIDPosition::Preroll));
    bridge->publishMediaEvent("firstQuartile", std::nullopt);
    bridge->publishMediaEvent("volumeChange", Value::dictionary({{"deviceVolume", 0.5}, {"mediaPlayerVolume", 1}}));
    bridge->publishMediaEvent("start", Value::dictionary({{"duration", std::nan("")}}));
    bridge->publishCommand("custom();");

    EXPECT_EQ(executor->statements(),
              (Statements{
                  statement(R"(init({"creativeType":"htmlDisplay","impressionOwner":"native","impressionType":"beginToRender",)"
                            R"("isolateVerificationScripts":false,"mediaEventsOwner":"native"},'S1'))"),
                  statement(R"(init({"impressionOwner":"javascript","isolateVerificationScripts":true,"videoEventsOwner":"none"},'S1'))"),
                  statement(R"(init({"impressionOwner":"native","isolateVerificationScripts":false,"videoEventsOwner":"none"},'S1'))"),
                  statement(R"(init({"impressionOwner":"none","isolateVerificationScripts":false,"videoEventsOwner":"native"},'S1'))"),
                  statement(R"(startSession('S1',{"c":1},{"v":"p"},{}))"),
                  statement(R"(startSession('S1',{"c":1}))"),
                  statement(R"(startSession('S1',{"c":1},{}))"),
                  statement("error('generic','Bad context for GADOMID start event','S1')"),
                  statement("error('generic','Bad verification parameters for GADOMID start event','S1')"),
                  statement("error('generic','bad \\'input\\'','S1')"),
                  statement("finishSession('S1')"),
                  statement("publishImpressionEvent('S1')"),
                  statement("publishLoadedEvent(null,'S1')"),
                  statement(R"(publishLoadedEvent({"autoPlay":true,"position":"preroll","skipOffset":5,"skippable":true},'S1'))"),
                  statement("publishMediaEvent('firstQuartile',null,'S1')"),
                  statement(R"(publishMediaEvent('volumeChange',{"deviceVolume":0.5,"mediaPlayerVolume":1},'S1'))"),
                  statement("error('generic','Bad parameters for \\'start\\' event','S1')"),
                  "custom();",
              }));
    EXPECT_EQ(bridge->quotedAdSessionId(), "'S1'");
}

TEST(Bridge, AMainThreadExecutorGetsItsCommandsOnTheMainThreadInOrder) {
    auto executor = std::make_shared<RecordingExecutor>(false);
    auto bridge = std::make_shared<GADOMIDBridge>(executor, "S1");
    bridge->publishCommand("first");
    std::atomic<bool> sent = false;
    platform::DispatchQueue::global()->async([&] {
        for (int i = 0; i < 3; ++i) bridge->publishCommand("background " + std::to_string(i));
        sent = true;
    });
    ASSERT_TRUE(adstest::waitUntil([&] { return sent && executor->statements().size() == 4; }));
    EXPECT_EQ(executor->statements(), (Statements{"first", "background 0", "background 1", "background 2"}));
    EXPECT_EQ(executor->onMainThread(), (std::vector<bool>{true, true, true, true}));

    auto anyThread = std::make_shared<RecordingExecutor>(true);
    auto direct = std::make_shared<GADOMIDBridge>(anyThread, "S2");
    sent = false;
    platform::DispatchQueue::global()->async([&] {
        direct->publishCommand("at once");
        sent = true;
    });
    ASSERT_TRUE(adstest::waitUntil([&] { return sent.load(); }));
    EXPECT_EQ(anyThread->onMainThread(), (std::vector<bool>{false})) << "taken on the caller's thread";
}

}  // namespace
