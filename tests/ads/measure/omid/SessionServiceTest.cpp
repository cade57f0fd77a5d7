// The script session service: a creative's messages start and finish sessions in its own web
// view, a repeated identifier finishes the session it replaces, the ad view and obstructions
// reach every session, and teardown leaves the web view a second later.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OMIDTestSupport.h"
#include "ads/measure/omid/GADOMIDAdSessionRegistry.h"
#include "ads/measure/omid/GADOMIDJavaScriptSessionService.h"
#include "ads/measure/omid/GADOMIDSDK.h"
#include "ads/measure/omid/GADOMIDTreeWalker.h"
#include "platform/ui/kit/UIView.h"
#include "platform/web/WKUserContentController.h"
#include "platform/web/WKWebView.h"

namespace {

using platform::Value;

// Builds the text that a creative's page would post. Going through Value escapes quotes and line
// breaks, so an odd identifier arrives in well-formed JSON and is judged as an identifier, not as
// a broken message.
std::string message(const std::string& method, const std::string& identifier) {
    return Value::dictionary({{"method", method}, {"data", Value::dictionary({{"adSessionId", identifier}})}}).toJSON();
}

// Gives each test a web view and a service on it, made with true as the last argument, which makes
// the web view the ad view and its sessions HTML ones. Tests may replace or reset either member.
class SessionService : public omidtest::ForegroundApplication {
protected:
    void SetUp() override {
        ForegroundApplication::SetUp();
        webView_ = platform::WKWebView::make({{0, 0}, {320, 50}});
        service_ = GADOMIDJavaScriptSessionService::make(GADOMIDPartner::make("Zivire", "12.1.0"), webView_, true).value();
    }
    void TearDown() override {
        // Calls finish on the sessions themselves, because finishSession would remove entries from
        // the map being walked. The registry belongs to the shared instance, so a session left
        // running would still be active in the next test. Sessions that a test has already
        // finished are finished again here.
        if (service_)
            for (const auto& [identifier, session] : service_->adSessions()) session->finish();
        ForegroundApplication::TearDown();
    }
    std::shared_ptr<GADOMIDAdSessionRegistry> registry() { return GADOMIDSDK::sharedInstance()->adSessionRegistry(); }
    // Lists the identifiers the service still holds, finished or not, in the order of its map.
    std::vector<std::string> kept() {
        std::vector<std::string> identifiers;
        for (const auto& [identifier, session] : service_->adSessions()) identifiers.push_back(identifier);
        return identifiers;
    }

