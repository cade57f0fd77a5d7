// The small action monitors: delays of page closing and of the load, app events, local storage
// and reported content heights, each fed by the creative's raru URLs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ErrorReports.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/render/actions/GADActionURLHandler.h"
#include "ads/render/monitors/GADAdLoadMonitor.h"
#include "ads/render/monitors/GADAppEventMonitor.h"
#include "ads/render/monitors/GADDelayPageCloseMonitor.h"
#include "ads/render/monitors/GADLocalStorageMonitor.h"
#include "ads/request/load/GADAdContent.h"
#include "platform/foundation/Log.h"
#include "platform/foundation/UserDefaults.h"
#include "tests/ads/SDKConsole.h"

namespace {

using namespace platform;

// Counts the delays it is told about.
class CountingAd : public GADAdContent {
public:
    CountingAd() : GADAdContent(GADEventContext::rootContext()) {}
    // Counts first and then forwards to the base class, so the ad still behaves as an ordinary one
    // while the test watches it.
    void startDelayPageClose() override {
        ++starts;
        GADAdContent::startDelayPageClose();
    }
    void endDelayPageClose() override {
        ++ends;
        GADAdContent::endDelayPageClose();
    }
    int starts = 0;
    int ends = 0;
};

class Monitors : public adstest::AdsUITest {
protected:
    // The handler is built on this object and the monitors are made with it, which is how an
    // action passed to send() reaches them. It must stay declared above handler_, whose
    // initialiser uses it.
    std::shared_ptr<Object> source_ = std::make_shared<Object>();
    std::shared_ptr<GADActionURLHandler> handler_ = GADActionURLHandler::make(source_);

    // The creative sends the action.
    void send(const std::string& raru) {
        handler_->handleActionURLRequest(URLRequest(*URL::fromString("raru://sdk/" + raru)));
        // Runs the pending work before returning, so a test can check the outcome on the next
        // line.
        pump();
    }
};

// Also shows that "true" and "1" both count as a start. The second start neither calls the ad
// again nor adds a second end when the time runs out.
TEST_F(Monitors, ASecondStartWhileDelayingChangesNothing) {
    auto ad = std::make_shared<CountingAd>();
    auto monitor = GADDelayPageCloseMonitor::make(ad, source_);
    send("delayPageClosed?start=true");
    send("delayPageClosed?start=1");
    EXPECT_EQ(ad->starts, 1);
    // With no setting given the delay is 10 seconds: at 9.9 the ad has not been told of an end,
    // and at 9.9 + 0.1 it is told exactly once.
    clock_->advance(9.9);
    pump();
    EXPECT_EQ(ad->ends, 0);
    clock_->advance(0.1);
    pump();
    EXPECT_EQ(ad->starts, 1);
    EXPECT_EQ(ad->ends, 1);
}

TEST_F(Monitors, ADelayLastsAsLongAsTheSettingSays) {
    // The setting replaces the 10 second default and is in place before the monitor is made and
    // the delay starts. With 3.0 the end comes between 2.9 and 3.0 seconds.
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"delay_page_close_timeout", Value(3.0)}});
    auto ad = std::make_shared<CountingAd>();
    auto monitor = GADDelayPageCloseMonitor::make(ad, source_);
    send("delayPageClosed?start=true");
    clock_->advance(2.9);
    pump();
    EXPECT_EQ(ad->ends, 0);
    clock_->advance(0.1);
    pump();
    EXPECT_EQ(ad->ends, 1);
    // The settings object is shared, so the shorter delay is taken out again here. The checks
    // above are EXPECTs, which carry on after a failure and therefore cannot skip this line.
    GADSettings::sharedInstance()->resetToDefaults();
}

// Timeline in seconds: start at 0, stop at 4, start again at 4, the first delay's time-out due at
// 10 and the second's at 14. Only the stop and the time-out at 14 may end a delay.
TEST_F(Monitors, AnEarlierTimeOutNeverEndsALaterDelay) {
    auto ad = std::make_shared<CountingAd>();
    auto monitor = GADDelayPageCloseMonitor::make(ad, source_);
    send("delayPageClosed?start=true");
    clock_->advance(4);
    send("delayPageClosed?stop=true");
    EXPECT_EQ(ad->ends, 1);
    send("delayPageClosed?start=true");
    EXPECT_EQ(ad->starts, 2);
    // The clock now reads 4 + 6 = 10, but the running delay is only 6 seconds old. A time-out that
    // did not check which delay it belongs to would raise ends to 2 here.
    clock_->advance(6);  // the first delay's time-out
    pump();
    EXPECT_EQ(ad->ends, 1);
    EXPECT_TRUE(monitor->isDelaying());
    clock_->advance(4);  // the second's
    pump();
    EXPECT_EQ(ad->ends, 2);
    EXPECT_FALSE(monitor->isDelaying());
}

