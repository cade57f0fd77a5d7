// The controller of the devserver's SDK Core page: one load shared by concurrent askers, the timed
// refresh, the reload after the page's process ends, time-outs, refresh actions and failed loads.

#include <gtest/gtest.h>

#include <atomic>

#include "HTTP.h"
#include "SDKCoreTestSupport.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/js/GADJSContextController.h"
#include "ads/core/net/GADURLSessionTransaction.h"

using platform::Value;
using namespace sdkcoretest;

namespace {

// What one asker received: a page when the load succeeded, an error when it failed.
struct Answer {
    std::shared_ptr<GADSDKCoreContext> page;
    std::optional<platform::Error> error;
};

class ControllerTest : public ::testing::Test {
protected:
    // The settings must be in place before the controller is made and asked for a page, since they
    // name the page's address. The server's log is cleared so that pageLoads() starts from zero in
    // each test.
    void SetUp() override {
        postControl(serverURL("/sdkcore/control/reset"), Value(Value::Dictionary{}));
        setSettings(
            {{"allow_early_networking_before_init", Value("1")}, {"sc_html_url", Value(serverURL(kStandardPath))}});
        server().clearLog();
        controller_ = GADJSContextController::make();
    }
    // Settings, faults and the server's state outlive the fixture, so they are put back here for
    // the tests that follow.
    void TearDown() override {
        GADSettings::sharedInstance()->resetToDefaults();
        server().clearFaults();
        postControl(serverURL("/sdkcore/control/reset"), Value(Value::Dictionary{}));
    }

    // Asks for the page; the answers arrive in `answers`, in the order they come.
    void ask() {
        // The callback holds its own shared references to the list and the lock instead of `this`,
        // so an answer that comes after the fixture is gone still writes to live memory.
        auto answers = answers_;
        auto lock = lock_;
        controller_->asyncSDKCoreContext(
            [answers, lock](std::shared_ptr<GADSDKCoreContext> page, std::optional<platform::Error> error) {
                std::lock_guard<std::mutex> guard(*lock);
                answers->push_back({std::move(page), std::move(error)});
            });
    }
    size_t answerCount() {
        std::lock_guard<std::mutex> guard(*lock_);
        return answers_->size();
    }
    // Moves the answer out of its slot. The slot stays, so answerCount() does not shrink, but
    // taking the same index again gives no page. Moving also matters for ownership: a page left in
    // the list would stay held and could not be replaced by a newer one.
    Answer takeAnswer(size_t index) {
        std::lock_guard<std::mutex> guard(*lock_);
        return std::move((*answers_)[index]);
    }
    // The page the controller hands out now, loading it when needed.
    std::shared_ptr<GADSDKCoreContext> page() {
        // The new answer lands at index `before`, which holds as long as no earlier ask is still
        // waiting for its answer.
        const size_t before = answerCount();
        ask();
        EXPECT_TRUE(adstest::waitUntil([&] { return answerCount() == before + 1; }));
        return takeAnswer(before).page;
    }
    size_t pageLoads() { return server().requestCount(kStandardPath); }
    // Waits for exactly `count` loads, so a load too many makes the wait fail just as one too few
    // does.
    bool waitForPageLoads(size_t count) {
        return adstest::waitUntil(
            [&] {
                controller_->drainForTesting();
                return pageLoads() == count;
            });
    }
    // The active page once its reload has been installed.
    std::shared_ptr<GADSDKCoreContext> waitForNewPage(const std::weak_ptr<GADSDKCoreContext>& old) {
        // Polls until the controller hands out a page other than `old`. If `old` has already been
        // released, lock() gives null and any page counts as new. When the wait runs out, the
        // result is whatever was seen last, which may be null or the old page.
        std::shared_ptr<GADSDKCoreContext> current;
        adstest::waitUntil(
            [&] {
                // Let go of the page seen last before asking again: held, an old page would never
                // be replaced (one still held a moment by someone else is returned once).
                current.reset();
                current = controller_->SDKCoreContext();
                return current && current != old.lock();
            });
        return current;
    }

    std::shared_ptr<GADJSContextController> controller_;
    // Guards `answers_`, which the load's callback fills while the test reads it.
    std::shared_ptr<std::mutex> lock_ = std::make_shared<std::mutex>();
    std::shared_ptr<std::vector<Answer>> answers_ = std::make_shared<std::vector<Answer>>();
};

}  // namespace

