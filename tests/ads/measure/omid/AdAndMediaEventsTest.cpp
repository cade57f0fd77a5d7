// Ad and media events: the event filter's rules, what each event sends and in which session
// state, the checks of their values, and the device volume followed during playback.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "OMIDTestSupport.h"
#include "ads/measure/omid/GADOMIDAdEvents.h"
#include "ads/measure/omid/GADOMIDEventFilter.h"
#include "ads/measure/omid/GADOMIDMediaEvents.h"
#include "platform/audio/AVAudioSession.h"

namespace {

using omidtest::calls;
using omidtest::callNames;
using Names = std::vector<std::string>;

// Drives ad and media events against sessions whose script calls are recorded, then compares call
// texts, error codes and listening flags. The fixture builds a session from a pair of owners,
// keeps it in sessions_ and finishes it in TearDown. Tests make the event objects from such a
// session, report events through them and read the result back with calls, callNames or
// eventCalls. Order matters: a media events object has to be made before the session starts, and a
// session gives out one ad events and one media events object. The device volume belongs to a
// shared audio session, so it is reset after each test.
std::shared_ptr<GADOMIDAdSessionConfiguration> configuration(GADOMIDOwner impressionOwner, GADOMIDOwner mediaOwner) {
    return GADOMIDAdSessionConfiguration::make(GADOMIDCreativeType::Video, GADOMIDImpressionType::Viewable, impressionOwner,
                                               mediaOwner, false)
        .value();
}

class Events : public omidtest::ForegroundApplication {
protected:
    void TearDown() override {
        // Finishing comes before the base teardown, so these sessions do not stay started into the
        // next test. Some tests have already finished theirs; a second finish sends nothing.
        for (auto& session : sessions_) session->finish();
        // The audio session is a shared instance: a volume left behind would appear as
        // deviceVolume in calls that other tests expect to carry 1.
        platform::AVAudioSession::sharedInstance()->setOutputVolume(1.0f);
        ForegroundApplication::TearDown();
    }
    // Native for both owners is the pairing under which ad events and media events are both
    // accepted. A test passes JavaScript to see a refusal.
    std::shared_ptr<GADOMIDAdSession> session(GADOMIDOwner impressionOwner = GADOMIDOwner::Native,
                                              GADOMIDOwner mediaOwner = GADOMIDOwner::Native) {
        // Each session from here is called V1, so expected strings end alike; tests with two
        // sessions tell them apart by pointer.
        sessions_.push_back(omidtest::recordingSession("V1", configuration(impressionOwner, mediaOwner)));
        return sessions_.back();
    }
    // The calls after "init" and the start commands, which every started session receives;
    // "startSession" by its name alone, its arguments holding this run's server port and identifiers.
    std::vector<std::string> eventCalls(const std::shared_ptr<GADOMIDAdSession>& s) {
        std::vector<std::string> events;
        for (const std::string& call : calls(s)) {
            // The name is the text before the first parenthesis, so
            // publishMediaEvent("midpoint",null,"V1") gives publishMediaEvent. Without a
            // parenthesis, find returns npos and substr keeps the whole text.
            const std::string name = call.substr(0, call.find('('));
            if (name == "startSession")
                events.push_back(name);
            else if (name != "init" && name != "setLastActivity" && name != "setDeviceVolume" && name != "setState")
                events.push_back(call);
        }
        return events;
    }

