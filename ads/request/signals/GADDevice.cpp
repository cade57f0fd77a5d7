/*
 * Collects facts about the device, its screen and the application, and writes them as signal
 * entries. Screen and model facts are read once on the main thread and kept under a mutex; bundle
 * files and languages are read once on a serial queue, started by the first signal request. The
 * device object is its own signal: writing the entries copies the first group, waits on the queue
 * for the second and adds live application state. Facts that have not arrived are mostly left out
 * rather than given a default.
 */
#include "ads/request/signals/GADDevice.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "ads/core/app/GADApplication.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADJSON.h"
#include "ads/core/util/GADVersionHelpers.h"
#include "ads/request/signals/GADDeviceOrientationSignals.h"
#include "ads/request/signals/GADMarketplaceKitSignals.h"
#include "platform/foundation/Bundle.h"
#include "platform/system/DeviceSignals.h"
#include "platform/ui/kit/UIApplication.h"
#include "platform/ui/kit/UIScreen.h"

using platform::Value;

namespace {

constexpr const char* kStoreMetadataFileName = "iTunesMetadata.plist";
constexpr const char* kLocalizedInfoPlistTable = "InfoPlist.strings.json";

// Gives nothing when the file cannot be opened. The content is parsed as JSON whatever the
// extension, which matters for the store metadata with its ".plist" name.
std::optional<Value::Dictionary> readJSONDictionaryFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return std::nullopt;
    std::ostringstream text;
    text << file.rdbuf();
    return GADJSONDictionaryFromString(text.str());
}

// The store metadata lies beside the application's bundle, in its container.
std::optional<Value::Dictionary> readStoreMetadata() {
    const std::filesystem::path bundle(platform::Bundle::main()->bundlePath());
    return readJSONDictionaryFile(bundle.parent_path() / kStoreMetadataFileName);
}

std::optional<Value::Dictionary> readLocalizedInfoPlist() {
    const std::filesystem::path bundle(platform::Bundle::main()->bundlePath());
    for (const std::string& language : platform::Bundle::preferredLanguages()) {
        // The first preferred language with a readable table wins. With "de" before "en" and a
        // table only in en.lproj, the English one is returned.
        if (auto table = readJSONDictionaryFile(bundle / (language + ".lproj") / kLocalizedInfoPlistTable)) return table;
    }
    return std::nullopt;
}

// Code loaded into the process ahead of the application's own libraries: the desktop's
// counterpart of a modified device.
bool deviceIntegrityModified() {
    const char* preload = std::getenv("LD_PRELOAD");
    // An unset variable and an empty one both count as unmodified.
    return preload && *preload;
}

std::string systemVersionText() {
    const auto components = GADVersionComponentsFromString(platform::UIDevice::currentDevice().systemVersion());
    // Three components are indexed, so the helper has to give at least three for any version text.
    return std::to_string(components[0]) + "." + std::to_string(components[1]) + "." + std::to_string(components[2]);
}

}  // namespace

const std::shared_ptr<GADDevice>& GADDevice::sharedInstance() {
    // The pointer is never deleted, so the device stays usable for threads still running at
    // process exit.
    static const auto* instance = new std::shared_ptr<GADDevice>(make());
    return *instance;
}

// The main-thread read is arranged here and not in the constructor, because a weak pointer can be
// taken only once a shared_ptr owns the object. On an unsupported system the read is never
// scheduled and those facts stay unset.
std::shared_ptr<GADDevice> GADDevice::make() {
    std::shared_ptr<GADDevice> device(new GADDevice());
    if (GADIsOperatingSystemSupported()) {
        std::weak_ptr<GADDevice> weakDevice = device;
        GADRunOnMainThread([weakDevice] {
            if (auto strong = weakDevice.lock()) strong->readMainThreadFacts();
        });
    }
    return device;
}

GADDevice::GADDevice()
    : signalsLockQueue_(GADCreateDispatchQueue("com.zivire.vorov.n.device", GADQueueAttribute::Serial,
                                               GADQualityOfService::Utility)),
      systemVersion_(systemVersionText()) {}