// Both asks are made before the first load can answer, so they have to join one load. The later
// page() call and the direct getter then return the same object, and the server still counts a
// single request.
TEST_F(ControllerTest, ConcurrentAskersShareOneLoadAndLaterAskersGetThePageAtOnce) {
    ask();
    ask();
    ASSERT_TRUE(adstest::waitUntil([&] { return answerCount() == 2; }));
    auto first = takeAnswer(0);
    auto second = takeAnswer(1);
    ASSERT_TRUE(first.page);
    EXPECT_EQ(first.page, second.page);
    EXPECT_FALSE(first.error);
    EXPECT_EQ(page(), first.page);
    EXPECT_EQ(controller_->SDKCoreContext(), first.page);
    EXPECT_EQ(pageLoads(), 1u);
}

TEST_F(ControllerTest, AFailedLoadAnswersEveryWaitingCallerAndTheNextAskLoadsAgain) {
    devserver::Fault fault;
    fault.status = 500;
    // With the load going through the URL session, the server's status code reaches the error text
    // checked below.
    setSettings({{"sdk_core_url_session", Value(true)}});
    server().setFault(kStandardPath, fault);
    ask();
    ask();
    ASSERT_TRUE(adstest::waitUntil([&] { return answerCount() == 2; }));
    for (size_t i = 0; i < 2; ++i) {
        auto answer = takeAnswer(i);
        EXPECT_FALSE(answer.page);
        ASSERT_TRUE(answer.error);
        EXPECT_EQ(answer.error->localizedDescription(), "Invalid HTTP status code when requesting SDK Core. Code: 500");
    }
    // Two askers, one request: the failure was shared and not retried for the second caller. The
    // next ask after the fault is cleared makes the second request, so a failure is not
    // remembered.
    EXPECT_EQ(pageLoads(), 1u);
    server().clearFaults();
    EXPECT_TRUE(page());
    EXPECT_EQ(pageLoads(), 2u);
}

TEST_F(ControllerTest, ANewPageIsLoadedAfterTheRefreshIntervalAndAdoptedOnceTheOldOneIsReleased) {
    // The virtual clock is installed before the page is loaded, so the refresh interval is
    // measured on it and passes only when the test moves time.
    platform::VirtualClock::Scope clock;
    auto old = page();
    ASSERT_TRUE(old);
    // The interval in force here is 3600 seconds: nothing is loaded at 3599, and one more second
    // brings the second request.
    advance(clock.clock(), 3599);
    EXPECT_EQ(pageLoads(), 1u);
    advance(clock.clock(), 1);
    ASSERT_TRUE(waitForPageLoads(2));
    // The refresh is installed, but the page in use stays the one handed out while it is held.
    ASSERT_TRUE(adstest::waitUntil([&] { return controller_->newerSDKCoreContextWaitingForTesting(); }));
    EXPECT_EQ(controller_->SDKCoreContext(), old);
    EXPECT_TRUE(controller_->newerSDKCoreContextWaitingForTesting());
    // The weak reference lets the test recognise the old page without keeping it alive. The strong
    // one must be dropped first, or the waiting page would not be adopted.
    std::weak_ptr<GADSDKCoreContext> weakOld = old;
    old.reset();
    auto fresh = waitForNewPage(weakOld);
    ASSERT_TRUE(fresh);
    EXPECT_TRUE(weakOld.expired());
    // Adoption activates the new page: it is asked for its constants (the old page was asked when
    // it was adopted, so twice in all).
    EXPECT_TRUE(adstest::waitUntil([&] {
        // Counts the constants calls among all the calls the server has logged since SetUp reset
        // it.
        size_t asked = 0;
        const Value calls = getJSON(serverURL("/sdkcore/control/calls"));
        for (const Value& call : *calls.asArray()) {
            if (*call.find("function") == Value("zivire.vira.sdkConstants.getSdkConstants")) ++asked;
        }
        return asked == 2;
    }));
}

TEST_F(ControllerTest, ARefreshIntervalOfZeroNeverRefreshes) {
    setSettings({{"sdk_core_refresh_interval", Value(0)}});
    platform::VirtualClock::Scope clock;
    ASSERT_TRUE(page());
    // 7200 seconds is twice the 3600 after which the previous test sees a refresh.
    advance(clock.clock(), 7200);
    controller_->drainForTesting();
    // Nothing is expected to happen, so there is no event to wait for; the run loop gets a short
    // stretch of real time in which an unwanted load could still show up.
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(pageLoads(), 1u);
}

