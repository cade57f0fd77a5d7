#pragma once
// What the consent tests share: one devserver per program (the real consent service), a test
// bundle whose Info.plist points the SDK at it, a fresh data root, a window to present from, and
// waits that pump the main run loop with a bound.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "ValuePrinter.h"
#include "consent/UMPConsentInformation.h"
#include "devserver/DevServer.h"
#include "tests/devserver/ProcessServer.h"
#include "platform/core/DispatchQueue.h"
#include "platform/core/RunLoop.h"
#include "platform/device/ATTrackingManager.h"
#include "platform/device/IdentifierForVendor.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/FileLocations.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/ui/kit/UIScene.h"
#include "platform/ui/kit/UIScreen.h"
#include "platform/ui/kit/UIViewController.h"
#include "platform/ui/kit/UIWindow.h"
#include "platform/util/Locale.h"

namespace consenttest {

inline constexpr double kBound = 60;  // real seconds, for the service and its web pages; reached only when something is broken
inline constexpr const char* kAppID = "sonvale-consent-test";
inline constexpr const char* kVendorID = "6D92078A-8246-4BA4-AE5B-76104861E7DC";

inline devserver::DevServer& server() { return devservertest::processServer(); }

inline std::string hostOf(const devserver::DevServer& s) { return "127.0.0.1:" + std::to_string(s.tlsPort()); }

inline bool waitFor(const std::function<bool()>& condition, double bound = kBound) {
    return platform::RunLoop::main().runUntil(condition, bound);
}

// Runs what is ready on the main run loop now.
inline void pump() {
    for (int i = 0; i < 200 && platform::RunLoop::main().pump(); ++i) {
    }
}

// A 1 x 1 PNG picture, the bundle's application icon.
inline constexpr unsigned char kIconPNG[] = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
    0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00,
    0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0x58, 0xfe, 0xe8, 0x29, 0x00, 0x04, 0xa2, 0x02, 0x6f, 0x08,
    0x05, 0x94, 0x6f, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

struct BundleOptions {
    std::optional<std::string> appID = std::string(kAppID);
    std::optional<std::string> gadAppID;
    std::optional<std::string> consentHost;  // default: the program's devserver
    std::optional<std::string> trackingUsage = std::string("Ads that fit you.");
    std::string shortVersion = "4.2";
    std::optional<std::string> displayName = std::string("Sonvale");  // nullopt: no such key
    std::optional<std::string> bundleName = std::string("Sonvale");
};

// A copy of the development bundle (which trusts the devserver's authority) with the consent
// keys of `options`, made the main bundle. The folder lives for the whole program; each call
// rewrites its Info.plist.
inline void installBundle(const BundleOptions& options = {}) {
    static const std::string folder = [] {
        std::string path = std::filesystem::temp_directory_path() / ("consent-bundle-" + std::to_string(::getpid()));
        std::filesystem::remove_all(path);
        std::filesystem::copy(SONVALE_DEVELOPMENT_BUNDLE_DIR, path, std::filesystem::copy_options::recursive);
        std::ofstream(path + "/FormIcon@2x.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(kIconPNG), sizeof kIconPNG);
        return path;
    }();
    auto info = platform::Value::fromJSON([] {
        std::ifstream in(std::string(SONVALE_DEVELOPMENT_BUNDLE_DIR) + "/Info.plist");
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }());
    platform::Value plist = info.ok() ? *info : platform::Value::dictionary();
    plist.erase("UMPApplicationIdentifier");
    plist.erase("GADApplicationIdentifier");
    plist.erase("NSUserTrackingUsageDescription");
    plist.erase("CFBundleDisplayName");
    plist.erase("CFBundleName");
    if (options.displayName) plist.set("CFBundleDisplayName", *options.displayName);
    if (options.bundleName) plist.set("CFBundleName", *options.bundleName);
    if (options.appID) plist.set("UMPApplicationIdentifier", *options.appID);
    if (options.gadAppID) plist.set("GADApplicationIdentifier", *options.gadAppID);
    if (options.trackingUsage) plist.set("NSUserTrackingUsageDescription", *options.trackingUsage);
    plist.set("ConsentServiceHost", options.consentHost.value_or(hostOf(server())));
    plist.set("CFBundleShortVersionString", options.shortVersion);
    // The last of the icon files is the application's icon; the first has no picture.
    plist.set("CFBundleIcons", platform::Value::dictionary({{"CFBundlePrimaryIcon",
        platform::Value::dictionary({{"CFBundleIconFiles", platform::Value::array({platform::Value("NoSuchIcon"),
                                                                                   platform::Value("FormIcon")})}})}}));
    std::ofstream(folder + "/Info.plist", std::ios::trunc) << plist.toJSON(platform::Value::JSONStyle::Pretty);
    platform::Bundle::setMainBundlePath(folder);
}

// A fresh process as far as the SDK can tell: empty user defaults under a new data root, a new
// consent information, the device and the platform stand-ins at their defaults, and a key window.
class ConsentTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::RunLoop::main();
        server().clearFaults();
        platform::UserDefaults::resetForTesting();
        dataRoot_ = std::make_unique<platform::TemporaryDataRoot>();
        platform::UserDefaults::resetForTesting();
        platform::ATTrackingManager::resetForTesting();
        platform::IdentifierForVendor::setForTesting(std::string(kVendorID));
        platform::Locale::setCurrentForTesting("en_US", {"en-US"});
        platform::UIDevice::currentDevice().setUserInterfaceIdiom(platform::UIUserInterfaceIdiom::Phone);
        platform::UIDevice::currentDevice().setSystemVersion("17.0");
        platform::UIScreen::mainScreen()->resetToProfile();
        installBundle();
        UMPConsentInformation::resetSharedInstanceForTesting();
        makeWindow();
    }

