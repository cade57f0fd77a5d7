#pragma once
// The ad-format number of a format text: "banner" 0, "interstitial" 1, "rewarded" 2, "native" 3,
// "rewarded_interstitial" 4, "app_open_ad" 6; anything else -1.

#include <string>

long GADAdTypeFromFormatString(const std::string& format);
