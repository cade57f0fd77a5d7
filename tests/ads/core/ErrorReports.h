/*
 * Installs an observer for error-event messages on construction and clears it on destruction,
 * without restoring an earlier one, so lifetimes should not overlap; a mutex guards the list.
 */
#pragma once
// Collects the SDK's error-event messages for the life of the object.

#include <mutex>
#include <string>
#include <vector>

#include "ads/core/logging/GADEventLog.h"

namespace adstest {

class ErrorReports {
public:
    ErrorReports() {
        // The callback holds this object's address, which stays fixed because the mutex member
        // rules out copying and moving.
        GADSetErrorEventObserverForTesting([this](const std::string& message) {
            std::lock_guard<std::mutex> lock(lock_);
            messages_.push_back(message);
        });
    }
    ~ErrorReports() { GADSetErrorEventObserverForTesting(nullptr); }

    std::vector<std::string> messages() const {
        std::lock_guard<std::mutex> lock(lock_);
        return messages_;
    }
    size_t count(const std::string& message) const {
        std::lock_guard<std::mutex> lock(lock_);
        size_t n = 0;
        for (const auto& m : messages_) n += m == message ? 1 : 0;
        return n;
    }
    bool containsPrefix(const std::string& prefix) const {
        std::lock_guard<std::mutex> lock(lock_);
        for (const auto& m : messages_) {
            // Searching backwards from position 0 can only match at the start.
            if (m.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }

private:
    mutable std::mutex lock_;
    std::vector<std::string> messages_;
};

}  // namespace adstest
