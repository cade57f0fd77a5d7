/*
 * Builds one nanopb message per adapter and encodes them together as a repeated field.
 * encodeSignals runs the bidding adapters through createFullSDKProto, then, if logging is on, the
 * installed ones through createLoggingOnlySDKProto, and both append to structArray_. The attach
 * methods fill in the parts of a record, each checking the allowed fields first. Messages only
 * point at their texts, so the records stay in structArray_ while GADEncodeMessageToText runs.
 */
#include "ads/request/client/GADThirdPartyParamsProtoEncoder.h"

#include "GADClientSideProtos.pb.h"
#include "ads/core/settings/GADSettings.h"
#include "ads/request/client/GADNanopbEncoding.h"

using platform::Value;

// Message and texts share one heap object, so the pointers in the callbacks stay valid when
// structArray_ grows and moves its unique_ptrs.
struct GADThirdPartyParamsProtoEncoder::SDKRecord {
    ThirdPartySdk message = ThirdPartySdk_init_zero;
    // Texts the message's callbacks point into, kept until encoding ends.
    std::string name, biddingSignals, errorDescription;
};

namespace {

std::string stringAt(const Value::Dictionary& in, std::string_view key) {
    const auto found = in.find(key);
    return found != in.end() && found->second.isString() ? found->second.stringValue() : std::string();
}

const Value* valueAt(const Value::Dictionary& in, std::string_view key) {
    const auto found = in.find(key);
    return found == in.end() ? nullptr : &found->second;
}

// "1.2.3" -> major 1, minor 2, patch 3; missing parts stay unset.
Version versionFromText(const std::string& text) {
    Version version = Version_init_zero;
    std::vector<std::string> parts;
    size_t start = 0;
    // The loop cuts before each dot and the line after it adds the rest, so there is at least one
    // part and number(0) is valid even for a text without dots.
    for (size_t dot; (dot = text.find('.', start)) != std::string::npos; start = dot + 1) parts.push_back(text.substr(start, dot - start));
    parts.push_back(text.substr(start));
    const auto number = [&](size_t index) { return static_cast<uint64_t>(Value(parts[index]).integerValue()); };
    version.has_major = true;
    version.major = number(0);
    if (parts.size() > 1) {
        version.has_minor = true;
        version.minor = number(1);
    }
    if (parts.size() > 2) {
        version.has_patch = true;
        version.patch = number(2);
    }
    return version;
}

// nanopb calls this for the repeated field, and each record gets its own tag and length.
// pb_encode_submessage walks a record twice, once to measure and once to write, so the texts must
// not change in between. Returning false makes the encoding fail.
bool encodeRecords(pb_ostream_t* stream, const pb_field_t* field, void* const* arg) {
    const auto* records = static_cast<const std::vector<const ThirdPartySdk*>*>(*arg);
    for (const ThirdPartySdk* record : *records) {
        if (!pb_encode_tag_for_field(stream, field) || !pb_encode_submessage(stream, ThirdPartySdk_fields, record))
            return false;
    }
    return true;
}

}  // namespace

// The allowed fields are read once, so a later change of the setting does not reach this object.
// An empty set makes encodeSignals return none.
GADThirdPartyParamsProtoEncoder::GADThirdPartyParamsProtoEncoder() {
    for (const Value& field : GADSettings::sharedInstance()->arrayForKey("a3p_allowed_fields")) {
        if (field.isString()) allowedFields_.insert(field.stringValue());
    }
}

// Defined here because destroying the unique_ptrs needs the complete SDKRecord.
GADThirdPartyParamsProtoEncoder::~GADThirdPartyParamsProtoEncoder() = default;

std::optional<std::string> GADThirdPartyParamsProtoEncoder::encodeSignals(const Value::Dictionary& signals) {
    if (allowedFields_.empty()) return std::nullopt;
    // The bidding adapters must come first: they fill adaptersAlreadyConfigured_, which the
    // logging pass reads. In the other order an adapter found in both places would get two
    // entries.
    if (const Value* bidding = valueAt(signals, "rtb"); bidding && bidding->isArray()) {
        for (const Value& adapter : *bidding->asArray()) {
            if (const auto* map = adapter.asDictionary()) createFullSDKProto(*map);
        }
    }
    if (GADSettings::sharedInstance()->boolForKey("a3p_log_enable")) {
        if (const Value* installed = valueAt(signals, "installed_adapter_data"); installed && installed->isDictionary()) {
            for (const auto& [name, adapter] : *installed->asDictionary()) {
                if (const auto* map = adapter.asDictionary()) createLoggingOnlySDKProto(*map, name);
            }
        }
    }
    if (structArray_.empty()) return std::nullopt;

    // The callback receives the address of this local vector, whose items point into structArray_.
    // Both must stay unchanged until GADEncodeMessageToText returns.
    std::vector<const ThirdPartySdk*> records;
    for (const auto& record : structArray_) records.push_back(&record->message);
    ThirdPartyParams params = ThirdPartyParams_init_zero;
    params.sdks.funcs.encode = &encodeRecords;
    params.sdks.arg = &records;
    return GADEncodeMessageToText(ThirdPartyParams_fields, &params);
}

