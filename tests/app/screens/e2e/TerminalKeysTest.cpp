// The application's screens at the terminal: the key line names the keys that act on what is
// shown, and the picture fits the terminal's rows whatever their number.
#include "AppFixture.h"
#include "app/ads/TrackingPrompt.h"
#include "app/screens/ScreenKeys.h"
#include "platform/device/ATTrackingManager.h"
#include "platform/foundation/FileLocations.h"
#include "platform/ui/terminal/TerminalScreen.h"

namespace apptest {
namespace {

class TerminalKeysTest : public AppFixture {
protected:
    // The picture at a terminal of that size, key line included.
    std::string picture(int columns, int rows) const {
        auto terminal = platform::TerminalScreen::make(
            app_.window, {.columns = columns, .rows = rows, .mode = platform::TerminalScreen::OutputMode::Plain,
                          .write = [](const std::string&) {}});
        terminal->setKeyMap(app::screenKeyMap());
        terminal->setKeyNames(app::screenKeyNames());
        return terminal->renderFrame();
    }
    std::vector<std::string> lines(int columns, int rows) const {
        std::vector<std::string> out;
        const std::string frame = picture(columns, rows);
        for (size_t start = 0; start < frame.size();) {
            const size_t end = frame.find('\n', start);
            out.push_back(frame.substr(start, end - start));
            start = end + 1;
        }
        return out;
    }
    std::string keyLine(int columns = 120) const { return lines(columns, 49).back(); }
};

TEST_F(TerminalKeysTest, TheKeyLineNamesTheKeysOfWhatIsShown) {
    launchToMainScreen();
    EXPECT_EQ(keyLine(), "keys:  p play/pause  m menu  t timer  s share  a output  q quit");

    ASSERT_TRUE(tap(app::kMenuButton));
    advance(1);
    EXPECT_EQ(keyLine(), "keys:  1 News  2 Schedule  3 Chat  x close  q quit");
    EXPECT_EQ(keyLine(40), "keys:  1 Ne…  2 Sc…  3 Ch…  x cl…  q qu…");
    ASSERT_TRUE(tap(app::kCloseButton));
    advance(1);

    ASSERT_TRUE(tap(app::kTimerButton));
    advance(1);
    EXPECT_EQ(keyLine(), "keys:  1 10 min  2 20 min  3 30 min  4 45 min  5 60 min  6 90 min  x close  q quit");
}

TEST_F(TerminalKeysTest, ThePictureFitsTheRowsOfTheTerminal) {
    launchToMainScreen();
    for (int rows : {23, 49, 79}) {
        SCOPED_TRACE(rows);
        const auto shown = lines(120, rows);
        ASSERT_EQ(shown.size(), static_cast<size_t>(rows + 1));
        // The title, the play button and the key line at the bottom.
        bool title = false, play = false;
        for (const auto& line : shown) {
            title = title || line.find("Bundle Title") != std::string::npos;
            play = play || line.find("▶") != std::string::npos;
        }
        EXPECT_TRUE(title);
        EXPECT_TRUE(play);
        EXPECT_EQ(shown.back().rfind("keys:", 0), 0u);
    }
}

TEST_F(TerminalKeysTest, TheTrackingQuestionHidesTheScreenBehindItsCard) {
    // The question's answer would be kept under the data root: a fresh one asks.
    platform::TemporaryDataRoot dataRoot;
    launchToMainScreen();
    platform::ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler([](auto) {});
    advance(1);
    EXPECT_EQ(keyLine(), "keys:  y Allow  d Ask App Not to Track  q quit");

    // At 24 rows the card keeps what it can of the question, and nothing of the logo or the
    // visualiser behind it shows through.
    const auto shown = lines(80, 23);
    ASSERT_EQ(shown.size(), 24u);
    const std::vector<std::string> card(shown.begin() + 8, shown.begin() + 15);
    const std::vector<std::string> expected{
        "│           ┌──────────────Allow “Sonvale” to track────────────────┐           │",
        "│           │             your activity across other               │           │",
        "│           │                companies’ apps and…                  │           │",
        "│           │       Sonvale uses this to show you ads that…        │           │",
        "│           [            Ask App Not to Track                      ]           │",
        "│           [                       Allow                          ]           │",
        "│           └──────────────────────────────────────────────────────┘           │",
    };
    EXPECT_EQ(card, expected);
    EXPECT_EQ(shown.back(), "keys:  y Allow  d Ask App Not to Track  q quit");

    ASSERT_TRUE(tap(app::kAllowTrackingButton));
    advance(1);
    EXPECT_EQ(keyLine(), "keys:  p play/pause  m menu  t timer  s share  a output  q quit");
    platform::ATTrackingManager::resetForTesting();
}

}  // namespace
}  // namespace apptest