TEST_F(ControllerTest, AnEndedProcessIsReloadedAtOnceThenNoSoonerThanTheMinimumRetryInterval) {
    platform::VirtualClock::Scope clock;
    auto first = page();
    ASSERT_TRUE(first);
    // The virtual clock has been up for more than 600 seconds, and no reload happened before.
    first->jsContext()->webViewController()->webView()->terminateWebContentProcess();
    ASSERT_TRUE(waitForPageLoads(2));
    // Unlike a timed refresh, the reload after a death replaces the page while the test still
    // holds it.
    auto second = waitForNewPage(first);
    ASSERT_TRUE(second);
    first.reset();

    advance(clock.clock(), 100);
    second->jsContext()->webViewController()->webView()->terminateWebContentProcess();
    // The reload is held back now, so between the death and the reload the controller has no page
    // to hand out. The result of the wait is not used because the next line checks the same
    // condition.
    adstest::waitUntil([&] { return !controller_->SDKCoreContext(); });
    EXPECT_FALSE(controller_->SDKCoreContext());
    // The first reload happened before the clock moved, so 100 + 499 = 599 seconds have passed
    // since it, one short of the interval of 600. The next second completes it and brings the
    // third load.
    advance(clock.clock(), 499);
    EXPECT_EQ(pageLoads(), 2u);
    advance(clock.clock(), 1);
    EXPECT_TRUE(waitForPageLoads(3));
    EXPECT_TRUE(waitForNewPage(second));
}

// Fetched through the URL session, a reload is seen the moment it is sent: the second reload
// within the minimum retry interval waits out the rest of that interval.
TEST_F(ControllerTest, ASecondReloadWaitsOutTheMinimumRetryInterval) {
    platform::VirtualClock::Scope clock;
    setSettings({{"sdk_core_url_session", Value("1")}});
    // Atomic so that the count stays right if a request is announced on a thread other than the
    // test's.
    std::atomic<int> sent{0};
    GADObserverCollection observers;
    observers.addObserverForName("com.zivire.url-transaction.request.will", GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& n) {
                                     // The cast gives null for a sender that is not a URL session
                                     // transaction, and the path check leaves out requests for
                                     // anything but the page.
                                     auto transaction = std::dynamic_pointer_cast<GADURLSessionTransaction>(n.object);
                                     if (transaction && transaction->request().url()->path() == kStandardPath) ++sent;
                                 });
    auto first = page();
    ASSERT_TRUE(first);
    first->jsContext()->webViewController()->webView()->terminateWebContentProcess();
    auto second = waitForNewPage(first);
    ASSERT_TRUE(second);
    first.reset();
    // One request for the first load and one for the reload, which went out without any movement
    // of the clock.
    EXPECT_EQ(sent.load(), 2);

    advance(clock.clock(), 100);
    second->jsContext()->webViewController()->webView()->terminateWebContentProcess();
    adstest::waitUntil([&] { return !controller_->SDKCoreContext(); });
    // Draining before time moves lets the controller finish handling the death, and draining after
    // it lets a reload sent too early be counted.
    controller_->drainForTesting();
    advance(clock.clock(), 499);
    controller_->drainForTesting();
    EXPECT_EQ(sent.load(), 2) << "reloaded before 600 seconds had passed since the last reload";
    advance(clock.clock(), 1);
    EXPECT_TRUE(waitForNewPage(second));
    EXPECT_EQ(sent.load(), 3);
}

TEST_F(ControllerTest, TimeOutsInARowCountAsADeadPageAndASuccessRestartsTheCount) {
    // With a limit of 3, the sequence is two time-outs, a completion and two more. That makes four
    // in all but never three in a row, so no reload may follow. The fifth time-out is the third
    // since the completion and brings it.
    setSettings({{"sdk_core_refresh_timeout_count", Value(3)}});
    auto first = page();
    ASSERT_TRUE(first);
    controller_->buildAdURLDidTimeOut(first->messageSource());
    controller_->buildAdURLDidTimeOut(first->messageSource());
    controller_->buildAdURLDidComplete();
    controller_->buildAdURLDidTimeOut(first->messageSource());
    controller_->buildAdURLDidTimeOut(first->messageSource());
    // Lets the reports reach the controller before the absence of a reload is checked.
    controller_->drainForTesting();
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(pageLoads(), 1u);
    controller_->buildAdURLDidTimeOut(first->messageSource());
    EXPECT_TRUE(waitForPageLoads(2));
    EXPECT_TRUE(waitForNewPage(first));
}

TEST_F(ControllerTest, WithoutATimeOutCountTimeOutsNeverReloadThePage) {
    platform::VirtualClock::Scope clock;
    // Zero switches the counting off; it does not mean that the first time-out is already one too
    // many.
    setSettings({{"sdk_core_refresh_timeout_count", Value(0)}});
    auto first = page();
    ASSERT_TRUE(first);
    for (int i = 0; i < 3; ++i) controller_->buildAdURLDidTimeOut(first->messageSource());
    controller_->drainForTesting();
    // The second drain gives work that was queued during the first a chance to run before the
    // check.
    controller_->drainForTesting();
    platform::RunLoop::main().runFor(0.3);
    EXPECT_EQ(controller_->SDKCoreContext(), first) << "a time-out was taken for a dead page";
    EXPECT_EQ(pageLoads(), 1u);
}