void GADThirdPartyParamsProtoEncoder::createFullSDKProto(const Value::Dictionary& adapter) {
    auto record = std::make_unique<SDKRecord>();
    const std::string name = stringAt(adapter, "name");
    // Noted even when "name" is not an allowed field, so skipping duplicates does not depend on
    // what may be written.
    if (!name.empty()) adaptersAlreadyConfigured_.insert(name);
    attachName(name, *record);
    attachVersionNumbers(adapter, *record);
    attachErrorInformation(adapter, *record);
    // 1 marks an entry from "rtb". Logging-only entries write an explicit 0, so that value differs
    // from a field that was not allowed.
    if (allows("bit")) {
        record->message.has_bidding = true;
        record->message.bidding = 1;
    }
    // Stored in the record before the callback is set, since the callback must point at a string
    // that outlives this method.
    record->biddingSignals = stringAt(adapter, "signals");
    if (allows("sig") && !record->biddingSignals.empty())
        GADSetStringCallback(record->message.bidding_signals, record->biddingSignals);
    // Presence of the key decides, so a latency of 0 is still written.
    if (const Value* latency = valueAt(adapter, "latency"); allows("lat") && latency) {
        record->message.has_latency = true;
        record->message.latency = latency->integerValue();
    }
    structArray_.push_back(std::move(record));
}

void GADThirdPartyParamsProtoEncoder::createLoggingOnlySDKProto(const Value::Dictionary& adapter, const std::string& name) {
    if (name.empty() || adaptersAlreadyConfigured_.contains(name)) return;
    // One version is enough for an entry; with neither, the adapter is left out altogether.
    if (stringAt(adapter, "sdk_version").empty() && stringAt(adapter, "adapter_version").empty()) return;
    auto record = std::make_unique<SDKRecord>();
    attachName(name, *record);
    attachVersionNumbers(adapter, *record);
    if (allows("bit")) {
        record->message.has_bidding = true;
        record->message.bidding = 0;
    }
    structArray_.push_back(std::move(record));
}

void GADThirdPartyParamsProtoEncoder::attachName(const std::string& name, SDKRecord& record) {
    if (name.empty() || !allows("name")) return;
    record.name = name;
    GADSetStringCallback(record.message.name, record.name);
}

// The two versions are independent: each needs its own text and its own allowed field, "sdk_v" or
// "adp_v".
void GADThirdPartyParamsProtoEncoder::attachVersionNumbers(const Value::Dictionary& adapter, SDKRecord& record) {
    const std::string sdkVersion = stringAt(adapter, "sdk_version");
    if (!sdkVersion.empty() && allows("sdk_v")) {
        record.message.has_sdk_version = true;
        record.message.sdk_version = versionFromText(sdkVersion);
    }
    const std::string adapterVersion = stringAt(adapter, "adapter_version");
    if (!adapterVersion.empty() && allows("adp_v")) {
        record.message.has_adapter_version = true;
        record.message.adapter_version = versionFromText(adapterVersion);
    }
}

void GADThirdPartyParamsProtoEncoder::attachErrorInformation(const Value::Dictionary& adapter, SDKRecord& record) {
    if (!allows("er_t") && !allows("er_d")) return;
    const std::string domain = stringAt(adapter, "signal_error_domain");
    const Value* codeValue = valueAt(adapter, "signal_error_code");
    const int64_t code = codeValue && codeValue->isNumber() ? codeValue->integerValue() : 0;
    std::string description = stringAt(adapter, "signal_error");
    // Any one of the three makes an error, so a code of 7 with no domain or description is still
    // recorded, while a code of 0 alone is not.
    if (domain.empty() && code == 0 && description.empty()) return;

    // Stays 4 unless the error map has a numeric "er_t" for this domain and code.
    uint32_t type = 4;
    // Keyed by domain, then by the code as decimal text. With {"net": {"7": {"er_t": 2, "er_d":
    // "timeout"}}}, domain "net" and code 7 give type 2 and the description "timeout"; an empty
    // "er_d" keeps the adapter's own text. The map is held in a local because inDomain and known
    // point into it.
    const Value::Dictionary errorMap = GADSettings::sharedInstance()->dictionaryForKey("a3p_error_map");
    const Value* inDomain = valueAt(errorMap, domain);
    const Value* known = inDomain ? inDomain->find(std::to_string(code)) : nullptr;
    if (known && known->isDictionary()) {
        const std::string knownDescription = stringAt(*known->asDictionary(), "er_d");
        if (!knownDescription.empty()) description = knownDescription;
        const Value* knownType = known->find("er_t");
        if (knownType && knownType->isNumber()) type = static_cast<uint32_t>(knownType->integerValue());
    }
    record.message.has_error = true;
    if (allows("er_t")) {
        record.message.error.has_type = true;
        record.message.error.type = type;
    }
    // `description` ends with this method, so the callback gets the record's copy.
    record.errorDescription = description;
    if (!description.empty() && allows("er_d")) GADSetStringCallback(record.message.error.description, record.errorDescription);
}
