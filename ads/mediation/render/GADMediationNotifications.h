#pragma once
// The bus names that mediation renderers post beside the ones the formats and measurement own.

inline constexpr const char* kGADMediationAdapterImpressionNotification = "com.zivire.ad.mediation-adapter.impression.did";
inline constexpr const char* kGADAdapterPresentTellNotification = "com.zivire.ad.adapter-present-tell.did";
inline constexpr const char* kGADAdapterPresentFailNotification = "com.zivire.ad.adapter.present.fail.did";
inline constexpr const char* kGADAdInvalidatedNotification = "com.zivire.ad.invalidated";
inline constexpr const char* kGADMediationBannerRefreshNotification = "com.zivire.mediation-banner.refresh.did";
