// The HTML media content and the native video page's media content, loaded for real and shown
// in a media view.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ProcessServer.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/native/ad/GADInternalNativeAd.h"
#include "ads/native/ad/GADNativeAd.h"
#include "ads/native/ad/GADNativeAdAssets.h"
#include "ads/native/media/GADImmersiveVideoMediaContent.h"
#include "ads/native/media/GADMediaView.h"
#include "ads/native/tracking/GADNativeAdSignalMonitor.h"
#include "ads/native/tracking/GADNativeAdViewTracker.h"
#include "ads/native/tracking/GADNativeAssetViewTracker.h"
#include "ads/render/web/GADWebAdView.h"
#include "ads/render/web/GADWebViewController.h"
#include "ads/request/signals/GADDevice.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "ads/video/media/GADAdMediaContent.h"
#include "ads/video/media/GADHTMLMediaContent.h"
#include "platform/web/WKWebView.h"

namespace {

using namespace platform;

// What a load's completion reported. It is held by shared pointer so that a completion arriving
// late still writes to live memory, and calls is counted apart from done so that a second
// completion shows up.
struct Outcome {
    bool done = false;
    int calls = 0;
    std::optional<Error> error;
    std::shared_ptr<GADWebViewController> controller;
};

class WebMediaContentTest : public adstest::AdsUITest {
protected:
    // The settings go in before a test builds its content, so the MRAID script and the native
    // video page come from the local test server. Early networking is switched on in the same
    // step.
    void SetUp() override {
        AdsUITest::SetUp();
        const std::string base = devservertest::processServer().baseURL();
        GADSettings::sharedInstance()->addEntriesFromDictionary(
            {{"allow_early_networking_before_init", Value(true)},
             {"mraid_banner_path", Value(base + "/mads/static/mad/sdk/native/production/mraid/v3/mraid_app_banner.js")},
             {"native_ad_video_support_url", Value(base + "/vorov/sdkloader/native_video.html")}});
        ad_ = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), "6", GADNativeAdFeatures());
    }
    void TearDown() override {
        // The settings object is shared by the whole process, so an address a test put there would
        // otherwise carry over into the next one.
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }

    // Builds a completion handler that owns a reference to the outcome. The error and the
    // controller are moved in, and a later call would overwrite them while still raising the
    // count.
    static GADWebMediaContent::Completion record(const std::shared_ptr<Outcome>& outcome) {
        return [outcome](std::optional<Error> error, std::shared_ptr<GADWebViewController> controller) {
            outcome->done = true;
            ++outcome->calls;
            outcome->error = std::move(error);
            outcome->controller = std::move(controller);
        };
    }

    // The value of an expression in the page, once the condition holds.
    static Value pageValue(const std::shared_ptr<UIView>& view, const std::string& expression,
                           const std::function<bool(const Value&)>& until) {
        // A view that is not a web ad view gives an empty value at once, so the caller's
        // comparison fails instead of waiting out the minute.
        auto webAdView = std::dynamic_pointer_cast<GADWebAdView>(view);
        if (!webAdView) return {};
        // Keeps the latest answer even if the condition is never met, so that a failing comparison
        // in a test shows what the page really said.
        Value last;
        adstest::waitUntil([&] {
            // A fresh holder for each attempt, shared with the callback: an evaluation that
            // outlasts the inner wait writes to its own holder and cannot be taken for the answer
            // of a later attempt.
            auto answer = std::make_shared<std::optional<Value>>();
            // A script error is turned into an empty value. That still counts as an answer, so the
            // inner wait ends and the outer one tries again, which matters while the page is still
            // loading.
            webAdView->webViewController()->webView()->evaluateJavaScript(
                expression, [answer](Result<Value> result) { *answer = result ? result.value() : Value(); });
            adstest::waitUntil([&] { return answer->has_value(); });
            last = answer->value_or(Value());
            return until(last);
        }, 60);
        return last;
    }

    std::shared_ptr<GADInternalNativeAd> ad_;
};