void GADDevice::readMainThreadFacts() {
    const auto& device = platform::UIDevice::currentDevice();
    const auto& screen = platform::UIScreen::mainScreen();
    // One lock covers all the writes, so a reader sees either none of these facts or the full set.
    // The mutex is not recursive: nothing called below may use this object's locking getters.
    std::lock_guard<std::mutex> guard(mainThreadLock_);
    deviceModel_ = device.model();
    systemName_ = device.systemName();
    deviceSubmodel_ = platform::DeviceSignals::machine();
    userInterfaceIdiom_ = device.userInterfaceIdiom();
    mainScreenDensity_ = screen->scale();
    standardizedMainScreenPortraitBounds_ = GADOrientedMainScreenBounds();
}

std::string GADDevice::deviceSubmodel() const {
    std::lock_guard<std::mutex> guard(mainThreadLock_);
    // Empty until the main-thread read has run; callers cannot tell that from a machine name that
    // is itself empty.
    return deviceSubmodel_.value_or("");
}

platform::UIUserInterfaceIdiom GADDevice::userInterfaceIdiom() const {
    std::lock_guard<std::mutex> guard(mainThreadLock_);
    return userInterfaceIdiom_.value_or(platform::UIUserInterfaceIdiom::Unspecified);
}

double GADDevice::mainScreenDensity() const {
    std::lock_guard<std::mutex> guard(mainThreadLock_);
    // Zero means not known yet, so a caller must check before dividing by it.
    return mainScreenDensity_.value_or(0);
}

platform::CGRect GADDevice::standardizedMainScreenPortraitBounds() const {
    std::lock_guard<std::mutex> guard(mainThreadLock_);
    return standardizedMainScreenPortraitBounds_;
}

bool GADDevice::getSignalUpdateQueue(std::shared_ptr<platform::DispatchQueue>& queue,
                                     GADSignalCreationBlock& signalCreationBlock) {
    queue = platform::DispatchQueue::global(platform::QoS::Default);
    std::weak_ptr<GADDevice> weakSelf = weak_from_this();
    signalCreationBlock = [weakSelf]() -> std::shared_ptr<const GADSignal> {
        auto strong = weakSelf.lock();
        if (strong) strong->cacheBackgroundParametersOnce();
        // The signal is the device itself, not a snapshot, so its entries reflect what is known
        // when they are written.
        return strong;
    };
    return true;
}

void GADDevice::cacheBackgroundParametersOnce() {
    // Only the first caller goes on. The file reads are queued before it returns, so when that
    // caller later writes the entries, its wait on the same serial queue comes after them.
    if (backgroundSignalsCached_.exchange(true)) return;
    // The desktop application is never a phone application on another kind of machine.
    constexpr bool onMac = false;
    std::weak_ptr<GADDevice> weakSelf = weak_from_this();
    if (GADSettings::sharedInstance()->boolForKey("enable_app_distrib") && !onMac) {
        // The distributor comes through a completion handler, perhaps after the first request,
        // which then goes out without "app_distrib". An empty answer is dropped, and the write
        // moves to the lock queue because the entries read the field there.
        GADMarketplaceKitSignals::appDistributorWithCompletionHandler([weakSelf](std::string distributor) {
            auto strong = weakSelf.lock();
            if (!strong || distributor.empty()) return;
            strong->signalsLockQueue_->async([strong, distributor] { strong->appDistributor_ = distributor; });
        });
    }
    // Done off the caller's thread since it reads files. These fields belong to the lock queue and
    // must not be touched elsewhere without it.
    signalsLockQueue_->async([weakSelf] {
        auto strong = weakSelf.lock();
        if (!strong) return;
        strong->infoPlist_ = platform::Bundle::main()->infoDictionary();
        strong->languagesArray_ = platform::Bundle::preferredLanguages();
        strong->iTunesMetadata_ = readStoreMetadata();
        strong->deviceModified_ = deviceIntegrityModified();
        strong->isIOSOnMac_ = onMac;
    });
}

