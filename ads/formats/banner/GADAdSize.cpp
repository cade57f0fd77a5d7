/*
 * Builds banner sizes, resolves them to points and converts them to and from text, boxed values
 * and dictionaries. A size is a pair of dimensions plus a flags word, and the word decides how the
 * dimensions are read: as they stand, or as placeholders for what the screen or the creative
 * supplies. GADCGSizeFromAdSize is the centre: intrinsic sizes and dictionaries go through its
 * ordered flag tests, and full-width sizes rest there on screen bounds shared between threads
 * under a lock. Equality, validity and descriptions use the stored values alone and leave the
 * device unread.
 */
#include "ads/formats/banner/GADAdSize.h"

#include <array>
#include <cstdio>
#include <mutex>
#include <utility>

#include "ads/core/errors/GADErrors.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/request/signals/GADDeviceOrientationSignalCache.h"
#include "ads/request/signals/GADDeviceOrientationSignals.h"
#include "platform/core/DispatchQueue.h"
#include "platform/ui/kit/UIView.h"

using platform::CGSize;

namespace {

// Full width (0x02) plus smart banner (0x10); the landscape word adds 0x08. Both must stay equal
// to the flags of the two named smart-banner sizes, or GADAdSizeEqualToAdSize stops ignoring their
// dimensions.
constexpr uint64_t kSmartBannerPortraitFlags = 0x12;
constexpr uint64_t kSmartBannerLandscapeFlags = 0x1A;

bool sameDimensions(const GADAdSize& a, const GADAdSize& b) {
    return a.size.width == b.size.width && a.size.height == b.size.height;
}

// In the order GADAdSizeFromCGSize tests them.
constexpr std::array<GADAdSize, 7> kFixedSizes = {GADAdSizeInvalid,         GADAdSizeBanner,     GADAdSizeLargeBanner,
                                                  GADAdSizeMediumRectangle, GADAdSizeFullBanner, GADAdSizeLeaderboard,
                                                  GADAdSizeSkyscraper};

const std::array<std::pair<GADAdSize, const char*>, 10>& namedSizes() {
    static const std::array<std::pair<GADAdSize, const char*>, 10> names = {{
        {GADAdSizeBanner, "GADAdSizeBanner"},
        {GADAdSizeLargeBanner, "GADAdSizeLargeBanner"},
        {GADAdSizeMediumRectangle, "GADAdSizeMediumRectangle"},
        {GADAdSizeFullBanner, "GADAdSizeFullBanner"},
        {GADAdSizeLeaderboard, "GADAdSizeLeaderboard"},
        {GADAdSizeSkyscraper, "GADAdSizeSkyscraper"},
        {GADAdSizeSmartBannerPortrait, "GADAdSizeSmartBannerPortrait"},
        {GADAdSizeSmartBannerLandscape, "GADAdSizeSmartBannerLandscape"},
        {GADAdSizeFluid, "GADAdSizeFluid"},
        {GADAdSizeInvalid, "GADAdSizeInvalid"},
    }};
    return names;
}

bool isStandardSize(const GADAdSize& size) {
    // Starts at 1 because entry 0 is GADAdSizeInvalid, which must not count as a standard size.
    for (size_t i = 1; i < kFixedSizes.size(); ++i) {
        if (sameDimensions(size, kFixedSizes[i])) return true;
    }
    return false;
}

// The device facts that full-width sizes need, as last read on the main thread.
struct DeviceScreen {
    platform::CGRect portraitBounds{};
    platform::UIUserInterfaceIdiom idiom = platform::UIUserInterfaceIdiom::Unspecified;
};

DeviceScreen currentDeviceScreen() {
    static std::mutex lock;
    static DeviceScreen lastRead;
    std::lock_guard<std::mutex> guard(lock);
    // A main-thread call refreshes the shared copy and other threads get the last one. Until the
    // first main-thread call that copy is an all-zero rectangle, which GADCGSizeFromAdSize takes
    // as "not read yet".
    if (platform::DispatchQueue::isMainThread()) {
        lastRead.portraitBounds = GADOrientedMainScreenBounds();
        lastRead.idiom = platform::UIDevice::currentDevice().userInterfaceIdiom();
    }
    return lastRead;
}

// A missing key and a value that is not a number both read as 0.
double numberForKey(const platform::Value::Dictionary& dictionary, const char* key) {
    auto it = dictionary.find(key);
    return it != dictionary.end() && it->second.isNumber() ? it->second.doubleValue() : 0;
}

}  // namespace