// Every web page's death is announced; only the SDK Core page's own brings a reload.
TEST_F(ControllerTest, AnotherPagesDeathLeavesTheSDKCorePageAlone) {
    platform::VirtualClock::Scope clock;
    auto first = page();
    ASSERT_TRUE(first);
    // Any object other than the page's own will do as the sender, since the controller has to tell
    // the deaths apart by it.
    auto otherPage = std::make_shared<platform::Object>();
    GADPostNotification("com.zivire.web-context.terminate.did", otherPage);
    controller_->drainForTesting();
    controller_->drainForTesting();
    platform::RunLoop::main().runFor(0.3);
    controller_->drainForTesting();
    EXPECT_EQ(pageLoads(), 1u) << "another page's death reloaded the SDK Core page";
    EXPECT_EQ(controller_->SDKCoreContext(), first);
}

TEST_F(ControllerTest, ANewlyAdoptedPageStartsItsTimeOutCountAfresh) {
    platform::VirtualClock::Scope clock;
    setSettings({{"sdk_core_refresh_timeout_count", Value(3)}});
    auto first = page();
    ASSERT_TRUE(first);
    // Two of the three allowed time-outs are used up on the first page before its process is
    // ended.
    controller_->buildAdURLDidTimeOut(first->messageSource());
    controller_->buildAdURLDidTimeOut(first->messageSource());
    first->jsContext()->webViewController()->webView()->terminateWebContentProcess();
    auto second = waitForNewPage(first);
    ASSERT_TRUE(second);
    first.reset();

    // Had the count carried over, this would be the third time-out (2 + 1) and the second page
    // would be given up. Two more make three of its own.
    controller_->buildAdURLDidTimeOut(second->messageSource());
    controller_->drainForTesting();
    controller_->drainForTesting();
    EXPECT_EQ(controller_->SDKCoreContext(), second) << "the first page's time-outs counted against the second";
    controller_->buildAdURLDidTimeOut(second->messageSource());
    controller_->buildAdURLDidTimeOut(second->messageSource());
    // The second page came from a reload at the clock's starting time, so the next reload has to
    // wait out the full 600 seconds even though the limit has been reached.
    advance(clock.clock(), 600);
    EXPECT_TRUE(waitForNewPage(second));
}

TEST_F(ControllerTest, RefreshActionsCountOnlyFromTheActivePage) {
    auto active = page();
    ASSERT_TRUE(active);
    // This page is loaded directly and never handed to the controller, so its messages look the
    // same but come from a page that is not active.
    auto other = loadPage();
    ASSERT_TRUE(other);
    // Every refresh action reaches the bus's main-queue observers in the order they registered:
    // the controller's, made when it adopted its page, runs before this test's.
    std::atomic<int> delivered{0};
    GADObserverCollection observers;
    observers.addObserverForName("com.zivire.ad.action.received.sdkCoreRefresh", GADObserverCollection::allObjects(),
                                 platform::OperationQueue::mainQueue(), [&](const GADNotification&) { ++delivered; });
    // Sends one refresh action from a page and returns once it has been delivered and the
    // controller has handled it, so the identifiers can be read right after. Calls must come one
    // at a time, because the wait is for exactly one more delivery.
    auto send = [&](const std::shared_ptr<GADSDKCoreContext>& from, const std::string& query) {
        const int before = delivered.load();
        evaluate(from, "window.webkit.messageHandlers.gadRARUHandler.postMessage('raru://sdk/sdkCoreRefresh?" + query +
                           "'); 1");
        ASSERT_TRUE(adstest::waitUntil([&] { return delivered.load() == before + 1; })) << query;
        controller_->drainForTesting();
    };
    // The other page's identifiers are its own, so that any of them counted would show.
    send(other, "refresh=pause&request_id=70");
    EXPECT_TRUE(controller_->referencedRequestIDsForTesting().empty());
    send(active, "refresh=pause&request_id=7");
    send(active, "refresh=pause&request_id=8");
    // A pause without a request identifier is kept under "0". The list below comes out as 0, 7, 8
    // although they were sent as 7, 8 and then none.
    send(active, "refresh=pause");
    EXPECT_EQ(controller_->referencedRequestIDsForTesting(), (std::vector<std::string>{"0", "7", "8"}));
    send(active, "refresh=resume&request_id=7");
    // Identifier 8 was paused by the active page, so a resume from the other page must not release
    // it, nor may that page's cancel clear the list.
    send(other, "refresh=resume&request_id=8");
    send(other, "refresh=cancel");
    EXPECT_EQ(controller_->referencedRequestIDsForTesting(), (std::vector<std::string>{"0", "8"}));
    // A cancel names no identifier and drops all that are left, here "0" and "8".
    send(active, "refresh=cancel");
    EXPECT_TRUE(controller_->referencedRequestIDsForTesting().empty());
}