TEST_F(WebMediaContentTest, HTMLMediaLoadsAndShowsInTheMediaView) {
    auto content = GADHTMLMediaContent::make(
        ad_, {},
        {{"html", Value("<html><head><script src='mraid.js'></script></head>"
                        "<body style='margin:0;background:#0a0'><p id='m'>media</p>"
                        "<script>document.title = 'shown ' + window.innerWidth;</script></body></html>")},
         {"width", Value(320)},
         {"height", Value(180)},
         {"base_url", Value(devservertest::processServer().baseURL() + "/")}});
    // The size and ratio come from the description's width and height, so they are known before
    // anything is loaded.
    EXPECT_EQ(content->intrinsicContentSize(), CGSizeMake(320, 180));
    EXPECT_DOUBLE_EQ(content->aspectRatio(), 320.0 / 180.0);
    EXPECT_FALSE(content->isVideo());

    auto outcome = std::make_shared<Outcome>();
    content->loadMediaContentWithCompletionHandler(record(outcome));
    ASSERT_TRUE(adstest::waitUntil([&] { return outcome->done; }, 60));
    EXPECT_FALSE(outcome->error);
    ASSERT_TRUE(content->mediaView());
    // The completion has to hand over the controller of the very view the content shows, not one
    // of a separate web view.
    EXPECT_EQ(outcome->controller, std::dynamic_pointer_cast<GADWebAdView>(content->mediaView())->webViewController());
    // A controller exists after the load even though this content says it is not a video, so a
    // non-null controller must not be read as having video.
    EXPECT_TRUE(content->videoController());

    auto window = makeWindow(makeScene());
    auto mediaView = std::make_shared<GADMediaView>(CGRectMake(0, 100, 320, 180));
    window->addSubview(mediaView);
    mediaView->setInternalMediaContent(content);
    EXPECT_EQ(mediaView->contentView(), content->mediaView());
    EXPECT_EQ(content->mediaView()->superview(), mediaView);
    EXPECT_EQ(content->mediaView()->frame(), CGRectMake(0, 0, 320, 180));
    EXPECT_EQ(mediaView->intrinsicContentSize(), CGSizeMake(320, 180));
    // The inline script writes the title as the page is parsed, so the number in it is the web
    // view's width at that moment: the 320 of the description.
    EXPECT_EQ(pageValue(content->mediaView(), "document.title",
                        [](const Value& v) { return v.stringValue() == "shown 320"; })
                  .stringValue(),
              "shown 320");
    // The page's "mraid.js" is the MRAID script of the setting.
    EXPECT_EQ(pageValue(content->mediaView(), "typeof mraid", [](const Value& v) { return v.stringValue() == "object"; })
                  .stringValue(),
              "object");
    // The page's relative addresses resolve against the base URL.
    const std::string base = devservertest::processServer().baseURL() + "/";
    EXPECT_EQ(pageValue(content->mediaView(), "document.baseURI", [&](const Value& v) { return v.stringValue() == base; })
                  .stringValue(),
              base);

    // Another content takes the place of the first.
    auto second = GADHTMLMediaContent::make(ad_, {}, {{"html", Value("<p>second</p>")}});
    mediaView->setInternalMediaContent(second);
    // The first view must be taken out even though the content replacing it has not been loaded.
    EXPECT_EQ(content->mediaView()->superview(), nullptr);
    EXPECT_EQ(mediaView->intrinsicContentSize(), CGSizeMake(0, 0));
    EXPECT_EQ(second->aspectRatio(), 0);
    EXPECT_EQ(outcome->calls, 1);
}

