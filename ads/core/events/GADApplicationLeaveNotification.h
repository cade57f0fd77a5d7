#pragma once
// Posted when an ad is about to take the user out of the application (a click-out to the system);
// the full-screen presenters and the request statistics both follow it.
inline constexpr const char* kGADApplicationLeaveWillNotification = "com.zivire.mt.ad.application-leave.will";
// Posted when that open then failed: the user never left, so the next return is not the ad's doing.
inline constexpr const char* kGADApplicationLeaveFailedNotification = "com.zivire.mt.ad.application-leave.fail.did";