GADAdSize GADAdSizeFromCGSize(double width, double height) {
    for (const GADAdSize& fixed : kFixedSizes) {
        // The match is exact: 320 x 50 gives the banner with flags 0, 320 x 50.5 a custom size
        // with flag 0x01, and -1 x -1 the invalid size.
        if (fixed.size.width == width && fixed.size.height == height) return fixed;
    }
    return GADAdSize{{width, height}, kGADAdSizeFlagCustom};
}

GADAdSize GADAdSizeMakeFluid(double width, double height) { return GADAdSize{{width, height}, kGADAdSizeFlagFluid}; }

GADAdSize GADAdSizeMakeAnchoredAdaptive(double width, double height) {
    return GADAdSize{{width, height}, kGADAdSizeFlagAnchoredAdaptive};
}

GADAdSize GADAdSizeMakeInlineAdaptive(bool landscape, double width, double height) {
    return GADAdSize{{width, height},
                     landscape ? kGADAdSizeFlagInlineAdaptive | kGADAdSizeFlagLandscape : kGADAdSizeFlagInlineAdaptive};
}

bool GADAdSizeEqualToAdSize(const GADAdSize& a, const GADAdSize& b) {
    if (a.flags != b.flags) return false;
    // The stored dimensions of a smart banner are not its real ones, so 390 x 50 with flags 0x12,
    // as a dictionary may return it, still equals the named 0 x 0 size.
    if (a.flags == kSmartBannerPortraitFlags || a.flags == kSmartBannerLandscapeFlags) return true;
    return sameDimensions(a, b);
}

bool GADAdSizeIsValid(const GADAdSize& size) {
    // Any flag makes a size valid, whatever its dimensions. With no flags just -1 x -1 is refused,
    // so 0 x 0 passes.
    if (size.flags != 0) return true;
    return !(size.size.width == -1 && size.size.height == -1);
}

bool GADAdSizeIsValidWithError(const GADAdSize& size, std::optional<platform::Error>* error) {
    if (GADAdSizeIsValid(size)) return true;
    // Written on failure alone; on success the caller's `error` keeps its earlier value.
    if (error) *error = GADErrorWithCode(GADErrorInvalidArgument, "Invalid ad size.");
    return false;
}

bool GADAdSizeIsFluid(const GADAdSize& size) { return (size.flags & kGADAdSizeFlagFluid) != 0; }
bool GADAdSizeIsLandscape(const GADAdSize& size) { return (size.flags & kGADAdSizeFlagLandscape) != 0; }
bool GADAdSizeIsInlineAdaptive(const GADAdSize& size) { return (size.flags & kGADAdSizeFlagInlineAdaptive) != 0; }

