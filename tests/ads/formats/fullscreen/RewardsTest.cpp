// Rewards: their description, the creative's reward actions, and the reward and video pings.
#include <gtest/gtest.h>

#include <atomic>

#include "NetTestSupport.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/formats/fullscreen/GADEarnRewardObserver.h"
#include "ads/formats/fullscreen/GADFullScreenAdContent.h"
#include "ads/formats/fullscreen/GADRewardedEventMonitor.h"
#include "ads/formats/fullscreen/GADVideoPingMonitor.h"
#include "platform/net/URLSession.h"

namespace {

using platform::Value;
using Dictionary = Value::Dictionary;

// Follows a reward from the ad's configuration to the pings. An entry built here becomes a
// GADRewardInfo; a monitor hears the creative's actions from a message source and posts reward and
// video notices on the ad; observers of the ad then call the application or send pings. The first
// tests check descriptions and macros alone, and the RewardActions fixture plays the creative with
// sendAction() and records what is posted. The last test asks the development server which pings
// arrived. Type and amount are plain Values so that entries of the wrong type can be built.
Dictionary rewardEntry(Value type, Value amount) { return Dictionary{{"rb_type", type}, {"rb_amount", amount}}; }

TEST(Rewards, RewardDescriptions) {
    struct Case {
        const char* name;
        Dictionary configuration;
        const char* type;
        Value amount;
        const char* amountText;
    };
    // An entry counts as a whole or not at all. The amount "10" given as text is not converted,
    // and the valid type "coins" beside it is dropped too, leaving the default with amount 1.
    const Case cases[] = {
        {"decimal amount", {{"rewards", Value::array({rewardEntry("coins", 2.5)})}}, "coins", Value(2.5), "2.5"},
        {"whole amount", {{"rewards", Value::array({rewardEntry("lives", 10)})}}, "lives", Value(10), "10"},
        {"no rewards", {}, "", Value(1), "1"},
        {"amount as text", {{"rewards", Value::array({rewardEntry("coins", "10")})}}, "", Value(1), "1"},
        {"type as number", {{"rewards", Value::array({rewardEntry(7, 3)})}}, "", Value(1), "1"},
        {"entry not a dictionary", {{"rewards", Value::array({"coins"})}}, "", Value(1), "1"},
        {"empty list", {{"rewards", Value::array({})}}, "", Value(1), "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GADRewardInfo info = GADAdRewardFromResponse(c.configuration, std::nullopt, std::nullopt);
        // Even without a usable entry there is a reward object, so callers get the default and not
        // null.
        ASSERT_NE(info.reward, nullptr);
        EXPECT_EQ(info.reward->type(), c.type);
        EXPECT_EQ(info.reward->amount(), c.amount);
        EXPECT_EQ(info.reward->amountString(), c.amountText);
    }
}

TEST(Rewards, VerificationStringsTravelOnlyWhenNotEmpty) {
    GADRewardInfo both = GADAdRewardFromResponse({}, std::string("user-7"), std::string("extra"));
    EXPECT_EQ(both.userInfo(), (Dictionary{{"userID", "user-7"}, {"custom_reward_string", "extra"}}));
    GADRewardInfo empty = GADAdRewardFromResponse({}, std::string(""), std::nullopt);
    EXPECT_EQ(empty.userInfo(), Dictionary{});
    // The reward travels as an object apart from the plain strings, and is there even when the
    // string dictionary is empty.
    EXPECT_NE(empty.userInfoObjects().at("reward"), nullptr);
}

TEST(Rewards, PingMacros) {
    auto coins = GADAdReward::make(std::string("gold coins"), Value(2.5));
    struct Case {
        const char* name;
        std::string URLTemplate;
        GADRewardInfo info;
        const char* expected;
    };
    // Values are escaped for a query: "a&b" becomes a%26b and so cannot start a new parameter.
    // Missing data is not treated alike: the user macro becomes empty, the custom macro stays as
    // written, and without a reward even the timestamp macro stays.
    const Case cases[] = {
        {"every macro",
         "https://ads.test/r?t=@gw_tmstmp@&i=@gw_rwd_itm@&a=@gw_rwd_amt@&u=@gw_rwd_userid@&c=@gw_rwd_custom_data@",
         {coins, std::string("user 7"), std::string("a&b")},
         "https://ads.test/r?t=1800000000.500000&i=gold%20coins&a=2.5&u=user%207&c=a%26b"},
        {"no user: empty value, custom macro kept",
         "https://ads.test/r?u=@gw_rwd_userid@&c=@gw_rwd_custom_data@",
         {coins, std::nullopt, std::nullopt},
         "https://ads.test/r?u=&c=@gw_rwd_custom_data@"},
        {"no reward: reward macros kept", "https://ads.test/r?a=@gw_rwd_amt@&t=@gw_tmstmp@",
         {nullptr, std::nullopt, std::nullopt}, "https://ads.test/r?a=@gw_rwd_amt@&t=@gw_tmstmp@"},
        {"no macros", "https://ads.test/plain?x=1", {coins, std::nullopt, std::nullopt}, "https://ads.test/plain?x=1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The timestamp is passed in as text, so the result can be compared exactly.
        EXPECT_EQ(GADRewardPingURLString(c.URLTemplate, c.info, "1800000000.500000"), c.expected);
    }
}

class RewardActions : public ::testing::Test {
protected:
    void SetUp() override {
        // The callback captures the fixture, so TearDown has to take it away again before the
        // fixture is destroyed.
        GADSetErrorEventObserverForTesting([this](const std::string& message) { errorEvents.push_back(message); });
        ad = std::make_shared<GADFullScreenAdContent>(nullptr, 2, nullptr);
        messageSource = std::make_shared<platform::Object>();
        recorder = GADNotificationCenter::sharedInstance()->addObserverForName(
            "", ad, nullptr, [this](const GADNotification& notification) {
                // The prefix stops after "re" and so covers both the "reward" and the
                // "rewarded-video" notices; others posted on the ad are ignored.
                if (notification.name.rfind("com.zivire.mt.re", 0) != 0) return;
                // Name and info are added together, so the same index in both lists is the same
                // notice.
                names.push_back(notification.name);
                infos.push_back(GADRewardInfo::fromNotification(notification));
            });
    }
    void TearDown() override {
        recorder->remove();
        GADSetErrorEventObserverForTesting(nullptr);
    }
    void sendAction(const char* action) {
        // The sender has to be the source that the monitor was given, as the action comes from the
        // creative and not from the ad.
        GADPostNotification("com.zivire.ad.action.received.reward", messageSource,
                            Dictionary{{"parameters", Value::dictionary({{"action", action}})}});
    }

    std::shared_ptr<GADFullScreenAdContent> ad;
    std::shared_ptr<platform::Object> messageSource;
    std::shared_ptr<GADObserverToken> recorder;
    std::vector<std::string> names;
    std::vector<GADRewardInfo> infos;
    std::vector<std::string> errorEvents;
};

TEST_F(RewardActions, EveryGrantIsPostedWithTheRewardAndTheVerificationData) {
    GADRewardedEventMonitor::addMonitorToAd(ad, {{"rewards", Value::array({rewardEntry("coins", 2.5)})}}, messageSource);
    // Set after the monitor was added and changed again further down. The later grant carries the
    // new values, so the options are read at each grant and not when the monitor is made.
    ad->setServerSideVerificationOptions(GADServerSideVerificationOptions{std::string("user-7"), std::string("")});
    sendAction("grant");
    sendAction("grant");
    // Asserted before the loop, which would check nothing if no grant had been recorded.
    ASSERT_EQ(names, (std::vector<std::string>{"com.zivire.mt.reward.grant.did", "com.zivire.mt.reward.grant.did"}));
    for (const GADRewardInfo& info : infos) {
        ASSERT_NE(info.reward, nullptr);
        EXPECT_EQ(info.reward->type(), "coins");
        EXPECT_EQ(info.reward->amount(), Value(2.5));
        EXPECT_EQ(info.userID, std::optional<std::string>("user-7"));
        EXPECT_EQ(info.customRewardString, std::nullopt) << "an empty custom string is left out";
    }
    ad->setServerSideVerificationOptions(GADServerSideVerificationOptions{std::string(""), std::string("level 3")});
    sendAction("grant");
    ASSERT_EQ(infos.size(), 3u);
    EXPECT_EQ(infos.back().userID, std::nullopt) << "an empty user identifier is left out";
    EXPECT_EQ(infos.back().customRewardString, std::optional<std::string>("level 3"));
}

TEST_F(RewardActions, TwoGrantsCallTheApplicationOnceWithTheAmountKept) {
    GADRewardedEventMonitor::addMonitorToAd(ad, {{"rewards", Value::array({rewardEntry("coins", 2.5)})}}, messageSource);
    int handlerCalls = 0;
    std::vector<Value> grantedAmounts;
    // Two grants are posted on the ad, but this observer passes on only the first: 2 notices, 1
    // handler call, 1 amount. The amount 2.5 must arrive without rounding.
    auto earn = GADEarnRewardObserver::make(
        ad, [&] { ++handlerCalls; }, [&](const GADRewardInfo& info) { grantedAmounts.push_back(info.reward->amount()); });
    sendAction("grant");
    sendAction("grant");
    EXPECT_EQ(names.size(), 2u) << "every grant is announced";
    EXPECT_EQ(handlerCalls, 1);
    EXPECT_EQ(grantedAmounts, (std::vector<Value>{Value(2.5)}));
    EXPECT_TRUE(earn->hasGranted());

    // A new observer keeps its own state, so the next grant counts for it although the earlier
    // observer has already had one.
    auto withoutHandler = GADEarnRewardObserver::make(ad, nullptr, nullptr);
    sendAction("grant");
    EXPECT_TRUE(withoutHandler->hasGranted()) << "a presentation without a handler still takes its grant";
}

TEST_F(RewardActions, VideoActionsAndUnknownActions) {
    GADRewardedEventMonitor::addMonitorToAd(ad, {}, messageSource);
    sendAction("video_start");
    sendAction("video_complete");
    // An unknown action posts no notice and raises one error event. The grant after it shows that
    // the monitor goes on working.
    sendAction("dance");
    sendAction("grant");
    EXPECT_EQ(names, (std::vector<std::string>{"com.zivire.mt.rewarded-video.start.did",
                                               "com.zivire.mt.rewarded-video.complete.did",
                                               "com.zivire.mt.reward.grant.did"}));
    EXPECT_EQ(errorEvents, (std::vector<std::string>{"Received invalid reward action. dance"}));
    ASSERT_NE(infos.back().reward, nullptr);
    EXPECT_EQ(infos.back().reward->type(), "") << "without a description: empty type, amount 1";
    EXPECT_EQ(infos.back().reward->amount(), Value(1));
}

TEST_F(RewardActions, NothingIsPostedOnceTheAdIsGone) {
    // The test holds this monitor itself, so the monitor is still there when the action arrives
    // after the ad's reference has been dropped.
    auto monitor = GADRewardedEventMonitor::make(ad, nullptr, messageSource);
    recorder->remove();
    ad.reset();
    sendAction("grant");
    EXPECT_TRUE(names.empty());
}

// The devserver's recorded ping queries for one path.
std::vector<std::string> recordedQueries(const std::string& path) {
    // Atomic because the completion may run on another thread than the one waiting.
    std::atomic<bool> done = false;
    std::vector<std::string> queries;
    auto task = platform::URLSession::shared()->dataTask(adstest::serverURL("/sink/pings"), [&](auto data, auto, auto) {
        // A failed request has no data and leaves the list empty, which looks the same as no pings
        // recorded.
        if (data) {
            auto parsed = Value::fromJSON(std::string(data->begin(), data->end()));
            if (parsed && parsed.value().isArray()) {
                for (const Value& record : *parsed.value().asArray()) {
                    if (record.find("path")->stringValue() == path) queries.push_back(record.find("query")->stringValue());
                }
            }
        }
        // Set last, so the waiting side reads the queries only once the list is complete.
        done = true;
    });
    task->resume();
    EXPECT_TRUE(adstest::waitUntil([&] { return done.load(); }));
    return queries;
}

// The server keeps what it has received, so pings from earlier runs have to go before an exact
// count means anything.
void clearRecordedPings() {
    std::atomic<bool> done = false;
    platform::URLRequest clear(adstest::serverURL("/sink/pings/clear"));
    clear.setHTTPMethod("POST");
    auto task = platform::URLSession::shared()->dataTask(clear, [&](auto, auto, auto) { done = true; });
    task->resume();
    ASSERT_TRUE(adstest::waitUntil([&] { return done.load(); }));
}

TEST_F(RewardActions, RewardAndVideoPingsGoOutOnceEach) {
    adstest::allowNetworking();
    clearRecordedPings();
    const std::string base = adstest::server().baseURL();
    GADRewardedEventMonitor::addMonitorToAd(ad, {{"rewards", Value::array({rewardEntry("coins", 2.5)})}}, messageSource);
    ad->setServerSideVerificationOptions(GADServerSideVerificationOptions{std::nullopt, std::string("level 3")});
    // The 42 among the start addresses is not a string. It is reported as an error event, and the
    // valid address beside it is still used.
    GADVideoPingMonitor::addMonitorToAd(
        ad, {{"video_reward_urls",
              Value::array({base + "/sink/ping/h25-reward?i=@gw_rwd_itm@&a=@gw_rwd_amt@&u=@gw_rwd_userid@&c=@gw_rwd_custom_data@"})},
             {"video_start_urls", Value::array({base + "/sink/ping/h25-start", 42})},
             {"video_complete_urls", Value::array({base + "/sink/ping/h25-complete"})}});
    // The completion pings answer the completion itself: no start has come before it.
    sendAction("video_complete");
    std::vector<std::string> completes;
    // Waits for the completion ping before any start is sent, so it cannot have been set off by a
    // start.
    EXPECT_TRUE(adstest::waitUntil([&] {
        completes = recordedQueries("/sink/ping/h25-complete");
        return !completes.empty();
    }));
    sendAction("video_start");
    // Each action is now repeated on purpose: two grants, two starts and a second completion must
    // still leave one ping of each kind.
    sendAction("grant");
    sendAction("grant");
    sendAction("video_start");
    sendAction("video_complete");
    std::vector<std::string> rewards, starts;
    EXPECT_TRUE(adstest::waitUntil([&] {
        rewards = recordedQueries("/sink/ping/h25-reward");
        starts = recordedQueries("/sink/ping/h25-start");
        // One reward and one start make 2. A repeated ping that has arrived by then shows up as an
        // extra entry in the exact comparisons below.
        return rewards.size() + starts.size() >= 2;
    }));
    // The macros filled in: "coins", 2.5, no user identifier and so nothing after u=, and "level
    // 3" with its space as %20.
    EXPECT_EQ(rewards, (std::vector<std::string>{"i=coins&a=2.5&u=&c=level%203"}));
    EXPECT_EQ(starts, (std::vector<std::string>{""}));
    EXPECT_EQ(recordedQueries("/sink/ping/h25-complete"), (std::vector<std::string>{""}));
    // One event in all: the wrong entry is not reported again for the second start.
    EXPECT_EQ(errorEvents, (std::vector<std::string>{"Invalid type while iterating array. Array [\"" + base +
                                                     "/sink/ping/h25-start\",42]"}));
}

}  // namespace
