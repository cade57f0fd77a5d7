#pragma once
// The bus names the measurement monitors observe (objects: the ad) that no other header names.

inline constexpr const char* kGADAdVerificationImpressionDid = "com.zivire.ad.impression.did";
inline constexpr const char* kGADAdVerificationNewMonitoredViewKey = "newMonitoredView";
inline constexpr const char* kGADAdVerificationNativeStartMeasurementDid = "com.zivire.mt.native-ad.start-measurement.did";
inline constexpr const char* kGADAdVerificationNativeSetMeasurementViewDid =
    "com.zivire.mt.native-ad.set-measurement-view.did";
