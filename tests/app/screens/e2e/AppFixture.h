#pragma once
// The application as the process entry starts it, against a devserver, on the virtual clock: a
// phone in portrait, a bundle whose hosts and configuration name the devserver, URL opening
// recorded (http and https open, other schemes cannot), and helpers to move time, tap controls
// and read what the window shows.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "StationEnvironment.h"
#include "app/config/ConsoleLine.h"
#include "app/screens/ContentView.h"
#include "app/screens/My_SonvaleApp.h"

namespace apptest {

class AppFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The configuration the bundle carries; the remote document answers 404 unless a test
    // changes it before launch().
    app::RadioConfiguration config();
    void launch();
    // Launches and lets the launch screen go.
    void launchToMainScreen();

    // Moves the virtual clock in steps of at most `step` and runs what became due.
    void advance(double seconds, double step = 0.05);
    static void pump();
    // Lets a presentation or dismissal under way end (on the virtual clock): until then the
    // window takes no touch.
    void settle();
    // Taps the control as a person does, once what is coming or going has settled.
    bool tap(const std::string& control);
    // The UIKit view of the first element with that identifier, on screen or in a sheet, else the
    // first view in the window that carries it.
    std::shared_ptr<platform::UIView> find(const std::string& identifier) const;
    std::optional<platform::CGRect> frameOf(const std::string& identifier) const;
    std::vector<std::string> texts(const std::string& identifier) const;
    std::shared_ptr<app::ContentView> screen() const;
    std::shared_ptr<platform::declarative::HostingController> sheet() const;
    // Waits (real time) until the player plays.
    bool waitUntilPlaying();

    std::unique_ptr<StationEnvironment> env_;
    std::unique_ptr<app::ConsoleLineCapture> console_;
    app::My_SonvaleApp::Running app_;
    std::vector<std::string> refusedURLs_;
    // Tests may change the preferred languages; they are restored afterwards.
    std::vector<std::string> languages_;
};

std::shared_ptr<platform::UIView> findViewWithIdentifier(const std::shared_ptr<platform::UIView>& view,
                                                         const std::string& identifier);
// Texts of the labels at and below `view`, front to back.
void collectTexts(const platform::UIView& view, std::vector<std::string>& out);
// A parameterised test's name from its case's description: its letters and digits.
std::string caseName(std::string_view what);

}  // namespace apptest