TEST_F(WebMediaContentTest, AfterItsLoadTheCreativeHearsTheVideoOptionsOnlyWhenTheAdHasThem) {
    // The page stores each video command as JSON text in the order received, so the test can tell
    // what came first.
    const Value page(
        "<script>window.commands = [];"
        "function VIRA_ReceiveMessage(name, parameters) {"
        "  if (name === 'pubVideoCmd') window.commands.push(JSON.stringify(parameters)); }</script>");
    // One ad configuration with the first command its page should hear and the number of monitors
    // its load should leave on the content.
    struct Case {
        const char* name;
        Value::Dictionary adConfiguration;
        std::string firstCommand;
        // Signals, video actions, expand, volume, visibility, two MRAID monitors and the load's;
        // with a video, active view too.
        size_t monitors;
    };
    // In the first case startMuted false arrives as muteStart false, and clickToExpandRequested,
    // which the options leave out, arrives as false. In the second there are no video options, so
    // the first command heard is the play the test sends itself.
    const Case cases[] = {
        {"video options",
         {{"options", Value(Value::Dictionary{{"video", Value(Value::Dictionary{{"startMuted", Value(false)},
                                                                                 {"customControlsRequested", Value(true)}})}})},
          {"video", Value(Value::Dictionary{})}},
         R"({"action":"initialState","clickToExpandRequested":false,"customControlsRequested":true,"muteStart":false})",
         9},
        {"none", {{"options", Value(Value::Dictionary{})}}, R"({"action":"play"})", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto content = GADHTMLMediaContent::make(ad_, c.adConfiguration, {{"html", page}});
        std::vector<std::shared_ptr<platform::Object>> mraidLoaded;
        GADObserverCollection observers;
        // Observing starts before the load so that an early notification is not missed. The filter
        // is open to any sender, which lets the check below prove that exactly one came and that
        // it was from this content's view.
        observers.addObserverForName("com.zivire.ad.action.received.mraidLoaded", GADObserverCollection::allObjects(),
                                     platform::OperationQueue::mainQueue(),
                                     [&](const GADNotification& n) { mraidLoaded.push_back(n.object); });
        auto outcome = std::make_shared<Outcome>();
        content->loadMediaContentWithCompletionHandler(record(outcome));
        ASSERT_TRUE(adstest::waitUntil([&] { return outcome->done; }, 60));
        ASSERT_FALSE(outcome->error);
        EXPECT_EQ(content->monitorCount(), c.monitors);
        ASSERT_TRUE(adstest::waitUntil([&] { return !mraidLoaded.empty(); }));
        EXPECT_EQ(mraidLoaded, std::vector<std::shared_ptr<platform::Object>>{content->mediaView()});
        // A command the application gives afterwards comes after any the load sent.
        content->videoController()->play();
        // Waiting for "play" to appear marks the end of what has to be collected. With video
        // options the list then holds the initial state followed by play, without them it starts
        // with play.
        const Value commands = pageValue(content->mediaView(), "JSON.stringify(window.commands)", [](const Value& v) {
            return v.stringValue().find("play") != std::string::npos;
        });
        // The JSON is nested: the outer text is an array whose items are strings, and each string
        // is itself a command in JSON. The first item is therefore compared as text, key order
        // included.
        const auto list = Value::fromJSON(commands.stringValue());
        ASSERT_TRUE(list.ok()) << commands.stringValue();
        ASSERT_TRUE(list->asArray() && !list->asArray()->empty()) << commands.stringValue();
        EXPECT_EQ(list->asArray()->front().stringValue(), c.firstCommand);
    }
}

// Three ways to end without media: no HTML, no ad, and a page that does not let its load finish.
// The first two share error code 22, so the message is what tells them apart.
TEST_F(WebMediaContentTest, HTMLMediaWithoutHTMLOrAdFailsAndASlowLoadTimesOutOnce) {
    struct Case {
        const char* what;
        bool keepAd;
        Value::Dictionary media;
        std::string message;
    };
    const Case cases[] = {
        {"no html", true, {{"width", Value(10)}},
         "Attempted to load HTML media content but an HTML string was not specified."},
        {"ad gone", false, {{"html", Value("<p>x</p>")}}, "Native ad was deallocated while loading media content."},
    };
    for (const auto& c : cases) {
        auto ad = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), "6", GADNativeAdFeatures());
        auto content = GADHTMLMediaContent::make(ad, {}, c.media);
        // The content was made while the ad was alive, and this drops the test's own reference to
        // it. The load can report the ad as deallocated only if the content does not keep it alive
        // itself.
        if (!c.keepAd) ad.reset();
        auto outcome = std::make_shared<Outcome>();
        content->loadMediaContentWithCompletionHandler(record(outcome));
        ASSERT_TRUE(adstest::waitUntil([&] { return outcome->done; })) << c.what;
        ASSERT_TRUE(outcome->error) << c.what;
        EXPECT_EQ(outcome->error->code(), 22) << c.what;
        EXPECT_EQ(outcome->error->localizedDescription(), c.message) << c.what;
    }

    // The creative holds its load back; after 10 seconds the load ends with the time-out, once.
    auto content = GADHTMLMediaContent::make(
        ad_, {},
        {{"html", Value("<script>window.webkit.messageHandlers.gadRARUHandler.postMessage("
                        "'raru://sdk/delayPageLoaded?start=1'); document.title = 'held';</script>")}});
    auto outcome = std::make_shared<Outcome>();
    content->loadMediaContentWithCompletionHandler(record(outcome));
    // The view exists while the load is still pending, so a media view being present does not mean
    // that the load has completed.
    ASSERT_TRUE(adstest::waitUntil([&] { return content->mediaView() != nullptr; }));
    // The page posts its delay message before it sets this title, so seeing "held" shows the
    // message was sent. The pump then lets the main thread handle what is queued before the clock
    // moves.
    pageValue(content->mediaView(), "document.title", [](const Value& v) { return v.stringValue() == "held"; });
    pump();
    // The clock is moved by hand, so the limit can be tested to a tenth of a second with no real
    // waiting: 9.9 seconds leave the load open, and the next 0.1 brings it to 10.
    clock_->advance(9.9);
    EXPECT_FALSE(outcome->done);
    // The time-out runs inside this call, which is why the result is checked straight away with no
    // wait.
    clock_->advance(0.1);
    ASSERT_TRUE(outcome->done);
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code(), 17);
    EXPECT_EQ(outcome->error->localizedDescription(), "Media content load timed out.");
    // Well past the limit, the count must still be one: a load that has timed out must not
    // complete again.
    clock_->advance(20);
    EXPECT_EQ(outcome->calls, 1);
}

