/*
 * Sets up crash handling for this run and sends off what an earlier run left behind. setUp fixes
 * the file paths, subscribes to settings changes and, when the settings allow, fills the crash
 * context and installs the handlers. updateSettings runs once from there and again at each
 * settings notification; it refreshes the context and queues reportIssues on a global queue. That
 * pass reads each crash file, deletes it, turns it into parameters and pings the resulting URL, at
 * most once per reporter. Callbacks that need the reporter hold it weakly, so a pending one does
 * not keep it alive.
 */
#include "ads/core/crash/GADCrashReporter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "ads/core/app/GADApplication.h"
#include "ads/core/crash/GADCrashHandlers.h"
#include "ads/core/crash/GADCrashReportParameters.h"
#include "ads/core/crash/GADSourceFileSymbolTable.h"
#include "ads/core/dispatch/GADDispatch.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/events/GADObserverCollection.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/net/GADPinger.h"
#include "ads/core/net/GADURLHelpers.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/core/settings/GADSettingsDefaultValues.h"
#include "ads/core/settings/GADSettingsReaders.h"
#include "ads/core/storage/GADSDKSupportDirectory.h"
#include "ads/request/signals/GADDevice.h"
#include "platform/core/DispatchQueue.h"
#include "platform/foundation/Bundle.h"
#include "platform/system/CallStack.h"

namespace {


// An empty file gives an empty string; nothing is returned only when the file does not open.
std::optional<std::string> readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The file name of the image that holds this code, else the process's name.
const std::string& processImageName() {
    // Computed once and stored in the record as "proc". GADCrashReportFrame later compares it with
    // each frame's image and writes "app" for a match.
    static const std::string name = [] {
        std::string image =
            platform::CallStack::describe(reinterpret_cast<std::uintptr_t>(&processImageName)).image;
        if (!image.empty()) return image.substr(image.rfind('/') + 1);
        if (std::optional<std::string> process = readText("/proc/self/comm")) {
            while (!process->empty() && process->back() == '\n') process->pop_back();
            return *process;
        }
        return std::string();
    }();
    return name;
}

std::vector<std::string> strings(const platform::Value::Array& array) {
    std::vector<std::string> out;
    for (const platform::Value& value : array) {
        if (const std::string* text = value.asString()) out.push_back(*text);
    }
    return out;
}

std::string developmentBuildFlag() {
    std::optional<std::string> path = platform::Bundle::main()->pathForResource("embedded", "mobileprovision");
    if (!path) return "0";
    std::optional<std::string> profile = readText(*path);
    if (!profile) {
        GADLogErrorEventWithFormat(nullptr, "Error reading embedded.mobileprovision: %@",
                                   std::string(std::strerror(errno)));
        return "0";
    }
    return GADDevelopmentBuildFlag(profile);
}

}  // namespace

// The profile is scanned as text, not parsed. After the key name, the first angle bracket opens
// the key's closing tag, the second the value's tag and the third whatever follows; a value tag
// containing "true" gives "1". A missing piece at any step gives "0".
std::string GADDevelopmentBuildFlag(const std::optional<std::string>& profile) {
    if (!profile || profile->empty()) return "0";
    size_t key = profile->find("get-task-allow");
    if (key == std::string::npos) return "0";
    size_t first = profile->find('<', key + std::strlen("get-task-allow"));
    if (first == std::string::npos) return "0";
    size_t second = profile->find('<', first + 1);
    if (second == std::string::npos) return "0";
    size_t third = profile->find('<', second + 1);
    if (third == std::string::npos) return "0";
    return profile->substr(second, third - second).find("true") != std::string::npos ? "1" : "0";
}

const std::shared_ptr<GADCrashReporter>& GADCrashReporter::sharedInstance() {
    // Never destroyed: worker threads may still use it while the process exits.
    static const auto* instance = new std::shared_ptr<GADCrashReporter>(make());
    return *instance;
}

// Setup waits until a shared_ptr owns the object, because weak_from_this would give an empty
// pointer inside the constructor and the callbacks would then do nothing.
std::shared_ptr<GADCrashReporter> GADCrashReporter::make() {
    std::shared_ptr<GADCrashReporter> reporter(new GADCrashReporter());
    reporter->setUp();
    return reporter;
}

GADCrashReporter::~GADCrashReporter() = default;

void GADCrashReporter::setUp() {
    if (GADCrashReportingDisabled()) return;
    platform::Error error;
    std::optional<std::string> directory = GADSDKCacheDirectoryURL("crash_reporting", &error);
    if (!directory) {
        GADLogErrorEventWithFormat(nullptr,
                                   "Couldn't create crash reporting cache directory. Handling and reporting disabled. %@",
                                   error.localizedDescription());
        GADLogErrorEventWithFormat(nullptr, "Unable to configure handling and reporting. %@ %@", platform::Value(),
                                   platform::Value());
        return;
    }
    std::filesystem::path folder(*directory);
    std::string exceptionFile = (folder / "exception_handling.txt").string();
    std::string signalFile = (folder / "signal_handling.txt").string();
    std::string countFile = (folder / "crash_count.dat").string();
    // Filled before updateSettings below, which can start reportIssues on another thread that
    // walks this list.
    crashFilePaths_ = {signalFile, exceptionFile};

    observers_ = std::make_unique<GADObserverCollection>();
    std::weak_ptr<GADCrashReporter> weakSelf = weak_from_this();
    observers_->addObserverForName("com.zivire.settings.update.did", GADObserverCollection::allObjects(), nullptr,
                                   [weakSelf](const GADNotification&) {
                                       if (auto self = weakSelf.lock()) self->updateSettings();
                                   });
    // Called directly because the observer hears only of later changes. It also sets the handling
    // flag before the handlers go in.
    updateSettings();
    observers_->addObserverForName("com.zivire.sdk-core-settings.update.did", GADObserverCollection::allObjects(),
                                   nullptr, [](const GADNotification&) { GADCrashReporterResetCount(); });

    // Read just once, here: a later change of this setting installs nothing, while
    // "cr:should_handle" is read at each update.
    if (GADSettings::sharedInstance()->boolForKey("cr:should_init_handlers")) {
        GADCrashReporterSetFilePaths(signalFile, exceptionFile, countFile);
        GADRunOnMainThread([weakSelf] {
            if (auto self = weakSelf.lock()) self->storeEnvironmentInfo();
        });
        GADCrashReporterInstallExceptionHandler();
        GADCrashReporterInstallSignalHandlers();
    }
}