    // Strong references: the registry does not keep a session alive before it starts, and TearDown
    // needs to reach each of them.
    std::vector<std::shared_ptr<GADOMIDAdSession>> sessions_;
};

TEST(EventFilter, AcceptsEachEventOnceAndNothingAfterTheFinalOne) {
    // The constructor takes the code of the final event; once that one is accepted the filter is
    // closed.
    GADOMIDEventFilter filter(kGADOMIDEventSessionFinish);
    struct Step {
        const char* name;
        // Each code in the table is a different single bit. blocking holds the code of an event
        // that must not have been accepted earlier, or 0 for none.
        uint64_t code, blocking;
        bool accepted;
    };
    // The rows run in order on one filter, so a result depends on the rows above it. Code 16
    // passes first because its blocker, 1, has not been accepted; the second try fails as a
    // repeat. After 32 even 8, which is new, is refused.
    const Step steps[] = {
        {"media events before start", 16, 1, true},
        {"media events again", 16, 1, false},
        {"start", 1, 0, true},
        {"start again", 1, 0, false},
        {"impression", 2, 0, true},
        {"impression again", 2, 0, false},
        {"loaded", 4, 0, true},
        {"finish", 32, 0, true},
        {"ad events after finish", 8, 0, false},
        {"finish again", 32, 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        EXPECT_EQ(filter.acceptEvent(step.code, step.blocking), step.accepted);
    }
    EXPECT_TRUE(filter.isFinalEventAccepted());
    // A mask of 0 asks for no earlier event, so this refusal comes from the closed filter alone.
    EXPECT_FALSE(filter.acceptAnyEvent(0));

    GADOMIDEventFilter fresh(kGADOMIDEventSessionFinish);
    // acceptAnyEvent asks without recording. Mask 0 needs no earlier event and passes; the start
    // mask fails until start has been accepted, and asking for it does not use it up, as the next
    // acceptEvent shows.
    EXPECT_TRUE(fresh.acceptAnyEvent(0));
    EXPECT_FALSE(fresh.acceptAnyEvent(kGADOMIDEventSessionStart));
    EXPECT_TRUE(fresh.acceptEvent(kGADOMIDEventSessionStart));
    // This code has not been offered to fresh before, so the refusal cannot be the one for
    // repeats.
    EXPECT_FALSE(fresh.acceptEvent(kGADOMIDEventMediaEventsCreated, kGADOMIDEventSessionStart)) << "blocked by start";
    EXPECT_TRUE(fresh.acceptAnyEvent(kGADOMIDEventSessionStart));
    EXPECT_FALSE(fresh.isFinalEventAccepted());
}

TEST(MediaEvents, StringsOfPlayerStatesAndInteractions) {
    const char* const states[] = {"minimized", "collapsed", "normal", "expanded", "fullscreen"};
    // The index is cast to the enum, so the table fixes the numeric values as well as the texts: 0
    // is minimized, 4 is fullscreen.
    for (unsigned i = 0; i < std::size(states); ++i)
        EXPECT_STREQ(GADOMIDMediaEvents::stringFromPlayerState(static_cast<GADOMIDPlayerState>(i)), states[i]) << i;
    // The first value past the table gives a null pointer, not an empty string.
    EXPECT_EQ(GADOMIDMediaEvents::stringFromPlayerState(static_cast<GADOMIDPlayerState>(5)), nullptr);
    EXPECT_STREQ(GADOMIDMediaEvents::stringFromInteractionType(static_cast<GADOMIDInteractionType>(0)), "click");
    EXPECT_STREQ(GADOMIDMediaEvents::stringFromInteractionType(static_cast<GADOMIDInteractionType>(1)), "invitationAccept");
    EXPECT_EQ(GADOMIDMediaEvents::stringFromInteractionType(static_cast<GADOMIDInteractionType>(2)), nullptr);
}

TEST_F(Events, AnImpressionStartsTheSessionFirstAndComesOnce) {
    auto s = session();
    auto events = GADOMIDAdEvents::make(s).value();
    platform::Error error;
    // The session was not started by the test: impressionOccurred starts it, which is why the
    // start commands stand before publishImpressionEvent in the list below.
    EXPECT_TRUE(events->impressionOccurred(&error));
    EXPECT_FALSE(events->impressionOccurred(&error));
    EXPECT_EQ(error.code(), 1505);
    EXPECT_EQ(error.localizedDescription(), "Event filter does not accept.");
    EXPECT_EQ(callNames(s), (Names{"init", "setLastActivity", "setDeviceVolume", "startSession", "setState",
                                   "publishImpressionEvent"}));
    EXPECT_EQ(calls(s).back(), R"(publishImpressionEvent("V1"))");
}

TEST_F(Events, OneAdEventsObjectPerSessionBeforeItFinishes) {
    auto s = session();
    EXPECT_TRUE(GADOMIDAdEvents::make(s).ok());
    auto second = GADOMIDAdEvents::make(s);
    EXPECT_EQ(second.error().code(), 1505);
    // A null session has its own code here, 1507, while GADOMIDMediaEvents::make answers null with
    // 1505.
    auto none = GADOMIDAdEvents::make(nullptr);
    EXPECT_EQ(none.error().code(), 1507);
    EXPECT_EQ(none.error().localizedDescription(), "Ad session can not be nil.");
    // A second session is needed because s has already given out its ad events object; here finish
    // is the only reason for the refusal.
    auto finished = session();
    finished->finish();
    EXPECT_EQ(GADOMIDAdEvents::make(finished).error().code(), 1505);
}

TEST_F(Events, ImpressionAndLoadedNeedTheNativeOwner) {
    auto s = session(GADOMIDOwner::JavaScript, GADOMIDOwner::JavaScript);
    // Making the object succeeds although JavaScript owns the impression. The owner is checked
    // when an event is reported, whereas media events check theirs in make.
    auto events = GADOMIDAdEvents::make(s).value();
    platform::Error error;
    EXPECT_FALSE(events->impressionOccurred(&error));
    EXPECT_EQ(error.code(), 1503);
    EXPECT_EQ(error.localizedDescription(), "Impression owner should be NATIVE.");
    // A separate error object, so the code cannot be left over from the impression.
    platform::Error loadedError;
    EXPECT_FALSE(events->loaded(&loadedError));
    EXPECT_EQ(loadedError.code(), 1503);
    EXPECT_EQ(callNames(s), (Names{"init"})) << "nothing sent, the session not started";
}

TEST_F(Events, OneLoadedEventPerSessionWhicheverForm) {
    auto s = session();
    auto events = GADOMIDAdEvents::make(s).value();
    // Both forms of loaded share one place in the filter, so the plain call that follows is
    // refused with 1505.
    EXPECT_TRUE(events->loaded(GADOMIDVASTProperties::notSkippable(true, GADOMIDPosition::Standalone), nullptr));
    platform::Error error;
    EXPECT_FALSE(events->loaded(&error));
    EXPECT_EQ(error.code(), 1505);
    EXPECT_EQ(callNames(s), (Names{"init", "publishLoadedEvent"})) << "a loaded event does not start the session";
    EXPECT_EQ(calls(s).back(), R"(publishLoadedEvent({"autoPlay":true,"position":"standalone","skippable":false},"V1"))");

    // Another session, as s has used up its loaded event. Without properties the first argument is
    // written as null.
    auto plain = session();
    EXPECT_TRUE(GADOMIDAdEvents::make(plain).value()->loaded(nullptr));
    EXPECT_EQ(calls(plain).back(), R"(publishLoadedEvent(null,"V1"))");
}

TEST_F(Events, MediaEventsObjectsBeforeStartForTheNativeOwnerOnly) {
    auto started = session();
    started->start();
    EXPECT_EQ(GADOMIDMediaEvents::make(started).error().code(), 1505);

    // Only the media owner is JavaScript, so 1504 cannot stem from the impression owner.
    auto scripted = session(GADOMIDOwner::Native, GADOMIDOwner::JavaScript);
    auto first = GADOMIDMediaEvents::make(scripted);
    EXPECT_EQ(first.error().code(), 1504);
    EXPECT_EQ(first.error().localizedDescription(), "Media events owner should be NATIVE.");
    // The filter takes the event before the owner is checked, so a refused attempt uses it up:
    // 1504 the first time, 1505 from then on.
    EXPECT_EQ(GADOMIDMediaEvents::make(scripted).error().code(), 1505) << "the first attempt counted";

    EXPECT_EQ(GADOMIDMediaEvents::make(nullptr).error().code(), 1505);
    auto fresh = session();
    EXPECT_TRUE(GADOMIDMediaEvents::make(fresh).ok());
    EXPECT_EQ(GADOMIDMediaEvents::make(fresh).error().code(), 1505);
}

TEST_F(Events, MediaEventsPassOnlyBetweenStartAndFinish) {
    auto s = session();
    auto media = GADOMIDMediaEvents::make(s).value();
    // Reported before the session starts and therefore dropped: the expected list holds a single
    // firstQuartile, after start.
    media->firstQuartile();
    s->start();
    media->start(30.5, 0.8);
    media->firstQuartile();
    media->midpoint();
    media->thirdQuartile();
    media->pause();
    media->resume();
    media->bufferStart();
    media->bufferFinish();
    media->playerStateChange(GADOMIDPlayerState::Fullscreen);
    media->adUserInteraction(GADOMIDInteractionType::InvitationAccept);
    media->complete();
    // Still sent after complete. It is the session's finish that closes the way for media events.
    media->skipped();
    s->finish();
    media->firstQuartile();
    EXPECT_EQ(eventCalls(s), (Names{
                                 "startSession",
                                 R"(publishMediaEvent("start",{"deviceVolume":1,"duration":30.5,"mediaPlayerVolume":0.8},"V1"))",
                                 R"(publishMediaEvent("firstQuartile",null,"V1"))",
                                 R"(publishMediaEvent("midpoint",null,"V1"))",
                                 R"(publishMediaEvent("thirdQuartile",null,"V1"))",
                                 R"(publishMediaEvent("pause",null,"V1"))",
                                 R"(publishMediaEvent("resume",null,"V1"))",
                                 R"(publishMediaEvent("bufferStart",null,"V1"))",
                                 R"(publishMediaEvent("bufferFinish",null,"V1"))",
                                 R"(publishMediaEvent("playerStateChange",{"state":"fullscreen"},"V1"))",
                                 R"(publishMediaEvent("adUserInteraction",{"interactionType":"invitationAccept"},"V1"))",
                                 R"(publishMediaEvent("complete",null,"V1"))",
                                 R"(publishMediaEvent("skipped",null,"V1"))",
                                 R"(finishSession("V1"))",
                             }));
}

TEST_F(Events, ValuesOutOfRangeAreDroppedSilently) {
    auto s = session();
    auto media = GADOMIDMediaEvents::make(s).value();
    s->start();
    // Counted after the start commands, so an equal count later shows that none of the nine bad
    // calls reached the scripts.
    const auto before = calls(s).size();
    // A duration has to be above 0, as 0 is dropped here and 0.5 is sent below. A volume runs from
    // 0 to 1.
    media->start(0, 0.5);
    media->start(10, 1.5);
    // NaN compares false with any number, so a check that only refuses values below 0 or above 1
    // would let it through. Both arguments are tried.
    media->start(10, std::nan(""));
    media->start(std::nan(""), 0.5);
    media->volumeChange(-0.1);
    media->volumeChange(1.5);
    media->volumeChange(std::nan(""));
    // One past the last state and, below, one past the last interaction: the values that have no
    // string.
    media->playerStateChange(static_cast<GADOMIDPlayerState>(5));
    media->adUserInteraction(static_cast<GADOMIDInteractionType>(2));
    EXPECT_EQ(calls(s).size(), before);
    // An accepted start begins to follow the device volume; a dropped one has to leave that off
    // too.
    EXPECT_FALSE(media->isListeningForDeviceVolume()) << "no volume observation starts";
    media->volumeChange(0);
    EXPECT_EQ(calls(s).back(), R"(publishMediaEvent("volumeChange",{"deviceVolume":1,"mediaPlayerVolume":0},"V1"))");
    media->volumeChange(1);
    EXPECT_EQ(calls(s).back(), R"(publishMediaEvent("volumeChange",{"deviceVolume":1,"mediaPlayerVolume":1},"V1"))");
    media->start(0.5, 1);
    EXPECT_EQ(calls(s).back(), R"(publishMediaEvent("start",{"deviceVolume":1,"duration":0.5,"mediaPlayerVolume":1},"V1"))")
        << "both ends of the volume range are volumes";
}

TEST_F(Events, PlaybackFollowsTheDeviceVolumeUntilItCompletesOrIsSkipped) {
    struct Case {
        const char* name;
        // A pointer to a member function, so one test body covers both ways of ending playback.
        void (GADOMIDMediaEvents::*end)();
    };
    const Case cases[] = {{"complete", &GADOMIDMediaEvents::complete}, {"skipped", &GADOMIDMediaEvents::skipped}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first pass leaves the volume at 0.75, so each pass sets its own starting point.
        platform::AVAudioSession::sharedInstance()->setOutputVolume(1.0f);
        auto s = session();
        auto media = GADOMIDMediaEvents::make(s).value();
        s->start();
        media->start(15, 0.25);
        EXPECT_TRUE(media->isListeningForDeviceVolume());
        // The player volume given to start, 0.25, is remembered and sent along with the new device
        // volume. Halves and quarters are exact as floats, so the texts show no rounding digits.
        platform::AVAudioSession::sharedInstance()->setOutputVolume(0.5f);
        EXPECT_EQ(calls(s).back(), R"(publishMediaEvent("volumeChange",{"deviceVolume":0.5,"mediaPlayerVolume":0.25},"V1"))");
        ((*media).*c.end)();
        EXPECT_FALSE(media->isListeningForDeviceVolume());
        // Counted after the end of playback, because complete and skipped send a call of their
        // own.
        const auto after = calls(s).size();
        platform::AVAudioSession::sharedInstance()->setOutputVolume(0.75f);
        EXPECT_EQ(calls(s).size(), after + 1) << "only the session's own setDeviceVolume";
        EXPECT_EQ(calls(s).back(), R"(setDeviceVolume(0.75,"V1"))");
    }
}

}  // namespace