// The order of the tests matters, since a word can hold several bits: fluid wins over full width,
// and full width over custom.
CGSize GADCGSizeFromAdSize(const GADAdSize& size) {
    if (size.flags == kGADAdSizeFlagFluid) {
        // A fluid size without dimensions takes the width of the cached window size and a height
        // of 1 until the creative gives the real one. With no cached signals it is 0 x 1.
        if (size.size.width == 0 && size.size.height == 0) {
            auto signals = GADDeviceOrientationSignalCache::sharedInstance()->cachedSignals();
            const double width = signals ? signals->standardizedOrientedWindowSize().width : 0;
            return CGSize{width, 1};
        }
        return size.size;
    }
    // Without flags the dimensions must be one of the six standard sizes. 200 x 200 with flags 0
    // resolves to 0 x 0, while the same size from GADAdSizeFromCGSize carries the custom flag and
    // resolves to itself.
    if (size.flags == 0) return isStandardSize(size) ? size.size : CGSize{0, 0};
    if (size.flags & kGADAdSizeFlagFluid) return size.size;
    if (size.flags & kGADAdSizeFlagFullWidth) {
        const DeviceScreen screen = currentDeviceScreen();
        if (screen.portraitBounds.size.width == 0 && screen.portraitBounds.size.height == 0 &&
            screen.portraitBounds.origin.x == 0 && screen.portraitBounds.origin.y == 0) {
            GADLogErrorEventWithFormat(
                nullptr,
                "Tried to size smart banners on a background queue before early activities could run.\nAd size: %@",
                GADAdSizeDescription(size));
            return CGSize{0, 0};
        }
        const CGSize full = GADFullWidthAdSizeForIdiom(size, screen.idiom, screen.portraitBounds.size.width,
                                                       screen.portraitBounds.size.height);
        if (size.flags & kGADAdSizeFlagSmartBanner) return full;
        // A full-width custom size (0x03) takes the screen's width but keeps its own height:
        // stored as 0 x 70, it is 390 x 70 on a phone 390 points wide. A full-width size with
        // neither bit goes on to the adaptive test below.
        if (size.flags & kGADAdSizeFlagCustom) return CGSize{full.width, size.size.height};
    }
    if (size.flags & (kGADAdSizeFlagCustom | kGADAdSizeFlagAnchoredAdaptive | kGADAdSizeFlagInlineAdaptive)) {
        return size.size;
    }
    return CGSize{0, 0};
}

CGSize GADFullWidthAdSizeForIdiom(const GADAdSize& size, platform::UIUserInterfaceIdiom idiom, double portraitWidth,
                                  double portraitHeight) {
    if (!(size.flags & kGADAdSizeFlagFullWidth)) return CGSize{0, 0};
    const bool landscape = (size.flags & kGADAdSizeFlagLandscape) != 0;
    // The bounds are portrait ones, so the landscape width is the portrait height. A phone of 390
    // x 844 gives 390 x 50 in portrait and 844 x 32 in landscape.
    const double width = landscape ? portraitHeight : portraitWidth;
    switch (idiom) {
        case platform::UIUserInterfaceIdiom::Phone:
            return CGSize{width, landscape ? 32.0 : 50.0};
        case platform::UIUserInterfaceIdiom::Pad:
            return CGSize{width, 90};
        default:
            return CGSize{0, 0};
    }
}

CGSize GADAdSizeIntrinsicContentSize(const GADAdSize& size) {
    if (!GADAdSizeIsValid(size)) return CGSize{platform::UIViewNoIntrinsicMetric, platform::UIViewNoIntrinsicMetric};
    CGSize resolved = GADCGSizeFromAdSize(size);
    // Leaves the width of a fluid size to the surrounding layout.
    if (size.flags & kGADAdSizeFlagFluid) resolved.width = platform::UIViewNoIntrinsicMetric;
    return resolved;
}

GADAdSize GADAdSizeApplyingAdaptiveFlags(const GADAdSize& size, uint64_t flags) {
    if (!(flags & (kGADAdSizeFlagAnchoredAdaptive | kGADAdSizeFlagInlineAdaptive))) return size;
    // Replaces the whole word instead of adding bits: a custom size (0x01) given 0x80 becomes
    // 0x80, so the custom bit is gone.
    return GADAdSize{size.size, flags};
}

std::string GADStringFromCGSize(const CGSize& size) {
    char text[96];
    // 17 significant digits let a double be read back exactly; whole numbers stay short, as in
    // "{320, 50}".
    std::snprintf(text, sizeof text, "{%.17g, %.17g}", size.width, size.height);
    return text;
}