TEST_F(WebMediaContentTest, AdMediaWithoutVideoFailsAtOnceAndLoadsNoPage) {
    // The "video" entry is present but has the wrong type, which has to be treated as an invalid
    // configuration. The view staying null shows that the failure came before a page was kept.
    auto content = GADAdMediaContent::make(ad_, {{"video", Value("not a dictionary")}});
    auto outcome = std::make_shared<Outcome>();
    content->loadVideoWithCompletionHandler(record(outcome));
    ASSERT_TRUE(adstest::waitUntil([&] { return outcome->done; }));
    ASSERT_TRUE(outcome->error);
    EXPECT_EQ(outcome->error->code(), 18);
    EXPECT_EQ(outcome->error->localizedDescription(), "Invalid video configuration.");
    EXPECT_EQ(content->mediaView(), nullptr);
}

// A local port nothing listens on.
int closedPort() {
    // The address is left with port 0, which asks the system to choose a free port on the loopback
    // interface. Listening is never started on the socket.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), length);
    // Reads back the port the system chose, overwriting the zero that was passed to bind.
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    // The port is stored in network byte order and has to be converted before it is printed into
    // an address.
    return ntohs(address.sin_port);
}

TEST_F(WebMediaContentTest, AdMediaWhosePageFailsToLoadFailsWithThatError) {
    // Replaces the page address from SetUp before the content is loaded. TearDown resets it with
    // the other settings.
    GADSettings::sharedInstance()->addEntriesFromDictionary(
        {{"native_ad_video_support_url",
          Value("http://127.0.0.1:" + std::to_string(closedPort()) + "/vorov/sdkloader/native_video.html")}});
    // The video dictionary is valid here, so the load gets past the configuration check and the
    // error can come from the page itself.
    auto content = GADAdMediaContent::make(ad_, {{"video", Value(Value::Dictionary{{"autoplay", Value(false)}})}});
    auto outcome = std::make_shared<Outcome>();
    content->loadVideoWithCompletionHandler(record(outcome));
    ASSERT_TRUE(adstest::waitUntil([&] { return outcome->done; }, 60));
    ASSERT_TRUE(outcome->error);
    // The network error has to reach the caller as it is, not as a general media error. The
    // streamed text shows domain, code and message if it does not match.
    EXPECT_NE(outcome->error->localizedDescription().find("Connection refused"), std::string::npos)
        << outcome->error->domain() << " " << outcome->error->code() << " " << outcome->error->localizedDescription();
    EXPECT_EQ(content->mediaView(), nullptr) << "the failed page is dropped";
    // After a failure the 10-second limit must be off as well, or the completion would run a
    // second time with a time-out.
    clock_->advance(20);
    EXPECT_EQ(outcome->calls, 1);
}

