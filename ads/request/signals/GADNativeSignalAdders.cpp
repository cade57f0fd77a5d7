/*
 * Builds fixed signal sources for native loads and registers them on a targeting. Both adders fill
 * a dictionary first and wrap it in a static signal, so later changes to the caller's templates or
 * identifiers don't reach it. Custom identifiers pass through validation before they are joined
 * into one text.
 */
#include "ads/request/signals/GADNativeSignalAdders.h"

#include <cstdlib>

#include "ads/core/logging/GADLogger.h"
#include "ads/request/load/GADTargeting.h"
#include "ads/request/signals/GADBlockSignalSource.h"
#include "ads/request/signals/GADStaticSignal.h"
#include "platform/core/DispatchQueue.h"

using platform::Value;

namespace {

// As a decimal number formatter reads it: the whole text is one number.
bool readsAsNumber(const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    std::strtod(text.c_str(), &end);
    // strtod must stop exactly at the end, so "12a" fails. It would also take hexadecimal, "inf"
    // and "nan"; the letters x, p and n rule those out, while "1e5" still passes.
    return end == text.c_str() + text.size() && text.find_first_of("xXpPnN") == std::string::npos;
}

}  // namespace

std::shared_ptr<GADSignalSource> GADStaticSignalSourceWithDictionary(Value::Dictionary dictionary) {
    // Built once here; the block hands out this same const object whenever it runs.
    std::shared_ptr<const GADSignal> signal = GADStaticSignal::make(std::move(dictionary));
    return GADBlockSignalSource::make(platform::DispatchQueue::global(), [signal] { return signal; });
}

std::vector<std::string> GADValidatedCustomTemplateIDs(const Value::Array& identifiers) {
    std::vector<std::string> validated;
    for (const auto& identifier : identifiers) {
        if (identifier.isString()) {
            const std::string& text = *identifier.asString();
            if (!readsAsNumber(text)) {
                GADLogger::sharedInstance().logFeature(
                    "", "", "<Zivire> Received non-numeric custom template ID. The template ID may be invalid: %@", text);
            }
            validated.push_back(text);
        } else if (identifier.isNumber() && !identifier.isBool()) {
            // Booleans are kept out of this branch and dropped below, even where isNumber accepts
            // them.
            validated.push_back(identifier.stringValue());
        } else {
            GADLogger::sharedInstance().logFeature("", "", "<Zivire> Received non-string custom template ID: %@",
                                                   identifier.toJSON());
        }
    }
    return validated;
}

void GADAddNativeTemplatesSignalSource(GADTargeting& targeting, const std::set<std::string>& templates) {
    Value::Dictionary entries;
    if (!templates.empty()) {
        Value::Array members;
        for (const auto& name : templates) members.emplace_back(name);
        entries["native_templates"] = Value(std::move(members));
    }
    // Set even without templates, then with no entries.
    targeting.setSignalSource("tn", GADStaticSignalSourceWithDictionary(std::move(entries)));
}

void GADAddCustomTemplateIDsSignalSource(GADTargeting& targeting, const Value::Array& identifiers) {
    if (identifiers.empty()) return;
    std::string joined;
    for (const auto& identifier : GADValidatedCustomTemplateIDs(identifiers)) {
        // The separator is added only once something is joined, so "12" and 34 give "12,34".
        joined += (joined.empty() ? "" : ",") + identifier;
    }
    Value::Dictionary entries;
    if (!joined.empty()) entries["native_custom_templates"] = Value(joined);
    targeting.setSignalSource("ctid", GADStaticSignalSourceWithDictionary(std::move(entries)));
}
