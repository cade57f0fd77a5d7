/*
 * Derives a request's size and slot values from the collected signals. primarySize picks the size
 * the request is about, bannerFormat turns it into text, and that text feeds both the "adk" hash
 * and the fallback for "format". The list of valid sizes and the repeated slot names are worked
 * out independently of it. The lookup helpers at the top answer a missing key and a wrong type
 * alike, with null, zero, false or empty text, so the steps that use them need no error handling.
 */
#include "ads/request/slot/GADAdSlotSizeParameters.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "ads/core/settings/GADSettings.h"
#include "ads/core/util/GADRegexHelpers.h"
#include "platform/util/UTF16.h"

using platform::Value;

namespace {

// The pointer leads into the given dictionary, so it may be used only while that dictionary lives
// unchanged.
const Value::Dictionary* mapForKey(const Value::Dictionary& dictionary, const char* key) {
    auto found = dictionary.find(key);
    return found != dictionary.end() ? found->second.asDictionary() : nullptr;
}

const Value::Array* arrayForKey(const Value::Dictionary& dictionary, const char* key) {
    auto found = dictionary.find(key);
    return found != dictionary.end() ? found->second.asArray() : nullptr;
}

std::string stringForKey(const Value::Dictionary& dictionary, const char* key) {
    auto found = dictionary.find(key);
    return found != dictionary.end() && found->second.isString() ? *found->second.asString() : std::string();
}

// A missing number and a real 0 look the same to callers, which treat 0 as not given where that
// matters.
int64_t integerForKey(const Value::Dictionary& dictionary, const char* key) {
    auto found = dictionary.find(key);
    return found != dictionary.end() && found->second.isNumber() ? found->second.integerValue() : 0;
}

// A number counts as well as a boolean, but text does not: 1 is true, the string "true" is false.
bool trueForKey(const Value::Dictionary& dictionary, const char* key) {
    auto found = dictionary.find(key);
    return found != dictionary.end() && (found->second.isBool() || found->second.isNumber()) &&
           found->second.boolValue();
}

bool isFluidSignal(const Value::Dictionary& sizeSignal) { return trueForKey(sizeSignal, "is_fluid_height"); }

Value::Dictionary sizeMap(const GADAdSize& size) { return GADAdSizeDictionary(size).value_or(Value::Dictionary{}); }

// The candidates are tried in order: the requested size, the valid sizes, then the adaptive sizes
// in the extras. With nullopt the request gets no "p_sz", "banner_format" or "adk".
std::optional<Value::Dictionary> primarySize(const Value::Dictionary& signals) {
    if (const auto* requested = mapForKey(signals, "rq_sz")) return *requested;
    if (const auto* validSizes = arrayForKey(signals, "valid_ad_sizes")) {
        std::optional<Value::Dictionary> candidate;
        for (const auto& entry : *validSizes) {
            const auto* size = entry.asDictionary();
            if (!size) continue;
            if (!isFluidSignal(*size)) return *size;
            // A fluid entry is only remembered, because a later fixed size takes precedence: fluid
            // then 300x250 gives 300x250, while fluid alone gives 320x50 with the fluid flag.
            candidate = sizeMap(GADAdSize{{320, 50}, kGADAdSizeFlagFluid});
        }
        if (candidate) return candidate;
    }
    if (trueForKey(signals, "scar") && !trueForKey(signals, "is_scar_v2")) {
        // Stands in for missing extras, so that the lookups below read zeros. It must live as long
        // as the reference that may bind to it.
        const Value::Dictionary noExtras;
        const auto* extras = mapForKey(signals, "extras");
        const auto& adaptive = extras ? *extras : noExtras;
        const int64_t anchoredWidth = integerForKey(adaptive, "adaptive_banner_w");
        const int64_t anchoredHeight = integerForKey(adaptive, "adaptive_banner_h");
        // An anchored size needs both dimensions. An inline one needs only its width, and a
        // missing height is passed on as 0.
        if (anchoredWidth > 0 && anchoredHeight > 0) {
            return sizeMap(GADAdSizeMakeAnchoredAdaptive(anchoredWidth, anchoredHeight));
        }
        const int64_t inlineWidth = integerForKey(adaptive, "inlined_adaptive_banner_w");
        if (inlineWidth > 0) {
            const std::string orientation = stringForKey(adaptive, "inlined_adaptive_banner_orientation");
            // The banner's own orientation decides when there is one. The screen's "u_so" is asked
            // only when it is empty, so "p" on a landscape screen is not landscape.
            const bool landscape = orientation == "l" || (orientation.empty() && stringForKey(signals, "u_so") == "l");
            return sizeMap(GADAdSizeMakeInlineAdaptive(landscape, inlineWidth,
                                                       integerForKey(adaptive, "inlined_adaptive_banner_h")));
        }
    }
    return std::nullopt;
}

std::string sizeText(const GADAdSize& size) {
    // A signal's size may be any double: the value type's conversion truncates and saturates.
    return std::to_string(Value(size.size.width).integerValue()) + "x" + std::to_string(Value(size.size.height).integerValue());
}

// A 300x250 size gives "300x250_mb", or "300x250" plus the page's suffix when "format_suffix" is
// text, even empty text. A fluid size ignores the suffix.
std::string bannerFormat(const Value::Dictionary& primary, const Value::Dictionary& signals) {
    if (isFluidSignal(primary)) return "320x50_mb";
    std::string suffix = "_mb";
    if (const auto* pageSignals = mapForKey(signals, "p_signals")) {
        auto found = pageSignals->find("format_suffix");
        if (found != pageSignals->end() && found->second.isString()) suffix = *found->second.asString();
    }
    return sizeText(GADAdSizeFromSizeSignal(primary, signals)) + suffix;
}

// Hashes the format followed by each ancestor's type and index, for example
// "320x50_mb,UIView,0,UIWindow,1". The order and the commas are part of the key, so changing
// either changes the keys of existing placements. A hierarchy without parents hashes the format
// alone.
std::optional<std::string> adKey(const std::string& format, const Value::Dictionary& signals) {
    const auto* hierarchy = mapForKey(signals, "view_hierarchy");
    if (!hierarchy) return std::nullopt;
    std::string joined = format;
    if (const auto* parents = arrayForKey(*hierarchy, "parents")) {
        for (const auto& entry : *parents) {
            const auto* parent = entry.asDictionary();
            if (!parent) continue;
            const std::string type = stringForKey(*parent, "type");
            // A parent without a type still adds its index.
            if (!type.empty()) joined += "," + type;
            joined += "," + std::to_string(integerForKey(*parent, "index_of_child"));
        }
    }
    return GADStringHashCode(joined);
}

std::string formatParameter(const Value::Dictionary& signals, const std::string& format) {
    std::vector<std::string> types;
    if (const auto* adTypes = arrayForKey(signals, "ad_types")) {
        // An entry that is not text is kept as an empty one, so the count stays true: "native"
        // beside a number does not pass for a lone "native" below.
        for (const auto& type : *adTypes) types.push_back(type.isString() ? *type.asString() : std::string());
    }
    // One full-screen type is enough, whatever else is listed. "native" counts only when it is
    // alone.
    for (const char* fullScreen : {"app_open_ad", "interstitial", "rewarded", "rewarded_interstitial"}) {
        if (std::find(types.begin(), types.end(), fullScreen) != types.end()) return "interstitial_mb";
    }
    if (types.size() == 1 && types[0] == "native") return "320x50_mb";
    return format;
}

std::string validSizes(const Value::Dictionary& signals) {
    std::vector<std::string> entries;
    bool sawFluid = false;
    if (const auto* validSizes = arrayForKey(signals, "valid_ad_sizes")) {
        for (const auto& entry : *validSizes) {
            const auto* size = entry.asDictionary();
            if (!size) continue;
            if (isFluidSignal(*size)) {
                sawFluid = true;
                continue;
            }
            const GADAdSize resolved = GADAdSizeFromSizeSignal(*size, signals);
            // Checked after resolving, so an inline adaptive size with height 0 stays in when the
            // screen's dimension is known.
            if (resolved.size.width > 0 && resolved.size.height > 0) entries.push_back(sizeText(resolved));
        }
    }
    // However many fluid entries there are, and wherever they stand, they add one "320x50" at the
    // front: 300x250, fluid, 728x90 gives "320x50|300x250|728x90".
    if (sawFluid) entries.insert(entries.begin(), "320x50");
    std::string joined;
    for (const auto& entry : entries) joined += (joined.empty() ? "" : "|") + entry;
    return joined;
}

std::optional<std::string> sraURLs(const Value::Dictionary& signals) {
    // The setting caps what the request asks for. If either is missing the count is 0 and there is
    // no list.
    const int64_t count = std::min(GADSettings::sharedInstance()->integerForKey("max_sra"),
                                   integerForKey(signals, "max_num_ads"));
    std::string slot = stringForKey(signals, "slotname");
    if (count < 2 || slot.empty()) return std::nullopt;
    if (const auto* pageSignals = mapForKey(signals, "p_signals")) {
        auto pattern = pageSignals->find("sra_regex");
        if (pattern != pageSignals->end() && pattern->second.isString()) {
            auto group = GADRegexFirstMatchGroups(*pattern->second.asString(), slot);
            // With a pattern set, a slot name it yields nothing for drops the whole parameter; the
            // full name is not used instead.
            if (!group || group->empty()) return std::nullopt;
            slot = *group;
        }
    }
    std::string joined;
    // A count of 2 and the slot "a" give "slotname=a,slotname=a".
    for (int64_t i = 0; i < count; ++i) joined += (i ? "," : "") + std::string("slotname=") + slot;
    return joined;
}

}  // namespace