// Follows one video from the configuration into the page, then from the player back to the
// content's size and ratio. The real player's values are waited for first, because the
// notifications posted by hand later would be overwritten by them.
TEST_F(WebMediaContentTest, AdMediaHandsTheVideoToTheNativeVideoPageAndFollowsThePlayersSize) {
    const std::string source = devservertest::processServer().baseURL() + "/videos/green.mp4";
    const Value::Dictionary video{{"startMuted", Value(true)}, {"autoplay", Value(false)}, {"src", Value(source)}};
    auto content = GADAdMediaContent::make(ad_, {{"video", Value(video)}});
    auto outcome = std::make_shared<Outcome>();
    content->loadVideoWithCompletionHandler(record(outcome));
    ASSERT_TRUE(adstest::waitUntil([&] { return outcome->done; }, 60));
    EXPECT_FALSE(outcome->error);
    auto view = content->mediaView();
    ASSERT_TRUE(view);
    // The page keeps the videos it was asked to render in an array, so one handover of the
    // unchanged dictionary reads as that dictionary's JSON in square brackets.
    const std::string rendered = "[" + Value(video).toJSON() + "]";
    EXPECT_EQ(pageValue(view, "JSON.stringify(window.rendered)", [&](const Value& v) { return v.stringValue() == rendered; })
                  .stringValue(),
              rendered);

    // The page plays the video through the SDK's player, whose size notifications the content
    // follows (the green video is 160 by 120 pixels), and tells the aspect ratio it heard.
    const double density = GADDevice::sharedInstance()->mainScreenDensity();
    // The density is a divisor in the next check. The content reports points while the video is
    // measured in pixels, so at a density of 2 a 160 by 120 video gives 80 by 60.
    ASSERT_GT(density, 0);
    EXPECT_TRUE(adstest::waitUntil(
        [&] { return content->intrinsicContentSize() == CGSizeMake(160 / density, 120 / density); }, 60))
        << content->intrinsicContentSize().width << " x " << content->intrinsicContentSize().height;
    EXPECT_TRUE(adstest::waitUntil([&] { return std::abs(content->aspectRatio() - 160.0 / 120.0) < 1e-3; }, 60))
        << content->aspectRatio();

    // Each of the player's size notifications replaces the size; a metadata one without a size
    // string means none.
    const auto sizeSource = std::static_pointer_cast<Object>(view);
    // Here the size comes as two numbers, and 640 by 360 is expected back unchanged. Its ratio
    // would be about 1.78, so the check that follows would notice if the size had altered the
    // stored 4 : 3.
    GADPostNotification("com.zivire.video-player.can-play-through.did", sizeSource,
                        Value::Dictionary{{"videoWidth", Value(640)}, {"videoHeight", Value(360)}});
    EXPECT_TRUE(adstest::waitUntil([&] { return content->intrinsicContentSize() == CGSizeMake(640, 360); }));
    // The aspect ratio is the page's word, not the size's.
    EXPECT_NEAR(content->aspectRatio(), 160.0 / 120.0, 1e-3);
    // The ratio sits one level down, under "parameters", which is where the arguments of an action
    // sent by a page are put.
    GADPostNotification("com.zivire.ad.action.received.videoMeta", sizeSource,
                        Value::Dictionary{{"parameters", Value(Value::Dictionary{{"aspectRatio", Value(2.5)}})}});
    EXPECT_TRUE(adstest::waitUntil([&] { return content->aspectRatio() == 2.5; })) << content->aspectRatio();
    // The metadata notification carries the size as one string in the "{width, height}" form
    // instead of two numbers, so the content has to read both kinds.
    GADPostNotification("com.zivire.video-player.metadata.available", sizeSource,
                        Value::Dictionary{{"videoSize", Value("{1280, 720}")}});
    EXPECT_TRUE(adstest::waitUntil([&] { return content->intrinsicContentSize() == CGSizeMake(1280, 720); }));
    GADPostNotification("com.zivire.video-player.metadata.available", sizeSource, Value::Dictionary{});
    EXPECT_TRUE(adstest::waitUntil([&] { return content->intrinsicContentSize() == CGSizeMake(0, 0); }));

    // The page loading its script again gets the video again.
    GADPostNotification("com.zivire.ad.action.received.jsLoaded", std::static_pointer_cast<Object>(view));
    // The array grows from one entry to two: the content answers a script load each time with the
    // same video, while the completion stays at its single call.
    EXPECT_EQ(pageValue(view, "window.rendered.length", [](const Value& v) { return v.integerValue() == 2; }).integerValue(),
              2);
    EXPECT_EQ(outcome->calls, 1);
}

}  // namespace

