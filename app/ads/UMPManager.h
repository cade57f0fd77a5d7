#pragma once
// The application's consent manager: once the tracking question has been answered it asks the
// consent service for this person's requirements, shows the consent form when one is available
// and consent is missing, and starts the advertising SDK again on every branch that ends with
// ads allowed. Outcomes are console lines only.
//
// The flow also opens AdRequestGate when it ends with ads allowed (canRequestAds), which is
// what lets the banner and the interstitial load: also after a failed update when the stored
// consent allows ads, and when the deployment switched the consent flow off.
//
// One process-wide instance, created once on first use. The flow starts on the tracking
// answer's queue; the consent SDK brings every completion to the main queue.

#include <memory>
#include <optional>

#include "platform/foundation/Error.h"

class UMPConsentForm;
class UMPConsentInformation;

namespace app {

inline constexpr const char* kUMPDisabledLine = "UMP: Disabled, skipping consent flow";
inline constexpr const char* kUMPAlreadyObtainedLine = "UMP: Consent already obtained, skipping consent flow";
inline constexpr const char* kUMPStartingUpdateLine = "UMP: Starting consent info update request";
inline constexpr const char* kUMPUpdateErrorPrefix = "Error requesting consent info update: ";
inline constexpr const char* kUMPFormStatusPrefix = "UMP: Form status: ";
inline constexpr const char* kUMPConsentStatusInfix = ", Consent status: ";
inline constexpr const char* kUMPAttemptingFormLine = "UMP: Attempting to load and present consent form";
inline constexpr const char* kUMPNotRequiredLine = "UMP: Consent not required or already obtained, initializing ads SDK";
inline constexpr const char* kUMPFormLoadErrorPrefix = "Error loading consent form: ";
inline constexpr const char* kUMPFormPresentErrorPrefix = "Error presenting consent form: ";
inline constexpr const char* kUMPFormPresentedLine = "UMP: Consent form presented successfully";

class UMPManager : public std::enable_shared_from_this<UMPManager> {
public:
    static UMPManager& shared();

    const std::shared_ptr<UMPConsentInformation> consentInformation;
    bool isUMPEnabled = false;

    void requestConsentIfNeeded();
    void consentInfoUpdated(const std::optional<platform::Error>& error);
    void loadAndPresentConsentForm();
    void consentFormLoaded(const std::shared_ptr<UMPConsentForm>& form, const std::optional<platform::Error>& error);
    void consentFormDismissed(const std::optional<platform::Error>& error);

private:
    UMPManager();
    // Starts the advertising SDK (no completion) and lets the application's ads load.
    void startAds();
    static void allowAdLoads();
};

}  // namespace app