GADAdSize GADAdSizeFromSizeSignal(const Value::Dictionary& sizeSignal, const Value::Dictionary& signals) {
    const uint64_t flags = static_cast<uint64_t>(integerForKey(sizeSignal, "flags"));
    double height = static_cast<double>(integerForKey(sizeSignal, "height"));
    // A missing height reads as 0 too, so both cases take the screen's dimension. Other sizes keep
    // a height of 0.
    if ((flags & kGADAdSizeFlagInlineAdaptive) && height == 0) {
        height = static_cast<double>(integerForKey(signals, (flags & kGADAdSizeFlagLandscape) ? "u_w" : "u_h"));
    }
    return GADAdSize{{static_cast<double>(integerForKey(sizeSignal, "width")), height}, flags};
}

std::string GADStringHashCode(std::string_view text) {
    if (text.empty()) return "0";
    uint32_t hash = 0x12345678;
    for (char16_t unit : platform::utf16FromUTF8(text)) {
        // The shift is done on the signed value so that the top bit is copied down: 0x80000000
        // becomes 0xE0000000, where an unsigned shift would give 0x20000000. The additions are
        // done unsigned, where overflow wraps around.
        const int32_t signedHash = static_cast<int32_t>(hash);
        const uint32_t arithmeticShift = static_cast<uint32_t>(signedHash >> 2);
        hash = ((hash << 5) + arithmeticShift + unit) ^ hash;
    }
    const int32_t signedHash = static_cast<int32_t>(hash);
    // Adding 2 to the power of 32 turns a negative value into its unsigned reading: -1 becomes
    // 4294967295.
    const int64_t positive = signedHash > 0 ? signedHash : static_cast<int64_t>(signedHash) + 4294967296LL;
    return std::to_string(positive);
}

Value::Dictionary GADAdSlotSizeParameters(const Value::Dictionary& signals) {
    Value::Dictionary parameters;
    std::string format;
    if (auto primary = primarySize(signals)) {
        format = bannerFormat(*primary, signals);
        parameters["p_sz"] = Value(*primary);
        parameters["banner_format"] = Value(format);
        if (auto key = adKey(format, signals)) parameters["adk"] = Value(*key);
    }
    // Without a primary size the format is still empty here, so "format" then appears only for
    // full-screen types or a lone "native".
    const std::string formatValue = formatParameter(signals, format);
    if (!formatValue.empty()) parameters["format"] = Value(formatValue);
    const std::string sizes = validSizes(signals);
    if (!sizes.empty()) parameters["sz"] = Value(sizes);
    if (auto urls = sraURLs(signals)) parameters["sra_urls"] = Value(*urls);
    return parameters;
}
