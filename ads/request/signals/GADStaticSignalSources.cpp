/*
 * Builds signal sources whose content is settled when the factory is called. Each factory fills a
 * dictionary and passes it to GADStaticSignalSourceWithDictionary, which wraps it in a static
 * signal and a block source. Custom template identifiers go through GADValidatedCustomTemplateIDs
 * first, which turns mixed values into texts.
 */
#include "ads/request/signals/GADStaticSignalSources.h"

#include <cstdlib>

#include "ads/core/logging/GADLogger.h"
#include "ads/formats/banner/GADAdSize.h"
#include "ads/native/settings/GADNativeAdSettings.h"
#include "ads/request/signals/GADBlockSignalSource.h"
#include "ads/request/signals/GADStaticSignal.h"
#include "platform/core/DispatchQueue.h"
#include "platform/util/Random.h"

using platform::Value;

namespace {

// True when strtod consumes the whole text: "12" and "1e5" pass, while "12a" stops after two of
// three characters and fails. Empty text needs its own test, because strtod would stop at its end
// and it would seem to pass.
bool readsAsNumber(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

}  // namespace

std::shared_ptr<GADSignalSource> GADStaticSignalSourceWithDictionary(Value::Dictionary dictionary) {
    // Made once and captured, so each run of the block returns the same signal object.
    std::shared_ptr<const GADSignal> signal = GADStaticSignal::make(std::move(dictionary));
    return GADBlockSignalSource::make(platform::DispatchQueue::global(platform::QoS::Default),
                                      [signal] { return signal; });
}

std::shared_ptr<GADSignalSource> GADRequestSizeSignalSource(const GADAdSize& size) {
    Value::Dictionary dictionary;
    if (auto sizeDictionary = GADAdSizeDictionary(size)) dictionary["rq_sz"] = Value(std::move(*sizeDictionary));
    return GADStaticSignalSourceWithDictionary(std::move(dictionary));
}

std::shared_ptr<GADSignalSource> GADAdSizesSignalValue(const Value::Array& boxedSizes) {
    Value::Array sizes;
    for (const Value& boxed : boxedSizes) {
        if (auto sizeDictionary = GADAdSizeDictionary(GADAdSizeFromNSValue(&boxed))) sizes.emplace_back(std::move(*sizeDictionary));
    }
    // The key is written even when no size qualified, with an empty array, unlike the factories
    // that leave their key out.
    return GADStaticSignalSourceWithDictionary({{"valid_ad_sizes", Value(std::move(sizes))}});
}

std::shared_ptr<GADSignalSource> GADNativeTemplatesSignalSource(const std::set<std::string>& templates) {
    Value::Dictionary dictionary;
    if (!templates.empty()) {
        // A std::set iterates in sorted order, so the names come out sorted and without
        // duplicates, whatever order they were added in.
        Value::Array names(templates.begin(), templates.end());
        dictionary["native_templates"] = Value(std::move(names));
    }
    return GADStaticSignalSourceWithDictionary(std::move(dictionary));
}

std::shared_ptr<GADSignalSource> GADNativeAdvancedSettingsSignalSource() {
    Value::Dictionary dictionary;
    Value::Array settings = GADNativeAdSettings::sharedInstance().nativeAdSettings();
    if (!settings.empty()) dictionary["native_advanced_settings"] = Value(std::move(settings));
    return GADStaticSignalSourceWithDictionary(std::move(dictionary));
}

// Keeps input order and duplicates. The texts "12" and "abc" and the number 7 give "12", "abc",
// "7", with one warning for "abc"; GADNativeCustomTemplatesSignalSource then joins them as
// "12,abc,7".
std::vector<std::string> GADValidatedCustomTemplateIDs(const Value::Array& identifiers) {
    std::vector<std::string> validated;
    for (const Value& identifier : identifiers) {
        if (const std::string* text = identifier.asString()) {
            if (!readsAsNumber(*text)) {
                GADLogger::sharedInstance().logFeature(
                    "", "", "<Zivire> Received non-numeric custom template ID. The template ID may be invalid: %@", *text);
            }
            validated.push_back(*text);
        } else if (identifier.isNumber()) {
            validated.push_back(identifier.stringValue());
        } else {
            GADLogger::sharedInstance().logFeature("", "", "<Zivire> Received non-string custom template ID: %@",
                                                   identifier.description());
        }
    }
    return validated;
}

std::shared_ptr<GADSignalSource> GADNativeCustomTemplatesSignalSource(const Value::Array& identifiers) {
    Value::Dictionary dictionary;
    const std::vector<std::string> validated = GADValidatedCustomTemplateIDs(identifiers);
    if (!validated.empty()) {
        std::string joined;
        for (const std::string& identifier : validated) joined += (joined.empty() ? "" : ",") + identifier;
        dictionary["native_custom_templates"] = Value(joined);
    }
    return GADStaticSignalSourceWithDictionary(std::move(dictionary));
}

std::shared_ptr<GADSignalSource> GADRequestIDSignalSource() {
    // The number is drawn here, not in the source's block, so a source used again repeats its
    // identifier. A new one needs a new call.
    return GADStaticSignalSourceWithDictionary({{"request_id", Value(std::to_string(platform::randomUInt32()))}});
}

std::shared_ptr<GADSignalSource> GADParentAdSignalSource(const Value::Dictionary* commonConfiguration,
                                                         const Value::Dictionary* adConfiguration,
                                                         const Value::Dictionary* signals) {
    // All three keys are present whatever was passed. The dictionaries are copied, so the pointers
    // need to stay valid only during this call.
    return GADStaticSignalSourceWithDictionary({
        {"parent_common_config", Value(commonConfiguration ? *commonConfiguration : Value::Dictionary())},
        {"parent_ad_config", Value(adConfiguration ? *adConfiguration : Value::Dictionary())},
        {"parent_signals", Value(signals ? *signals : Value::Dictionary())},
    });
}