namespace {

using namespace platform;

// Inherits the test server's addresses and the settings reset, since this content loads the same
// native video page.
class ImmersiveVideoTest : public WebMediaContentTest {};

TEST_F(ImmersiveVideoTest, ThePageHandsBackTheVideoSourceOnceOrTheLoadFails) {
    struct Result {
        int calls = 0;
        std::optional<std::string> source;
        std::optional<Error> error;
    };
    // Starts a load and returns its result at once. The completion shares ownership of the result,
    // so the caller decides whether to wait.
    auto load = [](const std::shared_ptr<GADImmersiveVideoMediaContent>& content) {
        auto result = std::make_shared<Result>();
        content->loadNativeVideoJS([result](std::optional<std::string> source, std::optional<Error> error) {
            ++result->calls;
            result->source = std::move(source);
            result->error = std::move(error);
        });
        return result;
    };
    // The content is given an event context and no ad, so it depends on the page alone for its
    // source.
    auto content = std::make_shared<GADImmersiveVideoMediaContent>(
        Value::Dictionary{{"video", Value(Value::Dictionary{{"src", Value("https://video.test.example/clip.mp4")}})}},
        GADEventContext::rootContext());
    auto result = load(content);
    ASSERT_TRUE(adstest::waitUntil([&] { return result->calls > 0; }, 60));
    EXPECT_EQ(result->source, "https://video.test.example/clip.mp4");
    EXPECT_FALSE(result->error);
    // This content hands out a source for somebody else to play and offers no media view of its
    // own, even after a successful load.
    EXPECT_EQ(content->mediaView(), nullptr);
    pump();
    EXPECT_EQ(result->calls, 1);

    GADSettings::sharedInstance()->addEntriesFromDictionary({{"native_ad_video_support_url", Value("")}});
    auto broken = std::make_shared<GADImmersiveVideoMediaContent>(Value::Dictionary{}, GADEventContext::rootContext());
    result = load(broken);
    // Checked with no wait because a bad support address is reported before loadNativeVideoJS
    // returns.
    ASSERT_EQ(result->calls, 1);
    ASSERT_TRUE(result->error);
    EXPECT_EQ(result->error->code(), 22);
    EXPECT_EQ(result->error->localizedDescription(),
              "Invalid video support URL when loading immersive video media content.");

    // The last owner may be a block on another queue: the page's view still ends on the main
    // thread (a UI call off it would be reported).
    auto released = std::make_shared<std::atomic<bool>>(false);
    // The content is moved into the block, which leaves the test without a reference. The block is
    // mutable because otherwise the captured pointer could not be reset.
    DispatchQueue::global(QoS::Default)->async([content = std::move(content), released]() mutable {
        // Resetting here makes the release happen on this queue and before the flag is set. Left
        // to the block's own destruction, it could come after the test had already seen the flag.
        content.reset();
        *released = true;
    });
    ASSERT_TRUE(adstest::waitUntil([&] { return released->load(); }));
    // Lets work that the release sent to the main thread run while the test is still there to
    // notice a problem.
    pump();
}

// A video page that sends back, once the video is rendered, the "video" actions its description
// lists, so that the test chooses what the loader hears.
inline constexpr const char* kScriptedVideoPagePath = "/immersive-test/scripted-video";

std::string scriptedVideoPageURL() {
    // The static initializer runs once per process, so the route is added a single time however
    // many tests ask for the address.
    static const bool added = [] {
        devservertest::processServer().addRoute(
            "GET", kScriptedVideoPagePath, [](const devserver::Request&, devserver::Response& response) {
                response.contentType = "text/html; charset=utf-8";
                // The page reports that its script is loaded, the SDK answers by calling
                // renderVideo, and the page then sends one "video" action per entry in "sends".
                // Keys and values are percent-encoded, or a source address containing & or = would
                // be split into extra parameters.
                response.body = R"(<!doctype html><html><body><script>
  function send(action) { window.webkit.messageHandlers.gadRARUHandler.postMessage('raru://sdk/' + action); }
  window.zivire = {vira: {nativeAds: {renderVideo: function (video) {
    (video.sends || []).forEach(function (values) {
      send('video?' + Object.keys(values).map(function (k) {
        return encodeURIComponent(k) + '=' + encodeURIComponent(values[k]);
      }).join('&'));
    });
  }}}};
  window.addEventListener('load', function () { send('jsLoaded'); });
</script></body></html>)";
            });
        return true;
    }();
    (void)added;
    return devservertest::processServer().baseURL() + kScriptedVideoPagePath;
}

