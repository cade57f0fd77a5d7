/*
 * Gives the full-screen tests a window on what the SDK announces and a presenter that moves only
 * on command. SetUp resets the settings, then hooks the error events and the notification bus, and
 * both feed plain vectors that tests compare or clear. Names and posting objects go into two
 * vectors that grow together, so one index describes one notice. TearDown unhooks both before the
 * base fixture goes, because the callbacks write into the fixture itself. The scripted presenter
 * keeps the completions it is handed, and a step stays open until the test finishes it.
 */
#pragma once
// Shared fixture of the full-screen tests: the headless phone of the SDK's UI tests, a record of
// the presenter and intermission announcements on the bus, the error events, and a presenter
// whose steps the test drives.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "AdsTestEnvironment.h"
#include "AdsUITest.h"
#include "ads/core/app/GADApplication.h"
#include "ads/core/events/GADNotificationCenter.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/formats/fullscreen/GADPresenting.h"
#include "platform/foundation/Object.h"

namespace adstest {

// A presenter that records what it is asked and finishes each step when the test says so.
class ScriptedPresenter : public platform::Object, public GADPresenting {
public:
    std::shared_ptr<GADEventContext> context() const override { return nullptr; }
    bool canPresentFromViewController(const std::shared_ptr<platform::UIViewController>&, platform::Error*) override {
        return true;
    }
    bool shouldDismissOnApplicationEnteringForeground() override { return dismissOnForeground; }
    void presentFromViewController(const std::shared_ptr<platform::UIViewController>&,
                                   std::function<void()> completion) override {
        // Only stored, so the presentation stays under way until finishPresenting() runs it.
        presentCompletion = std::move(completion);
    }
    void relinquishScreenWithCompletion(std::function<void()> completion) override {
        ++relinquishCalls;
        relinquishCompletion = std::move(completion);
    }
    std::shared_ptr<platform::UIWindowScene> windowScene() override { return scene; }

    void finishPresenting() {
        // The member is emptied before the call, so a second finish does nothing, and a completion
        // that asks to present again can store its successor without losing it.
        if (auto done = std::exchange(presentCompletion, nullptr)) done();
    }
    void finishRelinquishing() {
        if (auto done = std::exchange(relinquishCompletion, nullptr)) done();
    }

    bool dismissOnForeground = false;
    int relinquishCalls = 0;
    std::shared_ptr<platform::UIWindowScene> scene;
    std::function<void()> presentCompletion;
    std::function<void()> relinquishCompletion;
};

class FullScreenTest : public AdsUITest {
protected:
    void SetUp() override {
        AdsUITest::SetUp();
        GADSettings::sharedInstance()->resetToDefaults();
        GADSetErrorEventObserverForTesting([this](const std::string& message) { errorEvents.push_back(message); });
        recorder_ = GADNotificationCenter::sharedInstance()->addObserverForName(
            "", nullptr, nullptr, [this](const GADNotification& notification) {
                // rfind with position 0 looks only at the start of the name, which makes it a
                // prefix test.
                if (notification.name.rfind("com.zivire.mt.intermission.", 0) == 0 ||
                    notification.name.rfind("com.zivire.mt.presenter.", 0) == 0 ||
                    notification.name == "com.zivire.mt.ad.present.will") {
                    announcements.push_back(notification.name);
                    // The bare address serves for identity comparison alone; it doesn't keep the
                    // object alive and must not be dereferenced.
                    announcementObjects.push_back(notification.object.get());
                }
            });
    }
    void TearDown() override {
        // The token is null when SetUp stopped before registering, hence the test.
        if (recorder_) recorder_->remove();
        GADSetErrorEventObserverForTesting(nullptr);
        GADSettings::sharedInstance()->resetToDefaults();
        AdsUITest::TearDown();
    }

    static void setSettings(const platform::Value::Dictionary& entries) {
        GADSettings::sharedInstance()->addEntriesFromDictionary(entries);
        GADSettings::sharedInstance()->flush();
    }
    // Lets animated UIKit transitions end (0.35 s) and the main queue run.
    void settle() {
        // The first pump lets queued work start its transitions before the clock jumps 0.5 s past
        // their 0.35 s; the second runs what their end has queued.
        pump();
        clock_->advance(0.5);
        pump();
    }
    void clearRecords() {
        announcements.clear();
        announcementObjects.clear();
        errorEvents.clear();
    }

    // The intermission notices posted with that object, in posting order.
    std::vector<std::string> intermissionNotices(const void* object) const {
        std::vector<std::string> names;
        for (size_t i = 0; i < announcements.size(); ++i) {
            if (announcementObjects[i] == object && announcements[i].rfind("com.zivire.mt.intermission.", 0) == 0) {
                names.push_back(announcements[i]);
            }
        }
        return names;
    }

    // The presenter notices, in posting order.
    std::vector<std::string> presenterNotices() const {
        std::vector<std::string> names;
        for (const std::string& name : announcements) {
            // Keeps whatever isn't an intermission notice, so the ad.present.will notice is listed
            // here too.
            if (name.rfind("com.zivire.mt.intermission.", 0) != 0) names.push_back(name);
        }
        return names;
    }
    static const void* application() { return GADApplication::sharedInstance().get(); }

    std::vector<std::string> announcements;
    // Parallel to announcements: push and clear both together.
    std::vector<const void*> announcementObjects;
    std::vector<std::string> errorEvents;

private:
    std::shared_ptr<GADObserverToken> recorder_;
};

}  // namespace adstest