// The test gives up its own references while a delay runs and watches through weak pointers.
// Whatever is still alive then is held by the delay, and must be let go when the delay ends.
TEST_F(Monitors, ADelayKeepsTheAdAndItsMonitorsAlive) {
    auto ad = std::make_shared<CountingAd>();
    std::weak_ptr<CountingAd> weakAd = ad;
    auto monitor = GADDelayPageCloseMonitor::make(ad, source_);
    auto other = std::make_shared<int>(7);
    std::weak_ptr<int> weakOther = other;
    // Moved in rather than copied, so the test keeps no strong reference that would hide an early
    // release.
    ad->addMonitor(std::move(other));
    send("delayPageClosed?start=true");
    // Emptying the ad's list would normally free the extra monitor, and the reset below the ad
    // itself. Both must still outlive these two lines because a delay is running.
    ad->nilOutMonitors();
    ad.reset();
    EXPECT_FALSE(weakAd.expired());
    EXPECT_FALSE(weakOther.expired());
    clock_->advance(10);
    pump();
    // The monitor variable is still in scope here, so the ad's release also shows that an idle
    // monitor does not own its ad.
    EXPECT_TRUE(weakAd.expired());
    EXPECT_TRUE(weakOther.expired());
}

// Covers a start with a false value, a start with a word that is not true, a stop with no delay to
// end, and an action with no parameters. In each case the ad hears nothing.
TEST_F(Monitors, StopOrStartThatAreNotTrueStartNothing) {
    auto ad = std::make_shared<CountingAd>();
    auto monitor = GADDelayPageCloseMonitor::make(ad, source_);
    send("delayPageClosed?start=false");
    send("delayPageClosed?start=no");
    send("delayPageClosed?stop=true");
    send("delayPageClosed");
    EXPECT_EQ(ad->starts, 0);
    EXPECT_EQ(ad->ends, 0);
}

// Records how a load ended. The callback holds a shared reference to this object, so it can be
// called late without dangling; for that the object must itself be owned by a shared_ptr, or
// shared_from_this() throws.
struct LoadOutcome : std::enable_shared_from_this<LoadOutcome> {
    int calls = 0;
    std::optional<Error> error;
    GADAdLoadMonitor::Completion completion() {
        return [self = shared_from_this()](std::optional<Error> e) {
            // Counting the calls, instead of setting a flag, lets the tests catch a load that
            // completes twice.
            ++self->calls;
            self->error = std::move(e);
        };
    }
};

// Completion needs two things: the assets finished and no start left open. Here two starts and one
// stop leave one open, so the finished assets alone complete nothing, and the second stop does.
TEST_F(Monitors, TheLoadCompletesWhenTheAssetsAreDoneAndEveryStartIsStopped) {
    auto outcome = std::make_shared<LoadOutcome>();
    auto monitor = GADAdLoadMonitor::make(source_, outcome->completion());
    send("delayPageLoaded?start=1");
    send("delayPageLoaded?start=1");
    send("delayPageLoaded?stop=1");
    monitor->assetsDidFinishLoadWithError(std::nullopt);
    EXPECT_EQ(outcome->calls, 0);
    send("delayPageLoaded?stop=1");
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->error, std::nullopt);
    // Once completed, the monitor ignores both a further stop and a second report of finished
    // assets, so the completion runs only once.
    send("delayPageLoaded?stop=1");
    monitor->assetsDidFinishLoadWithError(std::nullopt);
    EXPECT_EQ(outcome->calls, 1);
}

// The stray stop must not leave the count out of balance. With no start open, the finished assets
// complete the load straight away and without an error.
TEST_F(Monitors, AStopWithoutAStartIsIgnored) {
    auto outcome = std::make_shared<LoadOutcome>();
    auto monitor = GADAdLoadMonitor::make(source_, outcome->completion());
    send("delayPageLoaded?stop=1");
    monitor->assetsDidFinishLoadWithError(std::nullopt);
    EXPECT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->error, std::nullopt);
}

TEST_F(Monitors, ACancelCompletesAtOnceWithCodeSeven) {
    auto outcome = std::make_shared<LoadOutcome>();
    auto monitor = GADAdLoadMonitor::make(source_, outcome->completion());
    send("delayPageLoaded?start=1");
    // The empty value is enough, as the parameter's presence makes the cancel. It overrides the
    // open start and does not wait for the assets.
    send("delayPageLoaded?cancel=");
    ASSERT_EQ(outcome->calls, 1);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->domain(), "com.zivire.vorov.internal");
    EXPECT_EQ(outcome->error->code(), 7);
    EXPECT_EQ(outcome->error->localizedDescription(), "Creative cancelled delay page load request.");
    monitor->assetsDidFinishLoadWithError(std::nullopt);
    EXPECT_EQ(outcome->calls, 1);
}

