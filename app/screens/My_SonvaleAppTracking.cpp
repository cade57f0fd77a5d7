// The application's tracking-permission request and its answer's line.
#include "app/screens/My_SonvaleApp.h"

#include "app/ads/UMPManager.h"
#include "app/config/ConsoleLine.h"
#include "platform/device/ATTrackingManager.h"

namespace app {

void My_SonvaleApp::requestTrackingAuthorization(const GADInitializationStatus&) {
    platform::ATTrackingManager::requestTrackingAuthorizationWithCompletionHandler(
        [](platform::ATTrackingManagerAuthorizationStatus status) {
            // Passed on as a plain number, so that the line and the consent step also cope with a
            // value the enumeration does not name.
            trackingAuthorizationCompleted(static_cast<unsigned long>(status));
        });
}

std::string My_SonvaleApp::trackingStatusLine(unsigned long status) {
    // A value outside 0 to 3, such as 4, still gets a line.
    switch (status) {
        case 0: return "ATT: Tracking status not determined";
        case 1: return "ATT: Tracking is restricted";
        case 2: return "ATT: User denied tracking";
        case 3: return "ATT: User authorized tracking";
        default: return "ATT: Unknown status";
    }
}

void My_SonvaleApp::trackingAuthorizationCompleted(unsigned long status) {
    printConsoleLine(trackingStatusLine(status));
    // Runs for every answer, a denial included: the status affects only the printed line, not
    // whether consent is requested.
    UMPManager::shared().requestConsentIfNeeded();
}

}  // namespace app
