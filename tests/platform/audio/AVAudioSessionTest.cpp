/*
 * Checks the audio session: which settings it accepts, what it writes to its journal, when it may
 * become active, and which notifications and observed changes it sends. All tests work on the one
 * shared session, so the fixture resets it before and after each of them. Setters return an
 * optional error, so EXPECT_FALSE on such a call means that it succeeded. Several tests call the
 * session from a second thread and join it before they read the results, which keeps the plain
 * vectors free of concurrent access.
 */
#include "platform/audio/AVAudioSession.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/foundation/NotificationCenter.h"

namespace {

using namespace platform;

class AVAudioSessionTest : public ::testing::Test {
protected:
    // The session outlives each test, so a category, a journal entry or a blocked state left
    // behind would reach the next one.
    void SetUp() override { session->resetForTesting(); }
    void TearDown() override { session->resetForTesting(); }

    // Records the user info of every notification of `name` from the shared session.
    NotificationCenter::ObserverToken record(const char* name, std::vector<Value::Dictionary>& into) {
        // Passing the session as the object limits the observer to its notices. The callback keeps
        // a reference to `into`, so the vector has to outlive the observation; the tests declare
        // it before the token, which is then destroyed first.
        return NotificationCenter::defaultCenter()->addObserver(
            name, session.get(), nullptr, [&into](const Notification& n) { into.push_back(n.userInfo); });
    }

