#pragma once
// The tracking-permission question as the system asks it: an alert over whatever the window
// shows, with "Ask App Not to Track" (denied) and "Allow" (authorized). Installed into
// ATTrackingManager at launch, with the answer kept in the preferences folder of the data root.
// Main thread only.

#include <string>

namespace app {

inline constexpr const char* kAllowTrackingButton = "Allow";
inline constexpr const char* kAskNotToTrackButton = "Ask App Not to Track";

// The file under the data root that keeps the person's answer.
std::string trackingAnswerFile();
void installTrackingPrompt();

}  // namespace app