    void TearDown() override {
        pump();
        window_.reset();
        scene_.reset();
        platform::UIApplication::sharedApplication()->reset();
        UMPConsentInformation::resetSharedInstanceForTesting();
        pump();
        platform::UserDefaults::resetForTesting();
        dataRoot_.reset();
        platform::Locale::resetForTesting();
        server().clearFaults();
    }

    // A shown window with a root controller; `key` false leaves the application without a key window.
    void makeWindow(bool key = true) {
        platform::UIApplication::sharedApplication()->reset();
        scene_ = platform::UIWindowScene::make();
        scene_->setActivationState(platform::UISceneActivationState::ForegroundActive);
        window_ = platform::UIWindow::makeWithWindowScene(scene_);
        root_ = platform::UIViewController::make();
        window_->setRootViewController(root_);
        if (key) {
            window_->makeKeyAndVisible();
        } else {
            window_->setHidden(false);
        }
        pump();
    }

    static std::shared_ptr<UMPConsentInformation> info() { return UMPConsentInformation::sharedInstance(); }
    static std::shared_ptr<platform::UserDefaults> defaults() { return platform::UserDefaults::standard(); }

    struct UpdateOutcome {
        int calls = 0;
        bool onMainThread = true;
        std::optional<platform::Error> error;
    };

    // Runs one update request to its completion (and a little beyond, to catch a second call).
    UpdateOutcome update(const std::shared_ptr<UMPRequestParameters>& parameters = nullptr, double bound = kBound) {
        auto outcome = std::make_shared<UpdateOutcome>();
        info()->requestConsentInfoUpdateWithParameters(parameters, [outcome](std::optional<platform::Error> error) {
            ++outcome->calls;
            outcome->onMainThread = outcome->onMainThread && platform::DispatchQueue::isMainThread();
            outcome->error = std::move(error);
        });
        EXPECT_TRUE(waitFor([&] { return outcome->calls > 0; }, bound));
        pump();
        return *outcome;
    }

    // Parameters whose debug settings put this device in `geography`.
    static std::shared_ptr<UMPRequestParameters> debugParameters(UMPDebugGeography geography) {
        auto settings = UMPDebugSettings::make();
        settings->setTestDeviceIdentifiers({kVendorID});
        settings->setGeography(geography);
        auto parameters = UMPRequestParameters::make();
        parameters->setDebugSettings(settings);
        return parameters;
    }

    std::unique_ptr<platform::TemporaryDataRoot> dataRoot_;
    std::shared_ptr<platform::UIWindowScene> scene_;
    std::shared_ptr<platform::UIWindow> window_;
    std::shared_ptr<platform::UIViewController> root_;
};

}  // namespace consenttest
