// The video controllers: what the creative reports becomes state and notifications, commands go
// to the creative as "pubVideoCmd", and the application's controller follows one ad at a time.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "AdsTestEnvironment.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/render/web/GADJavascriptEvaluating.h"
#include "ads/video/controller/GADAdVideoController.h"
#include "ads/video/controller/GADVideoController.h"
#include "ads/video/controller/GADVideoMetadataMonitor.h"
#include "ads/video/controller/GADVideoOptions.h"
#include "platform/core/DispatchQueue.h"

namespace {

using platform::Value;
using Names = std::vector<std::string>;

// What the creative's actions are posted as.
constexpr const char* kVideoMeta = "com.zivire.ad.action.received.videoMeta";
// The playback position arrives under this action of its own, while the tests send duration,
// state, muting and the other values through kVideoMeta.
constexpr const char* kTimeUpdate = "com.zivire.ad.action.received.video.timeupdate";

// The creative's page: records the functions called in it.
class FakePage : public platform::Object, public GADJavascriptEvaluating, public GADEventContextSource {
public:
    // Nothing is recorded here, so a command sent as a plain script instead of a function call
    // would be missing from calls and fail the tests that compare them.
    void evaluateScript(const std::string&, GADScriptCompletion = nullptr) override {}
    // Each call becomes one text, the function's name, a space and its parameters as JSON, so that
    // a test can compare both content and order. A call without parameters ends in "null".
    void asyncEvaluateFunction(const std::string& name, const std::optional<Value::Dictionary>& parameters) override {
        calls.push_back(name + " " + (parameters ? Value(*parameters).toJSON() : std::string("null")));
    }
    void dispatchSDKEvent(const std::string&, const std::optional<Value::Dictionary>&) override {}
    std::shared_ptr<GADEventContext> context() const override { return GADEventContext::rootContext(); }
    Names calls;
};

// Lets what was queued on the main queue and the controller's queues run.
void settle() {
    bool done = false;
    // The main queue runs its blocks in order, so once this one has set the flag, those queued
    // before it have run too. The flag is captured by reference, which is why the function waits
    // before it returns.
    platform::DispatchQueue::main()->async([&] { done = true; });
    adstest::waitUntil([&] { return done; });
}

// Every test gets a page, a controller made for that page and two logs: notices for what the
// controller posts, errorEvents for the messages about unreadable values.
class VideoControllers : public ::testing::Test {
protected:
    void SetUp() override {
        // The observer is global and captures this fixture, so TearDown() has to remove it before
        // the fixture is gone.
        GADSetErrorEventObserverForTesting([this](const std::string& message) { errorEvents.push_back(message); });
        controller = GADAdVideoController::make(page);
        // The empty name subscribes to whatever this controller posts, and the callback picks out
        // the video notifications by their prefix.
        observers.addObserverForName("", controller, nullptr, [this](const GADNotification& n) {
            // The prefix is 27 characters long, so cutting there leaves the short names the tests
            // compare, such as "play.did". Comparing rfind at position 0 with 0 means "starts
            // with".
            if (n.name.rfind("com.zivire.ad.action.video.", 0) == 0) notices.push_back(n.name.substr(27));
        });
    }
    void TearDown() override { GADSetErrorEventObserverForTesting(nullptr); }

    // Stands in for an action of the creative. It returns only after settle(), so a test can check
    // state and notifications on the next line.
    void report(const char* action, const char* parametersJSON) {
        auto parameters = Value::fromJSON(parametersJSON);
        // The page is the sender because the controller was made for it, and the values sit one
        // level down, under "parameters".
        GADPostNotification(action, page, Value::Dictionary{{"parameters", *parameters}});
        settle();
    }

