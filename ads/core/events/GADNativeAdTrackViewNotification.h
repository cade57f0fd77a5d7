#pragma once
// Posted when a native ad names the view it tracks (user info object "view"): the click signals
// follow that view, and the open actions decorate their click URLs with its touches.
inline constexpr const char* kGADNativeAdTrackViewNotification = "com.zivire.mt.native-ad.track-view.did";