TEST_F(Monitors, AnAssetFailureCompletesWithItsError) {
    auto outcome = std::make_shared<LoadOutcome>();
    auto monitor = GADAdLoadMonitor::make(source_, outcome->completion());
    send("delayPageLoaded?start=1");
    // A failure does not wait for the open start, unlike a success: the completion runs at once
    // and carries the error given here.
    monitor->assetsDidFinishLoadWithError(Error("com.zivire.vorov", 2));
    ASSERT_EQ(outcome->calls, 1);
    EXPECT_EQ(outcome->error->code(), 2);
}

TEST_F(Monitors, AppEvents) {
    struct Case {
        const char* raru;
        // The exact user info expected, apart from the timestamp, or nullopt when no notification
        // may be posted. The cases show that the name is required and the info optional.
        std::optional<Value::Dictionary> posted;
    };
    const Case cases[] = {
        {"appEvent?name=color&info=blue", Value::Dictionary{{"name", "color"}, {"info", "blue"}}},
        {"appEvent?name=color", Value::Dictionary{{"name", "color"}}},
        {"appEvent?info=blue", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raru);
        // Each case gets its own ad, monitor and list, so a post from one case cannot be counted
        // in another.
        auto ad = std::make_shared<CountingAd>();
        auto monitor = GADAppEventMonitor::make(ad, source_);
        std::vector<Value::Dictionary> posts;
        GADObserverCollection observers;
        observers.addObserverForName("com.zivire.mt.ad.receive-app-event.did", ad, nullptr,
                                     [&](const GADNotification& notification) {
                                         Value::Dictionary userInfo = notification.userInfo;
                                         // The timestamp differs from run to run. With it removed
                                         // the whole dictionary can be compared, so an unexpected
                                         // extra key also fails the test.
                                         userInfo.erase("timestamp");
                                         posts.push_back(userInfo);
                                     });
        send(c.raru);
        if (c.posted) {
            // Comparing with a list of one checks the content and also that the event was posted
            // just once.
            EXPECT_EQ(posts, std::vector<Value::Dictionary>{*c.posted});
        } else {
            EXPECT_TRUE(posts.empty());
        }
    }
}

// These tests write to the real standard defaults, which outlast a single test. Cleaning up in
// TearDown removes the test keys even after a failed ASSERT has left the test body early.
class LocalStorage : public Monitors {
protected:
    void TearDown() override {
        for (const char* key : {"sonvale_k", "sonvale_n", "sonvale_kept"}) UserDefaults::standard()->removeObject(key);
        Monitors::TearDown();
    }
    // Keeps only the error-level lines, in the order logged, so other output does not disturb the
    // counts the tests make.
    static std::vector<std::string> loggedErrors(const adstest::SDKConsole& capture) {
        std::vector<std::string> messages;
        for (const auto& entry : capture.entries()) {
            if (entry.level == LogLevel::Error) messages.push_back(entry.message);
        }
        return messages;
    }
};

TEST_F(LocalStorage, WritesAndClearsKeysInTheStandardDefaults) {
    auto monitor = GADLocalStorageMonitor::make(source_);
    // The decoded argument is {"sonvale_k":"v","sonvale_n":2,"sonvale_kept":true}. The three
    // values have different types because each must come back with its own type, not as text.
    send("writeToLocalStorage?args=%7B%22sonvale_k%22%3A%22v%22%2C%22sonvale_n%22%3A2%2C%22sonvale_kept%22%3Atrue%7D");
    const auto defaults = UserDefaults::standard();
    EXPECT_EQ(defaults->objectForKey("sonvale_k"), Value("v"));
    EXPECT_EQ(defaults->objectForKey("sonvale_n"), Value(2));
    EXPECT_EQ(defaults->objectForKey("sonvale_kept"), Value(true));

    adstest::ErrorReports reports;
    // The decoded argument is ["sonvale_k",5,"sonvale_n"]. The 5 is no key, so it is reported and
    // skipped, and the key after it is still cleared; a loop that stopped at the bad element would
    // leave sonvale_n behind.
    send("clearLocalStorageKeys?args=%5B%22sonvale_k%22%2C5%2C%22sonvale_n%22%5D");
    EXPECT_TRUE(defaults->objectForKey("sonvale_k").isNull());
    EXPECT_TRUE(defaults->objectForKey("sonvale_n").isNull());
    EXPECT_EQ(defaults->objectForKey("sonvale_kept"), Value(true));
    EXPECT_EQ(reports.messages(),
              std::vector<std::string>{R"(Invalid type while iterating array. Array ["sonvale_k",5,"sonvale_n"])"});
}