    std::shared_ptr<platform::WKWebView> webView_;
    std::shared_ptr<GADOMIDJavaScriptSessionService> service_;
};

TEST_F(SessionService, MakingOneChecksPartnerThenWebView) {
    // With both missing the partner is reported, the reverse of the HTML and JavaScript contexts,
    // which report the web view first.
    auto noPartner = GADOMIDJavaScriptSessionService::make(nullptr, nullptr, false);
    EXPECT_EQ(noPartner.error().code(), 1509);
    auto noWebView = GADOMIDJavaScriptSessionService::make(GADOMIDPartner::make("Zivire", "1"), nullptr, false);
    EXPECT_EQ(noWebView.error().code(), 1508);
    EXPECT_EQ(service_->adView(), webView_) << "an HTML creative's web view is the ad view";
    auto beside = GADOMIDJavaScriptSessionService::make(GADOMIDPartner::make("Zivire", "1"), webView_, false).value();
    // With false the web view only runs the scripts, so there is no ad view until setAdView
    // supplies one.
    EXPECT_EQ(beside->adView(), nullptr);
}

// The web view's controller holds its one handler of that name: a new service takes the name over
// and lets the earlier one go.
TEST_F(SessionService, ANewServiceOnTheWebViewReplacesTheEarlierHandler) {
    // A weak pointer, so that the test itself doesn't keep the earlier service alive. Its owners
    // are then the fixture, which lets go in the next statement, and the web view's controller.
    std::weak_ptr<GADOMIDJavaScriptSessionService> earlier = service_;
    service_ = GADOMIDJavaScriptSessionService::make(GADOMIDPartner::make("Zivire", "12.1.0"), webView_, false).value();
    EXPECT_TRUE(earlier.expired()) << "the controller no longer holds the earlier service";
    std::weak_ptr<GADOMIDJavaScriptSessionService> current = service_;
    // Drops the fixture's reference, leaving the controller's as the one that keeps the service
    // alive.
    service_.reset();
    EXPECT_FALSE(current.expired()) << "the controller holds the new one";
    // Takes the service back so that TearDown has something to walk.
    service_ = current.lock();
}

// The creative's scripts own everything; the context says whether the web view is the ad itself.
TEST_F(SessionService, SessionsAreTheScriptsOwnInAContextOfTheirWebView) {
    service_->startSession("A");
    // Shares the web view and so takes over the handler name from service_. Both still answer
    // direct calls, which is all this test uses.
    auto beside = GADOMIDJavaScriptSessionService::make(GADOMIDPartner::make("Zivire", "12.1.0"), webView_, false).value();
    beside->startSession("B");
    struct Case {
        std::shared_ptr<GADOMIDAdSession> session;
        GADOMIDAdSessionContextType type;
        const char* typeString;
    };
    for (const Case& c : {Case{service_->adSessions().at("A"), GADOMIDAdSessionContextType::HTML, "html"},
                          Case{beside->adSessions().at("B"), GADOMIDAdSessionContextType::JavaScript, "javascript"}}) {
        SCOPED_TRACE(c.typeString);
        EXPECT_EQ(c.session->context()->type(), c.type);
        EXPECT_STREQ(c.session->context()->typeString(), c.typeString);
        EXPECT_EQ(c.session->context()->webView(), webView_);
        const auto& configuration = *c.session->configuration();
        EXPECT_EQ(configuration.creativeType(), GADOMIDCreativeType::DefinedByJavaScript);
        EXPECT_EQ(configuration.impressionType(), GADOMIDImpressionType::DefinedByJavaScript);
        EXPECT_EQ(configuration.impressionOwner(), GADOMIDOwner::JavaScript);
        EXPECT_EQ(configuration.mediaEventsOwner(), GADOMIDOwner::JavaScript);
        EXPECT_FALSE(configuration.isolateVerificationScripts());
    }
    // TearDown walks only the sessions of service_, so B would otherwise stay active in the shared
    // registry after this test.
    beside->finishSession("B");
}

// Feeds message bodies straight to the handler, without a page, and checks after each one which
// sessions are kept. Ignored messages must change nothing and raise nothing.
TEST_F(SessionService, MessagesItActsOnAndMessagesItIgnores) {
    struct Case {
        const char* name;
        Value body;
        std::vector<std::string> kept;
    };
    // The rows run on one service and build on each other: the first two leave A and B, the
    // ignored ones in between must keep exactly those, and the last takes A away. Adding or moving
    // a row changes what later rows should expect. The object row carries a well-formed start
    // message, yet is ignored because only text is accepted.
    const Case cases[] = {
        {"start", Value(message("startSession", "A")), {"A"}},
        {"start another", Value(message("startSession", "B")), {"A", "B"}},
        {"another method", Value(message("pauseSession", "C")), {"A", "B"}},
        {"an object, not its text", Value::dictionary({{"method", "startSession"}, {"data", Value::dictionary({{"adSessionId", "D"}})}}), {"A", "B"}},
        {"malformed text", Value("{\"method\":\"startSession\""), {"A", "B"}},
        {"an array", Value("[\"startSession\"]"), {"A", "B"}},
        {"no data", Value(R"({"method":"startSession"})"), {"A", "B"}},
        {"a number identifier", Value(R"({"method":"startSession","data":{"adSessionId":7}})"), {"A", "B"}},
        {"an identifier with a quote", Value(message("startSession", "E');alert(1);('")), {"A", "B"}},
        {"an identifier with a line break", Value(message("startSession", "F\nG")), {"A", "B"}},
        {"finish an unknown one", Value(message("finishSession", "Z")), {"A", "B"}},
        {"finish without data", Value(R"({"method":"finishSession"})"), {"A", "B"}},
        {"finish", Value(message("finishSession", "A")), {"B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        service_->handleMessageBody(c.body);
        EXPECT_EQ(kept(), c.kept);
    }
    // The registry must agree with the service: A was started and finished, so only B is active,
    // and none of the ignored messages started a session behind the service's back.
    EXPECT_EQ(registry()->activeAdSessions().size(), 1u);
    EXPECT_EQ(registry()->activeAdSessions().front()->identifier(), "B");
}

TEST_F(SessionService, ARepeatedIdentifierFinishesTheSessionItReplaces) {
    auto walker = GADOMIDSDK::sharedInstance()->treeWalker();
    service_->handleMessageBody(Value(message("startSession", "X")));
    // Held here so that the first session can still be examined after the service has dropped it
    // from its map.
    auto first = service_->adSessions().at("X");
    service_->handleMessageBody(Value(message("startSession", "X")));
    auto second = service_->adSessions().at("X");
    ASSERT_NE(first, second);
    EXPECT_TRUE(first->eventFilter().isFinalEventAccepted()) << "the replaced session is finished";
    // Replacement leaves one active session, not two. If the first were merely overwritten in the
    // map, no later finishSession could reach it and the registry would stay active.
    EXPECT_EQ(registry()->activeAdSessions(), (std::vector<std::shared_ptr<GADOMIDAdSession>>{second}));

    service_->handleMessageBody(Value(message("finishSession", "X")));
    EXPECT_TRUE(second->eventFilter().isFinalEventAccepted());
    EXPECT_FALSE(registry()->isActive()) << "no orphan keeps the registry active";
    EXPECT_FALSE(walker->isRunning()) << "nor the walk running";
}

TEST_F(SessionService, SessionsMeasureTheAdViewWithTheObstructionsGivenBefore) {
    auto adView = std::make_shared<platform::UIView>();
    auto closeButton = std::make_shared<platform::UIView>();
    auto later = std::make_shared<platform::UIView>();
    // Given before any session exists, so the service has to remember it and hand it to A when A
    // starts.
    EXPECT_TRUE(service_->addFriendlyObstruction(closeButton, GADOMIDFriendlyObstructionPurpose::CloseAd, "Close", nullptr));
    service_->startSession("A");
    auto session = service_->adSessions().at("A");
    EXPECT_EQ(session->mainAdView(), webView_);
    ASSERT_EQ(session->friendlyObstructions().size(), 1u);
    EXPECT_EQ(session->friendlyObstructions()[0]->obstructionView(), closeButton);
    EXPECT_EQ(session->friendlyObstructions()[0]->detailedReason(), "Close");

    // Setting the ad view reaches sessions already running, replacing the web view that A started
    // with.
    EXPECT_TRUE(service_->setAdView(adView, nullptr));
    EXPECT_EQ(session->mainAdView(), adView);
    platform::Error error;
    // A refused reason adds nothing: the same view is then accepted without a reason, and the
    // session counts two obstructions, closeButton and later, not three.
    EXPECT_FALSE(service_->addFriendlyObstruction(later, GADOMIDFriendlyObstructionPurpose::Other, "not ok!", &error));
    EXPECT_EQ(error.code(), 1512);
    EXPECT_TRUE(service_->addFriendlyObstruction(later, GADOMIDFriendlyObstructionPurpose::Other, std::nullopt, nullptr));
    EXPECT_EQ(session->friendlyObstructions().size(), 2u);
    // Removal has to act on both lists, the running session's and the service's own; the next two
    // checks read one each.
    service_->removeFriendlyObstruction(closeButton);
    EXPECT_EQ(session->friendlyObstructions().size(), 1u);
    EXPECT_EQ(service_->friendlyObstructions().obstructions().size(), 1u);
    service_->removeAllFriendlyObstructions();
    EXPECT_TRUE(session->friendlyObstructions().empty());
    // Gone from the service too: a session started later gets none of them.
    EXPECT_TRUE(service_->friendlyObstructions().obstructions().empty());
    service_->startSession("B");
    EXPECT_TRUE(service_->adSessions().at("B")->friendlyObstructions().empty());
}

// Teardown has two stages: sessions finish at once, while the handler's removal and the completion
// wait for the clock. The test stops just short of a second and then steps past it.
TEST_F(SessionService, TeardownFinishesEverySessionAndLeavesTheWebViewASecondLater) {
    service_->startSession("A");
    service_->startSession("B");
    int completions = 0;
    service_->tearDown([&](bool done, std::optional<platform::Error> error) {
        EXPECT_TRUE(done);
        EXPECT_FALSE(error);
        ++completions;
    });
    EXPECT_FALSE(registry()->isActive());
    EXPECT_EQ(service_->adSessions().size(), 2u) << "kept, finished";
    // The first step ends at 0.999 seconds, before the delay is over; the second adds 0.002 and
    // reaches 1.001, just after it.
    clock_->advance(0.999);
    EXPECT_EQ(completions, 0);
    // Adding a handler under a name already taken returns false, so the attempt serves as a probe
    // of whether the name is still in use.
    EXPECT_FALSE(webView_->configuration().userContentController()->addScriptMessageHandler(
        service_, kGADOMIDJavaScriptSessionServiceHandlerName))
        << "still registered";
    // The fixture's reference goes before the delay ends, so the delayed step must report
    // completion without counting on the web view being there.
    webView_.reset();
    clock_->advance(0.002);
    EXPECT_EQ(completions, 1) << "even with the web view gone";
}

TEST_F(SessionService, TeardownRemovesTheHandler) {
    // The completion is optional: null is accepted and the handler is still removed.
    service_->tearDown(nullptr);
    clock_->advance(1.001);
    // The same probe as in the test before, now expected to succeed because the name is free
    // again. Success also registers the service once more.
    EXPECT_TRUE(webView_->configuration().userContentController()->addScriptMessageHandler(
        service_, kGADOMIDJavaScriptSessionServiceHandlerName));
}

// A creative's page posts its own messages and its omidBridge hears the session's commands.
TEST_F(SessionService, ACreativePageStartsAndFinishesItsSession) {
    // The page's omidBridge is a Proxy that answers any property with a function recording that
    // name, so commands are logged in call order without listing them beforehand. It is defined
    // before the post, so it is in place when the session's first commands arrive.
    webView_->loadHTMLString(
        "<html><head><script>"
        "var calls = [];"
        "window.omidBridge = new Proxy({}, { get: function(t, name) { return function() { calls.push(name); }; } });"
        "function post(method) { window.webkit.messageHandlers.omidJsSessionService.postMessage("
        "  JSON.stringify({method: method, data: {adSessionId: 'page-1'}})); }"
        "post('startSession');"
        "</script></head><body></body></html>",
        std::nullopt);
    // The page loads and its message arrives asynchronously, so the session is waited for, not
    // looked up at once.
    ASSERT_TRUE(adstest::waitUntil([&] { return service_->adSessions().count("page-1") == 1; }));
    std::string heard;
    // Asks the page for its log and waits for the reply, since evaluateJavaScript answers through
    // a callback. The result also stays in heard, which lets the exact comparison below use the
    // last text read.
    auto read = [&] {
        bool done = false;
        webView_->evaluateJavaScript("calls.join(',')", [&](platform::Result<Value> result) {
            heard = result ? result->stringValue() : "error";
            done = true;
        });
        EXPECT_TRUE(adstest::waitUntil([&] { return done; }));
        return heard;
    };
    EXPECT_TRUE(adstest::waitUntil([&] { return read().find("startSession") != std::string::npos; }));
    // Pins the full sequence and not just the presence of startSession: init and the two state
    // commands must come before it, and setState after it.
    EXPECT_EQ(heard, "init,setLastActivity,setDeviceVolume,startSession,setState");
    webView_->evaluateJavaScript("post('finishSession')");
    EXPECT_TRUE(adstest::waitUntil([&] { return read().find("finishSession") != std::string::npos; }));
    // A finish message from the page removes the session from the service, unlike tearDown, which
    // keeps its finished sessions in the map.
    EXPECT_TRUE(service_->adSessions().empty());
    EXPECT_FALSE(registry()->isActive());
}

}  // namespace