    std::shared_ptr<AVAudioSession> session = AVAudioSession::sharedInstance();
};

TEST_F(AVAudioSessionTest, AcceptsOnlyCategoriesModesAndOptionsThePhoneAccepts) {
    struct Case {
        const char* name;
        std::string category;
        std::string mode;
        uint64_t options;
        bool ok;
    };
    // Options are judged together with the category: the speaker option is refused for playback
    // and taken for play and record, and mixing is refused for solo ambient but taken for ambient.
    const Case cases[] = {
        {"playback", AVAudioSessionCategoryPlayback, AVAudioSessionModeDefault, 0, true},
        {"playback mixing", AVAudioSessionCategoryPlayback, AVAudioSessionModeDefault,
         AVAudioSessionCategoryOptionMixWithOthers | AVAudioSessionCategoryOptionDuckOthers, true},
        {"speaker needs play-and-record", AVAudioSessionCategoryPlayback, AVAudioSessionModeDefault,
         AVAudioSessionCategoryOptionDefaultToSpeaker, false},
        {"play and record with speaker", AVAudioSessionCategoryPlayAndRecord, AVAudioSessionModeVoiceChat,
         AVAudioSessionCategoryOptionDefaultToSpeaker, true},
        {"ambient takes the mixing it implies", AVAudioSessionCategoryAmbient, AVAudioSessionModeDefault,
         AVAudioSessionCategoryOptionMixWithOthers, true},
        {"solo ambient cannot mix", AVAudioSessionCategorySoloAmbient, AVAudioSessionModeDefault,
         AVAudioSessionCategoryOptionMixWithOthers, false},
        {"unknown category", "AVAudioSessionCategoryLoud", AVAudioSessionModeDefault, 0, false},
        {"unknown mode", AVAudioSessionCategoryPlayback, "AVAudioSessionModeLoud", 0, false},
    };
    for (const auto& c : cases) {
        // Each row starts from the reset state, so the check after a refusal can expect solo
        // ambient, the category a reset leaves.
        session->resetForTesting();
        const auto error = session->setCategory(c.category, c.mode, c.options);
        EXPECT_EQ(!error, c.ok) << c.name;
        if (c.ok) {
            EXPECT_EQ(session->category(), c.category) << c.name;
            EXPECT_EQ(session->mode(), c.mode) << c.name;
            // The options are read back exactly as given, with nothing added or dropped.
            EXPECT_EQ(session->categoryOptions(), c.options) << c.name;
        } else {
            EXPECT_EQ(error->code(), -50) << c.name;
            EXPECT_EQ(session->category(), AVAudioSessionCategorySoloAmbient) << c.name << ": nothing changes";
        }
    }
    // The last row was refused, so this activates the session with the settings of a reset.
    EXPECT_FALSE(session->setActive(true));
    EXPECT_TRUE(session->isActive());
    EXPECT_TRUE(session->setActive(true, 0x80)) << "unknown activation option";
}

TEST_F(AVAudioSessionTest, JournalsEveryChangeInOrderWithItsThread) {
    session->resetForTesting();
    std::vector<std::string> categories;
    // The observer reads the category from the session and not from the change it is handed, so
    // the new value has to be stored before observers are told, and the getter has to work from
    // inside the notification. The observation is kept in a variable for the whole test.
    auto observation = session->observe("category", platform::KeyValueObservingOptions::New,
                                        [&](const platform::KeyValueChange&) { categories.push_back(session->category()); });
    EXPECT_FALSE(session->setCategory(AVAudioSessionCategoryPlayback, AVAudioSessionModeDefault, 0));
    EXPECT_FALSE(session->setActive(true));
    // The same kinds of call from another thread, to get entries with the flag false. The join
    // comes before any check, so the order of the entries is fixed.
    std::thread([&] {
        EXPECT_FALSE(session->setCategory(AVAudioSessionCategoryAmbient, AVAudioSessionCategoryOptionMixWithOthers));
        EXPECT_FALSE(session->setMode(AVAudioSessionModeMoviePlayback));
        EXPECT_FALSE(session->setActive(false, AVAudioSessionSetActiveOptionNotifyOthersOnDeactivation));
    }).join();
    EXPECT_TRUE(session->setMode("AVAudioSessionModeLoud")) << "refused, and not journalled";
    EXPECT_TRUE(session->setCategory(AVAudioSessionCategorySoloAmbient, AVAudioSessionCategoryOptionMixWithOthers));
    // The flag is true for calls from the test's own thread. The text follows the form of the
    // call: setting the category with a mode is written differently from setting it with options
    // only, and activating without options is written as options 0.
    const std::vector<platform::AVAudioSessionCall> expected{
        {"setCategory:AVAudioSessionCategoryPlayback mode:AVAudioSessionModeDefault options:0", true},
        {"setActive:YES withOptions:0", true},
        {"setCategory:AVAudioSessionCategoryAmbient withOptions:1", false},
        {"setMode:AVAudioSessionModeMoviePlayback", false},
        {"setActive:NO withOptions:1", false},
    };
    EXPECT_EQ(session->journal(), expected);
    // The mode set on the second thread stays, since both later calls were refused and change
    // nothing.
    EXPECT_EQ(session->mode(), AVAudioSessionModeMoviePlayback);
    // Two changes only: setting the mode does not notify observers of the category, nor does the
    // refused call.
    EXPECT_EQ(categories, (std::vector<std::string>{AVAudioSessionCategoryPlayback, AVAudioSessionCategoryAmbient}));
    session->setSecondaryAudioShouldBeSilencedHint(true);
    EXPECT_TRUE(session->secondaryAudioShouldBeSilencedHint());
    // A reset clears the hint and the journal as well, not only the category and mode.
    session->resetForTesting();
    EXPECT_FALSE(session->secondaryAudioShouldBeSilencedHint());
    EXPECT_TRUE(session->journal().empty());
}

// During a call nothing may take the audio from it: only a session that mixes with others
// becomes active, and once the call is over any session does.
TEST_F(AVAudioSessionTest, WhileOthersCannotBeInterruptedOnlyAMixingSessionActivates) {
    struct Case {
        const char* name;
        std::string category;
        uint64_t options;
        bool activates;
    };
    // Ambient activates with no options given, because the category itself mixes with others;
    // playback needs the option for that.
    const Case cases[] = {
        {"playback", AVAudioSessionCategoryPlayback, 0, false},
        {"solo ambient", AVAudioSessionCategorySoloAmbient, 0, false},
        {"playback mixing with others", AVAudioSessionCategoryPlayback, AVAudioSessionCategoryOptionMixWithOthers, true},
        {"ambient", AVAudioSessionCategoryAmbient, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        session->resetForTesting();
        // Comes after the reset and before the activation: the category can still be set in this
        // state, and only becoming active is refused.
        session->setOthersCannotBeInterrupted(true);
        ASSERT_FALSE(session->setCategory(c.category, AVAudioSessionModeDefault, c.options));
        const auto error = session->setActive(true);
        EXPECT_EQ(session->isActive(), c.activates);
        if (c.activates) {
            EXPECT_FALSE(error);
            // The rows that activate are done here; what follows is about a refusal and its end.
            continue;
        }
        // Stops the test when there is no error, since the next lines read from it.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain(), "NSOSStatusErrorDomain");
        EXPECT_EQ(error->code(), 560557684);
        EXPECT_EQ(error->localizedDescription(), "The operation couldn’t be completed. (OSStatus error 560557684.)");
        EXPECT_FALSE(session->setActive(false)) << "deactivating is always allowed";
        // The category and options stay as they were, so only the end of the blocked state can
        // explain that the same call now succeeds.
        session->setOthersCannotBeInterrupted(false);
        EXPECT_FALSE(session->setActive(true));
        EXPECT_TRUE(session->isActive());
    }
}

TEST_F(AVAudioSessionTest, PostsInterruptionsWithThePhonesKeysAndValues) {
    std::vector<Value::Dictionary> seen;
    auto token = record(AVAudioSessionInterruptionNotification, seen);
    // The option is passed with a beginning on purpose: it only belongs to an end, so it has to be
    // missing from this notice.
    session->postInterruption(AVAudioSessionInterruptionType::Began, AVAudioSessionInterruptionOptionShouldResume);
    session->postInterruption(AVAudioSessionInterruptionType::Ended, AVAudioSessionInterruptionOptionShouldResume);
    session->postInterruption(AVAudioSessionInterruptionType::Ended);
    ASSERT_EQ(seen.size(), 3u);
    struct Expected {
        uint64_t type;
        std::optional<uint64_t> option;
    };
    // A beginning has type 1 and an end type 0. An end without the option has no option key at
    // all, which is not the same as a key with the value 0.
    const Expected expected[] = {{1, std::nullopt}, {0, 1}, {0, std::nullopt}};
    for (size_t i = 0; i < 3; ++i) {
        // Looks the key up before using at(), which would throw when it is missing; the assertion
        // then names the notice by its index.
        const Value* type = seen[i].count("AVAudioSessionInterruptionTypeKey") ? &seen[i].at("AVAudioSessionInterruptionTypeKey") : nullptr;
        ASSERT_TRUE(type) << i;
        // The kind of number is part of the check: the type has to arrive as an unsigned integer.
        EXPECT_EQ(type->type(), Value::Type::UInt) << i;
        EXPECT_EQ(type->unsignedIntegerValue(), expected[i].type) << i;
        const auto option = seen[i].find("AVAudioSessionInterruptionOptionKey");
        EXPECT_EQ(option != seen[i].end(), expected[i].option.has_value()) << i;
        if (option != seen[i].end()) EXPECT_EQ(option->second.unsignedIntegerValue(), *expected[i].option) << i;
    }
}

TEST_F(AVAudioSessionTest, RouteChangesCarryReasonAndPreviousRouteFromAnyThread) {
    std::vector<Value::Dictionary> seen;
    auto token = record(AVAudioSessionRouteChangeNotification, seen);
    const AVAudioSessionRouteDescription headphones{{{AVAudioSessionPortHeadphones, "Headphones", "wired"}}};
    session->changeRoute(headphones, AVAudioSessionRouteChangeReason::NewDeviceAvailable);
    // The route is already the new one when changeRoute() returns.
    EXPECT_EQ(session->currentRoute(), headphones);
    // Unplugging is reported on a secondary thread, as on the phone.
    std::thread([&] {
        session->changeRoute({{{AVAudioSessionPortBuiltInSpeaker, "Speaker", "Built-In Speaker"}}},
                             AVAudioSessionRouteChangeReason::OldDeviceUnavailable);
    }).join();
    // Read right after the join, so the second notice must have been delivered by the time
    // changeRoute() returned on its thread.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].at("AVAudioSessionRouteChangeReasonKey").unsignedIntegerValue(), 1u);
    EXPECT_EQ(seen[1].at("AVAudioSessionRouteChangeReasonKey").unsignedIntegerValue(), 2u);
    // The second notice carries the route that was current before it, the headphones, so the old
    // route has to be kept until the notice is built.
    const Value& previous = seen[1].at("AVAudioSessionRouteChangePreviousRouteKey");
    // The previous route arrives as a dictionary with a list of outputs. Each level is asserted
    // before the next one is read.
    ASSERT_TRUE(previous.find("outputs"));
    ASSERT_EQ(previous.find("outputs")->count(), 1u);
    EXPECT_EQ((*previous.find("outputs")->asArray())[0].find("portType")->stringValue(), "Headphones");
    EXPECT_EQ(session->currentRoute().outputs.at(0).portType, AVAudioSessionPortBuiltInSpeaker);
}

// As on the phone, the session's notices carry the session itself as their object.
TEST_F(AVAudioSessionTest, NoticesCarryTheSessionItself) {
    std::vector<std::pair<std::string, std::shared_ptr<void>>> seen;
    // Keeps the tokens of both observers until the end of the test.
    std::vector<NotificationCenter::ObserverToken> tokens;
    for (const char* name : {AVAudioSessionInterruptionNotification, AVAudioSessionRouteChangeNotification}) {
        tokens.push_back(NotificationCenter::defaultCenter()->addObserver(
            name, session.get(), nullptr, [&seen](const Notification& n) { seen.emplace_back(n.name, n.objectRef); }));
    }
    session->postInterruption(AVAudioSessionInterruptionType::Began);
    session->changeRoute({{{AVAudioSessionPortHeadphones, "Headphones", "wired"}}},
                         AVAudioSessionRouteChangeReason::NewDeviceAvailable);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].first, "AVAudioSessionInterruptionNotification");
    EXPECT_EQ(seen[1].first, "AVAudioSessionRouteChangeNotification");
    // Compares plain addresses: the notice has to hold the very pointer that session.get() gives,
    // not a copy of the session.
    for (const auto& [name, object] : seen) EXPECT_EQ(object.get(), static_cast<void*>(session.get())) << name;
}

TEST_F(AVAudioSessionTest, OutputVolumeIsClampedAndObservable) {
    std::vector<double> changes;
    auto observation = session->observe("outputVolume", KeyValueObservingOptions::New,
                                        [&](const KeyValueChange& c) { changes.push_back(c.newValue->doubleValue()); });
    session->setOutputVolume(0.25f);
    session->setOutputVolume(3.0f);
    // Each call is reported once, with the volume as stored: 3.0 reaches the observer as 1.0.
    // Comparing doubles exactly works because 0.25 and 1.0 are exact as floats too.
    EXPECT_EQ(changes, (std::vector<double>{0.25, 1.0}));
    EXPECT_FLOAT_EQ(session->outputVolume(), 1.0f);
}

}  // namespace