// The loader's completion runs once, with the first source the page names, or with an error when
// the page names none.
TEST_F(ImmersiveVideoTest, ThePagesFirstVideoSourceCompletesTheLoadAndANamelessOneFailsIt) {
    GADSettings::sharedInstance()->addEntriesFromDictionary({{"native_ad_video_support_url", Value(scriptedVideoPageURL())}});
    // Builds one entry for the page to send. Without an argument the action still says "src" but
    // carries no source, which is the nameless case.
    auto src = [](std::optional<std::string> source) {
        Value::Dictionary values{{"action", Value("src")}};
        if (source) values["src"] = Value(*source);
        return Value(std::move(values));
    };
    struct Case {
        const char* name;
        Value::Array sends;
        std::optional<std::string> source;
        std::optional<std::string> error;
    };
    const Case cases[] = {
        {"two sources", {src("https://video.test.example/first.mp4"), src("https://video.test.example/second.mp4")},
         "https://video.test.example/first.mp4", std::nullopt},
        {"no source", {src(std::nullopt)}, std::nullopt, "Nil video source URL string."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Counts the source actions as they arrive, independently of the loader. Without it the
        // test could not tell that a second source was ignored from one that had not come yet.
        int heard = 0;
        GADObserverCollection observers;
        observers.addObserverForName("com.zivire.ad.action.received.video.src", GADObserverCollection::allObjects(),
                                     nullptr, [&](const GADNotification&) { ++heard; });
        auto content = std::make_shared<GADImmersiveVideoMediaContent>(
            Value::Dictionary{{"video", Value(Value::Dictionary{{"sends", Value(c.sends)}})}},
            GADEventContext::rootContext());
        int calls = 0;
        std::optional<std::string> source;
        std::optional<Error> error;
        content->loadNativeVideoJS([&](std::optional<std::string> s, std::optional<Error> e) {
            ++calls;
            source = std::move(s);
            error = std::move(e);
        });
        // With two sources this waits for both, so the single completion call checked below means
        // the second was heard and had no effect.
        ASSERT_TRUE(adstest::waitUntil([&] { return heard == static_cast<int>(c.sends.size()); }, 60));
        pump();
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(source, c.source);
        // Stops the test if one side has an error and the other does not, because both are
        // dereferenced just after.
        ASSERT_EQ(error.has_value(), c.error.has_value());
        if (c.error) {
            EXPECT_EQ(error->code(), 22);
            EXPECT_EQ(error->localizedDescription(), *c.error);
        }
    }
}

// The application passes the player's events of an immersive video to its page through the ad.
TEST_F(ImmersiveVideoTest, TheAdsRecordedEventsReachThePage) {
    auto content = std::make_shared<GADImmersiveVideoMediaContent>(
        Value::Dictionary{{"video", Value(Value::Dictionary{{"src", Value("https://video.test.example/clip.mp4")}})}},
        GADEventContext::rootContext());
    auto loaded = std::make_shared<bool>(false);
    content->loadNativeVideoJS([loaded](std::optional<std::string>, std::optional<Error>) { *loaded = true; });
    // The event is recorded only after the page has given its source, which shows that its script
    // is running and can receive it.
    ASSERT_TRUE(adstest::waitUntil([&] { return *loaded; }, 60));
    // The ad learns of the content through its media content asset. This link is what lets an
    // event recorded on the ad find its way to the page.
    ad_->setAssets(std::make_shared<GADNativeAdAssets>(
        GADNativeAdAssetDictionary{{kGADNativeAssetMediaContent, std::shared_ptr<GADMediaContentDisplaying>(content)}}));
    auto ad = std::make_shared<GADNativeAd>();
    ad->initWithInternalNativeAd(ad_, nullptr);

    // The page answers a player's "pause" with the playback state 3 (action parameter names
    // arrive lower-cased).
    std::vector<std::string> states;
    GADObserverCollection observers;
    observers.addObserverForName("com.zivire.ad.action.received.videoMeta", GADObserverCollection::allObjects(), nullptr,
                                 [&](const GADNotification& n) {
                                     // Video metadata actions also arrive without a playback
                                     // state. Those are skipped, so a missing parameter does not
                                     // end the wait early or add an empty entry.
                                     const Value* parameters = n.userInfo.count("parameters") ? &n.userInfo.at("parameters") : nullptr;
                                     const Value* state = parameters ? parameters->find("playbackstate") : nullptr;
                                     if (state) states.push_back(state->stringValue());
                                 });
    // The whole path is exercised here: public ad, internal ad, media content, page script, and
    // the page's answer coming back as a notification.
    ad->recordEvent({{"event", Value("pause")}});
    ASSERT_TRUE(adstest::waitUntil([&] { return !states.empty(); }, 60));
    EXPECT_EQ(states, std::vector<std::string>{"3"});
}

}  // namespace