std::string GADAdSizeDescription(const GADAdSize& size) {
    // Names come first, and full width is tested before custom because 0x03 has both bits.
    // Adaptive sizes reach the last form, which shows the flags in hex, such as "80" for a
    // portrait inline size.
    for (const auto& [named, name] : namedSizes()) {
        if (GADAdSizeEqualToAdSize(size, named)) return name;
    }
    if (size.flags & kGADAdSizeFlagFullWidth) {
        return GADStringWithFormat("Full width GADAdSize with height: %f", size.size.height);
    }
    if (size.flags & kGADAdSizeFlagCustom) {
        return GADStringWithFormat("Custom GADAdSize: %@", GADStringFromCGSize(size.size));
    }
    if (size.flags & kGADAdSizeFlagFluid) {
        return GADStringWithFormat("Fluid GADAdSize: %@", GADStringFromCGSize(size.size));
    }
    char flags[32];
    std::snprintf(flags, sizeof flags, "%llx", static_cast<unsigned long long>(size.flags));
    return GADStringWithFormat("GADAdSize: %@, %@", GADStringFromCGSize(size.size), std::string(flags));
}

platform::Value GADAdSizeToNSValue(const GADAdSize& size) {
    // The encoding string marks the dictionary as a boxed size; GADAdSizeFromNSValue refuses a
    // value without it. The dimensions are stored unresolved, so the size reads back unchanged.
    return platform::Value::dictionary({{"objCType", kGADAdSizeObjCType},
                                        {"width", size.size.width},
                                        {"height", size.size.height},
                                        {"flags", static_cast<unsigned long long>(size.flags)}});
}

GADAdSize GADAdSizeFromNSValue(const platform::Value* value) {
    if (!value) return GADAdSizeInvalid;
    const platform::Value* type = value->find("objCType");
    const platform::Value* width = value->find("width");
    const platform::Value* height = value->find("height");
    const platform::Value* flags = value->find("flags");
    if (!type || !type->isString() || *type->asString() != kGADAdSizeObjCType) return GADAdSizeInvalid;
    if (!width || !height || !flags || !width->isNumber() || !height->isNumber() || !flags->isInteger()) {
        return GADAdSizeInvalid;
    }
    return GADAdSize{{width->doubleValue(), height->doubleValue()}, flags->unsignedIntegerValue()};
}

std::optional<platform::Value::Dictionary> GADAdSizeDictionary(const GADAdSize& size) {
    // The plain fluid size is written without dimensions, which GADAdSizeFromDictionary turns back
    // into GADAdSizeFluid.
    if (size.flags == kGADAdSizeFlagFluid && size.size.width == 0 && size.size.height == 0) {
        return platform::Value::Dictionary{{"is_fluid_height", true}};
    }
    if (!GADAdSizeIsValid(size)) return std::nullopt;
    // The dictionary holds resolved dimensions beside the original flags, so for full-width sizes
    // it depends on the device and on the thread rule of currentDeviceScreen.
    const CGSize resolved = GADCGSizeFromAdSize(size);
    platform::Value::Dictionary dictionary{
        {"width", resolved.width}, {"height", resolved.height}, {"flags", static_cast<unsigned long long>(size.flags)}};
    if (size.flags & kGADAdSizeFlagFluid) dictionary["is_fluid_height"] = true;
    return dictionary;
}

GADAdSize GADAdSizeFromDictionary(const platform::Value::Dictionary* dictionary) {
    // No dictionary gives 0 x 0 without flags, as an empty one does. That is distinct from
    // GADAdSizeInvalid and passes GADAdSizeIsValid.
    if (!dictionary) return GADAdSize{{0, 0}, 0};
    auto fluid = dictionary->find("is_fluid_height");
    const double width = numberForKey(*dictionary, "width");
    const double height = numberForKey(*dictionary, "height");
    if (fluid != dictionary->end() && fluid->second.boolValue()) {
        // Presence is what counts here: a key whose value is not a number is present and gives 0.
        // With either key absent the other's value is dropped.
        const bool hasBoth = dictionary->count("width") && dictionary->count("height");
        return hasBoth ? GADAdSizeMakeFluid(width, height) : GADAdSizeFluid;
    }
    auto flags = dictionary->find("flags");
    const uint64_t flagWord =
        flags != dictionary->end() && flags->second.isNumber() ? flags->second.unsignedIntegerValue() : 0;
    return GADAdSize{{width, height}, flagWord};
}