void GADCrashReporter::updateSettings() {
    const auto& settings = GADSettings::sharedInstance();
    GADCrashReporterSetExperimentIDs(strings(GADExperimentIDs()));
    GADCrashReporterSetHandlingEnabled(settings->boolForKey("cr:should_handle"));
    std::weak_ptr<GADCrashReporter> weakSelf = weak_from_this();
    // Reporting reads and removes files, so it is kept off the thread that delivered the
    // notification.
    platform::DispatchQueue::global()->async([weakSelf] {
        if (auto self = weakSelf.lock()) self->reportIssues();
    });
}

void GADCrashReporter::storeEnvironmentInfo() {
    const auto& application = GADApplication::sharedInstance();
    const auto& gadDevice = GADDevice::sharedInstance();
    std::string os = gadDevice->systemVersion();
    std::string device = gadDevice->deviceSubmodel();
    // Built now because the values come from calls a signal handler must not make. Where a value
    // is missing, "error" takes its place, so its line still appears in the record.
    GADCrashReporterSetEnvironmentInfo({
        {"os", os.empty() ? "error" : os},
        {"proc", processImageName()},
        {"appid", application->mainBundleIdentifier().value_or("error")},
        {"api", application->version().value_or("error")},
        {"bn", application->buildNumber().value_or("error")},
        {"device", device.empty() ? "error" : device},
        {"js", kGADSDKRequestIdentifier},
        {"dev-build", developmentBuildFlag()},
    });
}

std::optional<std::string> GADCrashReporter::symbolTableFileURL() const {
    std::optional<std::string> directory = GADSDKCacheDirectoryURL("crash_reporting");
    if (!directory) return std::nullopt;
    return (std::filesystem::path(*directory) / "symbol_table.txt").string();
}

void GADCrashReporter::reportIssues() {
    // These gates come before the exchange: a call turned away here does not use up the single
    // report, and the next settings update tries again.
    if (!GADSettings::sharedInstance()->boolForKey("cr:should_report") || GADCrashReportingDisabled() ||
        !GADEarlyNetworkingAllowed()) {
        return;
    }
    // The exchange lets one caller through when two updates queue this at once.
    if (hasReported_.exchange(true)) return;
    reportIssuesInternal();
    reportFinished_.store(true);
}

void GADCrashReporter::reportIssuesInternal() {
    const auto& settings = GADSettings::sharedInstance();
    std::optional<std::string> symbolTablePath;
    if (settings->boolForKey("cr:should_report_with_symbols")) symbolTablePath = symbolTableFileURL();
    GADCrashReportOptions options;
    // Read before the end of this method hands the same path to GADCrashReporterWriteSymbolTable,
    // so the crash is sent with the table found on disk at the start.
    if (symbolTablePath) options.symbolTable = readText(*symbolTablePath);
    std::string patterns = settings->stringForKey("cr:symbol_patterns");
    // Splits at commas: "a,b" gives "a" and "b". An empty setting skips the loop and leaves no
    // patterns, instead of a single empty one.
    for (size_t start = 0; !patterns.empty();) {
        size_t end = patterns.find(',', start);
        options.symbolPatterns.push_back(patterns.substr(start, end == std::string::npos ? end : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    options.sdkOnly = settings->boolForKey("cr:sdk_only");
    options.maxStack = settings->integerForKey("cr:max_stack");
    options.identifier = settings->stringForKey("cr:identifier");
    options.forwardedDefaults = GADForwardedDefaultsForLogging();
    std::string baseURL = settings->stringForKey("cr:base_url");

    for (const std::string& path : crashFilePaths_) {
        std::optional<platform::Value::Dictionary> record = GADCrashReportDictionaryFromFile(path);
        std::error_code removeError;
        // Removed right after reading, even when the record is unreadable or will be filtered out,
        // so the same file is not met again at the next start. It also means that a report lost on
        // the way is not retried. remove returns false without an error for a file that was not
        // there.
        if (!std::filesystem::remove(path, removeError) && removeError &&
            removeError != std::errc::no_such_file_or_directory) {
            GADLogErrorEventWithFormat(nullptr, "Error removing previous crash report. Error: %@",
                                       removeError.message());
        }
        if (!record) continue;
        std::optional<platform::Value::Dictionary> parameters = GADCrashReportParameters(std::move(*record), options);
        if (!parameters) continue;
        // With an unusable base URL nothing is sent, though the file has already been removed.
        if (std::optional<platform::URL> base = GADURLWithString(baseURL)) {
            reportURL(GADURLByAddingQueryParameters(*base, *parameters));
        }
    }
    // Runs whether or not a crash was found, once both files have been dealt with using the
    // earlier table.
    if (symbolTablePath) GADCrashReporterWriteSymbolTable(*symbolTablePath);
}

void GADCrashReporter::reportURL(const std::optional<platform::URL>& url) {
    if (!url) return;
    GADPinger::sharedInstance().pingURL(url, GADEventContext::rootContext(), nullptr, nullptr);
}
