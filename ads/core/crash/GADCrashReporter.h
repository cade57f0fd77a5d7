#pragma once
// The SDK's crash reporter. Created once during start-up: it prepares the crash directory
// (Caches "VoRov"/"crash_reporting"), fills the crash context, installs the handlers when the
// settings allow it and keeps the context current as the settings change. The first time
// reporting is allowed ("cr:should_report", and early networking), it sends the previous
// process's records (signal record first) as one-shot pings, deletes them and writes this
// process's source-file symbol table. Settings from the SDK Core reset the crash count.
#include <atomic>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/URL.h"

class GADObserverCollection;

class GADCrashReporter : public std::enable_shared_from_this<GADCrashReporter> {
public:
    static const std::shared_ptr<GADCrashReporter>& sharedInstance();

    // A reporter of its own, set up at once; tests use it to stand for a fresh process.
    static std::shared_ptr<GADCrashReporter> make();
    ~GADCrashReporter();

    void updateSettings();
    void storeEnvironmentInfo();
    std::optional<std::string> symbolTableFileURL() const;
    void reportIssues();
    void reportIssuesInternal();
    // A one-shot GET through the SDK's pinger; its outcome is not looked at.
    void reportURL(const std::optional<platform::URL>& url);

    // Runs after the report step, when one was started (for tests).
    bool hasReported() const { return hasReported_.load(); }
    bool reportFinished() const { return reportFinished_.load(); }

private:
    GADCrashReporter() = default;
    void setUp();

    std::unique_ptr<GADObserverCollection> observers_;
    std::vector<std::string> crashFilePaths_;  // the signal record, then the exception record
    std::atomic<bool> hasReported_{false};
    std::atomic<bool> reportFinished_{false};
};

// "1" when the provisioning profile's "get-task-allow" key is followed by a true value, else "0".
std::string GADDevelopmentBuildFlag(const std::optional<std::string>& profile);