void GADDevice::addSignalEntriesToMutableDictionary(Value::Dictionary& dictionary) const {
    std::optional<std::string> model, systemName, submodel;
    std::optional<platform::UIUserInterfaceIdiom> idiom;
    std::optional<double> density;
    {
        // Copies the facts and releases the mutex before the wait on the lock queue below, so the
        // two are never held together here.
        std::lock_guard<std::mutex> guard(mainThreadLock_);
        model = deviceModel_;
        systemName = systemName_;
        submodel = deviceSubmodel_;
        idiom = userInterfaceIdiom_;
        density = mainScreenDensity_;
    }
    // An iPad reporting the phone idiom is running an application built for iPhone only. An unset
    // model or idiom compares unequal, so nothing is claimed before the facts are read.
    if (model == "iPad" && idiom == platform::UIUserInterfaceIdiom::Phone) dictionary["ios_ipadc"] = Value(true);
    if (idiom) dictionary["interface_idiom"] = Value(static_cast<int64_t>(*idiom));

    const auto& application = GADApplication::sharedInstance();
    if (application->mainBundleIdentifier()) dictionary["pn"] = Value(*application->mainBundleIdentifier());
    if (application->version()) dictionary["vc"] = Value(*application->version());
    if (application->buildNumber()) dictionary["app_build_number"] = Value(*application->buildNumber());

    const bool localPlistEnabled = GADSettings::sharedInstance()->boolForKey("local_plist_enabled");
    // Synchronous, so the captured references stay valid and the entries are complete on return.
    // Calling this method from the lock queue would deadlock.
    signalsLockQueue_->sync([&] {
        if (iTunesMetadata_) dictionary["ios_metadata"] = Value(*iTunesMetadata_);
        // A property list can hold kinds that JSON has no form for, such as dates and raw data,
        // hence the conversion.
        if (infoPlist_) dictionary["ios_info_plist"] = Value(GADJSONSafeDictionary(*infoPlist_));
        if (localPlistEnabled) {
            if (!localizedPlistRead_) {
                // Set before the read and kept even when no table is found, so a miss does not
                // search the disk again on every request. While the setting is off nothing is
                // read.
                localizedPlistRead_ = true;
                localizedPlist_ = readLocalizedInfoPlist();
            }
            if (localizedPlist_) dictionary["local_ios_info_plist"] = Value(*localizedPlist_);
        }
        // Written only when true, whereas "is_ios_on_mac" below is always present.
        if (deviceModified_) dictionary["ios_jb"] = Value(true);
        if (appDistributor_) dictionary["app_distrib"] = Value(*appDistributor_);
        if (languagesArray_) {
            Value::Array languages;
            for (const auto& language : *languagesArray_) languages.push_back(Value(language));
            dictionary["hl_list"] = Value(std::move(languages));
        }
        dictionary["is_ios_on_mac"] = Value(isIOSOnMac_);
    });

    if (model) dictionary["platform"] = Value(*model);
    if (systemName) dictionary["sys_name"] = Value(*systemName);
    if (submodel) dictionary["submodel"] = Value(*submodel);
    dictionary["os_version"] = Value(systemVersion_);
    // Asked afresh for each signal, unlike the cached facts around it.
    dictionary["app_switched"] = Value(application->appSwitched());
    dictionary["binary_arch"] = Value("arm64");
    if (density) dictionary["u_sd"] = Value(*density);
    dictionary["u_nsd"] = Value(platform::UIScreen::mainScreen()->nativeScale());
}

std::map<std::string, bool> GADDevice::canOpenURLStrings(const std::vector<std::string>& strings) const {
    // Stays unset when the key is missing or is not an array; every answer is then false.
    std::optional<std::set<std::string>> schemes;
    if (const Value* listed = platform::Bundle::main()->objectForInfoDictionaryKey("LSApplicationQueriesSchemes")) {
        if (const Value::Array* array = listed->asArray()) {
            schemes.emplace();
            for (const Value& scheme : *array) {
                if (const std::string* text = scheme.asString()) schemes->insert(*text);
            }
        }
    }
    std::map<std::string, bool> answers;
    for (const std::string& text : strings) {
        const auto url = GADURLWithString(text);
        const bool listed = url && schemes && schemes->count(url->scheme().value_or("")) > 0;
        // The application is asked only for listed schemes. With "tel" listed, "tel:1" is passed
        // to canOpenURL, while "foo:1" is false at once. Repeated strings share one entry in the
        // result.
        answers[text] = listed && platform::UIApplication::sharedApplication()->canOpenURL(text);
    }
    return answers;
}
