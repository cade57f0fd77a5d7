// The radio application: `sonvale [--bundle DIR] [--data DIR] [--seconds N] [--terminal]
// [--no-open-urls]`. Shows the launch screen and then the main screen in a desktop window when a
// display is set (else, or with --terminal, in the terminal), plays the station, and acts on
// clicks and keys until "q", the window's closing, SIGINT or SIGTERM, or until N seconds have
// passed. Links open in the desktop's applications unless --no-open-urls (scripted runs) keeps
// them to the built-in rule (web links "open", nothing is launched).
#include <malloc.h>
#include <pthread.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>

#include "ads/core/app/GADApplication.h"
#include "app/ads/BannerDebugHold.h"
#include "app/screens/ContentView.h"
#include "app/screens/My_SonvaleApp.h"
#include "app/screens/ScreenKeys.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLocations.h"
#include "platform/ui/kit/ControlLookup.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/terminal/AlertKeys.h"
#include "platform/ui/terminal/TerminalScreen.h"
#include "platform/ui/window/DesktopURLs.h"
#include "platform/ui/window/DesktopWindow.h"

namespace {

struct Options {
    std::optional<std::string> bundle;
    std::optional<std::string> data;
    std::optional<double> seconds;
    bool terminal = false;
    bool openURLs = true;
};

int usage() {
    std::fprintf(stderr, "usage: sonvale [--bundle DIR] [--data DIR] [--seconds N] [--terminal] [--no-open-urls]\n");
    return 2;
}

std::optional<double> parseSeconds(const char* text) {
    char* end = nullptr;
    const double value = std::strtod(text, &end);
    if (!end || *end != '\0' || !(value > 0) || value > 1e9) return std::nullopt;
    return value;
}

}  // namespace

int main(int argc, char** argv) {
    // glibc raises its mmap threshold to the size of the largest block freed so far: once a block
    // of over a megabyte (a decoded image, a large answer) has been freed, every later block under
    // that size is carved from the threads' arenas, where the freed ones fragment and stay
    // resident (4 MB in playback). A fixed threshold keeps large blocks mapped, and given back
    // whole when freed.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
    Options options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--terminal") {
            options.terminal = true;
            continue;
        }
        if (arg == "--no-open-urls") {
            options.openURLs = false;
            continue;
        }
        if (i + 1 >= argc) return usage();
        if (arg == "--bundle") {
            options.bundle = argv[++i];
        } else if (arg == "--data") {
            options.data = argv[++i];
        } else if (arg == "--seconds") {
            options.seconds = parseSeconds(argv[++i]);
            if (!options.seconds) return usage();
        } else {
            return usage();
        }
    }
    namespace fs = std::filesystem;
    if (options.bundle) {
        std::error_code error;
        if (!fs::is_regular_file(fs::path(*options.bundle) / platform::Bundle::kInfoPlistName, error)) {
            std::fprintf(stderr, "sonvale: %s holds no %s\n", options.bundle->c_str(), platform::Bundle::kInfoPlistName);
            return 2;
        }
        platform::Bundle::setMainBundlePath(*options.bundle);
    }
    if (options.data) {
        std::error_code error;
        fs::create_directories(*options.data, error);
        if (!fs::is_directory(*options.data, error)) {
            std::fprintf(stderr, "sonvale: cannot use %s as the data folder\n", options.data->c_str());
            return 2;
        }
        platform::FileLocations::setDataRoot(*options.data);
    }

    // Signals are taken by a thread of their own, which asks the main loop to stop.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    std::thread([signals] {
        int received = 0;
        if (sigwait(&signals, &received) == 0)
            platform::RunLoop::main().stop();
    }).detach();

    // The ad SDK watches for the launch from the moment the program is loaded, ads enabled or not.
    GADApplication::load();
    auto& loop = platform::RunLoop::main();
    auto running = app::My_SonvaleApp::launch();

    if (options.openURLs) {
        auto application = platform::UIApplication::sharedApplication();
        application->setURLHandler(platform::desktopHandlesURL);
        application->setURLOpener(platform::openURLOnDesktop);
    }

    const auto keys = app::screenKeyMap();
    std::shared_ptr<platform::DesktopWindow> desktop;
    if (!options.terminal) {
        desktop = platform::DesktopWindow::make(
            running.window,
            {.onClose = [&loop] { loop.stop(); },
             .onKey =
                 [&loop, &keys, window = running.window](char key) {
                     if (platform::chooseAlertAction(*window, keys, key)) return;
                     if (auto it = keys.find(key); it != keys.end()) platform::tapControlNamed(*window, it->second);
                     else if (key == app::kDebugHoldKey) app::holdBannerWithTwoFingers(window);
                     else if (key == 'q') loop.stop();
                 },
             .onResize = [host = running.host](platform::CGSize) { host->update(); }});
    }
    // The quit key and the debug hold's are never given to a web page's controls.
    auto screen = platform::TerminalScreen::make(running.window, {.reservedKeys = std::string("q") + app::kDebugHoldKey});
    screen->setKeyMap(keys);
    screen->setKeyNames(app::screenKeyNames());
    screen->setOtherKeyHandler([&loop, window = running.window](char key) {
        if (key == app::kDebugHoldKey) app::holdBannerWithTwoFingers(window);
        else if (key == 'q') loop.stop();
    });
    // The window shows the screens when there is one; the terminal still takes keys.
    if (desktop) desktop->start();
    else screen->start();
    screen->startReadingStandardInput();
    if (options.seconds) platform::DispatchQueue::main()->after(*options.seconds, [&loop] { loop.stop(); });

    loop.run();

    screen->stop();
    if (desktop) desktop->stop();
    if (auto content = running.app->contentView()) content->audioPlayer()->stop();
    // The network thread and the audio pipeline live for the process: the libraries' exit-time
    // cleanup (OpenSSL's among them) must not run under them, so only our own exit handlers
    // (user defaults reaching the disk) run.
    std::fflush(nullptr);
    std::quick_exit(0);
}
