// The sleep timer through the screen: picking an option starts the countdown, which pauses the
// radio one second after it reaches zero and then shows the end alert.
#include <cstdlib>
#include <ctime>

#include "AppFixture.h"
#include "platform/foundation/Bundle.h"
#include "platform/ui/kit/UIAlertController.h"

namespace apptest {
namespace {

// The virtual clock starts at 08:00:00 UTC; the short time of day is read in UTC here.
class SleepTimerTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        if (const char* tz = std::getenv("TZ")) previousTZ_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
    }
    void TearDown() override {
        AppFixture::TearDown();
        if (previousTZ_) setenv("TZ", previousTZ_->c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }
    void choose(int option) {
        ASSERT_TRUE(tap(app::kTimerButton));
        ASSERT_TRUE(sheet());
        ASSERT_TRUE(tap(app::kChoicePrefix + std::to_string(option)));
        advance(0.5, 0.5);
    }
    std::vector<std::string> countdown() {
        app_.host->update();
        return texts(app::kCountdownLabel);
    }
    std::optional<std::string> previousTZ_;
};

TEST_F(SleepTimerTest, TenMinutesPauseTheRadioOnTick601AndShowTheAlert) {
    launchToMainScreen();
    ASSERT_TRUE(waitUntilPlaying());
    auto content = screen();
    choose(1);
    EXPECT_FALSE(sheet());
    EXPECT_EQ(content->selectedMinutes(), 10);
    ASSERT_EQ(content->remainingTime(), 600);
    EXPECT_EQ(countdown(), std::vector<std::string>{"10:00"});

    advance(599.5, 1.0);  // 600 ticks since the choice
    EXPECT_EQ(content->remainingTime(), 0);
    EXPECT_EQ(countdown(), std::vector<std::string>{"00:00"});
    EXPECT_TRUE(content->audioPlayer()->isPlaying());
    EXPECT_FALSE(app_.host->presentedAlert());

    advance(1.0, 1.0);  // tick 601
    EXPECT_FALSE(content->audioPlayer()->isPlaying());
    EXPECT_FALSE(content->remainingTime());
    EXPECT_TRUE(countdown().empty());
    ASSERT_TRUE(content->showTimerEndAlert());
    ASSERT_TRUE(content->shutdownTime());
    EXPECT_NEAR(*content->shutdownTime(), env_->clock().now(), 1.0);
    auto alert = app_.host->presentedAlert();
    ASSERT_TRUE(alert);
    // About 605 s after the start: 2.5 s of launch, 1.1 s until playing, the sheet's coming,
    // 0.5 s after the choice, 601 ticks.
    EXPECT_EQ(alert->title(), "The radio has been turned off");
    EXPECT_EQ(alert->message(), "The radio was turned off at 8:10 AM");

    // Nothing more happens afterwards: the timer is gone.
    advance(5, 1.0);
    EXPECT_FALSE(content->audioPlayer()->isPlaying());
    EXPECT_FALSE(content->remainingTime());
}

TEST_F(SleepTimerTest, EndAlertNamesTheTimeInEitherLanguage) {
    struct Case {
        const char* language;
        const char* title;
        const char* message;
        const char* button;
    };
    const Case cases[] = {
        {"en", "The radio has been turned off", "The radio was turned off at 8:00 AM", "OK"},
        {"es", "La radio se ha apagado", "La radio se apagó a las 08:00", "Aceptar"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.language);
        platform::Bundle::setPreferredLanguages({c.language});
        launchToMainScreen();
        ASSERT_TRUE(waitUntilPlaying());
        // The tick that finds no time left ends the timer.
        screen()->timerTick();
        pump();
        auto alert = app_.host->presentedAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), c.title);
        EXPECT_EQ(alert->message(), c.message);
        // One button, the cancel one; it only closes the alert.
        ASSERT_EQ(alert->actions().size(), 1u);
        EXPECT_EQ(alert->actions()[0].title, c.button);
        EXPECT_EQ(alert->actions()[0].style, platform::UIAlertActionStyle::Cancel);
        screen()->audioPlayer()->stop();
        app_ = {};
        pump();
    }
}

TEST_F(SleepTimerTest, CountdownReadsWholeMinutesAndSeconds) {
    launchToMainScreen();
    // The countdown runs the same whether the radio plays or not; paused, the visualiser rests
    // through the half hour instead of animating every bar four times a second.
    ASSERT_TRUE(waitUntilPlaying());
    ASSERT_TRUE(tap(app::kPlayPauseButton));
    ASSERT_FALSE(screen()->audioPlayer()->isPlaying());
    choose(6);  // 90 minutes: 5400 s
    ASSERT_EQ(screen()->remainingTime(), 5400);
    advance(1674.5, 1.0);  // 1675 ticks: 3725 s left
    EXPECT_EQ(screen()->remainingTime(), 3725);
    EXPECT_EQ(countdown(), std::vector<std::string>{"62:05"});
}

TEST_F(SleepTimerTest, ChoosingAgainRestartsAndCancelStopsWithoutAlert) {
    launchToMainScreen();
    ASSERT_TRUE(waitUntilPlaying());
    auto content = screen();
    choose(1);
    advance(100, 1.0);
    choose(2);  // restarts from 20 minutes; only one timer runs
    EXPECT_EQ(content->remainingTime(), 1200);
    advance(10, 1.0);
    EXPECT_EQ(content->remainingTime(), 1190);

    ASSERT_TRUE(tap(app::kTimerButton));
    ASSERT_TRUE(sheet());
    ASSERT_TRUE(tap(app::kCancelTimerButton));
    EXPECT_FALSE(content->remainingTime());
    EXPECT_FALSE(content->isTimerPickerPresented());
    advance(1300, 5.0);
    EXPECT_TRUE(content->audioPlayer()->isPlaying());
    EXPECT_FALSE(content->showTimerEndAlert());
    EXPECT_FALSE(app_.host->presentedAlert());

    // The cancel button shows only while a timer runs.
    ASSERT_TRUE(tap(app::kTimerButton));
    ASSERT_TRUE(sheet());
    EXPECT_FALSE(find(app::kCancelTimerButton));
}

TEST_F(SleepTimerTest, EndingWhilePausedIsSilent) {
    launchToMainScreen();
    ASSERT_TRUE(waitUntilPlaying());
    auto content = screen();
    choose(1);
    ASSERT_TRUE(tap(app::kPlayPauseButton));
    EXPECT_FALSE(content->audioPlayer()->isPlaying());
    advance(605, 1.0);
    EXPECT_FALSE(content->remainingTime());
    EXPECT_FALSE(content->showTimerEndAlert());
    EXPECT_FALSE(content->shutdownTime());
    EXPECT_FALSE(content->formattedShutdownTime());
}

}  // namespace
}  // namespace apptest
