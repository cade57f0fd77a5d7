#pragma once
// The tracking-authorization manager: the user's answer to the tracking-permission prompt.
//
// Once the application has installed a prompt (askPersonWith), a request made while the status
// is "not determined" asks the person through it, on the main queue, once: requests made while
// the prompt is up wait for the same answer. A determined answer is kept in the given file and
// read back from it at the next launch, so the person is asked once. Without a prompt (tests)
// such a request takes the answer configured with setAnswerToRequest() (default: denied), as if
// the user had tapped it. A request made once the status is determined answers the status
// without asking again, as on the phone.
//
// isAvailable() stands for the class being present at run time; when a test makes it
// unavailable, callers that look it up by name find nothing.
//
// Threading: every method may be called from any thread. The request's completion runs on a
// global queue (the system's choice, never the caller's thread), exactly once.

#include <functional>
#include <string>

namespace platform {

enum class ATTrackingManagerAuthorizationStatus : long {
    NotDetermined = 0,
    Restricted = 1,
    Denied = 2,
    Authorized = 3,
};

class ATTrackingManager {
public:
    // Shows the question to the person and calls `answer` once with their choice.
    using Prompt = std::function<void(std::function<void(ATTrackingManagerAuthorizationStatus)> answer)>;
    // Asks through `prompt` from now on and keeps the answer in `answerFile`, whose stored answer
    // (if any) becomes the status at once. An unreadable or unknown stored value is ignored.
    static void askPersonWith(Prompt prompt, std::string answerFile);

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
    // Available, not determined, answering denied, no requests counted, no prompt.
    static void resetForTesting();
};

}  // namespace platform
