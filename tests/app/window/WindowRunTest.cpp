// A minute of the radio in its window, as a person has it: on a display of its own, with and
// without a window manager, the tracking question answered by a click on its button, and
// pictures at 10, 30 and 60 seconds that show the configured station (its logo), the line of
// the song of the moment changing with each song, and, once loaded, the banner's creative.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <optional>

#include "ProgramRun.h"
#include "StationEnvironment.h"
#include "VirtualDisplay.h"

namespace apptest {
namespace {

using Clock = std::chrono::steady_clock;

// The devserver's banner creative is this colour (its text aside), its station logo this one.
constexpr uint32_t kCreativeColour = 0x1e88e5;
constexpr uint32_t kLogoColour = 0x2060c0;
// What the alert's card is drawn in: nothing else in the window is pure white behind its dimming.
constexpr uint32_t kCardColour = 0xffffff;

struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int count = 0;
    int width() const { return x1 - x0 + 1; }
    int height() const { return y1 - y0 + 1; }
};

// Where the pixels of `colour` lie (within a few levels per channel).
Box pixelsOf(const WindowPixels& picture, uint32_t colour) {
    Box box;
    auto near = [colour](uint32_t p) {
        for (int shift : {0, 8, 16})
            if (std::abs(int((p >> shift) & 0xff) - int((colour >> shift) & 0xff)) > 4) return false;
        return true;
    };
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x)
            if (near(picture.at(x, y))) {
                box = {std::min(box.x0, x), std::min(box.y0, y), std::max(box.x1, x), std::max(box.y1, y), box.count + 1};
            }
    return box;
}

// The lines of dark text in the lower half of the picture (the station's name, then the song's),
// each as its rows of pixels.
std::vector<std::vector<uint32_t>> textLines(const WindowPixels& picture) {
    auto dark = [](uint32_t p) { return ((p >> 16) & 0xff) < 90 && ((p >> 8) & 0xff) < 90 && (p & 0xff) < 90; };
    std::vector<std::vector<uint32_t>> lines;
    bool inLine = false;
    for (int y = picture.height / 2; y < picture.height; ++y) {
        bool any = false;
        for (int x = 0; x < picture.width && !any; ++x) any = dark(picture.at(x, y));
        if (any && !inLine) lines.emplace_back();
        if (any) lines.back().insert(lines.back().end(), picture.rgb.begin() + ptrdiff_t(y) * picture.width,
                                     picture.rgb.begin() + ptrdiff_t(y + 1) * picture.width);
        inLine = any;
    }
    return lines;
}

class WindowRunTest : public ::testing::TestWithParam<VirtualDisplay::Manager> {};

TEST_P(WindowRunTest, AMinuteInTheWindowShowsTheStationItsSongsAndTheBanner) {
    VirtualDisplay display(GetParam());
    ASSERT_FALSE(display.name().empty()) << "Xvfb did not start";
    StationEnvironment env({.adsEnabled = true});
    // Stream time; the player starts a few seconds after the program, so each picture falls well
    // inside one song.
    env.station().setTitleSchedule(
        {{0.0, "Ann Example - First Song"}, {15.0, "Ben Example - Second Song"}, {35.0, "Cleo Example - Third Song"}});
    env.writeBundleConfig(env.localConfig());
    const auto start = Clock::now();
    Program radio({"--bundle", env.bundlePath().string(), "--data", "DATA", "--seconds", "75"}, Screen::Window,
                  Input::None, display.name());

    std::optional<unsigned long> window;
    ASSERT_TRUE(pumpUntil([&] { return (window = display.findWindow("Sonvale")).has_value(); }, 30)) << radio.err();

    // The tracking question comes first: its card, with "Allow" on its last row.
    Box card;
    ASSERT_TRUE(pumpUntil(
        [&] {
            const auto picture = display.capture(*window);
            if (!picture) return false;
            card = pixelsOf(*picture, kCardColour);
            return card.count > 0 && card.width() == 270 && card.height() > 100;
        },
        30))
        << "no tracking question in the window\n" << radio.out() << radio.err();
    // The window takes no click while the question's presentation runs: 0.35 s on the program's
    // clock, which is this one, from before the card showed. The click comes once that time has
    // passed and the program has handled its events since.
    const auto cardShown = Clock::now();
    pumpUntil([&] { return Clock::now() >= cardShown + std::chrono::milliseconds(500); }, 1);
    ASSERT_TRUE(display.answersPing(*window, 20)) << "the program does not answer";
    display.click(*window, (card.x0 + card.x1) / 2, card.y1 - 22);
    ASSERT_TRUE(radio.waitForOutput("ATT: User authorized tracking", 20)) << radio.out();

    const struct {
        double second;
        bool banner;
    } pictures[] = {{10, false}, {30, true}, {60, true}};
    std::vector<std::vector<uint32_t>> songLines;
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.second);
        const auto due = start + std::chrono::duration<double>(p.second);
        pumpUntil([&] { return Clock::now() >= due; }, p.second + 5);
        // A loaded machine may be a few seconds late with what is due; a window that stopped
        // painting never shows it.
        std::optional<WindowPixels> picture;
        pumpUntil(
            [&] {
                picture = display.capture(*window);
                if (!picture || pixelsOf(*picture, kLogoColour).count <= 100 * 100) return false;
                const auto lines = textLines(*picture);
                if (lines.size() < 2 || std::ranges::find(songLines, lines[1]) != songLines.end()) return false;
                return !p.banner || pixelsOf(*picture, kCreativeColour).count > 0;
            },
            10);
        ASSERT_TRUE(picture) << "the window is gone";
        EXPECT_GT(pixelsOf(*picture, kLogoColour).count, 100 * 100) << "the station's logo is not shown";
        const auto lines = textLines(*picture);
        ASSERT_GE(lines.size(), 2u) << "no station name and song line";
        for (const auto& earlier : songLines) EXPECT_NE(earlier, lines[1]) << "the song's line did not change";
        songLines.push_back(lines[1]);
        if (p.banner) {
            const Box creative = pixelsOf(*picture, kCreativeColour);
            EXPECT_NEAR(creative.width(), 320, 4) << "the banner's creative is not shown";
            EXPECT_NEAR(creative.height(), 50, 4);
        }
    }
    EXPECT_NE(radio.out().find("Banner ad loaded successfully"), std::string::npos) << radio.out();
    EXPECT_EQ(radio.waitForExit(40), 0) << radio.err();
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowRunTest,
                         ::testing::Values(VirtualDisplay::Manager::None, VirtualDisplay::Manager::Openbox),
                         [](const auto& info) {
                             return info.param == VirtualDisplay::Manager::None ? "NoWindowManager" : "Openbox";
                         });

}  // namespace
}  // namespace apptest
