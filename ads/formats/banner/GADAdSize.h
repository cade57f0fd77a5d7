#pragma once
// How large a banner slot is and how that size is resolved on the device: a fixed width and
// height, a named standard size, a width that follows the screen (full width, smart banner), a
// height that follows the creative (fluid) or an adaptive size chosen by the server.
// Every function is pure except the resolution of full-width and fluid sizes, which reads the
// device, and the functions that log.

#include <cstdint>
#include <optional>
#include <string>

#include "platform/foundation/Error.h"
#include "platform/foundation/Value.h"
#include "platform/ui/kit/UIDevice.h"
#include "platform/util/Geometry.h"

struct GADAdSize {
    platform::CGSize size;
    uint64_t flags = 0;
};

// Flag bits.
inline constexpr uint64_t kGADAdSizeFlagCustom = 0x01;
inline constexpr uint64_t kGADAdSizeFlagFullWidth = 0x02;
inline constexpr uint64_t kGADAdSizeFlagLandscape = 0x08;
inline constexpr uint64_t kGADAdSizeFlagSmartBanner = 0x10;
inline constexpr uint64_t kGADAdSizeFlagFluid = 0x20;
inline constexpr uint64_t kGADAdSizeFlagAnchoredAdaptive = 0x40;
inline constexpr uint64_t kGADAdSizeFlagInlineAdaptive = 0x80;

// The encoding a boxed size carries.
inline constexpr const char* kGADAdSizeObjCType = "{GADAdSize={CGSize=dd}Q}";

inline constexpr GADAdSize GADAdSizeBanner{{320, 50}, 0};
inline constexpr GADAdSize GADAdSizeLargeBanner{{320, 100}, 0};
inline constexpr GADAdSize GADAdSizeMediumRectangle{{300, 250}, 0};
inline constexpr GADAdSize GADAdSizeFullBanner{{468, 60}, 0};
inline constexpr GADAdSize GADAdSizeLeaderboard{{728, 90}, 0};
inline constexpr GADAdSize GADAdSizeSkyscraper{{120, 600}, 0};
inline constexpr GADAdSize GADAdSizeSmartBannerPortrait{{0, 0}, 0x12};
inline constexpr GADAdSize GADAdSizeSmartBannerLandscape{{0, 0}, 0x1A};
inline constexpr GADAdSize GADAdSizeFluid{{0, 0}, 0x20};
inline constexpr GADAdSize GADAdSizeInvalid{{-1, -1}, 0};

// A named size when (width, height) is exactly one, else a custom size.
GADAdSize GADAdSizeFromCGSize(double width, double height);
GADAdSize GADAdSizeMakeFluid(double width, double height);
GADAdSize GADAdSizeMakeAnchoredAdaptive(double width, double height);
GADAdSize GADAdSizeMakeInlineAdaptive(bool landscape, double width, double height);

// Equal flags and dimensions; the two smart-banner words are equal whatever their dimensions.
bool GADAdSizeEqualToAdSize(const GADAdSize& a, const GADAdSize& b);
bool GADAdSizeIsValid(const GADAdSize& size);
// Public error 12 "Invalid ad size." in `error` (when given) for the invalid size.
bool GADAdSizeIsValidWithError(const GADAdSize& size, std::optional<platform::Error>* error);
bool GADAdSizeIsFluid(const GADAdSize& size);
bool GADAdSizeIsLandscape(const GADAdSize& size);
bool GADAdSizeIsInlineAdaptive(const GADAdSize& size);

// The size in points on this device. Full-width sizes need the device's portrait screen bounds,
// which are read on the main thread; off it, the bounds of the last main-thread read are used,
// and before any there are none: the size resolves to 0 x 0 with an error event.
platform::CGSize GADCGSizeFromAdSize(const GADAdSize& size);
platform::CGSize GADFullWidthAdSizeForIdiom(const GADAdSize& size, platform::UIUserInterfaceIdiom idiom,
                                            double portraitWidth, double portraitHeight);
platform::CGSize GADAdSizeIntrinsicContentSize(const GADAdSize& size);
// `size` with `flags` as its flags word when those hold an adaptive bit.
GADAdSize GADAdSizeApplyingAdaptiveFlags(const GADAdSize& size, uint64_t flags);
std::string GADAdSizeDescription(const GADAdSize& size);

// Boxing: {"objCType", "width", "height", "flags"}. Any other value reads back as the invalid size.
platform::Value GADAdSizeToNSValue(const GADAdSize& size);
GADAdSize GADAdSizeFromNSValue(const platform::Value* value);

// None for the invalid size.
std::optional<platform::Value::Dictionary> GADAdSizeDictionary(const GADAdSize& size);
GADAdSize GADAdSizeFromDictionary(const platform::Value::Dictionary* dictionary);

// The platform's text form of a size, "{320, 50}".
std::string GADStringFromCGSize(const platform::CGSize& size);
