/*
 * Runs the whole app inside a test, against a local station and a virtual clock. Set-up resets the
 * shared application, device and screen before a test launches the app; tear-down undoes this in
 * an order that lets leftover work run while the station still exists. Time moves only in small
 * steps, each followed by a drain of the main run loop, so timers and their follow-up work
 * interleave. Lookups and taps need a launched app, as they use its host or window.
 */
#include "AppFixture.h"

#include <cctype>

#include "platform/core/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLocations.h"
#include "platform/ui/kit/ControlLookup.h"
#include "platform/ui/kit/TouchHold.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UILabel.h"
#include "platform/ui/kit/UIScreen.h"

namespace apptest {

void collectTexts(const platform::UIView& view, std::vector<std::string>& out) {
    // A hidden view ends the descent, so visible labels inside it are left out too. Texts come out
    // parent first, then children in subview order.
    if (view.isHidden()) return;
    if (auto label = dynamic_cast<const platform::UILabel*>(&view)) {
        if (auto text = label->text(); text && !text->empty()) out.push_back(*text);
    }
    for (const auto& child : view.subviews()) collectTexts(*child, out);
}

// Keeps only letters and digits, so "iPad, 2x" becomes "iPad2x". Two names that differ only in
// punctuation come out equal.
std::string caseName(std::string_view what) {
    std::string name;
    for (char c : what)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
    return name;
}

void AppFixture::SetUp() {
    env_ = std::make_unique<StationEnvironment>();
    auto application = platform::UIApplication::sharedApplication();
    application->reset();
    platform::UIDevice::currentDevice().setUserInterfaceIdiom(platform::UIUserInterfaceIdiom::Phone);
    platform::UIDevice::currentDevice().setOrientation(platform::UIDeviceOrientation::Portrait);
    platform::UIScreen::mainScreen()->resetToProfile();
    // Only web addresses count as opened; any other is refused and kept in refusedURLs_ for the
    // test to check.
    application->setURLHandler([this](const std::string& url) {
        const bool web = url.starts_with("https://") || url.starts_with("http://");
        if (!web) refusedURLs_.push_back(url);
        return web;
    });
    env_->writeBundleConfig(config());
    // The remote document would replace the bundle's; tests see the bundle's.
    env_->station().setConfigurationAnswer(devserver::RadioStation::Answer{404, "text/html", "<html>gone</html>"});
    console_ = std::make_unique<app::ConsoleLineCapture>();
    languages_ = platform::Bundle::preferredLanguages();
}

void AppFixture::TearDown() {
    if (auto content = screen()) content->audioPlayer()->stop();
    app_ = {};
    // Runs what the released app left queued while the station environment is still there.
    pump();
    platform::UIApplication::sharedApplication()->reset();
    console_.reset();
    env_.reset();
    platform::Bundle::setPreferredLanguages(languages_);
}

app::RadioConfiguration AppFixture::config() {
    auto config = env_->localConfig("Sonvale Test Radio");
    // The second address has no scheme and the third isn't a web one, so the handler from SetUp
    // would refuse both if given them as written.
    config.menuItems = {
        {"News", "https://news.example/today", "web", "newspaper"},
        {"Schedule", "schedule.example/week", "web", "calendar"},
        {"Chat", "whatsapp://send?phone=34600111222", "social", ""},
    };
    return config;
}

void AppFixture::launch() {
    app_ = app::My_SonvaleApp::launch();
    pump();
}

void AppFixture::launchToMainScreen() {
    launch();
    advance(2.5);
    // A failed assertion leaves only this function; the calling test goes on unless it checks for
    // the failure.
    ASSERT_TRUE(screen());
}

void AppFixture::pump() {
    // Stops at the first pass that reports nothing done, or after 200, so work that keeps
    // requeueing itself can't hang the test.
    for (int i = 0; i < 200 && platform::RunLoop::main().pump(); ++i) {
    }
}

void AppFixture::advance(double seconds, double step) {
    // With a step of 0.5, 1.2 seconds pass as 0.5, 0.5 and 0.2. The small threshold ignores
    // rounding residue; the step must be positive or the loop never ends.
    while (seconds > 1e-9) {
        const double move = std::min(step, seconds);
        env_->clock().advance(move);
        pump();
        seconds -= move;
    }
}

void AppFixture::settle() {
    pump();
    // A transition lasts 0.35 s; one that outlasts a few seconds is a fault the tap then shows.
    for (int step = 0; step < 100 && app_.window && platform::isHoldingTouches(*app_.window); ++step) advance(0.05);
}

bool AppFixture::tap(const std::string& control) {
    // Waiting for touches to be accepted can itself move the virtual clock, by up to 100 steps of
    // 0.05, or 5 seconds.
    settle();
    const bool tapped = platform::tapControlNamed(*app_.window, control);
    pump();
    return tapped;
}

std::shared_ptr<platform::UIView> findViewWithIdentifier(const std::shared_ptr<platform::UIView>& view,
                                                         const std::string& identifier) {
    if (view->accessibilityIdentifier() == identifier) return view;
    for (const auto& child : view->subviews())
        if (auto found = findViewWithIdentifier(child, identifier)) return found;
    return nullptr;
}

std::shared_ptr<platform::UIView> AppFixture::find(const std::string& identifier) const {
    // The sheet is searched first, so an identifier present both there and on the screen beneath
    // gives the sheet's view.
    if (auto presented = sheet())
        if (auto view = presented->viewWithIdentifier(identifier)) return view;
    if (auto view = app_.host->viewWithIdentifier(identifier)) return view;
    // Views that a wrapped UIKit view makes itself are not elements of the tree.
    return app_.window ? findViewWithIdentifier(app_.window, identifier) : nullptr;
}

std::optional<platform::CGRect> AppFixture::frameOf(const std::string& identifier) const {
    return app_.host->frameOfIdentifier(identifier);
}

std::vector<std::string> AppFixture::texts(const std::string& identifier) const {
    std::vector<std::string> out;
    // An unknown identifier and a view without visible text both give an empty list.
    if (auto view = find(identifier)) collectTexts(*view, out);
    return out;
}

std::shared_ptr<app::ContentView> AppFixture::screen() const { return app_.app ? app_.app->contentView() : nullptr; }

std::shared_ptr<platform::declarative::HostingController> AppFixture::sheet() const {
    return app_.host ? app_.host->presentedSheet() : nullptr;
}

bool AppFixture::waitUntilPlaying() {
    auto content = screen();
    if (!content) return false;
    // The player starts one second (virtual) after it is made.
    advance(1.1);
    return pumpUntil([&] { return content->audioPlayer()->isPlaying(); }, 20);
}

}  // namespace apptest
