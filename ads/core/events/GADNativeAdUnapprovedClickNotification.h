#pragma once
#include <cstdint>
// Posted with the internal native ad as object when the user taps, swipes or otherwise clicks a
// native ad's view: it names the tapped asset and carries the view and click signals. Only the
// native click and impression monitor turns it into a recorded click.
inline constexpr const char* kGADNativeAdUnapprovedClickNotification = "com.zivire.native-ad.unapproved-click.did";
inline constexpr const char* kGADNativeAdCustomClickGestureNotification = "com.zivire.native-ad.custom-click-gesture.did";
inline constexpr const char* kGADTappedAssetNameKey = "tapped_asset_name";
inline constexpr const char* kGADTappedAssetViewKey = "tapped_asset_view";
inline constexpr const char* kGADClickEnvironmentKey = "environment";
inline constexpr const char* kGADClickTypeKey = "click_type";
// A swipe or a custom click gesture.
inline constexpr int64_t kGADCustomClickGestureClickType = 2;
