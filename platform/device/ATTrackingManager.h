#pragma once
// The tracking-authorization manager: the user's answer to the tracking-permission prompt.
//
// There is no prompt here: the status is state that tests (and the terminal) set, and a request
// made while the status is "not determined" takes the answer configured with
// setAnswerToRequest() (default: denied), as if the user had tapped it. A request made once the
// status is determined answers the status without asking again, as on the phone.
//
// isAvailable() stands for the class being present at run time; when a test makes it
// unavailable, callers that look it up by name find nothing.
//
// Threading: every method may be called from any thread. The request's completion runs on a
// global queue (the system's choice, never the caller's thread), exactly once.

#include <functional>

namespace platform {

enum class ATTrackingManagerAuthorizationStatus : long {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
};

class ATTrackingManager {
public:
    static ATTrackingManagerAuthorizationStatus trackingAuthorizationStatus();
    static void requestTrackingAuthorizationWithCompletionHandler(
        std::function<void(ATTrackingManagerAuthorizationStatus)> completion);

    static bool isAvailable();

    // Test controls.
    static void setAvailable(bool available);
    static void setTrackingAuthorizationStatus(ATTrackingManagerAuthorizationStatus status);
    static void setAnswerToRequest(ATTrackingManagerAuthorizationStatus answer);
    // How many requests were made since the last reset.
    static long requestCount();
    // Available, not determined, answering denied, no requests counted.
    static void resetForTesting();
};

}  // namespace platform