    std::shared_ptr<FakePage> page = std::make_shared<FakePage>();
    std::shared_ptr<GADAdVideoController> controller;
    GADObserverCollection observers;
    Names notices;
    Names errorEvents;
};

// States 1 and 2 both count as playing, 3 as paused and 4 as ended, while 0 and 5 post nothing.
TEST_F(VideoControllers, ReportedStatesAndMutingArePostedOnChangeOnly) {
    struct Step {
        const char* metadata;
        Names notices;
    };
    // The rows build on each other, so their order matters. Going from 1 to 2 posts "play.did"
    // again because the state differs, but the second 2 is no change and posts nothing. Likewise
    // "unmuted.did" needs the muted report before it.
    const Step steps[] = {
        {R"({"playbackState": 1})", {"play.did"}},
        {R"({"playbackState": 2})", {"play.did"}},
        {R"({"playbackState": 2})", {}},
        {R"({"playbackState": 3})", {"pause.did"}},
        {R"({"playbackState": 0})", {}},
        {R"({"playbackState": 5})", {}},
        {R"({"playbackState": 4})", {"ended.did"}},
        {R"({"muted": 1})", {"muted.did"}},
        {R"({"muted": 1})", {}},
        {R"({"muted": 0})", {"unmuted.did"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.metadata);
        // Emptied before each report, so that a step is compared with its own notifications only.
        notices.clear();
        report(kVideoMeta, step.metadata);
        EXPECT_EQ(notices, step.notices);
    }
    // The muting reports that came after state 4 left it alone.
    EXPECT_EQ(controller->videoPlaybackState(), 4);
    EXPECT_FALSE(controller->isMuted());
}

TEST_F(VideoControllers, MetadataIsReadAndUnreadableValuesAreReported) {
    report(kVideoMeta, "{}");
    EXPECT_TRUE(controller->hasVideoContent()) << "any report means there is video";
    // A number may come as a text: "12.5" is read the same as 12.5 would be.
    report(kVideoMeta, R"({"duration": "12.5", "aspectRatio": 1.5, "customControlsAllowed": true})");
    report(kTimeUpdate, R"({"currentTime": 3.25})");
    EXPECT_EQ(controller->duration(), 12.5);
    EXPECT_EQ(controller->aspectRatio(), 1.5);
    EXPECT_EQ(controller->currentTime(), 3.25);
    // Entries missing from a report are no error, not even when the whole report is empty.
    EXPECT_TRUE(errorEvents.empty());

    // Every entry has a type that cannot be read. One bad entry does not keep the others from
    // being looked at, so each yields its own message.
    report(kVideoMeta,
           R"({"duration": [1], "playbackState": {}, "muted": null, "aspectRatio": [], "customControlsAllowed": [],
               "clickToExpandAllowed": {}})");
    report(kTimeUpdate, R"({"currentTime": [2]})");
    // The list is compared in order, so the messages must come in the order the values are read. A
    // null that is present is reported, as NSNull, unlike an entry that is left out.
    EXPECT_EQ(errorEvents, (Names{"Invalid duration parameter type NSArray", "Invalid playbackState parameter type NSDictionary",
                                  "Invalid muted parameter type NSNull", "Invalid aspect ratio parameter type NSArray",
                                  "Invalid custom control enabled parameter type NSArray",
                                  "Invalid click to expand enabled parameter type NSDictionary",
                                  "Invalid currentTime parameter type NSArray"}));
    EXPECT_EQ(controller->duration(), 12.5) << "unreadable values change nothing";
    EXPECT_EQ(controller->currentTime(), 3.25);

    // Both are read as floats.
    report(kVideoMeta, R"({"duration": 0.1})");
    report(kTimeUpdate, R"({"currentTime": 0.1})");
    // 0.1 has no exact float. The nearest one, widened to double, is the long number here, so a
    // value read straight as a double would fail this exact comparison.
    EXPECT_EQ(controller->duration(), 0.100000001490116119384765625);
    EXPECT_EQ(controller->currentTime(), 0.100000001490116119384765625);
}

// A page's actions reach the monitor with their parameter names lower-cased.
TEST_F(VideoControllers, MetadataFromAPageIsReadUnderLowerCasedNames) {
    report(kVideoMeta,
           R"({"duration": "3.04", "aspectratio": "1.3333", "playbackstate": "1"})");
    report(kTimeUpdate, R"({"currenttime": "0.75"})");
    // 3.04 went through a float, so it is compared as one. The aspect ratio below keeps its double
    // value, and 0.75 is exact in both types.
    EXPECT_FLOAT_EQ(controller->duration(), 3.04f);
    EXPECT_EQ(controller->aspectRatio(), 1.3333);
    EXPECT_EQ(controller->videoPlaybackState(), 1);
    EXPECT_EQ(controller->currentTime(), 0.75);
    EXPECT_TRUE(errorEvents.empty());
}

// Commands are queued and reach the page in the order they were given. Playback and muting change
// only when the creative reports back.
TEST_F(VideoControllers, CommandsGoToTheCreative) {
    // Without a dictionary no "initialState" command is sent, so the first call expected below is
    // "play".
    controller->setInitialStateWithConfigurations(std::nullopt);
    controller->play();
    controller->pause();
    controller->stop();
    controller->mute(true);
    controller->mute(false);
    // An empty dictionary does send the command, with the defaults filled in: start muted, and
    // neither kind of control requested.
    controller->setInitialStateWithConfigurations(Value::Dictionary{});
    EXPECT_TRUE(page->calls.empty()) << "sent from the main queue, later";
    settle();
    EXPECT_EQ(page->calls, (Names{R"(pubVideoCmd {"action":"play"})", R"(pubVideoCmd {"action":"pause"})",
                                  R"(pubVideoCmd {"action":"stop"})", R"(pubVideoCmd {"action":"mute"})",
                                  R"(pubVideoCmd {"action":"unmute"})",
                                  R"(pubVideoCmd {"action":"initialState","clickToExpandRequested":false,)"
                                  R"("customControlsRequested":false,"muteStart":true})"}));
    EXPECT_EQ(controller->videoPlaybackState(), 0) << "commands change no state";
}

// A feature needs both the request of the application and the permission of the creative. Click to
// expand also gives way when custom controls are enabled.
TEST_F(VideoControllers, ClickToExpandOnlyWithoutCustomControls) {
    struct Case {
        const char* options;
        bool customAllowed, expandAllowed;
        bool custom, expand;
    };
    // The first two rows make the same requests. With both allowed, custom controls win and
    // expanding is off. With custom controls refused, expanding is on. The third row shows that a
    // request without permission is not enough, the last that permission without a request is not
    // either.
    const Case cases[] = {
        {R"({"customControlsRequested": 1, "clickToExpandRequested": 1})", true, true, true, false},
        {R"({"customControlsRequested": 1, "clickToExpandRequested": 1})", false, true, false, true},
        {R"({"clickToExpandRequested": 1})", true, false, false, false},
        {R"({})", true, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // One controller serves all rows, so each row sets all three inputs. The options are
        // replaced as a whole: the empty dictionary of the last row also takes back the request
        // made in the row before.
        controller->setInitialStateWithConfigurations(*Value::fromJSON(c.options)->asDictionary());
        controller->setCustomControlsEnabled(c.customAllowed);
        controller->setClickToExpandEnabled(c.expandAllowed);
        EXPECT_EQ(controller->customControlsEnabled(), c.custom);
        EXPECT_EQ(controller->clickToExpandEnabled(), c.expand);
    }
}

// A missing flag does not always mean false: without an entry startMuted is true, while the two
// requests are false.
TEST(VideoOptions, FlagsFromADictionaryAndAsRequestParameters) {
    const GADVideoOptions options(*Value::fromJSON(R"({"customControlsRequested": 1})")->asDictionary());
    EXPECT_TRUE(options.startMuted());
    EXPECT_TRUE(options.customControlsRequested());
    EXPECT_FALSE(options.clickToExpandRequested());
    EXPECT_EQ(Value(*options.requestParameters()),
              *Value::fromJSON(R"({"video": {"startMuted": true, "customControlsRequested": true,
                                             "clickToExpandRequested": false}})"));
}

// Implements only the end of playback.
class EndDelegate : public GADVideoControllerDelegate {
public:
    // The controller asks this before it calls the handler below. The other calls are left to the
    // base class, so a play report adds nothing to ended.
    bool respondsToDidEndVideoPlayback() const override { return true; }
    // The address is kept to check later that the delegate is handed the application's controller
    // and not the ad's. The list owns nothing.
    void videoControllerDidEndVideoPlayback(GADVideoController& controller) override { ended.push_back(&controller); }
    std::vector<GADVideoController*> ended;
};

TEST_F(VideoControllers, TheApplicationsControllerFollowsOneAdAtATime) {
    auto publicController = GADVideoController::make();
    // With no ad attached this command is dropped, not saved for later: the calls compared below
    // hold a single "play", the one given after the ad's controller was set.
    publicController->play();
    EXPECT_FALSE(publicController->isMuted()) << "nothing to ask without an ad";
    auto delegate = std::make_shared<EndDelegate>();
    publicController->setDelegate(delegate);

    publicController->setInternalVideoController(controller);
    publicController->play();
    publicController->pause();
    publicController->stop();
    publicController->setMuted(true);
    publicController->setMuted(false);
    // The muting commands above changed no state, so the flag is set on the ad's controller
    // directly. The application's controller then has to answer with it.
    controller->setIsMuted(true);
    EXPECT_TRUE(publicController->isMuted());
    report(kVideoMeta, R"({"playbackState": 1})");
    report(kVideoMeta, R"({"playbackState": 4})");
    EXPECT_EQ(delegate->ended, std::vector<GADVideoController*>{publicController.get()});
    // The commands cross two queues, so the test waits for their number. The assertion ends the
    // test here if they do not all arrive, before the lists are compared.
    ASSERT_TRUE(adstest::waitUntil([&] { return page->calls.size() >= 5; })) << "through the lock queue, then the main one";
    EXPECT_EQ(page->calls, (Names{R"(pubVideoCmd {"action":"play"})", R"(pubVideoCmd {"action":"pause"})",
                                  R"(pubVideoCmd {"action":"stop"})", R"(pubVideoCmd {"action":"mute"})",
                                  R"(pubVideoCmd {"action":"unmute"})"}));

    auto nextPage = std::make_shared<FakePage>();
    publicController->setInternalVideoController(GADAdVideoController::make(nextPage));
    // The old page must report playing first. Its controller is still in state 4, so another 4
    // alone would be no change, and the silence of the delegate would prove nothing.
    report(kVideoMeta, R"({"playbackState": 1})");
    report(kVideoMeta, R"({"playbackState": 4})");
    EXPECT_EQ(delegate->ended.size(), 1u) << "the previous ad's video is no longer heard";
}

// Implements every call.
class RecordingDelegate : public GADVideoControllerDelegate {
public:
    bool respondsToDidPlayVideo() const override { return true; }
    void videoControllerDidPlayVideo(GADVideoController&) override { heard.push_back("play"); }
    bool respondsToDidPauseVideo() const override { return true; }
    void videoControllerDidPauseVideo(GADVideoController&) override { heard.push_back("pause"); }
    bool respondsToDidEndVideoPlayback() const override { return true; }
    void videoControllerDidEndVideoPlayback(GADVideoController&) override { heard.push_back("end"); }
    bool respondsToDidMuteVideo() const override { return true; }
    void videoControllerDidMuteVideo(GADVideoController&) override { heard.push_back("mute"); }
    bool respondsToDidUnmuteVideo() const override { return true; }
    void videoControllerDidUnmuteVideo(GADVideoController&) override { heard.push_back("unmute"); }
    // The calls in the order they came, so a test can check the sequence as well as the number.
    Names heard;
};

// The same reports as above, followed one step further: from the page through the ad's controller
// to the delegate of the application's controller.
TEST_F(VideoControllers, TheApplicationsDelegateHearsEachChangeTheCreativeReports) {
    auto publicController = GADVideoController::make();
    auto delegate = std::make_shared<RecordingDelegate>();
    publicController->setDelegate(delegate);
    publicController->setInternalVideoController(controller);
    // Each report differs from the state before it, as a repeated value would post nothing. Muting
    // starts from off, so 1 and then 0 give one call each.
    for (const char* metadata : {R"({"playbackState": 3})", R"({"playbackState": 2})", R"({"muted": 1})",
                                 R"({"muted": 0})", R"({"playbackState": 4})"})
        report(kVideoMeta, metadata);
    EXPECT_EQ(delegate->heard, (Names{"pause", "play", "mute", "unmute", "end"}));
}

TEST_F(VideoControllers, ClickToExpandIsReadSafelyWhileAnotherThreadSwapsTheAdsController) {
    // The application asks from its own thread while the SDK moves the controller from one ad
    // to the next: every answer belongs to one whole controller, and none of them is read after
    // it was released (the sanitizer run would stop here otherwise).
    auto publicController = GADVideoController::make();
    // Atomic because one thread writes it while the other loops on it.
    std::atomic<bool> swapping{true};
    std::thread sdk([&] {
        for (int i = 0; i < 5000; ++i) {
            // The test keeps no other reference to this controller after the loop body, so the
            // next swap can release it just while the other thread is asking.
            auto next = GADAdVideoController::make(page);
            // The controller is set up completely before it is handed over, so that the reader
            // meets only finished ones. Custom controls are not requested, which leaves the answer
            // to the permission set next.
            next->setInitialStateWithConfigurations(Value::Dictionary{{"clickToExpandRequested", Value(true)}});
            // Controllers with an even number answer yes and the others no, so both answers occur
            // while the swaps go on.
            next->setClickToExpandEnabled(i % 2 == 0);
            publicController->setInternalVideoController(next);
        }
        // The ad is taken away before the flag is cleared. When the reading loop ends, the
        // application's controller therefore has nothing to ask and must answer no.
        publicController->setInternalVideoController(nullptr);
        swapping = false;
    });
    size_t enabled = 0;
    while (swapping) {
        if (publicController->isClickToExpandEnabled()) ++enabled;
    }
    sdk.join();
    EXPECT_FALSE(publicController->isClickToExpandEnabled());
    EXPECT_GT(enabled, 0u) << "controllers that allow it answer yes";
}

TEST_F(VideoControllers, TheCreativesReportsAreReadSafelyFromTheApplicationsThread) {
    // The creative's reports are written on the main thread while the application asks from its
    // own: every answer is one the creative reported (a thread sanitizer run sees the fields
    // shared without a race).
    auto publicController = GADVideoController::make();
    // Both features are requested up front, so from here on the answers depend on what the
    // creative's reports allow.
    controller->setInitialStateWithConfigurations(
        Value::Dictionary{{"customControlsRequested", Value(true)}, {"clickToExpandRequested", Value(true)}});
    publicController->setInternalVideoController(controller);
    std::atomic<bool> reporting{true};
    std::atomic<size_t> strangeAnswers{0};
    std::thread application([&] {
        while (reporting) {
            const double ratio = controller->aspectRatio();
            const int64_t state = controller->videoPlaybackState();
            // The ratio is 0 before the first report, then 1.5 or 2, and the state is 0, then 1 or
            // 3. They are checked separately, because a report may arrive between the two reads
            // and a pair need not belong together.
            if ((ratio != 0 && ratio != 1.5 && ratio != 2) || (state != 0 && state != 1 && state != 3)) ++strangeAnswers;
            // Read only to share them with the main thread (two readings are not one answer).
            (void)publicController->areCustomControlsEnabled();
            (void)publicController->isClickToExpandEnabled();
            (void)controller->hasVideoContent();
            (void)controller->videoMuted();
        }
    });
    // The last pass has i = 399, an odd number, so the values left are ratio 2.0, state 3, not
    // muted and no custom controls. The checks at the end rely on this.
    for (int i = 0; i < 400; ++i) {
        const bool even = i % 2 == 0;
        // Posted directly and not through report(), which would wait after each one, so that the
        // writes follow closely and overlap more with the reads.
        GADPostNotification(kVideoMeta, page,
                            Value::Dictionary{{"parameters", Value(Value::Dictionary{
                                                                 {"customControlsAllowed", Value(even)},
                                                                 {"clickToExpandAllowed", Value(true)},
                                                                 {"aspectRatio", Value(even ? 1.5 : 2.0)},
                                                                 {"playbackState", Value(even ? 1 : 3)},
                                                                 {"muted", Value(even)}})}});
    }
    reporting = false;
    // The thread uses locals of this test and counts into strangeAnswers, so it has to finish
    // before the count is checked.
    application.join();
    EXPECT_EQ(strangeAnswers, 0u);
    EXPECT_TRUE(controller->hasVideoContent());
    EXPECT_FALSE(publicController->areCustomControlsEnabled()) << "the last report allows no custom controls";
    report(kVideoMeta, R"({"customControlsAllowed": true})");
    EXPECT_TRUE(publicController->areCustomControlsEnabled());
    // Taking the permission back makes room for click to expand, which the loop had allowed
    // throughout. This report names nothing else, so ratio, state and muting must still be those
    // of the last pass.
    report(kVideoMeta, R"({"customControlsAllowed": false})");
    EXPECT_TRUE(publicController->isClickToExpandEnabled());
    EXPECT_EQ(controller->aspectRatio(), 2.0);
    EXPECT_EQ(controller->videoPlaybackState(), 3);
    EXPECT_FALSE(controller->videoMuted());
    publicController->setInternalVideoController(nullptr);
}

}  // namespace