namespace {

using namespace platform;

// The native signals a media page asks for, answered into that page.
class NativeSignalMonitorTest : public WebMediaContentTest {};

TEST_F(NativeSignalMonitorTest, ThePageAsksForTheViewSignalsAndTheClickMetadataAndHearsThem) {
    // Eligibility for the custom click gesture needs the ad's feature and the publisher's switch
    // on the next line. Both are on, so the page should hear true.
    auto ad = std::make_shared<GADInternalNativeAd>(GADEventContext::rootContext(), "6",
                                                    GADNativeAdFeatures({{"allow_custom_click_gesture", Value(true)}}, {}));
    ad->setCustomClickGestureEnabledByPublisher(true);
    // A bare web view that belongs to no media content, so the monitor has to be made by hand
    // after the page has loaded.
    auto page = GADWebAdView::make(CGRectMake(0, 0, 100, 100), GADEventContext::rootContext());
    bool loaded = false;
    page->loadHTMLString(
        "<html><head><script>window.heard = [];"
        "function VIRA_ReceiveMessage(name, data) { window.heard.push([name, data]); }</script></head><body></body></html>",
        std::nullopt, [&loaded](std::optional<Error>) { loaded = true; });
    ASSERT_TRUE(adstest::waitUntil([&] { return loaded; }, 60));
    // The monitor has to exist before the requests are posted, and it is kept in a local so that
    // it lives until the page has answered.
    auto monitor = GADNativeAdSignalMonitor::make(ad, page);
    GADPostNotification("com.zivire.ad.action.received.getNativeClickMeta", std::static_pointer_cast<Object>(page));
    GADPostNotification("com.zivire.ad.action.received.getNativeAdViewSignals", std::static_pointer_cast<Object>(page));
    // The answers are expected in the order of the requests. The third item is the eligibility
    // flag, which the view signals do not contain, so it is null there.
    const std::string expected =
        R"([["nativeClickMetaReady",["custom_click_gesture_eligible","nas"],true],)"
        R"(["nativeAdViewSignalsReady",["ad_view_signal","asset_view_signal","policy_validator_enabled","screen","scroll_view_signal"],null]])";
    // Reduces each message to its name, its sorted keys and the one flag. The signal values depend
    // on the screen and the layout, so comparing whole messages would not be stable.
    const std::string script =
        "JSON.stringify(window.heard.map(function (m) {"
        " return [m[0], Object.keys(m[1]).sort(), m[1].custom_click_gesture_eligible === undefined ? null"
        " : m[1].custom_click_gesture_eligible]; }))";
    EXPECT_EQ(pageValue(page, script, [&](const Value& v) { return v.stringValue() == expected; }).stringValue(), expected);
}

TEST_F(NativeSignalMonitorTest, AMediaPageHearsItsOwnWebMediaViewAsClickable) {
    auto content = GADHTMLMediaContent::make(
        ad_, {},
        {{"html", Value("<html><head><script>window.heard = [];"
                        "function VIRA_ReceiveMessage(name, data) { window.heard.push([name, data]); }"
                        "</script></head><body>media</body></html>")},
         {"width", Value(320)},
         {"height", Value(180)}});
    auto outcome = std::make_shared<Outcome>();
    content->loadMediaContentWithCompletionHandler(record(outcome));
    ASSERT_TRUE(adstest::waitUntil([&] { return outcome->done; }, 60));
    ASSERT_FALSE(outcome->error);
    // The ad has to know this content as its own media, because that is what makes its media view
    // count as clickable later in the test.
    ad_->setAssets(std::make_shared<GADNativeAdAssets>(
        GADNativeAdAssetDictionary{{kGADNativeAssetMediaContent, std::shared_ptr<GADMediaContentDisplaying>(content)}}));

    auto window = makeWindow(makeScene());
    auto adView = UIView::make(CGRectMake(0, 100, 320, 250));
    window->addSubview(adView);
    auto mediaView = std::make_shared<GADMediaView>(CGRectMake(0, 0, 320, 180));
    adView->addSubview(mediaView);
    mediaView->setInternalMediaContent(content);
    auto tracker = std::make_shared<GADNativeAssetViewTracker>();
    // The first list, the clickable views, is empty and the media view goes into the second, so a
    // true answer cannot come from the registration itself.
    tracker->registerClickableAssetViews({}, {{"3010", mediaView}});
    GADNativeAdViewTracker::sharedInstance()->registerAdView(adView, tracker, ad_);
    // Registration does not have to be complete when registerAdView returns, so the test waits
    // until the tracker can find the view. Asking sooner could give signals without the asset.
    ASSERT_TRUE(adstest::waitUntil([&] { return GADNativeAdViewTracker::sharedInstance()->adViewForNativeAd(ad_) == adView; }));

    // Even registered as not clickable, a media view that is the ad's own page takes the taps;
    // the page asks through the signal monitor its content set up.
    auto page = std::dynamic_pointer_cast<GADWebAdView>(content->mediaView());
    ASSERT_TRUE(page);
    GADPostNotification("com.zivire.ad.action.received.getNativeAdViewSignals", std::static_pointer_cast<Object>(page));
    // Keeps just the view signals, since a page loaded through a media content may hear other
    // messages too, and takes the clickable flag of asset 3010 from each.
    const std::string script =
        "JSON.stringify(window.heard.filter(function (m) { return m[0] === 'nativeAdViewSignalsReady'; })"
        ".map(function (m) { return [m[0], m[1].asset_view_signal['3010'].is_clickable]; }))";
    const std::string expected = R"([["nativeAdViewSignalsReady",true]])";
    EXPECT_EQ(pageValue(page, script, [&](const Value& v) { return v.stringValue() == expected; }).stringValue(), expected);
    // The tracker is shared by the process and would otherwise still hold this registration after
    // the test.
    GADNativeAdViewTracker::sharedInstance()->removeAdViewForNativeAd(ad_);
}

}  // namespace
