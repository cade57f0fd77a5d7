/*
 * Decides whether a fetched remote configuration is accepted and, if so, writes it to storage.
 * GADProcessRemoteConfigurationAnswer runs its checks from the outer answer inwards and returns at
 * the first that fails, so nothing is written until the whole answer has passed. The time to live
 * is bounded before store() splits the configuration into its own storage keys and the remaining
 * settings.
 */
#include "ads/request/load/GADRemoteConfigurationAnswer.h"

#include <cstdio>

#include "ads/core/dispatch/GADServerInterval.h"
#include "ads/core/errors/GADErrors.h"
#include "ads/core/events/GADEventContext.h"
#include "ads/core/logging/GADEventLog.h"
#include "ads/core/logging/GADLogger.h"
#include "ads/core/logging/GADStringWithFormat.h"
#include "ads/core/storage/GADCLDCache.h"
#include "ads/core/storage/GADSQLStorage.h"
#include "ads/core/util/GADJSON.h"

namespace {

// A positive time to live below a few minutes would refetch the configuration as fast as the
// answers come (on expiry); zero (never valid) and negative (never expires) keep their meaning.
constexpr GADIntervalRange kCacheTTLRange{300, 30 * 86400};

GADRemoteConfigurationOutcome failure(platform::Error error) { return {std::move(error), std::nullopt}; }

// Six decimals are written in each case: 1.5 becomes "1.500000". snprintf keeps within the buffer
// and ends the text with a null.
std::string decimalText(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.6f", value);
    return text;
}

// Whole numbers keep their plain digits: 3600 is stored as "3600", but 3600.5 as "3600.500000".
std::string numberText(const platform::Value& number) {
    return number.isInteger() ? std::to_string(number.integerValue()) : decimalText(number.doubleValue());
}

// Needs "cache_ttl_sec" to be present, since at() throws without it; the caller checks this first.
// The configuration is taken by value, so the erasing below does not touch the caller's.
void store(platform::Value::Dictionary configuration) {
    const auto& storage = GADSQLStorage::sharedInstance();
    storage->setString(decimalText(GADCLDCacheCurrentTime()), kGADCLDCacheCreationKey);
    storage->setString(numberText(configuration.at("cache_ttl_sec")), kGADCLDCacheTTLKey);
    if (auto appID = configuration.find("app_id"); appID != configuration.end() && appID->second.isString()) {
        storage->setString(*appID->second.asString(), kGADApplicationIDStorageKey);
    }
    // These three are not settings: the status has served its purpose, and the other two have
    // storage keys of their own. What is left goes to the settings cache.
    configuration.erase("status");
    configuration.erase("cache_ttl_sec");
    configuration.erase("app_id");
    GADCLDCacheStoreSettings(configuration);
}

}  // namespace

GADRemoteConfigurationOutcome GADProcessRemoteConfigurationAnswer(const std::optional<platform::Value>& answer,
                                                                  const std::optional<platform::Error>& error) {
    if (error) return failure(*error);
    // Neither error nor configuration is set in this outcome, so callers must not read a missing
    // error as an accepted configuration.
    if (!answer || answer->isNull()) return {};
    const platform::Value::Dictionary empty;
    const auto& fields = answer->asDictionary() ? *answer->asDictionary() : empty;
    // Treats a JSON null like a missing key, so "errorMessage": null does not count as a failure.
    const auto field = [&](const char* key) -> const platform::Value* {
        auto it = fields.find(key);
        return it == fields.end() || it->second.isNull() ? nullptr : &it->second;
    };

    // Checked before "isSuccessful", so an answer that carries a message is refused even if it
    // also claims success.
    if (const auto* message = field("errorMessage")) {
        const std::string text = GADStringWithFormat("Error while fetching remote configuration. errorMessage:%@",
                                                     message->stringValue());
        GADLogger::sharedInstance().logFeature("0", "error", "<Zivire> %@", text);
        return failure(GADInternalErrorWithCode(19, text));
    }
    const auto* successful = field("isSuccessful");
    if (!successful || !successful->isNumber() || !successful->boolValue()) return failure(GADInternalErrorWithCode(20));
    const auto* json = field("appSettingsJson");
    if (!json || !json->isString()) return failure(GADInternalErrorWithCode(21, "Unexpected type in appSettingsJson key."));

    platform::Error parseError;
    auto configuration = GADJSONDictionaryFromString(*json->asString(), &parseError);
    if (!configuration) {
        GADLogErrorEventWithFormat(GADEventContext::rootContext(),
                                   "Remote configuration JSON could not be decoded. error: %@, appSettingsJSON: %@",
                                   parseError.localizedDescription(), *json->asString());
        return failure(parseError);
    }
    const auto status = configuration->find("status");
    // A missing or non-numeric status reads as 0 and is refused below like any other value than 1.
    const int64_t statusCode =
        status != configuration->end() && status->second.isNumber() ? status->second.integerValue() : 0;
    if (statusCode != 1) {
        return failure(GADInternalErrorWithCode(
            21, GADStringWithFormat("Remote configuration JSON had unsuccessful status code. statusCode: %ld.",
                                    statusCode)));
    }
    const auto ttl = configuration->find("cache_ttl_sec");
    std::optional<platform::Value> boundedTTL;
    // A time to live sent as text, such as "3600", leaves the bounded value unset and the answer
    // is refused. The upper end of the range is 30 * 86400 = 2592000 seconds.
    if (ttl != configuration->end() && ttl->second.isNumber()) {
        boundedTTL = GADBoundedServerIntervalValue("cache_ttl_sec", ttl->second, kCacheTTLRange, GADIntervalText::Ignored);
    }
    if (!boundedTTL) {
        return failure(GADInternalErrorWithCode(21, "Remote configuration JSON did not contain a cache TTL value."));
    }
    // Written back before storing, so the stored value and the configuration handed to the caller
    // agree.
    ttl->second = std::move(*boundedTTL);
    // Works on a copy: the returned configuration still has its status, time to live and
    // application identifier.
    store(*configuration);
    return {std::nullopt, std::move(configuration)};
}