TEST_F(LocalStorage, MalformedArgsChangeNothingAndAreLogged) {
    auto monitor = GADLocalStorageMonitor::make(source_);
    // A known value is set first because the malformed cases name this key. Either a write or a
    // clear that got through would then be visible.
    UserDefaults::standard()->setObject("sonvale_kept", Value("before"));
    struct Case {
        const char* raru;
        const char* logged;  // the start of the line; null: nothing
    };
    // The cases are broken JSON, valid JSON of the wrong shape (an array to write, an object to
    // clear), and an empty or absent argument. The first two kinds log one error, while the last
    // is passed over silently.
    const Case cases[] = {
        {"writeToLocalStorage?args=%7Bnot%20json", "Error writing K/V pairs to NSUserDefaults. Error: "},
        {"writeToLocalStorage?args=%5B%22sonvale_kept%22%5D", "Error writing K/V pairs to NSUserDefaults. Error: "},
        {"clearLocalStorageKeys?args=%7B%22sonvale_kept%22%3A1%7D",
         "Error clearing K/V pairs from NSUserDefaults. Error: "},
        {"clearLocalStorageKeys?args=%5B", "Error clearing K/V pairs from NSUserDefaults. Error: "},
        {"writeToLocalStorage?args=", nullptr},
        {"clearLocalStorageKeys", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raru);
        adstest::SDKConsole capture;
        send(c.raru);
        EXPECT_EQ(UserDefaults::standard()->objectForKey("sonvale_kept"), Value("before"));
        const std::vector<std::string> errors = loggedErrors(capture);
        if (c.logged) {
            ASSERT_EQ(errors.size(), 1u);
            // rfind with position 0 is a starts-with test. Only the fixed beginning is compared,
            // as the error text follows it.
            EXPECT_EQ(errors[0].rfind(c.logged, 0), 0u) << errors[0];
        } else {
            EXPECT_TRUE(errors.empty());
        }
    }
}

TEST_F(LocalStorage, ACreativeCannotTouchTheConsentState) {
    auto monitor = GADLocalStorageMonitor::make(source_);
    const auto defaults = UserDefaults::standard();
    // Existing consent values are planted so that the write and the clear below each have
    // something real to damage.
    defaults->setObject("IABTCF_gdprApplies", Value(1));
    defaults->setObject("IABTCF_TCString", Value("CPconsent"));
    defaults->setObject("ump_status", Value(3));
    adstest::SDKConsole capture;
    // {"IABTCF_gdprApplies": 0, "IABGPP_HDR_GppString": "x", "sonvale_k": "v"}
    send(
        "writeToLocalStorage?args=%7B%22IABTCF_gdprApplies%22%3A0%2C%22IABGPP_HDR_GppString%22%3A%22x%22%2C%22sonvale_"
        "k%22%3A%22v%22%7D");
    // ["IABTCF_TCString", "ump_status", "sonvale_n"]
    send("clearLocalStorageKeys?args=%5B%22IABTCF_TCString%22%2C%22ump_status%22%2C%22sonvale_n%22%5D");
    EXPECT_EQ(defaults->objectForKey("IABTCF_gdprApplies"), Value(1));
    EXPECT_TRUE(defaults->objectForKey("IABGPP_HDR_GppString").isNull());
    // Refusal works key by key: the ordinary key sent in the same write as two reserved ones is
    // still stored.
    EXPECT_EQ(defaults->objectForKey("sonvale_k"), Value("v"));
    EXPECT_EQ(defaults->objectForKey("IABTCF_TCString"), Value("CPconsent"));
    EXPECT_EQ(defaults->objectForKey("ump_status"), Value(3));
    // The two lines from the write come in key order, with IABGPP before IABTCF, though the
    // creative sent them the other way round. The lines from the clear follow the order of its
    // array. The ordinary keys log nothing.
    EXPECT_EQ(loggedErrors(capture), (std::vector<std::string>{
                                         "Local storage key reserved for consent refused. Key: IABGPP_HDR_GppString",
                                         "Local storage key reserved for consent refused. Key: IABTCF_gdprApplies",
                                         "Local storage key reserved for consent refused. Key: IABTCF_TCString",
                                         "Local storage key reserved for consent refused. Key: ump_status",
                                     }));
    // The fixture's TearDown knows only the sonvale keys, so the consent values planted above are
    // removed here.
    for (const char* key : {"IABTCF_gdprApplies", "IABTCF_TCString", "ump_status"}) defaults->removeObject(key);
}

}  // namespace
