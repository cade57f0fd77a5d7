/*
 * Looks a format text up in a small fixed table by exact, case-sensitive comparison, so "Banner"
 * or an empty text gives -1.
 */
#include "ads/render/renderers/GADAdFormatNames.h"

#include <array>
#include <utility>

long GADAdTypeFromFormatString(const std::string& format) {
    // Each number is stored beside its name because position would not do: "app_open_ad" stands at
    // index 5 but is 6.
    static constexpr std::array<std::pair<const char*, long>, 6> formats = {{{"banner", 0},
                                                                             {"interstitial", 1},
                                                                             {"rewarded", 2},
                                                                             {"native", 3},
                                                                             {"rewarded_interstitial", 4},
                                                                             {"app_open_ad", 6}}};
    for (const auto& [name, number] : formats) {
        if (format == name) return number;
    }
    return -1;
}
