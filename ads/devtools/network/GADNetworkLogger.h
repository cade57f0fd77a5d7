#pragma once
// The developer tools' switch for detailed network logging. Components that can report their
// traffic to a URL-session transaction read it once, when they are made.
//
// Thread-safe.

#include <atomic>
#include <memory>

class GADNetworkLogger {
public:
    static const std::shared_ptr<GADNetworkLogger>& sharedInstance();

    bool verboseLoggingEnabled() const { return verboseLoggingEnabled_.load(); }
    void setVerboseLoggingEnabled(bool enabled) { verboseLoggingEnabled_.store(enabled); }

private:
    GADNetworkLogger() = default;
    std::atomic<bool> verboseLoggingEnabled_{false};
};
