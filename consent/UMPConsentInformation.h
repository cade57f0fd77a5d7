#pragma once
// The consent SDK's shared state: asks the consent service whether and how the user must be
// asked, applies its answer (status, user-defaults keys to write or clear, the form's HTML, the
// privacy-options requirement) and keeps that state across launches in the standard user
// defaults, under "ump_status", "ump_pors", "ump_rq_st", "ump_keys" and "ump_info_keys".
//
// Threading contract:
//  - Getters may be called from any thread: the scalar state is atomic and the rest sits behind
//    a lock, so a reader sees each field either before or after a change, never half of one.
//  - requestConsentInfoUpdateWithParameters starts on the caller's thread; the request is built
//    and sent, the answer applied and the completion called on the main queue. The network
//    completion and the parsing of the body run on the URL session's queue. Each request has its
//    own once-only completion; answers are applied in the order they arrive.
//  - The methods the form uses (actions, status from a page signal, cached form) run on the
//    main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "consent/UMPInfoUpdateResponse.h"
#include "consent/UMPRequestParameters.h"
#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"

class UMPConsentForm;

enum class UMPConsentStatus : int64_t { Unknown = 0, Required = 1, NotRequired = 2, Obtained = 3 };
enum class UMPFormStatus : int64_t { Unknown = 0, Available = 1, Unavailable = 2 };
enum class UMPPrivacyOptionsRequirementStatus : int64_t { Unknown = 0, Required = 1, NotRequired = 2 };

// The status a consent signal text stands for ("CONSENT_SIGNAL_PERSONALIZED_ADS" -> 3); any
// other text gives 0.
UMPConsentStatus UMPConsentStatusForSignal(const std::string& signal);

class UMPConsentInformation : public std::enable_shared_from_this<UMPConsentInformation> {
public:
    using CompletionHandler = std::function<void(std::optional<platform::Error>)>;

    static inline constexpr const char* kStatusKey = "ump_status";
    static inline constexpr const char* kPrivacyOptionsKey = "ump_pors";
    static inline constexpr const char* kRequestHistoryKey = "ump_rq_st";
    static inline constexpr const char* kKeysKey = "ump_keys";
    static inline constexpr const char* kInfoKeysKey = "ump_info_keys";
    // The largest answer taken from the consent service, form page included; a larger one stops
    // the transfer and fails the update as a network error.
    static inline constexpr int64_t kMaximumAnswerBytes = 4 << 20;

    static std::shared_ptr<UMPConsentInformation> sharedInstance();
    // Replaces the shared instance by a fresh one that reads the stored state again, as the next
    // launch of the process would (tests).
    static void resetSharedInstanceForTesting();

    ~UMPConsentInformation();

    // `parameters` may be null; `completion` may be empty.
    void requestConsentInfoUpdateWithParameters(const std::shared_ptr<UMPRequestParameters>& parameters,
                                                CompletionHandler completion);

    UMPConsentStatus consentStatus() const;
    UMPPrivacyOptionsRequirementStatus privacyOptionsRequirementStatus() const;
    UMPFormStatus formStatus() const;
    bool canRequestAds() const;
    // Clears the state and removes every key the SDK owns from the standard user defaults.
    void reset();

    // Used by the form.
    std::string wallHTML() const;
    std::string baseURLString() const;
    bool receivedValidResponse() const { return receivedValidResponse_.load(); }
    bool hasRequestedConsentInfoUpdate() const { return hasRequestedConsentInfoUpdate_.load(); }
    std::shared_ptr<UMPConsentForm> cachedForm() const;
    void loadCachedFormAsync();
    void retryConsentInfoUpdateAsync();
    void revokeWallHTML();
    void setConsentStatusFromString(const std::string& signal);
    void handleWriteAction(const std::optional<platform::Value::Dictionary>& arguments);
    void handleClearAction(const std::optional<platform::Value::Dictionary>& arguments);
    // The user-defaults keys whose values travel with requests and to the form.
    std::vector<std::string> forwardedUserInfoKeys() const;
    // Those keys with their current values (keys without a value left out).
    platform::Value::Dictionary storedInfos() const;

    // Internal state, readable for diagnostics and tests.
    int64_t requestHistoryStatus() const { return requestHistoryStatus_.load(); }
    bool hasPublisherMisconfiguration() const { return hasPublisherMisconfiguration_.load(); }
    std::set<std::string> userDefaultsKeys() const;

private:
    UMPConsentInformation();
    void initializeUserDefaultsKeys();
    void writeUserDefaultsKeys();
    void setConsentStatus(UMPConsentStatus status);
    void setPrivacyOptionsRequirementStatusFromString(const std::optional<std::string>& text);
    void maybeSetRequestHistoryStatus(int64_t status);
    void logDebugHintOnce(const std::shared_ptr<UMPRequestParameters>& parameters);
    void sendRequest(const std::shared_ptr<UMPRequestParameters>& parameters, const CompletionHandler& finish);
    void handleInfoUpdateResponseData(const std::optional<std::vector<uint8_t>>& data, const CompletionHandler& finish);
    void handleInfoUpdateResponseWithInfo(const UMPInfoUpdateResponse& response, const CompletionHandler& finish);

    mutable std::mutex mutex_;  // guards the fields below it up to the atomics
    std::set<std::string> userDefaultsKeys_;
    std::shared_ptr<UMPRequestParameters> lastRequestParameters_;
    std::string wallHTML_;
    std::string baseURLString_;
    std::shared_ptr<UMPConsentForm> cachedForm_;

    std::atomic<bool> retryConsentInfoUpdateInProgress_{false};
    std::atomic<int64_t> requestHistoryStatus_{0};
    std::atomic<bool> hasPublisherMisconfiguration_{false};
    std::atomic<int64_t> status_{0};
    std::atomic<int64_t> privacyOptionsRequirementStatus_{0};
    std::atomic<bool> receivedValidResponse_{false};
    std::atomic<bool> hasRequestedConsentInfoUpdate_{false};
    std::atomic<int64_t> formStatus_{0};
    std::atomic<bool> debugHintDone_{false};
};
